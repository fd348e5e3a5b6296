/*
 * Creates XML documents for COM callers: one static factory is registered for CLSID_DOMDocument,
 * and its CreateInstance passes each request on to CDomDocument::Create.
 */
#include "CDomClassFactory.h"

#include "CDomDocument.h"

#include <mutex>

HRESULT CDomClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory))
    {
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CDomClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    return CDomDocument::Create(riid, ppv);
}

HRESULT MsXmlRegisterClasses()
{
    static CDomClassFactory s_factory;
    static std::once_flag s_once;
    static HRESULT s_hr = E_FAIL;
    // The first call's result, failure included, stays in s_hr and answers later calls too;
    // registration is not tried again.
    std::call_once(s_once, [] {
        DWORD dwCookie = 0;
        s_hr = CoRegisterClassObject(CLSID_DOMDocument, &s_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                     &dwCookie);
    });
    return s_hr;
}
