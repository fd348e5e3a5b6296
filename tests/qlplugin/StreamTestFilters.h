#pragma once

// A source and a sink filter on the kit's pins, for streaming one filter between them: the
// source offers one audio type and delivers given floats, the sink takes any audio type and
// keeps a copy of each sample (or only counts them) and where each end of stream came. Created with one reference
// for the creator; pins owned by their filter. Test threads only.

#include "DShow.h"

#include <cstring>
#include <memory>
#include <vector>

namespace qltest
{
inline WAVEFORMATEX FloatFormat(WORD wChannels, DWORD dwRate)
{
    WAVEFORMATEX wfx{WAVE_FORMAT_IEEE_FLOAT, wChannels, dwRate, dwRate * wChannels * 4, WORD(wChannels * 4), 32, 0};
    return wfx;
}

inline void AudioType(CMediaType* pmt, const WAVEFORMATEX& wfx)
{
    FreeMediaType(*pmt);
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
}

// ---- A source: one output pin offering one audio type, buffers of a chosen size.
class CSourcePin : public CBaseOutputPin
{
public:
    CSourcePin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr) : CBaseOutputPin(u"source", pFilter, pLock, phr, u"Out") {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt->Type() == MEDIATYPE_Audio ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int i, CMediaType* pmt) override
    {
        if (i != 0)
            return VFW_S_NO_MORE_ITEMS;
        AudioType(pmt, m_wfx);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override
    {
        ALLOCATOR_PROPERTIES request{2, m_cbBuffer, pProps->cbAlign > 0 ? pProps->cbAlign : 1, pProps->cbPrefix};
        ALLOCATOR_PROPERTIES actual{};
        return pAlloc->SetProperties(&request, &actual);
    }
    WAVEFORMATEX m_wfx = FloatFormat(2, 44100);
    LONG m_cbBuffer = 64 * 8;
};

class CSource : public CBaseFilter
{
public:
    CSource() : CBaseFilter(u"source", nullptr, &m_cs, GUID_NULL)
    {
        HRESULT hr = S_OK;
        m_pPin = std::make_unique<CSourcePin>(this, &m_cs, &hr);
        AddRef();
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin.get() : nullptr; }

    // One sample of the given floats, with a start time when pStart is given.
    HRESULT Send(const std::vector<float>& data, const REFERENCE_TIME* pStart = nullptr)
    {
        IMediaSample* pSample = nullptr;
        HRESULT hr = m_pPin->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        std::memcpy(pData, data.data(), data.size() * sizeof(float));
        pSample->SetActualDataLength(static_cast<LONG>(data.size() * sizeof(float)));
        if (pStart != nullptr)
        {
            REFERENCE_TIME tStart = *pStart;
            REFERENCE_TIME tStop = tStart + 100000;
            pSample->SetTime(&tStart, &tStop);
        }
        hr = m_pPin->Deliver(pSample);
        pSample->Release();
        return hr;
    }

    CCritSec m_cs;
    std::unique_ptr<CSourcePin> m_pPin;
};

// ---- A sink: one input pin taking any audio type, keeping a copy of each sample.
class CSinkPin : public CBaseInputPin
{
public:
    CSinkPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr) : CBaseInputPin(u"sink", pFilter, pLock, phr, u"In") {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt->Type() == MEDIATYPE_Audio ? S_OK : S_FALSE; }
    HRESULT Receive(IMediaSample* pSample) override
    {
        HRESULT hr = CBaseInputPin::Receive(pSample);
        if (hr != S_OK)
            return hr;
        ++m_cReceived;
        if (!m_bKeep)
            return S_OK;
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        m_samples.emplace_back(pData, pData + pSample->GetActualDataLength());
        m_sizes.push_back(pSample->GetSize());
        return S_OK;
    }
    HRESULT EndOfStream() override
    {
        m_eosAfter.push_back(m_samples.size());
        return S_OK;
    }
    std::vector<float> Floats(size_t i) const
    {
        std::vector<float> floats(m_samples[i].size() / sizeof(float));
        std::memcpy(floats.data(), m_samples[i].data(), floats.size() * sizeof(float));
        return floats;
    }
    bool m_bKeep = true;  // false: only counted (nothing allocated per sample)
    long m_cReceived = 0;
    std::vector<std::vector<BYTE>> m_samples;
    std::vector<LONG> m_sizes;
    std::vector<size_t> m_eosAfter;  // the number of samples before each end of stream
};

class CSink : public CBaseFilter
{
public:
    CSink() : CBaseFilter(u"sink", nullptr, &m_cs, GUID_NULL)
    {
        HRESULT hr = S_OK;
        m_pPin = std::make_unique<CSinkPin>(this, &m_cs, &hr);
        AddRef();
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin.get() : nullptr; }
    CCritSec m_cs;
    std::unique_ptr<CSinkPin> m_pPin;
};

} // namespace qltest
