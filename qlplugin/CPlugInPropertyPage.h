#pragma once

// CPlugInPropertyPage: the property page of a page factory. It shows the plug-in's dialog (a
// template in the plug-in's resources, or a window the page object makes itself) as a
// modeless child of whatever property frame hosts it, and passes the page operations and every
// dialog message on to the plug-in's page object (IPlugInPage, else IPlugInPage2).
// Ownership: COM-counted (made by CreatePlugInPropertyPage with no reference); holds one
// reference on the page site and on each interface of the page object it uses; the factory is
// borrowed; owns its window while active.
// Threads: [ui], the frame's thread; no lock.

#include "IPlugInFactories.h"
#include "IPlugInPage.h"
#include "DShow.h"
#include "WinUser.h"

class CPlugInPropertyPage : public IPropertyPage, public IPlugInPageHost, public CUnknown
{
public:
    // Makes the page object; *phr is E_OUTOFMEMORY when there is none, else the result of its
    // IPlugInPage query, or of its IPlugInPage2 query when it answers only that.
    CPlugInPropertyPage(IPropPageFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr);
    ~CPlugInPropertyPage() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The last release detaches the site and the edited object before the page goes.
    ULONG NonDelegatingRelease() override;

    // IPropertyPage
    HRESULT SetPageSite(IPropertyPageSite* pPageSite) override;
    HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) override;
    HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
    HRESULT Show(UINT nCmdShow) override;
    HRESULT Move(LPCRECT pRect) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR pszHelpDir) override;
    HRESULT TranslateAccelerator(MSG* pMsg) override;

    // IPlugInPageHost: marks the page changed and tells the site.
    HRESULT SetDirty() override;

    // The dialog procedure of every page dialog: the wrapper rides in the dialog's user slot
    // from WM_INITDIALOG on; each message goes to the page object's DialogProc.
    static INT_PTR CALLBACK PlugInDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND PageWindow() const { return m_hWnd; }

private:
    // The page object as the operations both kinds share see it.
    IPlugInPageCommon* Page() const;
    HWND CreatePageDialog(HWND hWndParent, LPARAM lParam);
    // bDetach: the page object hears nothing more of the dialog (the wrapper is going).
    void DestroyPageWindow(bool bDetach);

    IPropertyPageSite* m_pPageSite = nullptr;    // one reference, or null
    HWND m_hWnd = nullptr;                       // while active
    int m_bDirty = 1;
    IPropPageFactory* m_pFactory;                // borrowed
    IPlugInPage2* m_pPage2 = nullptr;            // one reference, or null
    IPlugInPage* m_pPage = nullptr;              // one reference, or null
    IPlugInPageWindow* m_pPageWindow = nullptr;  // one reference, or null
};
