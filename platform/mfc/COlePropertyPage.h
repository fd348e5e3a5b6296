#pragma once

// COlePropertyPage: a property page that an OLE property frame (any IPropertyPageSite) shows
// for a set of objects: a dialog-template page made a child of the frame's window when it is
// activated, with the objects it edits, dirty state reported to the site, Show, Move, Apply,
// Deactivate and Help. The page answers IPropertyPage through its own small interface map
// (IUnknown and IPropertyPage); a derived class that is also a kit object forwards the three
// IUnknown operations of the interface through PageQueryInterface, PageAddRef and PageRelease.
// Strings and the dialog come from the module whose state the derived class passes in (a
// plug-in's own resources).
// Ownership: COM-counted (InternalAddRef/InternalRelease, one reference at construction); holds
// one reference on the site and on each object.
// Threads: [ui]; the page and its frame live on the frame's thread.

#include "AfxModuleState.h"
#include "CDialog.h"
#include "PropertyPage.h"

#include <vector>

class COlePropertyPage : public CDialog
{
public:
    COlePropertyPage(UINT idDlg, UINT idCaption, AFX_MODULE_STATE* pModuleState);
    ~COlePropertyPage() override;

    // The page's IPropertyPage (borrowed).
    IPropertyPage* GetPropertyPage() { return &m_xPropertyPage; }

    // The interface map: IUnknown and IPropertyPage. (AddRef'd)
    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    ULONG InternalAddRef();
    ULONG InternalRelease();
    // What the interface's IUnknown operations call; a kit object overrides them.
    virtual HRESULT PageQueryInterface(REFIID riid, void** ppv) { return InternalQueryInterface(riid, ppv); }
    virtual ULONG PageAddRef() { return InternalAddRef(); }
    virtual ULONG PageRelease() { return InternalRelease(); }

    // The objects the page edits (borrowed; valid until the next SetObjects).
    IUnknown** GetObjectArray(ULONG* pCount);
    // Called when the objects change (the window may not exist yet).
    virtual void OnObjectsChanged() {}
    // Help with the frame's help folder; TRUE when handled.
    virtual BOOL OnHelp(LPCTSTR lpszHelpDir);
    // Marks the page dirty (reported to the site) or clean.
    void SetModifiedFlag(BOOL bModified = TRUE);
    BOOL IsModified() const { return m_bDirty; }
    IPropertyPageSite* GetPageSite() const { return m_pSite; }
    AFX_MODULE_STATE* GetPageModuleState() const { return m_pModuleState; }

    // The IPropertyPage operations.
    HRESULT SetPageSite(IPropertyPageSite* pPageSite);
    HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal);
    HRESULT Deactivate();
    HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo);
    HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk);
    HRESULT Show(UINT nCmdShow);
    HRESULT Move(LPCRECT pRect);
    HRESULT IsPageDirty();
    HRESULT Apply();
    HRESULT Help(LPCOLESTR pszHelpDir);

protected:
    void OnOK() override {}
    void OnCancel() override {}

private:
    class XPropertyPage : public IPropertyPage
    {
    public:
        COlePropertyPage* m_pThis = nullptr;
        HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_pThis->PageQueryInterface(riid, ppv); }
        ULONG AddRef() override { return m_pThis->PageAddRef(); }
        ULONG Release() override { return m_pThis->PageRelease(); }
        HRESULT SetPageSite(IPropertyPageSite* p) override { return m_pThis->SetPageSite(p); }
        HRESULT Activate(HWND h, LPCRECT r, BOOL m) override { return m_pThis->Activate(h, r, m); }
        HRESULT Deactivate() override { return m_pThis->Deactivate(); }
        HRESULT GetPageInfo(PROPPAGEINFO* p) override { return m_pThis->GetPageInfo(p); }
        HRESULT SetObjects(ULONG c, IUnknown** pp) override { return m_pThis->SetObjects(c, pp); }
        HRESULT Show(UINT n) override { return m_pThis->Show(n); }
        HRESULT Move(LPCRECT r) override { return m_pThis->Move(r); }
        HRESULT IsPageDirty() override { return m_pThis->IsPageDirty(); }
        HRESULT Apply() override { return m_pThis->Apply(); }
        HRESULT Help(LPCOLESTR d) override { return m_pThis->Help(d); }
        HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
    };

    void ReleaseObjects();

    XPropertyPage m_xPropertyPage;
    std::atomic<LONG> m_dwRef{1};
    UINT m_idDlg;
    UINT m_idCaption;
    AFX_MODULE_STATE* m_pModuleState;
    IPropertyPageSite* m_pSite = nullptr; // counted
    std::vector<IUnknown*> m_objects;     // counted
    BOOL m_bDirty = FALSE;
};
