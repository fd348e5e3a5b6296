#pragma once

// Property pages: the page a property frame shows (IPropertyPage), the frame's side of it
// (IPropertyPageSite) and the page's description (PROPPAGEINFO), with the Windows slot order.
// A frame creates a page by class id, gives it its site, the objects to edit and a parent
// window, and asks it to show, move, apply and deactivate. There is no system property frame
// here: the program's page host builds one from these.
// Threads: [ui]; a page and its frame live on the frame's thread.

#include "Unknwn.h"

struct MSG;

// The page's description. cb is sizeof(PROPPAGEINFO) (the strings are pointer-sized fields,
// so the record is larger than on a 32-bit system); the strings are task memory the frame frees.
struct PROPPAGEINFO
{
    ULONG cb;
    LPOLESTR pszTitle;
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};
typedef PROPPAGEINFO* LPPROPPAGEINFO;

// OnStatusChange flags.
#define PROPPAGESTATUS_DIRTY 0x01
#define PROPPAGESTATUS_VALIDATE 0x02
#define PROPPAGESTATUS_CLEAN 0x04

struct IPropertyPageSite : public IUnknown
{
    virtual HRESULT OnStatusChange(DWORD dwFlags) = 0;
    virtual HRESULT GetLocaleID(LCID* pLocaleID) = 0;
    virtual HRESULT GetPageContainer(IUnknown** ppUnk) = 0;
    virtual HRESULT TranslateAccelerator(MSG* pMsg) = 0;

protected:
    ~IPropertyPageSite() = default;
};
typedef IPropertyPageSite* LPPROPERTYPAGESITE;
MORVANE_DEFINE_IID(IPropertyPageSite, 0xb196b28c, 0xbab4, 0x101a, 0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d, 0x07);

struct IPropertyPage : public IUnknown
{
    virtual HRESULT SetPageSite(IPropertyPageSite* pPageSite) = 0;
    virtual HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) = 0;
    virtual HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) = 0;
    virtual HRESULT Show(UINT nCmdShow) = 0;
    virtual HRESULT Move(LPCRECT pRect) = 0;
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(LPCOLESTR pszHelpDir) = 0;
    virtual HRESULT TranslateAccelerator(MSG* pMsg) = 0;

protected:
    ~IPropertyPage() = default;
};
typedef IPropertyPage* LPPROPERTYPAGE;
MORVANE_DEFINE_IID(IPropertyPage, 0xb196b28d, 0xbab4, 0x101a, 0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d, 0x07);
