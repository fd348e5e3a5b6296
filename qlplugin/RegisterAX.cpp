// RegisterAX: registers a plug-in library from outside it.

#include "CActiveMovieManager.h"
#include "FactoryTables.h"

#include <string>

extern "C" BOOL RegisterAX(LPCSTR pszPath)
{
    CoInitialize(nullptr);
    const CTableCounts before = QlTables::SaveCounts();
    HMODULE hModule = LoadLibraryA(pszPath);
    if (reinterpret_cast<UINT_PTR>(hModule) <= 32)
        return FALSE;
    auto pfnRegister = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(hModule, "DllRegisterServer")));
    const BOOL bRegistered = pfnRegister != nullptr && SUCCEEDED(pfnRegister());
    FreeLibrary(hModule);
    // The factories the library added are gone with it; those added before (the caller's, or
    // a library's that is still loaded) stay served.
    int cchWide = MultiByteToWideChar(CP_ACP, 0, pszPath, -1, nullptr, 0);
    std::u16string wide(static_cast<size_t>(cchWide > 0 ? cchWide : 1), u'\0');
    const bool bStillLoaded = cchWide > 0 && MultiByteToWideChar(CP_ACP, 0, pszPath, -1, wide.data(), cchWide) == cchWide &&
                              GetModuleHandle(wide.c_str()) != nullptr;
    if (!bStillLoaded)
        QlTables::RestoreCounts(before);
    return bRegistered;
}
