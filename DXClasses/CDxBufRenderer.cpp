#include "CDxBufRenderer.h"

#include "CDxBufRendererInputPin.h"

#include <new>

CDxBufRenderer::CDxBufRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(nullptr, pUnk, &m_csFilter, CLSID_DxBufRenderer)
{
    HRESULT hr = S_OK;
    m_pPin = new (std::nothrow) CDxBufRendererInputPin(this, &m_csFilter, &hr);
    if (m_pPin == nullptr)
        hr = E_OUTOFMEMORY;
    if (FAILED(hr) && phr != nullptr)
        *phr = hr;
}

CDxBufRenderer::~CDxBufRenderer()
{
    if (m_pHeld != nullptr)
    {
        m_pHeld->Release();
        m_pHeld = nullptr;
    }
    delete m_pPin;
}

CBasePin* CDxBufRenderer::GetPin(int n)
{
    if (n != 0)
        return nullptr;
    CAutoLock lock(&m_csFilter);
    return m_pPin;
}

void CDxBufRenderer::HoldSample(IMediaSample* pSample)
{
    if (pSample == m_pHeld)
        return;
    if (pSample != nullptr)
        pSample->AddRef();
    IMediaSample* pOld = m_pHeld;
    m_pHeld = pSample;
    if (pOld != nullptr)
        pOld->Release();
}

HRESULT CDxBufRenderer::GetHeldSample(BYTE** ppData, LONG* plFrames)
{
    if (ppData == nullptr || plFrames == nullptr)
        return E_POINTER;
    *ppData = nullptr;
    *plFrames = 0;
    if (m_pHeld == nullptr)
        return E_FAIL;
    HRESULT hr = m_pHeld->GetPointer(ppData);
    if (FAILED(hr))
        return hr;
    WORD nBlockAlign = m_wfx.nBlockAlign;
    *plFrames = nBlockAlign != 0 ? m_pHeld->GetActualDataLength() / nBlockAlign : 0;
    return S_OK;
}

BOOL CDxBufRenderer::TakeSample()
{
    IMediaSample* pOld = m_pHeld;
    m_pHeld = nullptr;
    if (pOld == nullptr)
        return TRUE;
    pOld->Release();
    return FALSE;
}
