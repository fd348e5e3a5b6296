// MixUtils: silence and channel conversion on media samples, and the engine allocator.

#include "MixUtils.h"

#include "CDxAllocator.h"
#include "IDeferZeroFill.h"

#include <new>

BOOL IsZeroFillPending(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return FALSE;
    IDeferZeroFill* pDefer = nullptr;
    if (FAILED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))) || pDefer == nullptr)
        return FALSE;
    const BOOL pending = pDefer->GetNeedsZeroFill() ? TRUE : FALSE;
    // Balances the reference that QueryInterface added; the flag is read before it is given up.
    pDefer->Release();
    return pending;
}

HRESULT ZeroFillSample(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    IDeferZeroFill* pDefer = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))) && pDefer != nullptr)
    {
        // Only the flag is set here and no audio memory is touched; the fill is written when the
        // data pointer is next asked for.
        const HRESULT hr = pDefer->SetNeedsZeroFill(TRUE);
        pDefer->Release();
        return hr;
    }
    BYTE* pBuffer = nullptr;
    const HRESULT hr = pSample->GetPointer(&pBuffer);
    if (FAILED(hr))
        return hr;
    // The whole capacity is filled, not just the actual data length. Division drops a tail shorter
    // than one float: 10 bytes give 2 floats.
    const LONG size = pSample->GetSize();
    if (pBuffer != nullptr && size > 0)
        FillSilenceFloor(reinterpret_cast<float*>(pBuffer), static_cast<UINT>(size / 4));
    return S_OK;
}

HRESULT GetSamplePointer(IMediaSample* pSample, BYTE** ppBuffer)
{
    if (ppBuffer == nullptr)
        return E_POINTER;
    *ppBuffer = nullptr;
    if (pSample == nullptr)
        return E_POINTER;
    // The engine's samples write a pending fill inside their own GetPointer.
    return pSample->GetPointer(ppBuffer);
}

HRESULT ConvertSampleChannels(IMediaSample* pSample, UINT have, UINT want)
{
    // This test comes before the range check, so equal counts succeed even when they are neither 1
    // nor 2.
    if (pSample == nullptr || have == want)
        return S_OK;
    if ((have != 1 && have != 2) || (want != 1 && want != 2))
        return E_INVALIDARG;
    const LONG length = pSample->GetActualDataLength();
    // An incomplete last frame is dropped: 20 bytes of stereo make 20 / 8 = 2 frames, which become
    // 8 bytes of mono. A zero or negative length gives no frames.
    const UINT frames = length > 0 ? static_cast<UINT>(length) / (have * 4) : 0;
    const LONG newLength = static_cast<LONG>(frames * want * 4);
    if (newLength > pSample->GetSize())
        return E_INVALIDARG; // the stereo frames would run past the buffer
    // With a fill pending there is no audio to convert, and asking for the pointer would force the
    // fill to be written. Only the length changes then.
    if (!IsZeroFillPending(pSample))
    {
        BYTE* pBuffer = nullptr;
        const HRESULT hr = pSample->GetPointer(&pBuffer);
        if (FAILED(hr))
            return hr;
        float* data = reinterpret_cast<float*>(pBuffer);
        if (have == 2)
        {
            // Ascending order is needed in place: frame f is written at index f, never beyond its
            // own input at 2f and 2f + 1, so later frames are still unread.
            for (UINT f = 0; f < frames; ++f)
                data[f] = (data[2 * f] + data[2 * f + 1]) * 0.5f;
        }
        else
        {
            // Descending order, because the output is longer than the input. With 3 frames, sample
            // 2 goes to 4 and 5, then sample 1 to 2 and 3, then sample 0 to 0 and 1; going upwards
            // would overwrite sample 1 first.
            for (UINT f = frames; f-- > 0;)
            {
                const float s = data[f];
                data[2 * f] = s;
                data[2 * f + 1] = s;
            }
        }
    }
    return pSample->SetActualDataLength(newLength);
}

BOOL IsOwnAllocator(IMemAllocator* pAllocator, CDxAllocator** ppOwner)
{
    if (ppOwner != nullptr)
        *ppOwner = nullptr;
    if (pAllocator == nullptr)
        return FALSE;
    IDeferZeroFillAllocator* pOwn = nullptr;
    if (FAILED(pAllocator->QueryInterface(IID_IDeferZeroFillAllocator, reinterpret_cast<void**>(&pOwn))) || pOwn == nullptr)
        return FALSE;
    // The downcast relies on CDxAllocator being the class behind this interface; another
    // implementer would make the pointer invalid.
    if (ppOwner != nullptr)
        *ppOwner = static_cast<CDxAllocator*>(pOwn);
    pOwn->Release(); // the caller holds the allocator; the owner is borrowed
    return TRUE;
}

HRESULT CreateDxAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    HRESULT hr = S_OK;
    CDxAllocator* p = new (std::nothrow) CDxAllocator(&hr);
    if (p == nullptr)
        return E_OUTOFMEMORY;
    // The constructor reports failure through hr. No reference has been handed out yet, so the
    // object is deleted directly.
    if (FAILED(hr))
    {
        delete p;
        return hr;
    }
    p->AddRef();
    *ppAllocator = p;
    return S_OK;
}
