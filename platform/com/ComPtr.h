#pragma once

// CComPtr<T>: holds one reference on a COM object and releases it when it goes.
// Ownership: copying AddRefs; assigning a raw pointer AddRefs it; adopting a reference that is
// already counted is the visible Attach, giving it up without a Release is Detach.
// Threads: one owner at a time, like any value; the object's own counting is thread-safe.

#include "Unknwn.h"

#include <utility>

template <typename T>
class CComPtr
{
public:
    CComPtr() = default;

    // AddRefs p (borrowed from the caller).
    CComPtr(T* p) : p(p)
    {
        if (p)
            p->AddRef();
    }

    CComPtr(const CComPtr& other) : CComPtr(other.p) {}

    CComPtr(CComPtr&& other) noexcept : p(other.p)
    {
        other.p = nullptr;
    }

    ~CComPtr()
    {
        Release();
    }

    CComPtr& operator=(T* other)
    {
        if (other != p)
        {
            if (other)
                other->AddRef();
            Release();
            p = other;
        }
        return *this;
    }

    CComPtr& operator=(const CComPtr& other)
    {
        return *this = other.p;
    }

    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }

    // Releases the held reference, if any.
    void Release()
    {
        if (T* old = p)
        {
            p = nullptr;
            old->Release();
        }
    }

    // Adopts a reference the caller already counted (no AddRef).
    void Attach(T* other)
    {
        Release();
        p = other;
    }

    // Gives up the reference without releasing it: the caller now owns it.
    T* Detach()
    {
        T* old = p;
        p = nullptr;
        return old;
    }

    // Hands out an AddRef'd copy (E_POINTER for a null out-parameter).
    HRESULT CopyTo(T** out) const
    {
        if (!out)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }

    template <typename Q>
    HRESULT QueryInterface(Q** out) const
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
    }

    // The address for an out-parameter; the pointer must be empty (it would leak otherwise).
    T** operator&()
    {
        Release();
        return &p;
    }

    T* operator->() const
    {
        return p;
    }

    operator T*() const
    {
        return p;
    }

    bool operator!() const
    {
        return p == nullptr;
    }

    T* p = nullptr;
};
