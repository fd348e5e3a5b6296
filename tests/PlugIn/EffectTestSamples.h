#pragma once

// Samples over test-owned memory for driving the effect plug-ins' filters and cores: one that
// answers the deferred-zero-fill interface and one that does not. Their counts never free them.

#include "CDeferZeroFillMediaSample.h"
#include "CMediaSample.h"
#include "GraphTestFilters.h"

#include <atomic>
#include <vector>

template <class TBase>
class CTestSampleT : public TBase
{
public:
    explicit CTestSampleT(LONG frames, LONG blockAlign = 8);
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override { return static_cast<ULONG>(--m_refs); }
    float* Floats() { return reinterpret_cast<float*>(m_data.data()); }
    LONG Refs() const { return m_refs; }

private:
    std::vector<BYTE> m_data;
    std::atomic<LONG> m_refs{1};
};

template <>
inline CTestSampleT<CMediaSample>::CTestSampleT(LONG frames, LONG blockAlign)
    : CMediaSample(u"CTestSample", nullptr, nullptr, nullptr, 0), m_data(static_cast<size_t>(frames * blockAlign))
{
    this->SetPointer(m_data.data(), static_cast<LONG>(m_data.size()));
    this->SetActualDataLength(static_cast<LONG>(m_data.size()));
}

template <>
inline CTestSampleT<CDeferZeroFillMediaSample>::CTestSampleT(LONG frames, LONG blockAlign)
    : CDeferZeroFillMediaSample(u"CTestSample", nullptr, nullptr, nullptr, 0, 0), m_data(static_cast<size_t>(frames * blockAlign))
{
    this->SetPointer(m_data.data(), static_cast<LONG>(m_data.size()));
    this->SetActualDataLength(static_cast<LONG>(m_data.size()));
}

typedef CTestSampleT<CMediaSample> CTestSample;
typedef CTestSampleT<CDeferZeroFillMediaSample> CTestDeferSample;

// A filter with one input pin that keeps a copy of every sample it receives and counts the ends
// of stream: the consumer after a plug-in's filter.
class CRecordingSink : public CBaseFilter
{
public:
    class CPin : public CEasyInputPin
    {
    public:
        CPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr) : CEasyInputPin(u"CRecordingPin", pFilter, pLock, phr, u"In") {}
        HRESULT CheckMediaType(const CMediaType* pmt) override { return graphtest::ChannelsOf(pmt) == 2 ? S_OK : S_FALSE; }
        HRESULT Receive(IMediaSample* pSample) override
        {
            BYTE* p = nullptr;
            pSample->GetPointer(&p);
            const float* f = reinterpret_cast<const float*>(p);
            received.emplace_back(f, f + pSample->GetActualDataLength() / 4);
            return S_OK;
        }
        HRESULT EndOfStream() override
        {
            ++endsOfStream;
            return S_OK;
        }
        std::vector<std::vector<float>> received;
        int endsOfStream = 0;
    };

    CRecordingSink() : CBaseFilter(u"CRecordingSink", nullptr, &m_cs, GUID_NULL)
    {
        HRESULT hr = S_OK;
        pin = new CPin(this, &m_cs, &hr);
        AddRef();
    }
    ~CRecordingSink() override { delete pin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? pin : nullptr; }

    CCritSec m_cs;
    CPin* pin;
};
