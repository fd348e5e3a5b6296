#pragma once

#include "DShow.h"

// IAudioTap: takes the media samples of one branch of the graph (freeze, combine) and keeps
// them, converted to the export format, for the exporter to drain oldest first.
// Ownership: held by its creator; a tap host borrows it while attached.
// Threads: OnSample [audio] on the branch's streaming thread inside the offline render; the
// other operations [ui]. The offline render calls both from its one thread.
struct IAudioTap
{
    // Slot 0. Converts the sample's stereo float frames (8 bytes each) into a new block.
    // E_FAIL for a null sample or one without data, E_OUTOFMEMORY, or the converter's error.
    virtual HRESULT OnSample(IMediaSample* pSample) = 0;
    // Slot 1. The oldest block and its frame count (borrowed; valid until Pop). E_FAIL when
    // there is none.
    virtual HRESULT Peek(void** ppBlock, int* pnFrames) = 0;
    // Slot 2. Frees the oldest block. E_FAIL when there is none.
    virtual HRESULT Pop() = 0;
    // Slot 3. Whether blocks are queued.
    virtual BOOL HasBlocks() = 0;

protected:
    ~IAudioTap() = default;
};
