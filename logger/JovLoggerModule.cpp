/*
 * Keeps the process-wide state behind the library's entry points: a lock count, two static class
 * factories and one lazily made log server. GetClassObject picks a factory by class id, and
 * GetServer makes the server on first demand and answers later calls from the same object.
 * Registration runs one table of registry keys forwards or backwards and adds the type library
 * record. Term detaches the server and destroys it; the lock count plays no part in that, so
 * outstanding references do not delay it.
 */
#include "JovLoggerModule.h"

#include "ComRegistrar.h"
#include "JovLogClassFactory.h"
#include "JovLogServer.h"
#include "TypeLib.h"
#include "WinReg.h"

#include <atomic>
#include <mutex>
#include <new>

namespace
{
    std::atomic<LONG> g_cLocks{0};
    std::mutex g_serverMutex;
    JovLogServer* g_pServer = nullptr;  // guarded by g_serverMutex

    JovLogClassFactory g_logFactory(JovLogClassFactory::kindLog);
    JovLogClassFactory g_serverFactory(JovLogClassFactory::kindServer);

    const REGISTRAR_VALUE kBoth[] = {{u"ThreadingModel", u"Both"}};

    // The entries of both classes: ProgIDs and the class keys under CLSID, which are removed
    // whole on unregistration; "CLSID" itself is shared and never removed.
    const REGISTRAR_KEY kRegistration[] = {
        {u"JovLogger.JovLogServer.1", u"JovLogServer Class", nullptr, 0, TRUE},
        {u"JovLogger.JovLogServer.1\\CLSID", u"{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}", nullptr, 0, FALSE},
        {u"JovLogger.JovLogServer", u"JovLogServer Class", nullptr, 0, TRUE},
        {u"JovLogger.JovLogServer\\CLSID", u"{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}", nullptr, 0, FALSE},
        {u"JovLogger.JovLogServer\\CurVer", u"JovLogger.JovLogServer.1", nullptr, 0, FALSE},
        {u"CLSID\\{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}", u"JovLogServer Class", nullptr, 0, TRUE},
        {u"CLSID\\{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}\\ProgID", u"JovLogger.JovLogServer.1", nullptr, 0, FALSE},
        {u"CLSID\\{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}\\VersionIndependentProgID", u"JovLogger.JovLogServer",
         nullptr, 0, FALSE},
        {u"CLSID\\{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}\\InprocServer32", u"%MODULE%", kBoth, 1, FALSE},
        {u"CLSID\\{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}\\TypeLib", u"{B3F3CEF3-79EA-42C2-9180-FF6653220926}",
         nullptr, 0, FALSE},
        {u"JovLogger.JovLog.1", u"JovLog Class", nullptr, 0, TRUE},
        {u"JovLogger.JovLog.1\\CLSID", u"{94862986-87FD-427B-9044-35189BBAB078}", nullptr, 0, FALSE},
        {u"JovLogger.JovLog", u"JovLog Class", nullptr, 0, TRUE},
        {u"JovLogger.JovLog\\CLSID", u"{94862986-87FD-427B-9044-35189BBAB078}", nullptr, 0, FALSE},
        {u"JovLogger.JovLog\\CurVer", u"JovLogger.JovLog.1", nullptr, 0, FALSE},
        {u"CLSID\\{94862986-87FD-427B-9044-35189BBAB078}", u"JovLog Class", nullptr, 0, TRUE},
        {u"CLSID\\{94862986-87FD-427B-9044-35189BBAB078}\\ProgID", u"JovLogger.JovLog.1", nullptr, 0, FALSE},
        {u"CLSID\\{94862986-87FD-427B-9044-35189BBAB078}\\VersionIndependentProgID", u"JovLogger.JovLog", nullptr,
         0, FALSE},
        {u"CLSID\\{94862986-87FD-427B-9044-35189BBAB078}\\InprocServer32", u"%MODULE%", kBoth, 1, FALSE},
        {u"CLSID\\{94862986-87FD-427B-9044-35189BBAB078}\\TypeLib", u"{B3F3CEF3-79EA-42C2-9180-FF6653220926}",
         nullptr, 0, FALSE},
    };
    // Derived from the table, so a row added there is both registered and unregistered without
    // another edit.
    const int kRegistrationCount = sizeof(kRegistration) / sizeof(kRegistration[0]);

    const TYPELIB_RECORD kTypeLib = {LIBID_JOVLOGGERLib, 1, 0, u"JovLogger 1.0 Type Library"};
}

ULONG JovLoggerModule::Lock()
{
    // The result of the atomic increment itself is returned, not a second read, so concurrent
    // callers each get the count they produced.
    return static_cast<ULONG>(++g_cLocks);
}

ULONG JovLoggerModule::Unlock()
{
    return static_cast<ULONG>(--g_cLocks);
}

LONG JovLoggerModule::GetLockCount()
{
    return g_cLocks.load();
}

HRESULT JovLoggerModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualCLSID(rclsid, CLSID_JovLog))
        return g_logFactory.QueryInterface(riid, ppv);
    if (IsEqualCLSID(rclsid, CLSID_JovLogServer))
        return g_serverFactory.QueryInterface(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT JovLoggerModule::GetServer(REFIID riid, void** ppv)
{
    // Held from the test to the assignment, so two threads that arrive first together cannot make
    // two servers.
    std::lock_guard<std::mutex> lock(g_serverMutex);
    if (!g_pServer)
    {
        auto* pServer = new (std::nothrow) JovLogServer;
        if (!pServer)
            return E_OUTOFMEMORY;
        // The pointer is published only after Init succeeds. A failed server is deleted at once,
        // with empty tables and nobody to notify, and the next call starts afresh.
        HRESULT hr = pServer->Init();
        if (FAILED(hr))
        {
            delete pServer;
            return hr;
        }
        g_pServer = pServer;
    }
    // Constructing the server takes no module lock; the reference the caller receives here does.
    // An interface the server lacks gives an error but leaves the server in place for later calls.
    return g_pServer->QueryInterface(riid, ppv);
}

HRESULT JovLoggerModule::RegisterServer(LPCWSTR pszModulePath)
{
    HRESULT hr = RegistrarRun(HKEY_CLASSES_ROOT, kRegistration, kRegistrationCount, pszModulePath, TRUE);
    if (FAILED(hr))
        return hr;
    hr = RegisterTypeLibRecord(kTypeLib, pszModulePath);
    // Class keys without a type library would be half a registration, so they are taken out again.
    // The caller still gets the type library's error, since the result of this clean-up is
    // dropped.
    if (FAILED(hr))
        RegistrarRun(HKEY_CLASSES_ROOT, kRegistration, kRegistrationCount, pszModulePath, FALSE);
    return hr;
}

HRESULT JovLoggerModule::UnregisterServer()
{
    // Both results are ignored: a missing class key does not keep the type library from being
    // removed, and unregistering twice still reports S_OK.
    RegistrarRun(HKEY_CLASSES_ROOT, kRegistration, kRegistrationCount, nullptr, FALSE);
    UnRegisterTypeLib(kTypeLib.libid, kTypeLib.wMajorVerNum, kTypeLib.wMinorVerNum, 0, SYS_WIN32);
    return S_OK;
}

void JovLoggerModule::Term()
{
    JovLogServer* pServer = nullptr;
    {
        // The mutex covers only the detaching. The destructor calls out to clients, and one that
        // reached GetServer from its callback would block on this non-recursive mutex if it were
        // still held during the delete.
        std::lock_guard<std::mutex> lock(g_serverMutex);
        pServer = g_pServer;
        g_pServer = nullptr;
    }
    delete pServer;
}
