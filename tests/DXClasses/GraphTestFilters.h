#pragma once

// Small filters for graph tests: a pass-through filter with any number of easy pins that logs
// its state changes, and a source that copies the data it is given.

#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CEasyInputPin.h"
#include "CEasyOutputPin.h"
#include "FilterHarness.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace graphtest
{
// Builds the engine's float type with the given channels and rate.
inline void FloatType(CMediaType* pmt, int channels, DWORD rate = 44100)
{
    // Frees the old format block first: InitMediaType resets the structure, and the pointer to
    // that block would be lost. The caller must therefore pass an initialised type.
    FreeMediaType(*pmt);
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    wfx.nChannels = static_cast<WORD>(channels);
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = 32;
    // Four bytes for each channel: stereo gives 8, and at 44100 Hz 352800 bytes a second.
    wfx.nBlockAlign = static_cast<WORD>(4 * channels);
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * rate;
    pmt->SetSampleSize(wfx.nBlockAlign);
    pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
}

// Yields 0 for a null type, a missing or short format block, or anything but 32-bit float.
inline int ChannelsOf(const CMediaType* pmt)
{
    if (pmt == nullptr || pmt->pbFormat == nullptr || pmt->cbFormat < sizeof(WAVEFORMATEX))
        return 0;
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, pmt->pbFormat, sizeof(wfx));
    if (wfx.wFormatTag != WAVE_FORMAT_IEEE_FLOAT || wfx.wBitsPerSample != 32)
        return 0;
    return wfx.nChannels;
}

class CPassFilter;

class CPassInputPin : public CEasyInputPin
{
public:
    CPassInputPin(CPassFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT Receive(IMediaSample* pSample) override;

private:
    // Not owned: the filter holds its pins by unique_ptr, so it outlives them.
    CPassFilter* m_pPass;
};

class CPassOutputPin : public CEasyOutputPin
{
public:
    CPassOutputPin(CPassFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
};

// A filter with nIn inputs and nOut outputs. Input 0 forwards its samples to output 0.
// State changes are appended to a shared log as "<name>:<Stop|Pause|Run>".
class CPassFilter : public CBaseFilter
{
public:
    CPassFilter(const std::string& name, int nIn, int nOut, std::vector<std::string>* pLog = nullptr)
        : CBaseFilter(u"CPassFilter", nullptr, &m_cs, GUID_NULL), m_name(name), m_pLog(pLog)
    {
        HRESULT hr = S_OK;
        for (int i = 0; i < nIn; i++)
            m_inputs.emplace_back(new CPassInputPin(this, &m_cs, &hr, u"In"));
        for (int i = 0; i < nOut; i++)
            m_outputs.emplace_back(new CPassOutputPin(this, &m_cs, &hr, u"Out"));
        AddRef(); // the creator's reference
    }

    int GetPinCount() override { return static_cast<int>(m_inputs.size() + m_outputs.size()); }
    CBasePin* GetPin(int n) override
    {
        // Inputs are numbered first, then outputs. With two inputs and one output, n = 2 becomes
        // output 0 and n = 3 gives null.
        if (n < 0)
            return nullptr;
        if (n < static_cast<int>(m_inputs.size()))
            return m_inputs[n].get();
        n -= static_cast<int>(m_inputs.size());
        return n < static_cast<int>(m_outputs.size()) ? m_outputs[n].get() : nullptr;
    }
    // The call is logged even when m_hrState refuses it. Any value but S_OK is returned as it
    // stands and the base class is not called, so the filter's state does not change.
    HRESULT Stop() override { Log("Stop"); return m_hrState != S_OK ? m_hrState : CBaseFilter::Stop(); }
    HRESULT Pause() override { Log("Pause"); return m_hrState != S_OK ? m_hrState : CBaseFilter::Pause(); }
    HRESULT Run(REFERENCE_TIME t) override
    {
        Log("Run");
        m_tLastRun = t;
        return m_hrState != S_OK ? m_hrState : CBaseFilter::Run(t);
    }

