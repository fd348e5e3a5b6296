#pragma once

// CDxSourceStream: the output pin of CDxSource ("Plug-in src"). Offers the source's float
// format, sizes buffers after the graph and prefers an engine allocator offered downstream,
// else the source's own. Ownership: owned by its CDxSource. Threads: DeliverBuffer [audio]
// under the pin lock, which it only tries (never blocks); negotiation [ui][engine] under the
// filter lock.

#include "CEasyOutputPin.h"

class CDxSource;

class CDxSourceStream : public CEasyOutputPin
{
public:
    CDxSourceStream(HRESULT* phr, CDxSource* pFilter, CCritSec* pFilterLock, const WAVEFORMATEX* pwfx);

    // Float, fixed size, uncompressed, 1 or 2 channels: S_OK; anything else E_INVALIDARG.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    // Two buffers of the graph buffer size with the input pin's alignment and prefix.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT InitAllocator(IMemAllocator** ppAlloc) override;

    // [audio] never blocks. One buffer: E_OUTOFMEMORY on an exhausted pool; a frame count
    // beyond the buffer is refused (VFW_E_BUFFER_OVERFLOW) and nothing is written.
    HRESULT DeliverBuffer(REFERENCE_TIME tStart, const float* pData, LONG lFrames, BOOL bDiscontinuity, int nCopyMode);

    const WAVEFORMATEX& GetFormat() const { return m_wfx; }

private:
    CCritSec m_csPin;
    WAVEFORMATEX m_wfx{};
    CDxSource* m_pSource;
};
