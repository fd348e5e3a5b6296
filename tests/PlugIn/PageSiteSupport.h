#pragma once

// A small property-page site for the plug-ins' pages: it makes a page by class id, gives it the
// objects to edit and a parent window of the headless window layer, and counts what the page
// reports.

#include "ComApi.h"
#include "PropertyPage.h"
#include "WinUser.h"

#include <atomic>
#include <string>

// The text of a page's control.
inline std::u16string TextOf(HWND hwnd)
{
    WCHAR text[64] = {};
    GetWindowText(hwnd, text, 64);
    return text;
}

class CTestPageSite : public IPropertyPageSite
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite))
        {
            *ppv = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override { return static_cast<ULONG>(--m_cRef); }
    HRESULT OnStatusChange(DWORD dwFlags) override
    {
        lastStatus = dwFlags;
        ++statusChanges;
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* pLocaleID) override
    {
        *pLocaleID = 0x0409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

    // The frame window the page is made a child of.
    HWND CreateFrame(int cx = 640, int cy = 200)
    {
        static bool s_registered = false;
        if (!s_registered)
        {
            WNDCLASS wc{};
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = u"TestPageFrame";
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            RegisterClass(&wc);
            s_registered = true;
        }
        frame = CreateWindowEx(0, u"TestPageFrame", u"Page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, cx, cy, nullptr, nullptr, nullptr, nullptr);
        return frame;
    }
    ~CTestPageSite()
    {
        if (frame != nullptr)
            DestroyWindow(frame);
    }

    HWND frame = nullptr;
    DWORD lastStatus = 0;
    int statusChanges = 0;

private:
    std::atomic<LONG> m_cRef{1};
};
