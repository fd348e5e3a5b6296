#pragma once

// CUnknown: the kit's reference-counted object base with aggregation. An object answers its
// owner's IUnknown (the outer object when aggregated, else its own non-delegating one).
// COM-counted; the last NonDelegatingRelease deletes it. Any thread; the count is atomic.

#include "Com.h"

#include <atomic>

// The non-delegating IUnknown of an aggregatable object: same slot order as IUnknown.
struct INonDelegatingUnknown
{
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

class CBaseObject
{
public:
    explicit CBaseObject(LPCTSTR pName) : m_pName(pName) {}
    virtual ~CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

protected:
    LPCTSTR m_pName; // debug name (borrowed, static text)
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject
{
public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CUnknown() override = default;

    // [any] never blocks. IUnknown gives the non-delegating unknown; anything else E_NOINTERFACE.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    // The IUnknown that QueryInterface, AddRef and Release of this object forward to (borrowed):
    // the outer object's when aggregated, else this object's own non-delegating one.
    LPUNKNOWN GetOwner() { return m_pUnknown != nullptr ? m_pUnknown : &m_inner; }

protected:
    std::atomic<LONG> m_cRef{0};

private:
    // The object's own IUnknown: a real IUnknown that forwards to the non-delegating calls.
    struct CInnerUnknown : public IUnknown
    {
        explicit CInnerUnknown(CUnknown* pOwner) : m_pOwner(pOwner) {}
        virtual ~CInnerUnknown() = default;
        HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_pOwner->NonDelegatingQueryInterface(riid, ppv); }
        ULONG AddRef() override { return m_pOwner->NonDelegatingAddRef(); }
        ULONG Release() override { return m_pOwner->NonDelegatingRelease(); }
        CUnknown* m_pOwner;
    };

    LPUNKNOWN m_pUnknown;   // the outer object, or null
    CInnerUnknown m_inner{this};
};

// Hands out an interface pointer with one added reference.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// The IUnknown part of a class derived from CUnknown, forwarding to its owner.
#define DECLARE_IUNKNOWN                                                              \
    HRESULT QueryInterface(REFIID riid, void** ppv) override                          \
    {                                                                                 \
        return GetOwner()->QueryInterface(riid, ppv);                                 \
    }                                                                                 \
    ULONG AddRef() override { return GetOwner()->AddRef(); }                          \
    ULONG Release() override { return GetOwner()->Release(); }
