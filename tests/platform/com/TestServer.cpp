// The test server: exports DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
// DllUnregisterServer for one class, CLSID_TestCounter.

#include "TestServer.h"

#include "Com.h"
#include "WinReg.h"

#include <atomic>
#include <dlfcn.h>

namespace
{
    // Counts live counters through their constructor and destructor; DllCanUnloadNow reads it
    // together with the locks.
    std::atomic<LONG> g_objects{0};
    std::atomic<LONG> g_locks{0};

    class CTestCounter final : public ITestCounter
    {
    public:
        CTestCounter() { ++g_objects; }

        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            if (riid == IID_IUnknown || riid == IID_ITestCounter)
            {
                *ppv = static_cast<ITestCounter*>(this);
                AddRef();
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return ++m_refs; }
        ULONG Release() override
        {
            // Kept in a local because m_refs is gone once the object has deleted itself.
            ULONG refs = --m_refs;
            if (refs == 0)
                delete this;
            return refs;
        }
        HRESULT Increment() override
        {
            ++m_count;
            return S_OK;
        }
        HRESULT GetCount(LONG* pCount) override
        {
            if (!pCount)
                return E_POINTER;
            *pCount = m_count;
            return S_OK;
        }

    private:
        // Private, so that outside code cannot delete a counter and has to go through Release.
        ~CTestCounter() { --g_objects; }

        // Starts at 1: the reference of whoever created the object, which CreateInstance gives
        // back.
        std::atomic<ULONG> m_refs{1};
        LONG m_count = 0;
    };

    // One static object serves all callers. It is never deleted, so AddRef and Release return
    // fixed numbers and QueryInterface has nothing to count.
    class CFactory final : public IClassFactory
    {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            if (riid == IID_IUnknown || riid == IID_IClassFactory)
            {
                *ppv = static_cast<IClassFactory*>(this);
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            *ppv = nullptr;
            if (pUnkOuter)
                return CLASS_E_NOAGGREGATION;
            auto* object = new CTestCounter;
            HRESULT hr = object->QueryInterface(riid, ppv);
            // Drops the creator's reference. After a successful QueryInterface the count goes from
            // 2 to 1, which the caller owns; after a failed one it goes from 1 to 0 and the object
            // is deleted.
            object->Release();
            return hr;
        }
        HRESULT LockServer(BOOL fLock) override
        {
            // Calls must come in pairs: a lock without its unlock keeps DllCanUnloadNow at
            // S_FALSE.
            g_locks += fLock ? 1 : -1;
            return S_OK;
        }
    };

    CFactory g_factory;

    std::u16string ClassKey()
    {
        // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
        WCHAR text[40];
        StringFromGUID2(CLSID_TestCounter, text, 40);
        return std::u16string(u"CLSID\\") + text;
    }

    bool SetDefault(const std::u16string& path, const std::u16string& value)
    {
        return RegSetValue(HKEY_CLASSES_ROOT, path.c_str(), REG_SZ, value.c_str(), 0) == ERROR_SUCCESS;
    }
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_TestCounter)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow()
{
    // References to the factory are not counted; a client that holds only the factory uses
    // LockServer to keep the module loaded.
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    Dl_info info{};
    // Looks up the module that contains this very function, so the path registered is that of the
    // file actually loaded.
    if (!dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname)
        return SELFREG_E_CLASS;
    WCHAR clsid[40];
    StringFromGUID2(CLSID_TestCounter, clsid, 40);
    HKEY key;
    if (RegCreateKey(HKEY_CLASSES_ROOT, (ClassKey() + u"\\InprocServer32").c_str(), &key) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    std::u16string path = FromUtf8(info.dli_fname);
    const std::u16string model = u"Both";
    // The size is in bytes and includes the terminator: for "Both" it is (4 + 1) * 2 = 10.
    bool ok = RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                            static_cast<DWORD>((path.size() + 1) * 2)) == ERROR_SUCCESS &&
              RegSetValueEx(key, u"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model.c_str()),
                            static_cast<DWORD>((model.size() + 1) * 2)) == ERROR_SUCCESS;
    RegCloseKey(key);
    // Stops at the first value that cannot be written. The entries link both ways: class to
    // ProgID, and ProgID back to class.
    ok = ok && SetDefault(ClassKey(), u"Morvane Test Counter") && SetDefault(ClassKey() + u"\\ProgID", TEST_COUNTER_PROGID) &&
         SetDefault(std::u16string(TEST_COUNTER_PROGID) + u"\\CLSID", clsid);
    return ok ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer()
{
    // Removes the key with its subkeys, InprocServer32 and ProgID among them. The results are not
    // looked at, so unregistering twice also returns S_OK.
    SHDeleteKey(HKEY_CLASSES_ROOT, ClassKey().c_str());
    SHDeleteKey(HKEY_CLASSES_ROOT, TEST_COUNTER_PROGID);
    return S_OK;
}
