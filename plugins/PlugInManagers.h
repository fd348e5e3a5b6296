#pragma once

// The four program-wide plug-in managers, their start-up and their shut-down.
// Ownership: each manager is created empty by the first call of its accessor and deleted by its
// Shutdown. Threads: [ui] only.

#include "Win32.h"

class CPlugInManager;
class CAudioPlugInManager;
class CSynthPlugInManager;
class CMidiPlugInManager;
class CReWirePlugInManager;

// [ui] never blocks. The manager of the kind, created empty on first call (null when that
// allocation fails). (borrowed)
CAudioPlugInManager* GetAudioPlugInManager();
CSynthPlugInManager* GetSynthPlugInManager();
CMidiPlugInManager* GetMidiPlugInManager();
CReWirePlugInManager* GetReWirePlugInManager();

// Shows a start-up line (a string id) before each step; may be null.
typedef void (*PFN_PLUGIN_STARTUP_TEXT)(UINT nTextId, void* pContext);

// [ui] may block. The start-up of plug-in hosting: the exclusion list, then the Enumerate of the
// audio, synth, MIDI and ReWire managers in this order, each announced first. 0 as soon as a
// step answers 0 (the start-up then stops), else 1.
BOOL StartPlugInManagers(PFN_PLUGIN_STARTUP_TEXT pfnAnnounce, void* pContext);
// [ui] never blocks. Shutdown of the audio, synth, MIDI and ReWire managers in this order (those
// that exist).
void ShutdownPlugInManagers();

// Called by a manager's destructor: its accessor forgets it.
void ForgetPlugInManager(CPlugInManager* pManager);
