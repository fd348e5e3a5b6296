/*
 * Creates a plug-in object in two guarded steps, first the class factory and then the instance, so
 * that foreign code runs inside the guard both times.
 */
#include "PlugInCreation.h"

#include "ComApi.h"
#include "ComPtr.h"
#include "PlugInRegInfo.h"

HRESULT CreatePlugInObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // Set before the first guarded call, so the class id is already recorded when the library
    // loads.
    SaveExceptionContext(clsid);
    CComPtr<IClassFactory> pFactory;
    HRESULT hr = PlugInGuardedCall("DllGetClassObject", nullptr, [&] {
        return CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
    });
    // A factory call that reports success without a pointer becomes a failure here, before the
    // pointer is used.
    if (SUCCEEDED(hr) && pFactory == nullptr)
        hr = E_UNEXPECTED;
    if (SUCCEEDED(hr))
        hr = PlugInGuardedCall("CreateInstance", pFactory.p, [&] { return pFactory->CreateInstance(nullptr, riid, ppv); });
    if (FAILED(hr))
    {
        *ppv = nullptr;
        LogPlugInWarning(u"Plug-in %s cannot be created (0x%08X).", ClassIdRegistryText(clsid).GetString(), static_cast<unsigned>(hr));
    }
    return hr;
}
