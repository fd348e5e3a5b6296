#pragma once

#include "Win32.h"

// IClipboardDevice: a device-chain object (an audio effect, a MIDI effect or a soft synth) as
// the clipboard copies and holds it. The engine's wrappers implement it; the wrapper that made
// a copy ends it.
// Threads: [ui].
struct IClipboardDevice
{
    // [ui] may block (creates a plug-in). A copy of this object for the clipboard, made for the
    // plug-in buffer length: an audio effect's copy has no pads and keeps only its plug-in's
    // state (suspended); a MIDI effect's and an instrument's are made as their duplicates are.
    // The duplication's failure; E_POINTER for a null out.
    virtual HRESULT CopyForClipboard(LONG lBufferFrames, IClipboardDevice** ppCopy) = 0;
    // [ui] Ends a copy the clipboard held: an effect is shut down and destroyed, an instrument
    // destroyed. The first failure.
    virtual HRESULT ReleaseCopy() = 0;

protected:
    ~IClipboardDevice() = default;
};
