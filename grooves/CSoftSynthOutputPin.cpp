/*
 * Offers one output type, derived from the input's current one, and checks a proposed type as a
 * pair with it, so the input has to be connected before an output can agree on a type. Accepted
 * types and buffer sizes go on to the filter. Position interfaces are answered by a pass-through
 * object that the pin keeps until its destructor.
 */
#include "CSoftSynthOutputPin.h"

#include "CPosPassThru.h"
#include "FilterPinHelpers.h"
#include "CSoftSynthFilter.h"
#include "CSoftSynthInputPin.h"

CSoftSynthOutputPin::CSoftSynthOutputPin(CSoftSynthFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, DWORD id)
    : CEasyOutputPin(u"CSoftSynthOutputPin", pFilter, pLock, phr, pName), m_pSynthFilter(pFilter), m_id(id)
{
}

CSoftSynthOutputPin::~CSoftSynthOutputPin()
{
    // Drops the object's own count; a plain Release on an aggregated object would go to its owner.
    if (m_pPosition != nullptr)
        m_pPosition->NonDelegatingRelease();
}

HRESULT CSoftSynthOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    HRESULT hr = QueryPositionPassThru(&m_pPosition, GetOwner(), m_pSynthFilter->InputPin(), riid, ppv);
    // Any answer but E_NOINTERFACE is final, a failure included.
    if (hr != E_NOINTERFACE)
        return hr;
    return CEasyOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSoftSynthOutputPin::CheckMediaType(const CMediaType* pmt)
{
    if (m_bInCheck)
        return S_OK;
    if (!m_pSynthFilter->InputPin()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    m_bInCheck = TRUE;
    HRESULT hr = m_pSynthFilter->CheckPair(&m_pSynthFilter->InputPin()->CurrentMediaType(), pmt);
    m_bInCheck = FALSE;
    return hr;
}

HRESULT CSoftSynthOutputPin::SetMediaType(const CMediaType* pmt)
{
    if (!m_pSynthFilter->InputPin()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    HRESULT hr = CEasyOutputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_pSynthFilter->SetMediaType(1, pmt);
}

HRESULT CSoftSynthOutputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    CSoftSynthInputPin* pIn = m_pSynthFilter->InputPin();
    if (iPosition > 0 || !pIn->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& in = pIn->CurrentMediaType();
    // The format block is treated as a WAVEFORMATEX below, so a missing or shorter one is refused.
    if (in.Format() == nullptr || in.FormatLength() < sizeof(WAVEFORMATEX))
        return E_FAIL;
    HRESULT hr = pmt->Set(in);
    if (FAILED(hr))
        return hr;
    // The suggestion changes the format block of the caller's copy in place.
    return m_pSynthFilter->GetOrbi()->SuggestOutputFormat(reinterpret_cast<WAVEFORMATEX*>(pmt->Format()));
}

HRESULT CSoftSynthOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    return m_pSynthFilter->DecideBufferSize(this, pAlloc, pProps);
}
