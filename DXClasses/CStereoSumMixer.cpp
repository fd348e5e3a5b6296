/*
 * Sums the head samples of all connected inputs at unity gain into one output sample. Mix first
 * checks that every connected input has a sample queued, then gathers times, discontinuity and
 * data pointers into a shared table, and finally mixes the table's entries into a buffer from the
 * reference input's allocator. The reference is the first connected input, and it sets the frame
 * count. Heads are only read here, not taken off their queues.
 */
#include "CStereoSumMixer.h"

#include "CAudioMixerIPin.h"
#include "CAudioMixerOPin.h"
#include "MixUtils.h"

#include <new>

namespace
{
// The table of mixable inputs, filled afresh for every output sample. Shared by every stereo
// sum mixer: the render pass is single-threaded and the table is used under a mixer's lock.
struct MixEntry
{
    int nInput;
    const float* pData;
};
// Entries beyond the current nEntries are left over from earlier passes, so only the first
// nEntries may be read.
MixEntry g_mixTable[CStereoSumMixer::kMaxMixInputs];
} // namespace

CStereoSumMixer::CStereoSumMixer(LPCTSTR pName, CDxFilterGraph* pGraph, CAudioRenderer* pRenderer, HRESULT* phr)
    : CBaseAudioMixer(pName, pGraph, pRenderer, CLSID_StereoSumMixer, phr)
{
}

HRESULT CStereoSumMixer::Create(CDxFilterGraph* pGraph, CAudioRenderer* pRenderer, LPCWSTR pszName,
                                CStereoSumMixer** ppMixer)
{
    if (ppMixer == nullptr)
        return E_POINTER;
    *ppMixer = nullptr;
    if (pGraph == nullptr)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    auto* pMixer = new (std::nothrow) CStereoSumMixer(pszName ? pszName : u"CStereoSumMixer", pGraph, pRenderer, &hr);
    if (pMixer == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        // The constructor reports failure through hr, and nobody else has been given the mixer
        // yet, so it is deleted directly.
        delete pMixer;
        return hr;
    }
    *ppMixer = pMixer;
    return S_OK;
}

HRESULT CStereoSumMixer::CheckInputType(int, const CMediaType* pmt)
{
    return CheckAudioMediaType(pmt, WAVE_FORMAT_IEEE_FLOAT, 2);
}

HRESULT CStereoSumMixer::CheckOutputType(const CMediaType* pmt)
{
    // Inputs must be stereo, but the output passes 0 as its channel count because Mix can also
    // fold to mono.
    return CheckAudioMediaType(pmt, WAVE_FORMAT_IEEE_FLOAT, 0);
}

