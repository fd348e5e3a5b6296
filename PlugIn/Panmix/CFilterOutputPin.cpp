#include "CFilterOutputPin.h"

#include "CFilter.h"
#include "CFilterInputPin.h"
#include "CPosPassThru.h"
#include "CVUMeterServer.h"

#include <cstring>

CFilterOutputPin::CFilterOutputPin(CFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CEasyOutputPin(u"CFilterOutputPin", pFilter, pLock, phr, u"Output"), m_pPanmix(pFilter)
{
}

CFilterOutputPin::~CFilterOutputPin()
{
    if (m_pPosition != nullptr)
        m_pPosition->NonDelegatingRelease();
}

HRESULT CFilterOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking))
    {
        if (m_pPosition == nullptr)
        {
            HRESULT hr = S_OK;
            m_pPosition = new (std::nothrow) CPosPassThru(u"Panmix Pass Through", GetOwner(), &hr, m_pPanmix->InputPin());
            if (m_pPosition == nullptr)
                return E_OUTOFMEMORY;
            m_pPosition->NonDelegatingAddRef();
            if (FAILED(hr))
            {
                m_pPosition->NonDelegatingRelease();
                m_pPosition = nullptr;
                return hr;
            }
        }
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CEasyOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFilterOutputPin::CheckMediaType(const CMediaType* pmt)
{
    if (m_bInCheck)
        return S_OK;
    m_bInCheck = TRUE;
    HRESULT hr = m_pPanmix->CheckType(pmt, 1);
    CFilterInputPin* pIn = m_pPanmix->InputPin();
    if (hr == S_OK && !pIn->IsConnected())
        hr = VFW_E_NOT_CONNECTED;
    if (hr == S_OK)
        hr = m_pPanmix->CheckTransform(&pIn->CurrentMediaType(), pmt);
    m_bInCheck = FALSE;
    return hr;
}

HRESULT CFilterOutputPin::SetMediaType(const CMediaType* pmt)
{
    if (!m_pPanmix->InputPin()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    HRESULT hr = CEasyOutputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    {
        CAutoLock lock(m_pLock);
        std::memcpy(m_pPanmix->GetOutputFormat(), pmt->Format(), sizeof(WAVEFORMATEX));
    }
    if (m_pPanmix->GetOutputMeter() != nullptr)
        m_pPanmix->GetOutputMeter()->SetFormat(pmt);
    return S_OK;
}

HRESULT CFilterOutputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    CFilterInputPin* pIn = m_pPanmix->InputPin();
    if (!pIn->IsConnected() || iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& in = pIn->CurrentMediaType();
    if (in.Format() == nullptr || in.FormatLength() < sizeof(WAVEFORMATEX))
        return E_FAIL;
    HRESULT hr = pmt->Set(in);
    if (FAILED(hr))
        return hr;
    return m_pPanmix->SuggestOutputFormat(reinterpret_cast<WAVEFORMATEX*>(pmt->Format()));
}

HRESULT CFilterOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    IPin* pUpstream = m_pPanmix->InputPin()->GetConnected();
    if (pUpstream == nullptr)
        return VFW_E_NOT_CONNECTED;
    return pUpstream->EnumMediaTypes(ppEnum);
}

HRESULT CFilterOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    if (pAlloc == nullptr || pProps == nullptr)
        return E_POINTER;
    CFilterInputPin* pIn = m_pPanmix->InputPin();
    if (pIn->IsConnected() && pIn->PeekAllocator() != nullptr)
    {
        ALLOCATOR_PROPERTIES upstream{};
        if (SUCCEEDED(pIn->PeekAllocator()->GetProperties(&upstream)))
        {
            *pProps = upstream;
            const WAVEFORMATEX* in = m_pPanmix->GetInputFormat();
            if (in->nChannels == 1 && m_mt.Format() != nullptr &&
                reinterpret_cast<const WAVEFORMATEX*>(m_mt.Format())->nChannels == 2)
                pProps->cbBuffer *= 2;
        }
    }
    if (pProps->cBuffers < 1)
        pProps->cBuffers = 1;
    if (pProps->cbAlign < 1)
        pProps->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = pAlloc->SetProperties(pProps, &actual);
    if (SUCCEEDED(hr))
        *pProps = actual;
    return hr;
}
