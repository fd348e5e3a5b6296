#pragma once

// Class ids the plug-in managers treat specially: the program's built-in exclusions, the
// filters never offered as audio effects, and the MIDI effects never offered.

#include "Guid.h"

#include <cstddef>

// The four class ids every exclusion list holds: the groove player (a soft synth of the
// program's own) and the three forms under which projects store it.
extern const CLSID g_BuiltInExclusions[4];

// Filters never offered as audio effects: the system's codecs and splitters that have audio
// pins, and the program's own filters (the engine's graph filters, the buffer matcher, the
// groove player, the gain/pan stage).
extern const CLSID g_AudioSkipClassIds[];
extern const size_t g_AudioSkipCount;

// MIDI effects never offered.
extern const CLSID g_MidiSkipClassIds[];
extern const size_t g_MidiSkipCount;

// Whether the class id is in the table.
bool IsClassIdIn(REFCLSID clsid, const CLSID* pTable, size_t count);
