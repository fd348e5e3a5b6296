#include "CNullSynth.h"

#include "CNullSynthInputPin.h"
#include "CNullSynthOutputPin.h"
#include "TeeDelivery.h"

#include <new>

CNullSynth::CNullSynth(CDxFilterGraph* pGraph, HRESULT* phr, int nOutputs)
    : CBaseFilter(u"CNullSynth", nullptr, &m_csSynth, CLSID_NullSynthFilter), m_pGraph(pGraph)
{
    HRESULT hr = S_OK;
    if (pGraph == nullptr || nOutputs < 1 || nOutputs > kMaxOutputs)
        hr = E_INVALIDARG;
    if (SUCCEEDED(hr))
    {
        m_pInput = new (std::nothrow) CNullSynthInputPin(this, &hr);
        if (m_pInput == nullptr)
            hr = E_OUTOFMEMORY;
    }
    try
    {
        for (int i = 0; SUCCEEDED(hr) && i < nOutputs; ++i)
        {
            auto* pPin = new (std::nothrow) CNullSynthOutputPin(this, &hr);
            if (pPin == nullptr)
            {
                hr = E_OUTOFMEMORY;
                break;
            }
            m_outputs.push_back(pPin);
            m_outputArray.push_back(pPin);
        }
    }
    catch (...)
    {
        hr = E_OUTOFMEMORY;
    }
    if (phr != nullptr && SUCCEEDED(*phr))
        *phr = hr;
}

CNullSynth::~CNullSynth()
{
    for (CNullSynthOutputPin* pPin : m_outputs)
        delete pPin;
    delete m_pInput;
    ReleaseKeptAllocator();
}

HRESULT CNullSynth::Create(CDxFilterGraph* pGraph, int nOutputs, CNullSynth** ppSynth)
{
    if (ppSynth == nullptr)
        return E_POINTER;
    *ppSynth = nullptr;
    HRESULT hr = S_OK;
    auto* pSynth = new (std::nothrow) CNullSynth(pGraph, &hr, nOutputs);
    if (pSynth == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pSynth;
        return hr;
    }
    pSynth->AddRef();
    *ppSynth = pSynth;
    return S_OK;
}

int CNullSynth::GetPinCount()
{
    return (m_pInput != nullptr ? 1 : 0) + static_cast<int>(m_outputs.size());
}

CBasePin* CNullSynth::GetPin(int n)
{
    if (n == 0)
        return m_pInput;
    return GetOutputPin(n - 1);
}

CNullSynthOutputPin* CNullSynth::GetOutputPin(int n) const
{
    return (n >= 0 && n < static_cast<int>(m_outputs.size())) ? m_outputs[n] : nullptr;
}

HRESULT CNullSynth::CheckPinType(CBasePin* pPin, const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    // The type of a connected pin binds every other pin: the input's, else the first connected
    // output's; with nothing connected any type goes.
    CBasePin* pModel = nullptr;
    if (m_pInput->IsConnected() && m_pInput != pPin)
        pModel = m_pInput;
    for (size_t i = 0; pModel == nullptr && !m_pInput->IsConnected() && i < m_outputs.size(); ++i)
    {
        if (m_outputs[i]->IsConnected() && m_outputs[i] != pPin)
            pModel = m_outputs[i];
    }
    if (pModel == nullptr)
        return S_OK;
    return *pmt == pModel->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void CNullSynth::EndUnconnectedInput()
{
    if (!m_pInput->IsConnected())
        DeliverEndOfStreamToOutputs(m_outputArray.data(), static_cast<int>(m_outputArray.size()));
}

HRESULT CNullSynth::Pause()
{
    CAutoLock lock(&m_csSynth);
    HRESULT hr = CBaseFilter::Pause();
    EndUnconnectedInput();
    return hr;
}

HRESULT CNullSynth::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_csSynth);
    CBaseFilter::Run(tStart);
    EndUnconnectedInput();
    return S_OK;
}

HRESULT CNullSynth::KeepAllocator(IMemAllocator* pAllocator)
{
    if (pAllocator == nullptr)
        return E_FAIL;
    pAllocator->AddRef();
    ReleaseKeptAllocator();
    m_pKeptAllocator = pAllocator;
    return S_OK;
}

void CNullSynth::ReleaseKeptAllocator()
{
    if (m_pKeptAllocator != nullptr)
        m_pKeptAllocator->Release();
    m_pKeptAllocator = nullptr;
}
