/*
 * Lets the pin downstream of the output decide what the input offers, so that a sample can be
 * passed on with the same type and in the same buffer. While the output is unconnected, no types
 * are listed, the filter alone judges a type and the allocator is the base pin's.
 */
#include "CTransInPlaceInputPin.h"

#include "CTransInPlaceFilter.h"
#include "CTransformOutputPin.h"

CTransInPlaceInputPin::CTransInPlaceInputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr, LPCWSTR pName)
    : CTransformInputPin(pObjectName, pFilter, phr, pName), m_pTIPFilter(pFilter)
{
}

HRESULT CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    CTransformOutputPin* pOutput = m_pTIPFilter->OutputPin();
    if (pOutput == nullptr || !pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return pOutput->GetConnected()->EnumMediaTypes(ppEnum);
}

HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* pmt)
{
    // Anything but S_OK refuses the type, S_FALSE included. The filter's consent is not enough
    // once the output is connected, because the peer there receives the same type.
    HRESULT hr = m_pTIPFilter->CheckInputType(pmt);
    if (hr != S_OK)
        return hr;
    CTransformOutputPin* pOutput = m_pTIPFilter->OutputPin();
    if (pOutput != nullptr && pOutput->IsConnected())
        return pOutput->GetConnected()->QueryAccept(pmt);
    return S_OK;
}

HRESULT CTransInPlaceInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    CTransformOutputPin* pOutput = m_pTIPFilter->OutputPin();
    if (pOutput != nullptr && pOutput->IsConnected() && pOutput->InputOfPeer() != nullptr)
    {
        HRESULT hr = pOutput->InputOfPeer()->GetAllocator(ppAllocator);
        // A peer that gives no allocator does not fail the call; the base pin's allocator is used,
        // and samples may then need copying.
        if (SUCCEEDED(hr))
            return hr;
    }
    return CTransformInputPin::GetAllocator(ppAllocator);
}

HRESULT CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (pAllocator == nullptr)
        return E_POINTER;
    // A filter that writes its samples cannot work on read-only buffers without copies.
    if (bReadOnly && m_pTIPFilter->ModifiesData())
    {
        CTransformOutputPin* pOutput = m_pTIPFilter->OutputPin();
        if (pOutput == nullptr || !pOutput->IsConnected())
            return VFW_E_NO_ALLOCATOR;
    }
    return CTransformInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

HRESULT CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    CTransformOutputPin* pOutput = m_pTIPFilter->OutputPin();
    if (pOutput != nullptr && pOutput->IsConnected() && pOutput->InputOfPeer() != nullptr)
        return pOutput->InputOfPeer()->GetAllocatorRequirements(pProps);
    // E_NOTIMPL is the usual answer of a pin that has no requirements to state.
    return E_NOTIMPL;
}
