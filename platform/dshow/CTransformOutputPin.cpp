/*
 * Presents the filter's result to the downstream pin. Types, connection and buffer sizes are
 * decided by the filter, and most of these answers depend on the input's type, so they are refused
 * until the input is connected. Position and seeking queries go to a helper object that is made on
 * demand and works through the input pin.
 */
#include "CTransformOutputPin.h"

#include "CPosPassThru.h"
#include "CTransformFilter.h"
#include "CTransformInputPin.h"

#include <new>

CTransformOutputPin::CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName), m_pTransformFilter(pTransformFilter)
{
}

CTransformOutputPin::~CTransformOutputPin()
{
    // Balances the one reference taken when the helper was made.
    if (m_pPosition != nullptr)
        m_pPosition->NonDelegatingRelease();
}

HRESULT CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking)
    {
        if (m_pPosition == nullptr)
        {
            HRESULT hr = S_OK;
            // The helper gets this pin's owner as its outer object, so to callers its interfaces
            // belong to the pin.
            m_pPosition = new (std::nothrow) CPosPassThru(u"Transform position", GetOwner(), &hr, m_pTransformFilter->m_pInput);
            if (m_pPosition == nullptr)
                return E_OUTOFMEMORY;
            // The count starts at 0, and this makes it 1. A plain AddRef would be forwarded to the
            // owner, so the pin would hold a reference to itself and never be deleted.
            m_pPosition->NonDelegatingAddRef();
        }
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin)
{
    CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
    // An output type can only be derived from a known input type, so the input has to be connected
    // first.
    if (pInput == nullptr || !pInput->IsConnected())
        return E_UNEXPECTED;
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin)
{
    // The filter's hook runs before the base pin completes the connection, and its failure ends
    // the attempt there.
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp)
{
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mtOut)
{
    CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
    if (pInput == nullptr || !pInput->IsConnected())
        return E_INVALIDARG;
    // The input's current type is the fixed side here; only the output type is under test.
    return m_pTransformFilter->CheckTransform(&pInput->CurrentMediaType(), mtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt)
{
    // As on the input pin, the base pin must accept the type before the filter is told.
    HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
    if (pInput == nullptr || !pInput->IsConnected())
        return E_UNEXPECTED;
    return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

HRESULT CTransformOutputPin::Notify(IBaseFilter* /*pSender*/, Quality /*q*/)
{
    return S_OK;
}
