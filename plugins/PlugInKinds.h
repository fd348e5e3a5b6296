#pragma once

// The kind ids of the plug-in records and the class ids the managers treat specially.

#include "Guid.h"

// Audio effects, soft synths and ReWire devices: the DirectShow filter interface.
DEFINE_GUID(PLUGIN_KIND_FILTER, 0x56A86895, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// MIDI effects: the Nivo MIDI-effect interface.
DEFINE_GUID(PLUGIN_KIND_NIVO, 0x8D7FDE01, 0x1B1B, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF);
