/*
 * Negotiates the output side from the input's connection, so the input has to be connected first.
 * The input's type is the basis of the single type proposed here, a candidate is checked with it
 * as a pair, and the accepted format goes to the core and the output meter.
 */
#include "CFilterOutputPin.h"

#include "CFilter.h"
#include "CFilterInputPin.h"
#include "CPosPassThru.h"
#include "FilterPinHelpers.h"
#include "CVUMeterServer.h"

#include <cstring>

CFilterOutputPin::CFilterOutputPin(CFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CEasyOutputPin(u"CFilterOutputPin", pFilter, pLock, phr, u"Output"), m_pPanmix(pFilter)
{
}

CFilterOutputPin::~CFilterOutputPin()
{
    // Null until a query has filled it. The non-delegating call drops this pin's own count on the
    // object, not one on an outer owner.
    if (m_pPosition != nullptr)
        m_pPosition->NonDelegatingRelease();
}

HRESULT CFilterOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    HRESULT hr = QueryPositionPassThru(&m_pPosition, GetOwner(), m_pPanmix->InputPin(), riid, ppv);
    // Only E_NOINTERFACE moves on to the base class; success or any other failure is the final
    // answer.
    if (hr != E_NOINTERFACE)
        return hr;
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
    // Runs only if both earlier tests left S_OK, so the first refusal is the one returned.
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
    // Position 0 is the only entry; position 1 already ends the list, with a success code rather
    // than a failure.
    if (!pIn->IsConnected() || iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& in = pIn->CurrentMediaType();
    if (in.Format() == nullptr || in.FormatLength() < sizeof(WAVEFORMATEX))
        return E_FAIL;
    HRESULT hr = pmt->Set(in);
    if (FAILED(hr))
        return hr;
    // Adjusts the caller's type in place, after the length test above has ensured a full
    // WAVEFORMATEX to work on.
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
    // The enumerator comes from the pin feeding the input, so it lists that pin's types, not the
    // entry from GetMediaType.
    return pUpstream->EnumMediaTypes(ppEnum);
}

HRESULT CFilterOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    CFilterInputPin* pIn = m_pPanmix->InputPin();
    return DecideBufferSizeFromInput(pIn->IsConnected() ? pIn->PeekAllocator() : nullptr, m_pPanmix->GetInputFormat()->nChannels, m_mt,
                                     pAlloc, pProps);
}
