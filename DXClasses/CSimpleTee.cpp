#include "CSimpleTee.h"

#include "CSimpleTeeInputPin.h"
#include "CSimpleTeeOutputPin.h"
#include "TeeDelivery.h"

#include <new>

CSimpleTee::CSimpleTee(CDxFilterGraph* pGraph, int nOutputs, HRESULT* phr)
    : CBaseFilter(u"CSimpleTee", nullptr, &m_csTee, CLSID_SimpleTee), m_pGraph(pGraph)
{
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CSimpleTeeInputPin(this, &hr);
    if (m_pInput == nullptr)
        hr = E_OUTOFMEMORY;
    try
    {
        for (int i = 0; SUCCEEDED(hr) && i < nOutputs; ++i)
        {
            auto* pPin = new (std::nothrow) CSimpleTeeOutputPin(this, &hr);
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

CSimpleTee::~CSimpleTee()
{
    for (CSimpleTeeOutputPin* pPin : m_outputs)
        delete pPin;
    delete m_pInput;
    ReleaseKeptAllocator();
}

HRESULT CSimpleTee::Create(CDxFilterGraph* pGraph, int nOutputs, CSimpleTee** ppTee)
{
    if (ppTee == nullptr)
        return E_POINTER;
    *ppTee = nullptr;
    if (pGraph == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    auto* pTee = new (std::nothrow) CSimpleTee(pGraph, nOutputs, &hr);
    if (pTee == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pTee;
        return hr;
    }
    pTee->AddRef();
    *ppTee = pTee;
    return S_OK;
}

int CSimpleTee::GetPinCount()
{
    return 1 + static_cast<int>(m_outputs.size());
}

CBasePin* CSimpleTee::GetPin(int n)
{
    if (n == 0)
        return m_pInput;
    return GetOutputPin(n - 1);
}

CSimpleTeeOutputPin* CSimpleTee::GetOutputPin(int n) const
{
    return (n >= 0 && n < static_cast<int>(m_outputs.size())) ? m_outputs[n] : nullptr;
}

void CSimpleTee::EndUnconnectedInput()
{
    if (!m_pInput->IsConnected())
        DeliverEndOfStreamToOutputs(m_outputArray.data(), static_cast<int>(m_outputArray.size()));
}

HRESULT CSimpleTee::Pause()
{
    CAutoLock lock(&m_csTee);
    if (m_State == State_Paused)
        return S_OK;
    HRESULT hr = CBaseFilter::Pause();
    EndUnconnectedInput();
    return hr;
}

HRESULT CSimpleTee::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_csTee);
    CBaseFilter::Run(tStart);
    EndUnconnectedInput();
    return S_OK;
}

HRESULT CSimpleTee::KeepAllocator(IMemAllocator* pAllocator)
{
    if (pAllocator == nullptr)
        return E_FAIL;
    pAllocator->AddRef();
    ReleaseKeptAllocator();
    m_pKeptAllocator = pAllocator;
    return S_OK;
}

void CSimpleTee::ReleaseKeptAllocator()
{
    if (m_pKeptAllocator != nullptr)
        m_pKeptAllocator->Release();
    m_pKeptAllocator = nullptr;
}
