/*
 * Creates filters from the plug-in info given at construction, which is held by reference and must
 * outlive the class object.
 */
#include "CLv2ClassFactory.h"

#include "CLv2Filter.h"

CLv2ClassFactory::CLv2ClassFactory(const Lv2PlugInInfo& info, const CFactoryTemplate* pTemplate, CKitServer* pServer)
    : CClassFactory(pTemplate, pServer), m_info(info)
{
}

CUnknown* CLv2ClassFactory::NewObject(LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return CLv2Filter::CreateInstance(m_info, pUnkOuter, phr);
}
