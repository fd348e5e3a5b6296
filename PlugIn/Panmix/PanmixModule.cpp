// The Panmix module: its class table, its application object, its entry points and its
// self-registration (class ids, the filter mapper, the plug-in key and the key that keeps the
// gain/pan filter out of the program's effect lists).

#include "AfxModuleState.h"
#include "CFilter.h"
#include "CKitServer.h"
#include "CPanmixPropPage.h"
#include "CWinApp.h"
#include "ComApi.h"
#include "PanmixClassIds.h"
#include "PanmixMixers.h"
#include "PlugInModule.h"
#include "PlugInRegistry.h"

#include <string>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
const CFactoryTemplate g_Templates[2] = {
    {u"Panmix Plug-In", &CLSID_Panmix, &CFilter::CreateInstance, nullptr, GetPanmixSetupData()},
    {u"Panmix Properties", &CLSID_PanmixPropPage, &CPanmixPropPage::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = 2;
CKitServer g_server(g_Templates, &g_cTemplates);

// The module's application object; it overrides nothing.
class CPlugInApp : public CWinApp
{
public:
    CPlugInApp() : CWinApp(nullptr) { DetectSimdSupport(); }
};
CPlugInApp g_theApp;

// The setup data of a template (only the filter has some).
const AMOVIESETUP_FILTER* SetupOf(const CFactoryTemplate& t)
{
    return &t == &g_Templates[0] ? GetPanmixSetupData() : nullptr;
}

// The module entry: the library's constructor records its handle for registration.
__attribute__((constructor)) void PanmixAttach()
{
    g_server.SetInstance(PlugInModuleFromAddress(reinterpret_cast<const void*>(&PanmixAttach)));
}

// The module's handle; asked again when the loader did not know the library yet at attach.
HINSTANCE ModuleInstance()
{
    return PlugInModuleInstance(g_server, reinterpret_cast<const void*>(&PanmixAttach));
}

DWORD Bytes(const std::u16string& s)
{
    return static_cast<DWORD>((s.size() + 1) * sizeof(WCHAR));
}

LSTATUS SetText(HKEY hKey, LPCWSTR name, const std::u16string& value)
{
    return RegSetValueEx(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), Bytes(value));
}

const std::u16string kPlugInsKey = u"QuillanePlugIns\\";
const std::u16string kExcludedKey = u"Software\\Quillane Music Software\\ExcludedPlugIns\\";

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
        if (SetupOf(t) == nullptr || t.m_lpfnNew == nullptr)
            continue;
        PlugInCallSetup(*t.m_ClsID, TRUE);
        const std::u16string clsid = PlugInClassIdText(*t.m_ClsID);
        HKEY hKey = nullptr;
        LSTATUS status = RegCreateKeyEx(HKEY_CLASSES_ROOT, (kPlugInsKey + clsid).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        if (status == ERROR_SUCCESS)
        {
            status = SetText(hKey, u"Description", t.m_Name);
            if (status == ERROR_SUCCESS)
                status = SetText(hKey, u"HelpFilePath", u"");
            if (status == ERROR_SUCCESS)
                status = SetText(hKey, u"HelpFileTopic", u"");
            RegCloseKey(hKey);
        }
        // The plug-in keys are what the program finds the filter by: a failure is reported.
        if (status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(status);
        status = RegCreateKeyEx(HKEY_CURRENT_USER, (kExcludedKey + clsid).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        if (status == ERROR_SUCCESS)
        {
            status = SetText(hKey, nullptr, u"");
            RegCloseKey(hKey);
        }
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
        if (SetupOf(t) == nullptr || t.m_lpfnNew == nullptr)
            continue;
        PlugInCallSetup(*t.m_ClsID, FALSE);
        const std::u16string clsid = PlugInClassIdText(*t.m_ClsID);
        DeleteRegKeyTree(HKEY_CLASSES_ROOT, (kPlugInsKey + clsid).c_str());
        DeleteRegKeyTree(HKEY_CURRENT_USER, (kExcludedKey + clsid).c_str());
    }
    return S_OK;
}