    CPassInputPin* In(int i) { return m_inputs[i].get(); }
    int OutCount() const { return static_cast<int>(m_outputs.size()); }
    CPassOutputPin* Out(int i) { return m_outputs[i].get(); }

    int m_monoOnly = 0;          // accept only mono float
    HRESULT m_hrState = S_OK;    // answer of Stop, Pause and Run
    REFERENCE_TIME m_tLastRun = -1;
    // One count for all inputs, raised before delivery, so samples that go nowhere count too.
    LONG m_cReceived = 0;

private:
    void Log(const char* what)
    {
        if (m_pLog != nullptr)
            m_pLog->push_back(m_name + ":" + what);
    }

    // Declared before the pins, so it is destroyed after them; they hold its address.
    CCritSec m_cs;
    std::string m_name;
    // Borrowed: the log must outlive the filter. Null turns logging off.
    std::vector<std::string>* m_pLog;
    std::vector<std::unique_ptr<CPassInputPin>> m_inputs;
    std::vector<std::unique_ptr<CPassOutputPin>> m_outputs;
};

inline CPassInputPin::CPassInputPin(CPassFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CEasyInputPin(u"CPassInputPin", pFilter, pLock, phr, pName), m_pPass(pFilter)
{
}

inline HRESULT CPassInputPin::CheckMediaType(const CMediaType* pmt)
{
    int channels = ChannelsOf(pmt);
    if (m_pPass->m_monoOnly)
        return channels == 1 ? S_OK : S_FALSE;
    // S_FALSE is a success code, so callers must compare with S_OK and not use SUCCEEDED.
    return (channels == 1 || channels == 2) ? S_OK : S_FALSE;
}

inline HRESULT CPassInputPin::Receive(IMediaSample* pSample)
{
    ++m_pPass->m_cReceived;
    CPassOutputPin* pOut = m_pPass->OutCount() > 0 ? m_pPass->Out(0) : nullptr;
    // Without a connected output the sample is dropped and S_OK returned, so the sender carries
    // on; otherwise the sender gets the result of the delivery.
    if (pOut != nullptr && pOut->IsConnected())
        return pOut->Deliver(pSample);
    return S_OK;
}

inline CPassOutputPin::CPassOutputPin(CPassFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CEasyOutputPin(u"CPassOutputPin", pFilter, pLock, phr, pName)
{
}

inline HRESULT CPassOutputPin::CheckMediaType(const CMediaType* pmt)
{
    int channels = ChannelsOf(pmt);
    return (channels == 1 || channels == 2) ? S_OK : S_FALSE;
}

inline HRESULT CPassOutputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    // Only stereo is offered, although CheckMediaType also takes mono; a mono connection has to be
    // proposed by the other side.
    FloatType(pmt, 2);
    return S_OK;
}

inline HRESULT CPassOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    // Two buffers of 3560 bytes: 441 stereo float frames at 8 bytes are 3528, plus 32. Alignment
    // and prefix stay as the caller asked.
    ALLOCATOR_PROPERTIES request{2, 441 * 8 + 32, pProps->cbAlign, pProps->cbPrefix};
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(&request, &actual);
}

// A source that copies the data handed to ProduceBuffer with the given copy mode.
class CCopySource : public CDxSource
{
public:
    CCopySource(HRESULT* phr, const WAVEFORMATEX* pwfx, CDxFilterGraph* pGraph, int copyMode)
        : CDxSource(nullptr, phr, pwfx, pGraph), m_copyMode(copyMode)
    {
    }
    int GetCopyMode() override { return m_copyMode; }
    HRESULT FillSample(IMediaSample*) override { return S_OK; }

    // A source on the graph's stereo float format and source allocator (AddRef'd).
    static CCopySource* Create(CDxFilterGraph* pGraph, int copyMode)
    {
        return FilterHarness::CreateSource<CCopySource>(pGraph, copyMode);
    }

    int m_copyMode;
};
} // namespace graphtest
