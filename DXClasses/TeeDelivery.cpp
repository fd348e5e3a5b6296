/*
 * Passes one input sample and its stream events to several output pins, and settles the buffers
 * and media types of those pins. DeliverToOutputs serves outputs 1 and up through
 * DeliverFurtherOutputs, which offers the sample itself to a read-only peer or else fills a buffer
 * obtained from that output, and then hands the sample to output 0. The event functions run
 * through ForEachConnected, which goes on after a failure, while sample delivery to the further
 * outputs stops at the first one. Outputs that are not connected are passed over in both.
 */
#include "TeeDelivery.h"

#include "CDxFilterGraph.h"
#include "IReceiveReadOnly.h"
#include "MixUtils.h"

#include <algorithm>
#include <cstring>

namespace
{
// The sample itself to an output whose peer takes it read-only; S_FALSE where the peer cannot.
HRESULT DeliverReadOnly(CBaseOutputPin* pOutput, IMediaSample* pSample)
{
    IPin* pPeer = pOutput->GetConnected();
    IReceiveReadOnly* pReader = nullptr;
    if (pPeer == nullptr || FAILED(pPeer->QueryInterface(IID_IReceiveReadOnly, reinterpret_cast<void**>(&pReader))) ||
        pReader == nullptr)
        return S_FALSE;
    const HRESULT hr = pReader->ReceiveReadOnly(pSample);
    pReader->Release();
    return hr;
}

// Every further connected output's sample, delivered: the sample itself to a peer that reads it
// read-only, else a copy; the first error taking, filling or delivering one ends them.
HRESULT DeliverFurtherOutputs(IMediaSample* pSample, CBaseOutputPin* const* ppOutputs, int nOutputs, TeeTimes times)
{
    // The input's flags, times and length are read once, so every copy made in the loop carries
    // the same values.
    const BOOL bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    const HRESULT hrTimes = pSample->GetTime(&tStart, &tStop);
    const BOOL bTimes = SUCCEEDED(hrTimes) && hrTimes != VFW_E_SAMPLE_TIME_NOT_SET;
    const BOOL bSilent = IsZeroFillPending(pSample);
    const LONG lLength = pSample->GetActualDataLength();
    // Starts at 1 because output 0 gets the input sample itself from DeliverToOutputs; with a
    // single output the loop does nothing.
    for (int i = 1; i < nOutputs; ++i)
    {
        CBaseOutputPin* pOutput = ppOutputs[i];
        if (!pOutput->IsConnected())
            continue;
        // A peer that writes its result into a buffer of its own reads the sample in place of
        // a copy; its buffer takes the copy's times, which only the tee gives always.
        if (times == TeeTimes::Always)
        {
            const HRESULT hrReader = DeliverReadOnly(pOutput, pSample);
            if (FAILED(hrReader))
                return hrReader;
            // S_FALSE, whether for want of a reader or from ReceiveReadOnly itself, falls through
            // to the copy below; any other success means this output is served.
            if (hrReader != S_FALSE)
                continue;
        }
        IMediaSample* pCopy = nullptr;
        HRESULT hr = pOutput->GetDeliveryBuffer(&pCopy, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        // Must come before the length is set and memcpy runs, since lLength bytes are written:
        // 4000 bytes of input for a buffer of 3560 end here, with the buffer given back.
        if (lLength > pCopy->GetSize())
        {
            pCopy->Release();
            return VFW_E_BUFFER_OVERFLOW;
        }
        pCopy->SetActualDataLength(lLength);
        // A pending silence is marked on the copy as well, so the input's bytes are neither
        // fetched nor copied.
        if (bSilent)
            hr = ZeroFillSample(pCopy);
        else
        {
            BYTE* pFrom = nullptr;
            BYTE* pTo = nullptr;
            hr = GetSamplePointer(pSample, &pFrom);
            if (SUCCEEDED(hr))
                hr = GetSamplePointer(pCopy, &pTo);
            if (SUCCEEDED(hr))
                std::memcpy(pTo, pFrom, static_cast<size_t>(lLength));
        }
        if (FAILED(hr))
        {
            pCopy->Release();
            return hr;
        }
        pCopy->SetDiscontinuity(bDiscontinuity);
        // VFW_S_NO_STOP_TIME is a success code with only the start valid, so null is passed
        // instead of giving the copy a stop time that the input never had.
        if (bTimes && (times == TeeTimes::Always || bDiscontinuity))
            pCopy->SetTime(&tStart, hrTimes == VFW_S_NO_STOP_TIME ? nullptr : &tStop);
        hr = pOutput->Deliver(pCopy);
        // Drops the reference that GetDeliveryBuffer gave, whether or not delivery succeeded;
        // without this the buffer would not return to its allocator.
        pCopy->Release();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
} // namespace

HRESULT DeliverToOutputs(IMediaSample* pSample, CBaseOutputPin* const* ppOutputs, int nOutputs, TeeTimes times)
{
    // Tested before the output count, so a null sample is E_POINTER even when there are no
    // outputs.
    if (pSample == nullptr)
        return E_POINTER;
    if (nOutputs <= 0)
        return S_OK;
    // The further outputs go first: what follows output 0 may work on the sample itself in place,
    // unless a reader of the further outputs still holds it.
    const HRESULT hrCopies = DeliverFurtherOutputs(pSample, ppOutputs, nOutputs, times);
    HRESULT hr = S_OK;
    if (ppOutputs[0]->IsConnected())
        hr = ppOutputs[0]->Deliver(pSample);
    // An error of the further outputs outranks output 0's result, though output 0 has had its
    // sample by then.
    return FAILED(hrCopies) ? hrCopies : hr;
}

namespace
{
// Calls every connected output even after one fails, so that a flush or end of stream still
// reaches the other branches. Results of S_OK, E_FAIL and E_POINTER from three outputs give
// E_FAIL; success codes other than S_OK are folded into S_OK.
template <typename TCall>
HRESULT ForEachConnected(CBaseOutputPin* const* ppOutputs, int nOutputs, TCall call)
{
    HRESULT hrFirst = S_OK;
    for (int i = 0; i < nOutputs; ++i)
    {
        if (!ppOutputs[i]->IsConnected())
            continue;
        HRESULT hr = call(ppOutputs[i]);
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}
} // namespace

HRESULT DeliverEndOfStreamToOutputs(CBaseOutputPin* const* ppOutputs, int nOutputs)
{
    return ForEachConnected(ppOutputs, nOutputs, [](CBaseOutputPin* p) { return p->DeliverEndOfStream(); });
}

HRESULT DeliverBeginFlushToOutputs(CBaseOutputPin* const* ppOutputs, int nOutputs)
{
    return ForEachConnected(ppOutputs, nOutputs, [](CBaseOutputPin* p) { return p->DeliverBeginFlush(); });
}

HRESULT DeliverEndFlushToOutputs(CBaseOutputPin* const* ppOutputs, int nOutputs)
{
    return ForEachConnected(ppOutputs, nOutputs, [](CBaseOutputPin* p) { return p->DeliverEndFlush(); });
}

HRESULT DeliverNewSegmentToOutputs(CBaseOutputPin* const* ppOutputs, int nOutputs, REFERENCE_TIME tStart,
                                   REFERENCE_TIME tStop, double dRate)
{
    return ForEachConnected(ppOutputs, nOutputs,
                            [&](CBaseOutputPin* p) { return p->DeliverNewSegment(tStart, tStop, dRate); });
}

HRESULT SetSharedAllocatorProperties(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES request, ALLOCATOR_PROPERTIES* pProps)
{
    // The allocator is the graph's shared one: what other filters asked of it is kept.
    ALLOCATOR_PROPERTIES current{};
    if (SUCCEEDED(pAlloc->GetProperties(&current)))
    {
        // Taking the larger values means no filter's earlier request is cut: asking for 1 buffer
        // of 3560 bytes where 4 of 2000 are set requests 4 of 3560. If the properties cannot be
        // read, the request goes out unchanged.
        request.cBuffers = std::max(request.cBuffers, current.cBuffers);
        request.cbBuffer = std::max(request.cbBuffer, current.cbBuffer);
    }
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties may succeed and still grant less, so the grant is compared with the merged
    // request; pProps is written only once it suffices.
    if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer)
        return E_FAIL;
    *pProps = actual;
    return S_OK;
}

HRESULT DecideCopyBufferSize(IMemAllocator* pInputAllocator, CDxFilterGraph* pGraph, IMemAllocator* pAlloc,
                             ALLOCATOR_PROPERTIES* pProps)
{
    if (pAlloc == nullptr || pProps == nullptr)
        return E_POINTER;
    ALLOCATOR_PROPERTIES request{};
    // Of the input's properties only the prefix survives, as the count, alignment and size are
    // overwritten below; without an input allocator it stays 0.
    if (pInputAllocator != nullptr)
        pInputAllocator->GetProperties(&request);
    request.cBuffers = 1;
    request.cbAlign = 16;
    // With no graph the size is 441 * 8 + 32 = 3560 bytes.
    request.cbBuffer = (pGraph != nullptr ? pGraph->GetBufferFrames() : 441) * 8 + 32;
    return SetSharedAllocatorProperties(pAlloc, request, pProps);
}

HRESULT EnumUpstreamTypes(CBasePin* pInput, IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    // A null input pin is treated like an unconnected one; the caller's enumerator pointer is
    // already null on that path.
    IPin* pPeer = pInput != nullptr ? pInput->GetConnected() : nullptr;
    if (pPeer == nullptr)
        return VFW_E_NOT_CONNECTED;
    return pPeer->EnumMediaTypes(ppEnum);
}

HRESULT GetCurrentTypeOnly(CBasePin* pPin, int iPosition, CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    // A major type of GUID_NULL means that no type has been set, so even position 0 has nothing to
    // offer.
    if (iPosition > 0 || IsEqualGUID(pPin->CurrentMediaType().majortype, GUID_NULL))
        return VFW_S_NO_MORE_ITEMS;
    *pmt = pPin->CurrentMediaType();
    return S_OK;
}
