// The entry points of the JovLogger server library.

#include "JovLoggerModule.h"
#include "Win32.h"

namespace
{
    HRESULT ModulePath(WCHAR* pszPath, DWORD cchPath)
    {
        HMODULE hModule = nullptr;
        // The function's own address identifies the module it lives in, whatever name that was
        // loaded under. With the unchanged-refcount flag the handle is borrowed and needs no
        // FreeLibrary.
        if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(&ModulePath), &hModule))
            return E_FAIL;
        DWORD cch = GetModuleFileName(hModule, pszPath, cchPath);
        // A truncated path comes back with a length equal to the buffer size, so a cch of cchPath
        // is a failure just like 0; otherwise a cut path could be registered.
        return (cch == 0 || cch >= cchPath) ? E_FAIL : S_OK;
    }

    // The module's unload: the server goes away and tells its clients.
    __attribute__((destructor)) void UnloadModule()
    {
        JovLoggerModule::Term();
    }
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    // References to the log server count here too, so a client that still holds one keeps the
    // answer at S_FALSE.
    return JovLoggerModule::GetLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return JovLoggerModule::GetClassObject(rclsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    WCHAR szPath[MAX_PATH * 4];
    HRESULT hr = ModulePath(szPath, MAX_PATH * 4);
    if (FAILED(hr))
        return hr;
    return JovLoggerModule::RegisterServer(szPath);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return JovLoggerModule::UnregisterServer();
}
