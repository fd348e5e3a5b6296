/*
 * Supplies a minimal source or sink filter that tests can connect to each other or place around a
 * filter of their own. The source's pin offers one float stereo type and settles the buffer size
 * when a connection is made. The sink's pin accepts any audio type and, for each sample the base
 * class lets through, records what arrived so a test can check it. Either filter starts with one
 * reference for its creator and is given up through Release.
 */
#pragma once

// A source and a sink on the kit's own pins, for kit tests.

#include "DShow.h"

#include <cstring>
#include <memory>

namespace kittest
{
inline void FloatStereo(CMediaType* pmt)
{
    // The old format block must be freed first: InitMediaType clears the pointer to it, and the
    // block would leak.
    FreeMediaType(*pmt);
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    // Two channels of 32 bits make 8 bytes per frame, and 44100 * 8 = 352800 bytes per second.
    WAVEFORMATEX wfx{WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 352800, 8, 32, 0};
    pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
}

class CKitFilter;

class CKitOutputPin : public CBaseOutputPin
{
public:
    CKitOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr) : CBaseOutputPin(u"out", pFilter, pLock, phr, u"Out") {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int i, CMediaType* pmt) override
    {
        if (i != 0)
            return VFW_S_NO_MORE_ITEMS;
        FloatStereo(pmt);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override
    {
        // Keeps the alignment and prefix already in pProps, but raises an alignment of 0 to 1,
        // since allocators refuse 0. The 64 bytes hold 8 stereo frames.
        ALLOCATOR_PROPERTIES request{2, 64, pProps->cbAlign > 0 ? pProps->cbAlign : 1, pProps->cbPrefix};
        ALLOCATOR_PROPERTIES actual{};
        return pAlloc->SetProperties(&request, &actual);
    }
};

class CKitInputPin : public CBaseInputPin
{
public:
    CKitInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr) : CBaseInputPin(u"in", pFilter, pLock, phr, u"In") {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) ? S_OK : S_FALSE; }
    HRESULT Receive(IMediaSample* pSample) override
    {
        // The base class checks first whether the pin can take samples now. Any result other than
        // S_OK goes back upstream and nothing is recorded.
        HRESULT hr = CBaseInputPin::Receive(pSample);
        if (hr != S_OK)
            return hr;
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        // Reads without looking at the length, so a sample must hold at least one float.
        m_lastFirstFloat = *reinterpret_cast<float*>(pData);
        // Takes no reference, so use it only to compare addresses; the sample may have been reused
        // since.
        m_pLastSample = pSample;
        ++m_cReceived;
        return S_OK;
    }
    float m_lastFirstFloat = 0;
    IMediaSample* m_pLastSample = nullptr;
    int m_cReceived = 0;
};

// A filter with one kit output pin (source) or one kit input pin (sink).
class CKitFilter : public CBaseFilter
{
public:
    explicit CKitFilter(bool bSource) : CBaseFilter(u"kit", nullptr, &m_cs, GUID_NULL)
    {
        HRESULT hr = S_OK;
        if (bSource)
            m_pOut = std::make_unique<CKitOutputPin>(this, &m_cs, &hr);
        else
            m_pIn = std::make_unique<CKitInputPin>(this, &m_cs, &hr);
        AddRef();
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override
    {
        if (n != 0)
            return nullptr;
        // The constructor makes just one of the two pins, so whichever exists is pin 0.
        return m_pOut ? static_cast<CBasePin*>(m_pOut.get()) : m_pIn.get();
    }
    CCritSec m_cs;
    // The filter owns its pins, and they go when it is deleted.
    std::unique_ptr<CKitOutputPin> m_pOut;
    std::unique_ptr<CKitInputPin> m_pIn;
};
} // namespace kittest
