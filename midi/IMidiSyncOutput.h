#pragma once

#include "Win32.h"

// IMidiSyncOutput: the engine's MIDI clock output as the document switches it (the generator
// lives in the MIDI library, above the model): its port, and starting and halting it.
// Threads: [ui].
// The port of no output.
constexpr LONG kNoMidiSyncPort = 0xFFFF;

struct IMidiSyncOutput
{
    // The chosen output port; 0xFFFF: none.
    virtual LONG GetOutputPort() = 0;
    // Starts output (E_ACCESSDENIED without a document, E_FAIL when the port cannot be opened),
    // halts it.
    virtual HRESULT Start() = 0;
    virtual HRESULT Halt() = 0;

protected:
    ~IMidiSyncOutput() = default;
};
