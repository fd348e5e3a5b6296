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
#include "PlugInRegistration.h"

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

// The plug-in key as installed copies know it, and the key that keeps the gain/pan filter out of
// the program's effect lists (it is inserted on every branch and bus by the engine itself).
const PlugInKeyStyle kKeyStyle = {u"QuillanePlugIns\\", u"Software\\Quillane Music Software\\ExcludedPlugIns\\", FALSE, FALSE};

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
    return PlugInRegisterServer(TRUE, ModuleInstance(), g_Templates, g_cTemplates, kKeyStyle);
}

PLUGIN_EXPORT HRESULT DllUnregisterServer()
{
    return PlugInRegisterServer(FALSE, ModuleInstance(), g_Templates, g_cTemplates, kKeyStyle);
}
