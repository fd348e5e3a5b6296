#pragma once

// The page object a page factory's CreatePage makes, as QlPlugIn's property page drives it.
// It answers IPlugInPage, or IPlugInPage2 (which may also answer IPlugInPageWindow, to make its
// window itself). BOOL results mean success when nonzero.
// Threads: [ui], the property frame's thread.

#include "Com.h"

// The host side handed to a page of the second kind: SetDirty marks the page changed and tells
// the frame (the page site's answer, S_OK without a site).
struct IPlugInPageHost
{
    virtual HRESULT SetDirty() = 0;

protected:
    ~IPlugInPageHost() = default;
};

// What both page kinds share (slots 3 to 7).
struct IPlugInPageCommon : public IUnknown
{
    // The object edited (borrowed for the call; the page AddRefs what it keeps).
    virtual BOOL SetObject(IUnknown* pObject) = 0;
    virtual BOOL ReleaseObject() = 0;
    // Every message of the page's dialog; the dialog procedure's result.
    virtual INT_PTR DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
    // The window exists; the result is ignored.
    virtual BOOL Activate() = 0;
    // FALSE keeps the page open.
    virtual BOOL Deactivate() = 0;

protected:
    ~IPlugInPageCommon() = default;
};

struct IPlugInPage : public IPlugInPageCommon
{
    virtual BOOL Apply() = 0;
    virtual BOOL UpdateFromObject() = 0;

protected:
    ~IPlugInPage() = default;
};
// {F7FDEB7C-B94C-11CF-BBF8-00AA00A8658E}
MORVANE_DEFINE_IID(IPlugInPage, 0xf7fdeb7c, 0xb94c, 0x11cf, 0xbb, 0xf8, 0x00, 0xaa, 0x00, 0xa8, 0x65, 0x8e);

struct IPlugInPage2 : public IPlugInPageCommon
{
    virtual BOOL Show(UINT nCmdShow) = 0;
    virtual BOOL Apply() = 0;
    virtual BOOL UpdateFromObject() = 0;
    // The host while the page is active, null when it is deactivated; the result is ignored.
    virtual BOOL SetHost(IPlugInPageHost* pHost) = 0;

protected:
    ~IPlugInPage2() = default;
};
// {B801CE21-67D7-11D0-953F-00AA00A76449}
MORVANE_DEFINE_IID(IPlugInPage2, 0xb801ce21, 0x67d7, 0x11d0, 0x95, 0x3f, 0x00, 0xaa, 0x00, 0xa7, 0x64, 0x49);

// A page of the second kind that makes and destroys its own window (a child of the parent).
struct IPlugInPageWindow : public IPlugInPage2
{
    virtual HWND CreatePageWindow(HWND hWndParent) = 0;
    // The result is ignored.
    virtual BOOL DestroyPageWindow() = 0;

protected:
    ~IPlugInPageWindow() = default;
};
// {B27846C0-2F49-11D1-9A70-00A0C90DA1EF}
MORVANE_DEFINE_IID(IPlugInPageWindow, 0xb27846c0, 0x2f49, 0x11d1, 0x9a, 0x70, 0x00, 0xa0, 0xc9, 0x0d, 0xa1, 0xef);
