// The library's load and unload, and the kit's module entry points over its template table.

#include "CActiveMovieManager.h"
#include "FactoryTables.h"

namespace
{
DWORD g_dwPlatformId = 0;  // the operating system's platform, recorded at load for the kit

void RunTemplateInitRoutines(BOOL bLoading)
{
    for (int t = 0; t < QlTables::g_cTemplates; ++t)
    {
        const CFactoryTemplate& entry = QlTables::g_Templates[t];
        if (entry.m_lpfnInit != nullptr)
            entry.m_lpfnInit(bLoading, entry.m_ClsID);
    }
}

// Loading: the platform id and this library's handle for the kit, then the templates'
// initialisation (there are none yet: factories are added afterwards). There are no thread
// attach and detach notices here to switch off.
__attribute__((constructor)) void LoadQlPlugIn()
{
    OSVERSIONINFO info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (GetVersionEx(&info))
        g_dwPlatformId = info.dwPlatformId;
    HMODULE hModule = nullptr;
    if (GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&LoadQlPlugIn), &hModule))
        QlTables::KitServer().SetInstance(hModule);
    RunTemplateInitRoutines(TRUE);
}

__attribute__((destructor)) void UnloadQlPlugIn()
{
    RunTemplateInitRoutines(FALSE);
}
} // namespace

extern "C" QLPLUGIN_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return QlTables::KitServer().GetClassObject(rclsid, riid, ppv);
}

extern "C" QLPLUGIN_API HRESULT DllCanUnloadNow()
{
    return QlTables::KitServer().CanUnloadNow();
}
