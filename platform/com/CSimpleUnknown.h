#pragma once

// CSimpleUnknown<TInterface>: IUnknown for an object that serves one interface and no
// aggregation. QueryInterface answers IUnknown and TInterface; the count is atomic; the last
// Release deletes the object through its virtual destructor.
// Ownership: COM-counted, starting at the count the derived class gives. Threads: [any].

#include "Unknwn.h"

#include <atomic>

template <class TInterface>
class CSimpleUnknown : public TInterface
{
public:
    // [any] never blocks. E_POINTER for a null ppv; E_NOINTERFACE (ppv nulled) for other ids.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(TInterface))
        {
            *ppv = static_cast<TInterface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    ULONG AddRef() override
    {
        return static_cast<ULONG>(++m_cRef);
    }

    ULONG Release() override
    {
        LONG cRef = --m_cRef;
        if (cRef == 0)
            delete this;
        return static_cast<ULONG>(cRef);
    }

protected:
    explicit CSimpleUnknown(LONG cRef) : m_cRef(cRef) {}
    virtual ~CSimpleUnknown() = default;
    CSimpleUnknown(const CSimpleUnknown&) = delete;
    CSimpleUnknown& operator=(const CSimpleUnknown&) = delete;

private:
    std::atomic<LONG> m_cRef;
};
