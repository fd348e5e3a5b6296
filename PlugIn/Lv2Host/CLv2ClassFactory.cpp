#include "CLv2ClassFactory.h"

#include "CLv2Filter.h"

CLv2ClassFactory::CLv2ClassFactory(const Lv2PlugInInfo& info, const CFactoryTemplate* pTemplate, CKitServer* pServer)
    : CClassFactory(pTemplate, pServer), m_info(info)
{
}

HRESULT CLv2ClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr && riid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* pObject = CLv2Filter::CreateInstance(m_info, pUnkOuter, &hr);
    if (pObject == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pObject;
        return hr;
    }
    pObject->NonDelegatingAddRef();
    hr = pObject->NonDelegatingQueryInterface(riid, ppv);
    pObject->NonDelegatingRelease();
    return hr;
}
