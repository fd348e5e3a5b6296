/*
 * Connecting a pin settles its channel count and hands out the graph's source allocator; each
 * Receive then copies what it needs out of the sample, so the records stay readable after the
 * buffer is reused. The pins look back at their filter for the graph and for two settings a test
 * may change at run time: the answer of Receive and the mono restriction. Records pile up in order
 * of arrival and are not cleared here.
 */
#pragma once

// CCaptureFilter: a sink for filter tests. Each of its inputs (easy pins, 32-bit float with 1
// or 2 channels) records what it receives: the data (unless its silence is pending), the
// channels, the start time, the discontinuity mark and whether the silence was pending. It
// offers the graph's source allocator. Heap object; starts with one reference.

#include "CDxFilterGraph.h"
#include "CEasyInputPin.h"
#include "MixUtils.h"

#include <cstring>
#include <memory>
#include <vector>

namespace testsupport
{
struct CapturedSample
{
    // Also empty when the sample gives no pointer, so check silent rather than emptiness.
    std::vector<float> data; // empty when the silence was pending
    LONG length = 0;         // bytes
    int channels = 0;
    BOOL hasTime = FALSE;
    REFERENCE_TIME start = 0;
    BOOL discontinuity = FALSE;
    BOOL silent = FALSE;
};

class CCaptureFilter;

class CCaptureInputPin : public CEasyInputPin
{
public:
    CCaptureInputPin(CCaptureFilter* pFilter, CCritSec* pLock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override
    {
        ++endOfStreams;
        return S_OK;
    }

    std::vector<CapturedSample> samples;
    int channels = 2;
    int endOfStreams = 0;

private:
    CCaptureFilter* m_pCapture;
};

class CCaptureFilter : public CBaseFilter
{
public:
    CCaptureFilter(CDxFilterGraph* pGraph, int nInputs)
        : CBaseFilter(u"CCaptureFilter", nullptr, &m_cs, GUID_NULL), m_pGraph(pGraph)
    {
        HRESULT hr = S_OK;
        for (int i = 0; i < nInputs; ++i)
            m_inputs.emplace_back(new CCaptureInputPin(this, &m_cs, &hr));
        // The base class counts from zero; this reference belongs to the creator, who gives it up
        // with Release.
        AddRef();
    }
    int GetPinCount() override { return static_cast<int>(m_inputs.size()); }
    CBasePin* GetPin(int n) override
    {
        return (n >= 0 && n < static_cast<int>(m_inputs.size())) ? m_inputs[n].get() : nullptr;
    }
    // Unlike GetPin, does not check the index: n must be below the number of inputs.
    CCaptureInputPin* In(int n) { return m_inputs[n].get(); }
    CDxFilterGraph* Graph() const { return m_pGraph; }

    // A failure code refuses the sample before it is recorded; a success code such as S_FALSE is
    // returned after recording it.
    HRESULT hrReceive = S_OK;   // answer of Receive
    int monoOnly = 0;           // accept only mono

private:
    // Declared before the pins, which hold its address, so that it is destroyed after them.
    CCritSec m_cs;
    CDxFilterGraph* m_pGraph;
    std::vector<std::unique_ptr<CCaptureInputPin>> m_inputs;
};

inline CCaptureInputPin::CCaptureInputPin(CCaptureFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CEasyInputPin(u"CCaptureInputPin", pFilter, pLock, phr, u"In"), m_pCapture(pFilter)
{
}

inline HRESULT CCaptureInputPin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr || pmt->pbFormat == nullptr || pmt->cbFormat < sizeof(WAVEFORMATEX))
        return S_FALSE;
    // Copied out because the format block is plain bytes with no promised alignment.
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
    if (wfx.wFormatTag != WAVE_FORMAT_IEEE_FLOAT || wfx.wBitsPerSample != 32)
        return S_FALSE;
    if (m_pCapture->monoOnly)
        return wfx.nChannels == 1 ? S_OK : S_FALSE;
    return (wfx.nChannels == 1 || wfx.nChannels == 2) ? S_OK : S_FALSE;
}

inline HRESULT CCaptureInputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CEasyInputPin::SetMediaType(pmt);
    WAVEFORMATEX wfx;
    // Relies on a type that CheckMediaType accepted: the format block is read without another
    // check.
    std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
    channels = wfx.nChannels;
    return hr;
}

inline HRESULT CCaptureInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    if (m_pAllocator == nullptr)
    {
        HRESULT hr = m_pCapture->Graph()->GetSourceAllocator(&m_pAllocator);
        if (FAILED(hr))
            return hr;
    }
    // The pin keeps its own reference for later calls; the caller gets a separate one to release.
    m_pAllocator->AddRef();
    *ppAllocator = m_pAllocator;
    return S_OK;
}

inline HRESULT CCaptureInputPin::Receive(IMediaSample* pSample)
{
    if (FAILED(m_pCapture->hrReceive))
        return m_pCapture->hrReceive;
    CapturedSample s;
    s.length = pSample->GetActualDataLength();
    s.channels = channels;
    REFERENCE_TIME tStop = 0;
    HRESULT hrTime = pSample->GetTime(&s.start, &tStop);
    // A sample with a start but no stop time answers a success code, so it counts as timed.
    s.hasTime = SUCCEEDED(hrTime) && hrTime != VFW_E_SAMPLE_TIME_NOT_SET;
    // The answer "no" is S_FALSE, also a success code, hence the comparison with S_OK.
    s.discontinuity = pSample->IsDiscontinuity() == S_OK;
    s.silent = IsZeroFillPending(pSample);
    if (!s.silent)
    {
        BYTE* pData = nullptr;
        if (SUCCEEDED(GetSamplePointer(pSample, &pData)))
        {
            const auto* p = reinterpret_cast<const float*>(pData);
            // Bytes to floats over all channels: 4096 bytes of stereo give 1024 floats, or 512
            // frames.
            s.data.assign(p, p + s.length / 4);
        }
    }
    samples.push_back(std::move(s));
    return m_pCapture->hrReceive;
}
} // namespace testsupport
