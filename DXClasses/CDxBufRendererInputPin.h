#pragma once

// CDxBufRendererInputPin: the buffer renderer's input pin ("In"). Offers the graph's renderer
// allocator upstream and hands every received sample to its renderer, dropping silent ones.
// Connection calls are the kit's (the renderer must be stopped).
// Ownership: owned by its renderer; one reference on the offered allocator.
// Threads: Receive [audio] never blocks; the rest [ui][engine].

#include "DShow.h"

class CDxBufRenderer;

class CDxBufRendererInputPin : public CBaseInputPin
{
public:
    CDxBufRendererInputPin(CDxBufRenderer* pRenderer, CCritSec* pLock, HRESULT* phr);
    ~CDxBufRendererInputPin() override;

    // Float, WAVEFORMATEX, fixed size, uncompressed, 1 or 2 channels; else E_INVALIDARG.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    // The allocator set with SetAllocator (AddRef'd), else the kit's default.
    HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
    // [audio] never blocks. S_FALSE for null; holds the sample unless its silence is pending.
    HRESULT Receive(IMediaSample* pSample) override;

    HRESULT SetAllocator(IMemAllocator* pAllocator);

private:
    CDxBufRenderer* m_pRenderer;           // owner (not referenced)
    IMemAllocator* m_pOffered = nullptr;   // one reference
};
