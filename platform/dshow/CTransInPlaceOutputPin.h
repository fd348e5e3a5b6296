#pragma once

// CTransInPlaceOutputPin: the in-place filter's output. Offers the upstream filter's types and
// hands the input's allocator downstream when it can.

#include "CTransformOutputPin.h"

class CTransInPlaceFilter;

class CTransInPlaceOutputPin : public CTransformOutputPin
{
public:
    CTransInPlaceOutputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr, LPCWSTR pName);

    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // The input's allocator first; the kit's choice when downstream refuses it.
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;

private:
    CTransInPlaceFilter* m_pTIPFilter;
};
