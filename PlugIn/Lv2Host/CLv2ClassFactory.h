#pragma once

// CLv2ClassFactory: the class object of one LV2 plug-in's class id: it makes CLv2Filter objects of
// that plug-in. Counted on the module's server as the kit's class objects are.
// Ownership: COM-counted. Threads: [any]; creation [ui] may block.

#include "CFactoryTemplate.h"
#include "Lv2PlugInInfo.h"

class CLv2ClassFactory : public CClassFactory
{
public:
    CLv2ClassFactory(const Lv2PlugInInfo& info, const CFactoryTemplate* pTemplate, CKitServer* pServer);

protected:
    // A filter of this class object's plug-in, in place of the template's creation function.
    CUnknown* NewObject(LPUNKNOWN pUnkOuter, HRESULT* phr) override;

private:
    const Lv2PlugInInfo& m_info;
};
