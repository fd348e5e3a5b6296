#pragma once

// CKitServer: what the kit keeps for one server library. The kit itself is a shared library
// that every server loads, so a server's own state cannot be the kit's globals: each server
// owns one CKitServer (a static object, hidden in the server) holding its template table (a
// fixed array, or one the server fills at run time, read through its count), the module handle
// its registration names, and the counts its DllCanUnloadNow reads: the objects of the server
// alive (its class objects, and whatever its objects count through ObjectCreated) and the
// class-object locks. The server's DllGetClassObject and DllCanUnloadNow call GetClassObject
// and CanUnloadNow.
// Ownership: static, one per server library. Threads: [any]; the counts are atomic; the table
// is read without a lock (it is filled before any class object is asked for).

#include "CFactoryTemplate.h"

#include <atomic>

class CKitServer
{
public:
    // The table and a pointer to its count (read at each call, so the table may grow).
    CKitServer(const CFactoryTemplate* pTemplates, const int* pcTemplates);
    CKitServer(const CKitServer&) = delete;
    CKitServer& operator=(const CKitServer&) = delete;

    // DllGetClassObject over the table: a class object counted on this server (AddRef'd),
    // CLASS_E_CLASSNOTAVAILABLE for a class id not in the table, E_NOINTERFACE unless
    // IUnknown or IClassFactory is asked for.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
    // DllCanUnloadNow: S_OK when no counted object is alive and no class object is locked,
    // else S_FALSE.
    HRESULT CanUnloadNow() const;

    void ObjectCreated() { ++m_cObjects; }
    void ObjectDestroyed() { --m_cObjects; }
    void LockServer(BOOL fLock);
    LONG GetObjectCount() const { return m_cObjects.load(); }
    LONG GetLockCount() const { return m_cLocks.load(); }

    // The module whose path the server registers.
    HINSTANCE GetInstance() const { return m_hInstance.load(); }
    // The handle before the call.
    HINSTANCE SetInstance(HINSTANCE hInstance) { return m_hInstance.exchange(hInstance); }

    const CFactoryTemplate* Templates() const { return m_pTemplates; }
    int TemplateCount() const { return *m_pcTemplates; }

private:
    const CFactoryTemplate* m_pTemplates;
    const int* m_pcTemplates;
    std::atomic<LONG> m_cObjects{0};
    std::atomic<LONG> m_cLocks{0};
    std::atomic<HINSTANCE> m_hInstance{nullptr};
};
