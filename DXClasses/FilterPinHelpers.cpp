/*
 * Answers connection-time questions for audio pins: whether a format can be processed, which
 * property page to list, who handles seeking, how large output buffers are and which allocator to
 * offer. The functions keep no state of their own. What must outlive a call sits in the caller's
 * pointers *ppPosition and *ppKept, which have to start as null, are filled on first success and
 * are reused afterwards.
 */
#include "FilterPinHelpers.h"

#include "CDxFilterGraph.h"
#include "CPosPassThru.h"
#include "ComApi.h"

#include <algorithm>
#include <cstring>
#include <new>

HRESULT CheckAudioMediaType(const CMediaType* pmt, WAVEFORMATEX* pwfx)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio) || pmt->IsTemporalCompressed() || pmt->Format() == nullptr ||
        pmt->FormatLength() < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEX wfx;
    // Copied instead of cast, so the checks don't depend on the alignment of the format block.
    std::memcpy(&wfx, pmt->Format(), sizeof(wfx));
    const bool pcm16 = (wfx.wFormatTag == 1 || wfx.wFormatTag == 0xFFFE) && wfx.wBitsPerSample == 16;
    const bool float32 = wfx.wFormatTag == 3 && wfx.wBitsPerSample == 32;
    // A rate or block align of 0 would reach a division.
    if (!(pcm16 || float32) || wfx.nChannels < 1 || wfx.nChannels > 2 || wfx.nSamplesPerSec == 0 || wfx.nBlockAlign == 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Written after the last check, so a refused type leaves the caller's structure as it was.
    if (pwfx != nullptr)
        *pwfx = wfx;
    return S_OK;
}

HRESULT GetSinglePropertyPage(CAUUID* pPages, REFCLSID page)
{
    if (pPages == nullptr)
        return E_POINTER;
    // Set before the allocation, so a failure leaves an empty list.
    pPages->cElems = 0;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pPages->pElems == nullptr)
        return E_OUTOFMEMORY;
    pPages->cElems = 1;
    pPages->pElems[0] = page;
    return S_OK;
}

HRESULT QueryPositionPassThru(CPosPassThru** ppPosition, LPUNKNOWN pOwner, IPin* pInput, REFIID riid, void** ppv)
{
    if (!IsEqualIID(riid, IID_IMediaPosition) && !IsEqualIID(riid, IID_IMediaSeeking))
        return E_NOINTERFACE;
    if (*ppPosition == nullptr)
    {
        HRESULT hr = S_OK;
        CPosPassThru* pPosition = new (std::nothrow) CPosPassThru(u"Pass Through", pOwner, &hr, pInput);
        if (pPosition == nullptr)
            return E_OUTOFMEMORY;
        // Takes the object's own count, not the owner's. If construction failed, releasing this
        // one reference disposes of the object, and *ppPosition stays null so that a later call
        // tries again.
        pPosition->NonDelegatingAddRef();
        if (FAILED(hr))
        {
            pPosition->NonDelegatingRelease();
            return hr;
        }
        *ppPosition = pPosition;
    }
    // The non-delegating query asks the object itself; the delegating one would go to pOwner.
    return (*ppPosition)->NonDelegatingQueryInterface(riid, ppv);
}

HRESULT DecideBufferSizeFromInput(IMemAllocator* pInputAllocator, WORD inputChannels, const CMediaType& outputType, IMemAllocator* pAlloc,
                                  ALLOCATOR_PROPERTIES* pProps)
{
    if (pAlloc == nullptr || pProps == nullptr)
        return E_POINTER;
    ALLOCATOR_PROPERTIES upstream{};
    if (pInputAllocator != nullptr && SUCCEEDED(pInputAllocator->GetProperties(&upstream)))
    {
        *pProps = upstream;
        // Twice the channels need twice the bytes: a 4096-byte mono buffer becomes 8192 for
        // stereo.
        if (inputChannels == 1 && outputType.Format() != nullptr && outputType.FormatLength() >= sizeof(WAVEFORMATEX) &&
            reinterpret_cast<const WAVEFORMATEX*>(outputType.Format())->nChannels == 2)
            pProps->cbBuffer *= 2;
    }
    // Without upstream properties the caller's own values arrive here; zero or negative ones
    // become 1.
    pProps->cBuffers = std::max<LONG>(pProps->cBuffers, 1);
    pProps->cbAlign = std::max<LONG>(pProps->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = pAlloc->SetProperties(pProps, &actual);
    if (SUCCEEDED(hr))
        *pProps = actual;
    return hr;
}

HRESULT OfferSourceAllocator(CDxFilterGraph* pGraph, IMemAllocator** ppKept, IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr || ppKept == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    if (*ppKept == nullptr)
    {
        if (pGraph == nullptr)
            return E_UNEXPECTED;
        HRESULT hr = pGraph->GetSourceAllocator(ppKept);
        if (FAILED(hr))
            return hr;
    }
    (*ppKept)->AddRef();
    *ppAllocator = *ppKept;
    return S_OK;
}
