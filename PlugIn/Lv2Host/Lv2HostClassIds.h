#pragma once

// The class ids of the module's own classes (each LV2 plug-in's class id comes from its URI).

#include "Guid.h"

// The generic property page of every LV2 plug-in.
DEFINE_GUID(CLSID_Lv2PropPage, 0x3F8A62C1, 0x74D5, 0x4B9E, 0x8C, 0x21, 0x6A, 0xF0, 0x3D, 0x95, 0xB2, 0x47);
