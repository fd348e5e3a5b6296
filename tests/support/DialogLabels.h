#pragma once

// ClippedLabels: the texts of a dialog that its controls cut off, as the window layer draws
// them with each control's font: a static text (one line, or wrapped within its height), the
// text beside a check box or radio button (after its 13-pixel box and the 4-pixel gap), a push
// button's caption and a group box's caption. Visible controls only, in every child dialog too
// (a file dialog's own controls and those of its template). Statics that shorten their text
// with an ellipsis are left out: they are made to cut. Each entry reads "text (control id)".
// Threads: [ui] on the thread of the dialog.

#include "ControlsApi.h"
#include "GdiText.h"
#include "WinUser.h"

#include <string>
#include <vector>

namespace dialoglabels
{
inline std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += static_cast<char>(c < 0x80 ? c : '?');
    return out;
}

// The size DrawText gives the text in the control's font: one line, or wrapped to nWrapWidth.
inline SIZE Measure(HWND hWnd, const std::u16string& text, UINT uFormat, int nWrapWidth)
{
    HDC hdc = ::GetDC(hWnd);
    HGDIOBJ hOld = ::SelectObject(hdc, reinterpret_cast<HGDIOBJ>(::SendMessage(hWnd, WM_GETFONT, 0, 0)));
    RECT rc{0, 0, nWrapWidth, 0};
    ::DrawText(hdc, text.c_str(), -1, &rc, uFormat | DT_CALCRECT);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(hWnd, hdc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

inline void Collect(HWND hParent, std::vector<std::string>& clipped)
{
    for (HWND hWnd = ::GetWindow(hParent, GW_CHILD); hWnd != nullptr; hWnd = ::GetWindow(hWnd, GW_HWNDNEXT))
    {
        if (!::IsWindowVisible(hWnd))
            continue;
        Collect(hWnd, clipped);
        WCHAR szClass[64] = {};
        ::GetClassName(hWnd, szClass, 64);
        const std::u16string strClass(szClass);
        WCHAR szText[512] = {};
        ::GetWindowText(hWnd, szText, 512);
        const std::u16string text(szText);
        if (text.empty())
            continue;
        RECT rc;
        ::GetClientRect(hWnd, &rc);
        const int cx = rc.right - rc.left;
        const int cy = rc.bottom - rc.top;
        const DWORD dwStyle = static_cast<DWORD>(::GetWindowLongPtr(hWnd, GWL_STYLE));
        bool bFits = true;
        if (strClass == u"Static")
        {
            const DWORD dwType = dwStyle & SS_TYPEMASK;
            if (dwType > SS_RIGHT && dwType != SS_SIMPLE && dwType != SS_LEFTNOWORDWRAP)
                continue;
            if (dwStyle & SS_ENDELLIPSIS)
                continue;
            const UINT uPrefix = (dwStyle & SS_NOPREFIX) ? DT_NOPREFIX : 0;
            if (dwType == SS_SIMPLE || dwType == SS_LEFTNOWORDWRAP || (dwStyle & SS_CENTERIMAGE))
            {
                const SIZE size = Measure(hWnd, text, DT_SINGLELINE | uPrefix, 0);
                bFits = size.cx <= cx && size.cy <= cy;
            }
            else
            {
                const SIZE size = Measure(hWnd, text, DT_WORDBREAK | uPrefix, cx);
                bFits = size.cx <= cx && size.cy <= cy;
            }
        }
        else if (strClass == u"Button")
        {
            const DWORD dwType = dwStyle & BS_TYPEMASK;
            const SIZE size = Measure(hWnd, text, DT_SINGLELINE, 0);
            switch (dwType)
            {
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_3STATE:
            case BS_AUTO3STATE:
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON:
                bFits = 13 + 4 + size.cx <= cx && size.cy <= cy;
                break;
            case BS_GROUPBOX:
                bFits = 10 + size.cx <= cx;
                break;
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON:
                bFits = size.cx <= cx - 4 && size.cy <= cy;
                break;
            default:
                break;
            }
        }
        if (!bFits)
            clipped.push_back(Narrow(text) + " (" + std::to_string(::GetDlgCtrlID(hWnd)) + ")");
    }
}
}  // namespace dialoglabels

inline std::vector<std::string> ClippedLabels(HWND hDialog)
{
    std::vector<std::string> clipped;
    dialoglabels::Collect(hDialog, clipped);
    return clipped;
}
