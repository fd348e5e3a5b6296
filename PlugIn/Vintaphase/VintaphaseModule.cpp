// The Vintaphase module: its class table, its application object, its entry points and its
// self-registration (class ids, the filter mapper and the plug-in key, written with the ANSI
// registry calls).

#include "AfxModuleState.h"
#include "CKitServer.h"
#include "CPhaserFilter.h"
#include "CPhaserPropPage.h"
#include "CWinApp.h"
#include "ComApi.h"
#include "PlugInModule.h"
#include "PlugInRegistry.h"
#include "TextApi.h"
#include "VintaphaseClassIds.h"

#include <string>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
const CFactoryTemplate g_Templates[2] = {
    {u"Vintaphase", &CLSID_Vintaphase, &CPhaserFilter::CreateInstance, nullptr, GetVintaphaseSetupData()},
    {u"Properties", &CLSID_PhaserPropPage, &CPhaserPropPage::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = 2;
CKitServer g_server(g_Templates, &g_cTemplates);

// The module's application object; it overrides nothing.
class CPhaserApp : public CWinApp
{
public:
    CPhaserApp() : CWinApp(nullptr) {}
};
CPhaserApp g_theApp;

__attribute__((constructor)) void VintaphaseAttach()
{
    g_server.SetInstance(PlugInModuleFromAddress(reinterpret_cast<const void*>(&VintaphaseAttach)));
}

// The module's handle; asked again when the loader did not know the library yet at attach.
HINSTANCE ModuleInstance()
{
    return PlugInModuleInstance(g_server, reinterpret_cast<const void*>(&VintaphaseAttach));
}

// Text in the system code page; false when it cannot be converted.
bool ToAnsi(const std::u16string& text, std::string* pOut)
{
    char buffer[512] = {};
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof(buffer), nullptr, nullptr);
    if (n <= 0)
        return false;
    *pOut = buffer;
    return true;
}

LSTATUS SetTextA(HKEY hKey, const char* name, const std::string& value)
{
    return RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
}

} // namespace

PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return g_server.GetClassObject(rclsid, riid, ppv);
}

PLUGIN_EXPORT HRESULT DllCanUnloadNow()
{
    return PlugInCanUnloadNow(g_server, AfxGetStaticModuleState());
}

PLUGIN_EXPORT HRESULT DllRegisterServer()
{
    const std::u16string path = PlugInModulePath(ModuleInstance());
    HRESULT hr = AMovieDllRegisterServer2(TRUE, g_Templates, g_cTemplates, path.c_str());
    if (FAILED(hr))
        return hr;
    for (const CFactoryTemplate& t : g_Templates)
    {
        if (t.m_pAMovieSetup_Filter == nullptr)
            continue;
        if (t.m_lpfnNew != nullptr)
            PlugInCallSetup(*t.m_ClsID, TRUE);
        std::string key, name;
        if (!ToAnsi(u"QuillanePlugins\\" + PlugInClassIdText(*t.m_ClsID), &key) || !ToAnsi(t.m_Name, &name))
            return E_FAIL;
        HKEY hKey = nullptr;
        LSTATUS status = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        if (status == ERROR_SUCCESS)
        {
            status = SetTextA(hKey, "Description", name);
            if (status == ERROR_SUCCESS)
                status = SetTextA(hKey, "HelpFilePath", "");
            if (status == ERROR_SUCCESS)
                status = SetTextA(hKey, "HelpFileTopic", "");
            RegCloseKey(hKey);
        }
        // The plug-in key is what the program finds the filter by: a failure is reported.
        if (status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(status);
    }
    return S_OK;
}

PLUGIN_EXPORT HRESULT DllUnregisterServer()
{
    const std::u16string path = PlugInModulePath(ModuleInstance());
    HRESULT hr = AMovieDllRegisterServer2(FALSE, g_Templates, g_cTemplates, path.c_str());
    if (FAILED(hr))
        return hr;
    for (const CFactoryTemplate& t : g_Templates)
    {
        if (t.m_lpfnNew == nullptr)
            continue;
        PlugInCallSetup(*t.m_ClsID, FALSE);
        DeleteRegKeyTree(HKEY_CLASSES_ROOT, (u"QuillanePlugins\\" + PlugInClassIdText(*t.m_ClsID)).c_str());
    }
    return S_OK;
}
