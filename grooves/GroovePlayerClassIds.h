#pragma once

// The classes of the built-in groove player: its filter (CLSID_GroovePlayer, declared with the
// instrument class ids) and its property page.

#include "Guid.h"
#include "InstrumentClassIds.h"

DEFINE_GUID(CLSID_GroovePlayerPropPage, 0x28085140, 0xB1EC, 0x4ADA, 0xA6, 0xEB, 0x3B, 0x9E, 0x22, 0x23, 0x40, 0x2C);
