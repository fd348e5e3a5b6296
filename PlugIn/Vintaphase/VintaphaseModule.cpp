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
#include "PlugInRegistration.h"
#include "VintaphaseClassIds.h"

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

// The plug-in key as installed copies know it ("Plugins"), with ANSI texts; no exclusion key.
const PlugInKeyStyle kKeyStyle = {u"QuillanePlugins\\", nullptr, TRUE, TRUE};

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
