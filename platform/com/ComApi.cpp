/*
 * Finds class objects, creates instances from them, and supplies the task allocator and the
 * conversions between class ids, ProgIDs and text. CoCreateInstance asks CoGetClassObject for a
 * factory; that searches the in-process table first and then loads the library named in the
 * registry through ServerLibrary. The table and the library map share one recursive lock, whereas
 * the initialisation count is kept per thread and is not consulted by object creation. Strings
 * handed to callers are allocated with CoTaskMemAlloc, so they are freed with CoTaskMemFree.
 */
#include "ComApi.h"

#include "Threads.h"
#include "WinReg.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // Initialisation of this thread: the model and the count of calls not yet undone.
    thread_local int t_initCount = 0;
    // Meaningful only while t_initCount is above 0; the next first call overwrites it.
    thread_local DWORD t_initModel = 0;

    // A loaded in-process server library.
    struct CServerLibrary
    {
        HMODULE module = nullptr;
        LPFNGETCLASSOBJECT getClassObject = nullptr;
        // May be null when the library lacks the export; such a library is never unloaded by
        // CoFreeUnusedLibraries.
        LPFNCANUNLOADNOW canUnloadNow = nullptr;
    };

    // A class object registered in the process.
    struct CClassEntry
    {
        CLSID clsid;
        IUnknown* object;  // AddRef'd while registered
    };

    // The class table and the loaded libraries. The mutex is recursive: a library's
    // DllGetClassObject or DllCanUnloadNow may create objects itself.
    std::recursive_mutex g_lock;
    // Cookies grow with each registration, so walking the map backwards meets the newest entry
    // first.
    std::map<DWORD, CClassEntry> g_classes;              // by cookie, guarded by g_lock
    // Starts at 1, which lets MorvaneRevokeBuiltInClass use 0 for "not found".
    DWORD g_nextCookie = 1;                               // guarded by g_lock
    std::map<std::u16string, CServerLibrary> g_libraries;  // by path, guarded by g_lock

    std::u16string ClsidText(REFCLSID clsid)
    {
        // The braces form takes 38 characters and a NUL, so 40 is enough.
        WCHAR text[40];
        GuidToString(clsid, text, 40);
        return text;
    }

    // The default value of a key below HKEY_CLASSES_ROOT, or false.
    bool ReadDefault(const std::u16string& path, std::u16string& value)
    {
        HKEY key;
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD type = 0, size = 0;
        // This first query asks only for type and size in bytes. Anything that is not a string, or
        // is shorter than one character, counts as no value.
        bool ok = RegQueryValueEx(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
                  (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(WCHAR);
        if (ok)
        {
            // The stored text may or may not carry its NUL, so the buffer has one spare character
            // and trailing NULs are stripped. "abc" stored with its NUL has size 8: the buffer
            // holds 5 characters, is cut to 4, and ends as 3.
            std::u16string buffer(size / sizeof(WCHAR) + 1, u'\0');
            ok = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) == ERROR_SUCCESS;
            buffer.resize(size / sizeof(WCHAR));
            while (!buffer.empty() && buffer.back() == 0)
                buffer.pop_back();
            value = buffer;
        }
        RegCloseKey(key);
        // An empty string is reported as missing, so callers need not test for it.
        return ok && !value.empty();
    }

    // One line of the debug output about a server library: what happened, the library and
    // the class it was asked for.
    void LogServerFailure(const char16_t* what, const std::u16string& path, REFCLSID clsid)
    {
        std::u16string line = u"COM: ";
        line += what;
        line += u" \"" + path + u"\" (class " + ClsidText(clsid) + u")\n";
        OutputDebugString(line.c_str());
    }

    // Loads (once) the server library registered for a class. Holds g_lock.
    HRESULT ServerLibrary(REFCLSID clsid, CServerLibrary*& library, std::u16string& path)
    {
        if (!ReadDefault(u"CLSID\\" + ClsidText(clsid) + u"\\InprocServer32", path))
            return REGDB_E_CLASSNOTREG;
        auto it = g_libraries.find(path);
        if (it == g_libraries.end())
        {
            // Entered in the map only once the module is loaded and its export found, so a failed
            // attempt is not remembered and the next request tries again.
            CServerLibrary loaded;
            loaded.module = LoadLibrary(path.c_str());
            if (!loaded.module)
            {
                LogServerFailure(u"cannot load the server library", path, clsid);
                return CO_E_DLLNOTFOUND;
            }
            loaded.getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(GetProcAddress(loaded.module, "DllGetClassObject")));
            loaded.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(loaded.module, "DllCanUnloadNow")));
            if (!loaded.getClassObject)
            {
                LogServerFailure(u"no DllGetClassObject in the server library", path, clsid);
                FreeLibrary(loaded.module);
                return CO_E_ERRORINDLL;
            }
            it = g_libraries.emplace(path, loaded).first;
        }
        library = &it->second;
        return S_OK;
    }
}

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit)
{
    // Only the apartment bit decides the model; other flags are ignored. 0x6 and 0x2 both give
    // 0x2, so they count as the same model.
    DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    if (t_initCount > 0)
    {
        if (model != t_initModel)
            return RPC_E_CHANGED_MODE;
        ++t_initCount;
        return S_FALSE;
    }
    t_initModel = model;
    t_initCount = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    // Surplus calls are ignored, so the count never drops below 0. Once it is back at 0, the
    // thread may be initialised with the other model.
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT OleInitialize(LPVOID pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void OleUninitialize()
{
    CoUninitialize();
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD, DWORD, LPDWORD lpdwRegister)
{
    if (!lpdwRegister)
        return E_POINTER;
    *lpdwRegister = 0;
    if (!pUnk)
        return E_INVALIDARG;
    // This reference belongs to the table entry and is given back by CoRevokeClassObject.
    pUnk->AddRef();
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    DWORD cookie = g_nextCookie++;
    g_classes.emplace(cookie, CClassEntry{rclsid, pUnk});
    *lpdwRegister = cookie;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister)
{
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        auto it = g_classes.find(dwRegister);
        if (it == g_classes.end())
            return E_INVALIDARG;
        object = it->second.object;
        g_classes.erase(it);
    }
    // Released after the lock is dropped, because the last Release may run the object's
    // destructor, which is code from outside this table.
    object->Release();
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Held through DllGetClassObject, so no other thread can unload the library during the call.
    // The lock is recursive because that call may come back here on the same thread.
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // The newest registration of a class wins.
    for (auto it = g_classes.rbegin(); it != g_classes.rend(); ++it)
    {
        // The context flags are not looked at until the table has been searched, so a registered
        // object answers for every context.
        if (it->second.clsid == rclsid)
            return it->second.object->QueryInterface(riid, ppv);
    }
    if (!(dwClsContext & CLSCTX_INPROC))
        return REGDB_E_CLASSNOTREG;
    CServerLibrary* library = nullptr;
    std::u16string path;
    HRESULT hr = ServerLibrary(rclsid, library, path);
    if (FAILED(hr))
        return hr;
    try
    {
        hr = library->getClassObject(rclsid, riid, ppv);
    }
    catch (...)
    {
        // The caller's plug-in guard decides what becomes of it; the library stays loaded.
        LogServerFailure(u"an exception left DllGetClassObject of the server library", path, rclsid);
        *ppv = nullptr;
        // Rethrown after clearing the result; unwinding also releases g_lock, which keeps the
        // table usable for later calls.
        throw;
    }
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // Runs after CoGetClassObject has returned and released its hold on g_lock. The new object
    // carries its own reference, so the factory can be released straight afterwards.
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

HRESULT MorvaneRegisterBuiltInClass(REFCLSID rclsid, IClassFactory* pFactory)
{
    DWORD cookie = 0;
    // The cookie is dropped because MorvaneRevokeBuiltInClass searches by class id.
    return CoRegisterClassObject(rclsid, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

HRESULT MorvaneRevokeBuiltInClass(REFCLSID rclsid)
{
    DWORD cookie = 0;
    {
        // The inner scope ends the lock before CoRevokeClassObject is called. Since the mutex is
        // recursive, keeping it would not deadlock, but the object's Release would then run under
        // the lock.
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        for (auto it = g_classes.rbegin(); it != g_classes.rend(); ++it)
        {
            if (it->second.clsid == rclsid)
            {
                cookie = it->first;
                break;
            }
        }
    }
    return cookie ? CoRevokeClassObject(cookie) : S_FALSE;
}

void CoFreeUnusedLibraries()
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    for (auto it = g_libraries.begin(); it != g_libraries.end();)
    {
        // Starting from S_FALSE keeps a library loaded when it has no DllCanUnloadNow to ask.
        HRESULT canUnload = S_FALSE;
        if (it->second.canUnloadNow)
        {
            try
            {
                canUnload = it->second.canUnloadNow();
            }
            catch (...)
            {
                // A library that cannot answer stays loaded.
                OutputDebugString((u"COM: an exception left DllCanUnloadNow of the server library \"" + it->first + u"\"\n").c_str());
                canUnload = S_FALSE;
            }
        }
        if (canUnload == S_OK)
        {
            FreeLibrary(it->second.module);
            // erase returns the following entry, so the loop advances here or in the else branch,
            // but not in both.
            it = g_libraries.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

LPVOID CoTaskMemAlloc(SIZE_T cb)
{
    // A request for 0 bytes still allocates one, so a null result always means failure.
    return std::malloc(cb ? cb : 1);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    // Size 0 with an existing block frees it and returns null, which is not a failure here. With a
    // null pv the call acts as an allocation, of at least one byte. If realloc fails, the old
    // block remains valid and still belongs to the caller.
    if (pv && cb == 0)
    {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv)
{
    std::free(pv);
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    return GuidToString(rguid, lpsz, cchMax);
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz)
{
    // 39 characters are 32 hex digits, 4 hyphens, 2 braces and the NUL.
    if (!lplpsz)
        return E_POINTER;
    *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*lplpsz)
        return E_OUTOFMEMORY;
    GuidToString(rclsid, *lplpsz, 39);
    return S_OK;
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz)
{
    return StringFromCLSID(rclsid, lplpsz);
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid)
{
    if (!lpiid)
        return E_POINTER;
    if (!lpsz)
    {
        *lpiid = GUID_NULL;
        return S_OK;
    }
    return GuidFromString(lpsz, lpiid) ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    if (!pclsid)
        return E_POINTER;
    *pclsid = GUID_NULL;
    if (!lpsz)
        return S_OK;
    // The first character alone picks the form: text starting with a brace is never tried as a
    // ProgID.
    if (lpsz[0] == u'{')
        return GuidFromString(lpsz, pclsid) ? S_OK : CO_E_CLASSSTRING;
    // Every lookup failure becomes CO_E_CLASSSTRING, including the E_INVALIDARG that
    // CLSIDFromProgID gives for an empty string.
    return SUCCEEDED(CLSIDFromProgID(lpsz, pclsid)) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid)
{
    if (!lpclsid)
        return E_POINTER;
    *lpclsid = GUID_NULL;
    if (!lpszProgID || !*lpszProgID)
        return E_INVALIDARG;
    std::u16string text;
    // The key's default value is the class id in braces form; a missing key and unparsable text
    // give the same error.
    if (!ReadDefault(std::u16string(lpszProgID) + u"\\CLSID", text))
        return CO_E_CLASSSTRING;
    return GuidFromString(text.c_str(), lpclsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID)
{
    if (!lplpszProgID)
        return E_POINTER;
    *lplpszProgID = nullptr;
    std::u16string text;
    if (!ReadDefault(u"CLSID\\" + ClsidText(clsid) + u"\\ProgID", text))
        return REGDB_E_CLASSNOTREG;
    // One character more than the text, so that the memcpy below carries the NUL across too.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    *lplpszProgID = copy;
    return S_OK;
}

HRESULT OleRegGetUserType(REFCLSID clsid, DWORD dwFormOfType, LPOLESTR* pszUserType)
{
    if (!pszUserType)
        return E_INVALIDARG;
    *pszUserType = nullptr;
    std::u16string key = u"CLSID\\" + ClsidText(clsid);
    std::u16string name;
    bool found = false;
    // The form's number is also the subkey's name: USERCLASSTYPE_SHORT, 2, reads "AuxUserType\2".
    // Any other form value goes straight to the full name.
    if (dwFormOfType == USERCLASSTYPE_SHORT || dwFormOfType == USERCLASSTYPE_APPNAME)
        found = ReadDefault(key + u"\\AuxUserType\\" + static_cast<char16_t>(u'0' + dwFormOfType), name);
    // Also the fallback when the requested short or application name is absent or empty.
    if (!found && !ReadDefault(key, name))
        return REGDB_E_CLASSNOTREG;
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
    *pszUserType = copy;
    return S_OK;
}

namespace
{
    // The one task allocator object; not counted.
    class CTaskMalloc final : public IMalloc
    {
    public:
        // Takes no reference, since the object is a static that lives as long as the module.
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            if (riid == IID_IUnknown || riid == IID_IMalloc)
            {
                *ppv = static_cast<IMalloc*>(this);
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The counts are fixed and never reach 0, so a caller's Release cannot destroy the static
        // object.
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        void* Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
        void* Realloc(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
        void Free(void* pv) override { CoTaskMemFree(pv); }
        // The allocator keeps no record of its blocks, so GetSize and DidAlloc both answer -1,
        // meaning unknown.
        SIZE_T GetSize(void*) override { return static_cast<SIZE_T>(-1); }
        int DidAlloc(void*) override { return -1; }
        void HeapMinimize() override {}
    };

    CTaskMalloc g_taskMalloc;
}

HRESULT CoGetMalloc(DWORD, IMalloc** ppMalloc)
{
    if (!ppMalloc)
        return E_POINTER;
    *ppMalloc = &g_taskMalloc;
    return S_OK;
}
