/*
 * Creates a new log or hands out the log server, depending on the factory's kind. The factory
 * keeps no reference count of its own: its references and LockServer calls all go through the
 * module's Lock and Unlock.
 */
#include "JovLogClassFactory.h"

#include "JovLog.h"
#include "JovLoggerModule.h"

HRESULT JovLogClassFactory::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    *ppvObject = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG JovLogClassFactory::AddRef()
{
    return JovLoggerModule::Lock();
}

ULONG JovLogClassFactory::Release()
{
    return JovLoggerModule::Unlock();
}

HRESULT JovLogClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    // Tested before the aggregation check because a log accepts an outer unknown.
    if (m_kind == kindLog)
        return JovLog::Create(pUnkOuter, riid, ppvObject);
    // The server cannot be aggregated, so a non-null outer fails here with *ppvObject already
    // null.
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    return JovLoggerModule::GetServer(riid, ppvObject);
}

HRESULT JovLogClassFactory::LockServer(BOOL fLock)
{
    if (fLock)
        JovLoggerModule::Lock();
    else
        JovLoggerModule::Unlock();
    return S_OK;
}
