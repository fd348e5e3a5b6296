#pragma once

// CKitEnum<TDerived, TInterface, TOwner>: what the kit's enumerators share: IUnknown, a
// reference on the owner (filter or pin) whose items they walk, the position, Reset and Clone
// (a TDerived at the same position). TDerived supplies Next and Skip and a constructor
// (TOwner*, TDerived* pCopyFrom).
// Ownership: COM-counted, created with one reference. Threads: [any], no lock (one user).

#include "CSimpleUnknown.h"

#include <new>

template <class TDerived, class TInterface, class TOwner>
class CKitEnum : public CSimpleUnknown<TInterface>
{
public:
    HRESULT Reset() override
    {
        m_Position = 0;
        return S_OK;
    }

    HRESULT Clone(TInterface** ppEnum) override
    {
        if (ppEnum == nullptr)
            return E_POINTER;
        *ppEnum = new (std::nothrow) TDerived(m_pOwner, static_cast<TDerived*>(this));
        return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
    }

protected:
    // Holds a reference on pOwner; starts where pCopyFrom stands (at the first item when null).
    CKitEnum(TOwner* pOwner, const CKitEnum* pCopyFrom) : CSimpleUnknown<TInterface>(1), m_pOwner(pOwner)
    {
        m_pOwner->AddRef();
        if (pCopyFrom != nullptr)
            m_Position = pCopyFrom->m_Position;
    }

    ~CKitEnum() override
    {
        m_pOwner->Release();
    }

    TOwner* m_pOwner;
    int m_Position = 0;
};
