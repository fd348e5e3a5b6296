#pragma once

#include "Win32.h"

// IAudioTransport: the transport's play and record state as the model asks for it.
// Provisional: only the state queries the document and the tracks use are declared so far.
// Threads: [any] never blocks.
struct IAudioTransport
{
    // Nonzero while the transport plays.
    virtual BOOL IsPlaying() = 0;
    // Nonzero while the transport records.
    virtual BOOL IsRecording() = 0;
    // Nonzero while a range is rendered offline (export, freeze).
    virtual BOOL IsRenderingOffline() = 0;

protected:
    virtual ~IAudioTransport() = default;
};
