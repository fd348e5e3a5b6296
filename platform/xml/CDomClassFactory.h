#pragma once

// CDomClassFactory: the class object of CLSID_DOMDocument in the process's class table.
// Ownership: one static instance; AddRef and Release count nothing.
// Threads: [any] never blocks beyond allocation.

#include "MsXml.h"

class CDomClassFactory final : public IClassFactory
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL) override { return S_OK; }
};
