#pragma once

#include "Win32.h"

// IAudioExporter: the sink of an offline render. The engine asks it for the format and the
// range, calls Connect when the real render starts, hands it every rendered block with Write
// and calls Disconnect at the end. The program's exporter (devices/CAudioExporter) writes the
// blocks to a wave or MP3 file. Declared here because the engine's offline render calls it.
// Ownership: the caller of the render owns the sink; the engine borrows it for the render.
// Threads: [ui], inside the offline render.
struct IAudioExporter
{
    // Slot 0. 0 wave, 1 MP3.
    virtual int GetFileType() = 0;
    // Slot 1. Bits per sample of the blocks the sink takes (16 or 24).
    virtual int GetBitDepth() = 0;
    // Slot 2. The sink's sample rate in Hz.
    virtual int GetSampleRate() = 0;
    // Slots 3, 4. The range in ticks.
    virtual LONG GetStartTime() = 0;
    virtual LONG GetEndTime() = 0;
    // Slot 5. The effects tail in ms rendered after the range.
    virtual LONG GetTailMs() = 0;
    // Slots 6, 7. Called first and last by the render; the program's sink answers 0.
    virtual HRESULT PrepareRender() = 0;
    virtual HRESULT FinishRender() = 0;
    // Slot 8. The real render starts.
    virtual HRESULT Connect() = 0;
    // Slot 9. One block of interleaved stereo integer PCM at the sink's bit depth (frames
    // frames), rendered at sample position llPosition of a render that ends at llEnd. A
    // nonzero answer ends the render; a negative one is its failure.
    virtual HRESULT Write(void* pBlock, int nFrames, LONGLONG llPosition, LONGLONG llEnd) = 0;
    // Slot 10. The render has ended.
    virtual HRESULT Disconnect() = 0;

protected:
    ~IAudioExporter() = default;
};