HRESULT CStereoSumMixer::Mix(IMediaSample** ppOut)
{
    *ppOut = nullptr;
    CAudioMixerIPin* pReference = nullptr;
    for (CAudioMixerIPin* pPin : m_inputs)
    {
        if (!pPin->IsConnected())
            continue;
        // One empty queue holds back the whole mix. This is tested before the pending
        // discontinuity mark is consumed, so a rejected call leaves the mark in place.
        if (pPin->Fifo().IsEmpty())
            return VFW_E_SAMPLE_REJECTED;
        if (pReference == nullptr)
            pReference = pPin;
    }
    // With no input connected the call succeeds with *ppOut still null, so callers must test the
    // pointer too.
    if (pReference == nullptr)
        return S_OK;
    const int nRefChannels = pReference->GetChannels() > 0 ? pReference->GetChannels() : 2;
    // Four bytes per float: a stereo head of 4096 bytes gives 4096 / (4 * 2) = 512 frames.
    const LONG lFrames = pReference->Fifo().Head()->GetActualDataLength() / (4 * nRefChannels);

    BOOL bDiscontinuity = FALSE;
    BOOL bTimesTaken = FALSE;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    HRESULT hrTimes = VFW_E_SAMPLE_TIME_NOT_SET;
    int nEntries = 0;
    for (CAudioMixerIPin* pPin : m_inputs)
    {
        if (!pPin->IsConnected())
            continue;
        IMediaSample* pHead = pPin->Fifo().Head();
        // The first input taken takes a pending mark too.
        if (m_bDiscontinuityPending.exchange(FALSE) || pHead->IsDiscontinuity() == S_OK)
            bDiscontinuity = TRUE;
        // Output times come from the first connected input alone, even when that input turns out
        // to be silent.
        if (!bTimesTaken)
        {
            hrTimes = pHead->GetTime(&tStart, &tStop);
            bTimesTaken = TRUE;
        }
        // Silent inputs add nothing to the sum, but their discontinuity has already been counted
        // above.
        if (IsZeroFillPending(pHead))
            continue;
        if (nEntries >= kMaxMixInputs)
            continue;
        BYTE* pData = nullptr;
        HRESULT hr = GetSamplePointer(pHead, &pData);
        if (FAILED(hr))
            return hr;
        g_mixTable[nEntries++] = {pPin->GetIndex(), reinterpret_cast<const float*>(pData)};
    }

    IMemAllocator* pAllocator = pReference->ConnectionAllocator();
    if (pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    IMediaSample* pOut = nullptr;
    HRESULT hr = pAllocator->GetBuffer(&pOut, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    const int nOutChannels = m_pOutput->GetChannels() == 1 ? 1 : 2;
    // Mixing always makes stereo frames; a mono output gets them folded afterwards.
    if (lFrames * 8 > pOut->GetSize())
    {
        // From here on each failure path must release the output sample, since *ppOut is set only
        // on success.
        pOut->Release();
        return VFW_E_BUFFER_OVERFLOW;
    }
    pOut->SetActualDataLength(lFrames * 8);
    pOut->SetDiscontinuity(bDiscontinuity);
    // The stop time is passed on only if the input had one; with no time at all, none is set here.
    if (hrTimes == S_OK)
        pOut->SetTime(&tStart, &tStop);
    else if (hrTimes == VFW_S_NO_STOP_TIME)
        pOut->SetTime(&tStart, nullptr);

    if (nEntries == 0)
    {
        // No folding follows on this path, so the length is set for the real channel count: 512
        // silent frames take 2048 bytes in mono, 4096 in stereo.
        pOut->SetActualDataLength(lFrames * 4 * nOutChannels);
        hr = ZeroFillSample(pOut);
        if (FAILED(hr))
        {
            pOut->Release();
            return hr;
        }
        *ppOut = pOut;
        return S_OK;
    }

    BYTE* pOutData = nullptr;
    hr = GetSamplePointer(pOut, &pOutData);
    if (FAILED(hr))
    {
        pOut->Release();
        return hr;
    }
    for (int i = 0; i < nEntries; ++i)
    {
        CAudioMixerIPin* pPin = GetInput(g_mixTable[i].nInput);
        // The context below is fixed at two float channels, so an input of another format must not
        // reach the mixing call.
        if (pPin == nullptr || !pPin->IsStereoFloat())
        {
            pOut->Release();
            return E_UNEXPECTED;
        }
        MixContext context{};
        context.destination = reinterpret_cast<float*>(pOutData);
        context.source = g_mixTable[i].pData;
        context.count = static_cast<UINT32>(lFrames);
        context.gainL = 1.0;
        context.gainR = 1.0;
        context.sourceBytes = 4;
        context.sourceChannels = 2;
        context.destChannels = 2;
        // The buffer is not cleared beforehand, so the first entry passes FALSE to start the sum
        // and the later ones pass TRUE.
        MixBufferWithGain(&context, i == 0 ? FALSE : TRUE, nullptr);
    }
    if (nOutChannels == 1)
    {
        // Folding happens in place after the sum, which is why the buffer had to hold stereo
        // frames even for a mono output.
        hr = ConvertSampleChannels(pOut, 2, 1);
        if (FAILED(hr))
        {
            pOut->Release();
            return hr;
        }
    }
    *ppOut = pOut;
    return S_OK;
}
