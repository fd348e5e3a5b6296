#pragma once

#include "CMidiSink.h"

// IMidiInputSource: the engine's MIDI input source as the document reaches it (the source
// lives in the MIDI library, above the model): its listeners, its number of ports and the
// input-enable switch. Threads: [ui]; GetPortCount and GetInputEnabled never block.
struct IMidiInputSource
{
    // E_FAIL when the receiver is already registered.
    virtual HRESULT AddListener(CMidiSink* pListener) = 0;
    // may block (waits for a dispatch that still uses the old set). E_FAIL when not registered.
    virtual HRESULT RemoveListener(CMidiSink* pListener) = 0;
    virtual int GetPortCount() const = 0;
    // Stores the input-enable flag and tells every listener (which release their held notes).
    virtual HRESULT EnableInput(BOOL bEnable) = 0;
    // The input-enable flag.
    virtual BOOL GetInputEnabled() const = 0;

protected:
    ~IMidiInputSource() = default;
};
