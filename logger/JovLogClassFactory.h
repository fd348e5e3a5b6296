#pragma once

// JovLogClassFactory: the class object of one of the logging server's classes. For JovLog
// every creation makes a new log; for JovLogServer every creation hands out the one server.
// Ownership: static objects of the module; their references count module locks.
// Threads: [any].

#include "Unknwn.h"

class JovLogClassFactory : public IClassFactory
{
public:
    enum Kind
    {
        kindLog,
        kindServer
    };

    explicit constexpr JovLogClassFactory(Kind kind) : m_kind(kind)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;

private:
    Kind m_kind;
};
