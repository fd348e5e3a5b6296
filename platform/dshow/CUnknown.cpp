/*
 * Keeps an object's own reference count and identity, apart from those of an outer object. The
 * count starts at 0, so the creator must add the first reference.
 */
#include "CUnknown.h"

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk) : CBaseObject(pName), m_pUnknown(pUnk)
{
}

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* /*phr*/) : CUnknown(pName, pUnk)
{
}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown)
        return GetInterface(&m_inner, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CUnknown::NonDelegatingRelease()
{
    // The decremented value is kept in a local: reading the count again could show another
    // thread's change, and two threads could both see 0.
    LONG cRef = --m_cRef;
    if (cRef == 0)
    {
        // Guard against re-entry while the destructor runs.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(cRef > 0 ? cRef : 1);
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}
