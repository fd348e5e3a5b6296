#pragma once

// Whether a class id names a plug-in of a kind that this program may create: a class in the
// process's class table (the program's built-in plug-ins and test doubles), or a class the
// plug-in registries list for that kind. Until the plug-in managers exist the registries are
// read here directly: soft synths under HKEY_CLASSES_ROOT "NivoSoftSynths" (and the ReWire
// device wrapper), audio effects registered with the filter mapper or under
// HKEY_CLASSES_ROOT "QuillanePlugIns" (never a soft synth), MIDI effects under
// HKEY_LOCAL_MACHINE "Software\Quillane Music Software\MIDI Filters".
// Threads: [ui] may block (registry reads).

#include "CFilterWrap.h"

BOOL IsPlugInClassRegistered(PlugInKind kind, REFCLSID clsid);
