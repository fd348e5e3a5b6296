// The Tethra module: its class table (the one wrapper class), its application object and its
// entry points. Registration writes the class keys only (no filter-mapper data).

#include "AfxModuleState.h"
#include "CKitServer.h"
#include "CTethraFilter.h"
#include "CWinApp.h"
#include "ITethraDevice.h"
#include "PlugInModule.h"

#include <string>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
const CFactoryTemplate g_Templates[1] = {
    {u"Quillane ReWire Wrapper", &CLSID_Tethra, &Tethra::CTethraFilter::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = 1;
CKitServer g_server(g_Templates, &g_cTemplates);

// The module's application object; it overrides nothing.
class CTethraApp : public CWinApp
{
public:
    CTethraApp() : CWinApp(nullptr) {}
};
CTethraApp g_theApp;

__attribute__((constructor)) void TethraAttach()
{
    g_server.SetInstance(PlugInModuleFromAddress(reinterpret_cast<const void*>(&TethraAttach)));
}

HINSTANCE ModuleInstance()
{
    return PlugInModuleInstance(g_server, reinterpret_cast<const void*>(&TethraAttach));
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
    return AMovieDllRegisterServer2(TRUE, g_Templates, g_cTemplates, path.c_str());
}

PLUGIN_EXPORT HRESULT DllUnregisterServer()
{
    const std::u16string path = PlugInModulePath(ModuleInstance());
    return AMovieDllRegisterServer2(FALSE, g_Templates, g_cTemplates, path.c_str());
}
