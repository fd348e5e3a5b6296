#pragma once

#include "Win32.h"

// [ui] never blocks. Registers the plug-in library's classes that the model holds and saves (the
// arpeggiator, class 0x6023, and the MIDI-effect chain, class 0x6019) with the persistence
// framework, so that a track makes its arpeggiator and its chain by class id. The application's
// start-up calls it once, before any document exists; test programs of tracks with arpeggiators
// or MIDI effects do the same. S_OK.
HRESULT RegisterPlugInClasses();
