/*
 * Mirrors the in-place input pin: the peer upstream lists the types and judges a proposed one, so
 * nothing can be offered before the input is connected. DecideAllocator tries to put both
 * connections on one allocator, which lets the filter's Receive work without a copy.
 */
#include "CTransInPlaceOutputPin.h"

#include "CTransInPlaceFilter.h"
#include "CTransformInputPin.h"

CTransInPlaceOutputPin::CTransInPlaceOutputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr, LPCWSTR pName)
    : CTransformOutputPin(pObjectName, pFilter, phr, pName), m_pTIPFilter(pFilter)
{
}

HRESULT CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    CTransformInputPin* pInput = m_pTIPFilter->InputPin();
    if (pInput == nullptr || !pInput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return pInput->GetConnected()->EnumMediaTypes(ppEnum);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* pmt)
{
    CTransformInputPin* pInput = m_pTIPFilter->InputPin();
    if (pInput == nullptr || !pInput->IsConnected())
        return E_INVALIDARG;
    // Any type the upstream filter would also give.
    HRESULT hr = pInput->GetConnected()->QueryAccept(pmt);
    // QueryAccept refuses with S_FALSE, a success code, so everything but S_OK is turned into a
    // real failure.
    return hr == S_OK ? S_OK : E_INVALIDARG;
}

HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (pPin == nullptr || ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    IMemAllocator* pInputAllocator = m_pTIPFilter->InputPin()->PeekAllocator();
    if (pInputAllocator != nullptr && SUCCEEDED(pPin->NotifyAllocator(pInputAllocator, !m_pTIPFilter->ModifiesData())))
    {
        // PeekAllocator returns a borrowed pointer, so the reference that goes to the caller is
        // added here, after the downstream pin has agreed.
        pInputAllocator->AddRef();
        *ppAlloc = pInputAllocator;
        return S_OK;
    }
    return CTransformOutputPin::DecideAllocator(pPin, ppAlloc);
}
