#pragma once

// CPlugInPropPage: an OLE property page served by a module's kit class table (a plug-in's, or
// the program's own for its built-in filters): the page is also a kit object (CUnknown) whose
// non-delegating IUnknown is the page's own interface map, run under the page's module state
// (a plug-in's own; null for the program, whose resources are those it has set). The first
// successful query drops the reference held since creation, so the object that the factory
// made with one reference ends up owned by its caller alone.
// Ownership: COM-counted through the OLE page's count. Threads: [ui].

#include "COlePropertyPage.h"
#include "CUnknown.h"

class CPlugInPropPage : public COlePropertyPage, public CUnknown
{
public:
    CPlugInPropPage(UINT idDlg, UINT idCaption, AFX_MODULE_STATE* pModuleState, LPCTSTR pName, LPUNKNOWN pUnk)
        : COlePropertyPage(idDlg, idCaption, pModuleState), CUnknown(pName, pUnk)
    {
    }

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;
    HRESULT PageQueryInterface(REFIID riid, void** ppv) override { return CUnknown::GetOwner()->QueryInterface(riid, ppv); }
    ULONG PageAddRef() override { return CUnknown::GetOwner()->AddRef(); }
    ULONG PageRelease() override { return CUnknown::GetOwner()->Release(); }

private:
    LONG m_bCreationRef = 1;
};
