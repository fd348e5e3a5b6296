// libAsioJack.so: the ASIO driver over JACK as a COM in-process server. Registration writes
// its class key and the driver list's entry "JACK" under HKEY_LOCAL_MACHINE "software\asio".

#include "CAsioJackDriver.h"

#include "ComRegistrar.h"
#include "WinReg.h"

#include <atomic>

#define ASIOJACK_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
    // {6F2B1C3D-8A47-4E59-B0D1-2C3E4F5A6B7C}
    DEFINE_GUID(CLSID_AsioJack, 0x6F2B1C3D, 0x8A47, 0x4E59, 0xB0, 0xD1, 0x2C, 0x3E, 0x4F, 0x5A, 0x6B, 0x7C);

    // Counts the references to the factory and the LockServer locks together; while it is above
    // zero, DllCanUnloadNow keeps the module loaded.
    std::atomic<LONG> g_locks{0};

    class CAsioJackFactory : public IClassFactory
    {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            if (riid != IID_IUnknown && riid != IID_IClassFactory)
            {
                *ppv = nullptr;
                return E_NOINTERFACE;
            }
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        ULONG AddRef() override
        {
            return static_cast<ULONG>(++g_locks);  // the factory lives as long as the module
        }
        // Deletes nothing at zero, because the factory is a static object; the count only matters
        // for unloading.
        ULONG Release() override
        {
            return static_cast<ULONG>(--g_locks);
        }
        HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            *ppv = nullptr;
            if (pUnkOuter)
                return CLASS_E_NOAGGREGATION;
            auto* driver = new CAsioJackDriver();
            const HRESULT hr = driver->QueryInterface(riid, ppv);
            // Drops the reference held since creation. After a successful QueryInterface the
            // caller's reference keeps the driver alive; after a failed one nothing does, so the
            // same line cleans up both cases.
            driver->Release();
            return hr;
        }
        HRESULT LockServer(BOOL fLock) override
        {
            fLock ? ++g_locks : --g_locks;
            return S_OK;
        }
    };

    CAsioJackFactory g_factory;

    const REGISTRAR_VALUE kBoth[] = {{u"ThreadingModel", u"Both"}};
    const REGISTRAR_KEY kClassKeys[] = {
        {u"CLSID\\{6F2B1C3D-8A47-4E59-B0D1-2C3E4F5A6B7C}", u"ASIO driver for JACK", nullptr, 0, TRUE},
        {u"CLSID\\{6F2B1C3D-8A47-4E59-B0D1-2C3E4F5A6B7C}\\InprocServer32", u"%MODULE%", kBoth, 1, FALSE},
    };
    const REGISTRAR_VALUE kDriverValues[] = {
        {u"CLSID", u"{6F2B1C3D-8A47-4E59-B0D1-2C3E4F5A6B7C}"},
        {u"Description", u"JACK"},
    };
    // The entry counts here and in the RegistrarRun calls are written by hand, so a row added to a
    // table needs its count raised too.
    const REGISTRAR_KEY kDriverKeys[] = {
        {u"software\\asio\\JACK", nullptr, kDriverValues, 2, TRUE},
    };

    // Looks the module up by the address of this very function, because a null module handle would
    // give the path of the host program instead. The unchanged reference count keeps the lookup
    // from pinning the library in memory.
    HRESULT ModulePath(WCHAR* pszPath, DWORD cchPath)
    {
        HMODULE hModule = nullptr;
        if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(&ModulePath), &hModule))
            return E_FAIL;
        const DWORD cch = GetModuleFileName(hModule, pszPath, cchPath);
        // A path that does not fit is cut short and reported with the full buffer size, so a
        // length equal to cchPath is a failure too.
        return (cch == 0 || cch >= cchPath) ? E_FAIL : S_OK;
    }
}

ASIOJACK_EXPORT HRESULT DllCanUnloadNow()
{
    return g_locks.load() == 0 && CAsioJackDriver::LiveCount() == 0 ? S_OK : S_FALSE;
}

ASIOJACK_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_AsioJack)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

// Writes the class keys before the driver list's entry, so the list does not name a class that is
// not there yet. If the second step fails, the class keys are taken out again and the caller gets
// the second step's error.
ASIOJACK_EXPORT HRESULT DllRegisterServer()
{
    WCHAR path[MAX_PATH * 4];
    HRESULT hr = ModulePath(path, MAX_PATH * 4);
    if (FAILED(hr))
        return hr;
    hr = RegistrarRun(HKEY_CLASSES_ROOT, kClassKeys, 2, path, TRUE);
    if (FAILED(hr))
        return hr;
    hr = RegistrarRun(HKEY_LOCAL_MACHINE, kDriverKeys, 1, path, TRUE);
    if (FAILED(hr))
        RegistrarRun(HKEY_CLASSES_ROOT, kClassKeys, 2, nullptr, FALSE);
    return hr;
}

// Goes in the reverse order of registration: the list entry leaves before the class it points to.
// The result returned is that of removing the class keys.
ASIOJACK_EXPORT HRESULT DllUnregisterServer()
{
    RegistrarRun(HKEY_LOCAL_MACHINE, kDriverKeys, 1, nullptr, FALSE);
    return RegistrarRun(HKEY_CLASSES_ROOT, kClassKeys, 2, nullptr, FALSE);
}
