// The Lv2Host module: the system's LV2 plug-ins as the program's instruments and audio effects.
// Its class objects are one per installed plug-in (by the class id of its URI) and the generic
// page; its application object; its entry points and registration.

#include "AfxModuleState.h"
#include "CKitServer.h"
#include "CLv2ClassFactory.h"
#include "CLv2PropPage.h"
#include "CLv2World.h"
#include "CWinApp.h"
#include "Lv2HostClassIds.h"
#include "Lv2Registration.h"
#include "PlugInModule.h"

#include <new>
#include <string>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
const CFactoryTemplate g_Templates[1] = {
    {u"LV2 Plug-in Properties", &CLSID_Lv2PropPage, &CLv2PropPage::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = 1;
CKitServer g_server(g_Templates, &g_cTemplates);

// The module's application object; it overrides nothing.
class CLv2HostApp : public CWinApp
{
public:
    CLv2HostApp() : CWinApp(nullptr) {}
};
CLv2HostApp g_theApp;

__attribute__((constructor)) void Lv2HostAttach()
{
    g_server.SetInstance(PlugInModuleFromAddress(reinterpret_cast<const void*>(&Lv2HostAttach)));
}

HINSTANCE ModuleInstance()
{
    return PlugInModuleInstance(g_server, reinterpret_cast<const void*>(&Lv2HostAttach));
}
} // namespace

PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualCLSID(rclsid, CLSID_Lv2PropPage))
        return g_server.GetClassObject(rclsid, riid, ppv);
    const Lv2PlugInInfo* pInfo = CLv2World::Instance().Find(rclsid);
    if (pInfo == nullptr)
        return CLASS_E_CLASSNOTAVAILABLE;
    if (riid != IID_IUnknown && riid != IID_IClassFactory)
        return E_NOINTERFACE;
    CLv2ClassFactory* pFactory = new (std::nothrow) CLv2ClassFactory(*pInfo, &g_Templates[0], &g_server);
    if (pFactory == nullptr)
        return E_OUTOFMEMORY;
    return pFactory->QueryInterface(riid, ppv);
}

PLUGIN_EXPORT HRESULT DllCanUnloadNow()
{
    return PlugInCanUnloadNow(g_server, AfxGetStaticModuleState());
}

PLUGIN_EXPORT HRESULT DllRegisterServer()
{
    const std::u16string path = PlugInModulePath(ModuleInstance());
    return Lv2RegisterAll(g_Templates[0], path.c_str());
}

PLUGIN_EXPORT HRESULT DllUnregisterServer()
{
    const std::u16string path = PlugInModulePath(ModuleInstance());
    return Lv2UnregisterAll(g_Templates[0], path.c_str());
}
