#pragma once

// COurToolTipCtrl: the program's tooltip control. Every instance is in one global set, so that
// SetAllToolTipsActive switches all tips on or off (also those made later); each keeps itself
// on top, wraps long tips at half the screen width and keeps a text buffer for tips supplied
// on demand (TTN_GETDISPINFO answered through SetDispInfoText).
// Ownership: owned by its creator (a windowless-control site or a view); the window is
// destroyed with the object.
// Threads: [ui].

#include "AfxWin.h"

class COurToolTipCtrl : public CToolTipCtrl
{
    DECLARE_DYNAMIC(COurToolTipCtrl)
public:
    COurToolTipCtrl();
    ~COurToolTipCtrl() override;

    // [ui] Creates the tooltip window, then activates it by the global flag, moves it to the
    // top and sets the maximum tip width to half of the screen's width.
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0) override;

    // [ui] A tool that is the window itself (owner: the window's parent), with the text or
    // LPSTR_TEXTCALLBACK.
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACK);
    // [ui] The base class's tool of a rectangle of the window (or of the window with that id).
    // No default for the rectangle, so that a call with a window and a text means the tool above
    // alone and never both.
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool = 0)
    {
        return CToolTipCtrl::AddTool(pWnd, lpszText, lpRectTool, nIDTool);
    }
    // [ui] The same with a string resource: the part after the first newline when there is one.
    BOOL AddToolFromString(CWnd* pWnd, UINT nStringId);
    // [ui] A rectangle (client coordinates) of the window with that id.
    BOOL AddToolRect(CWnd* pWnd, UINT_PTR nId, LPCRECT lpRect, LPCTSTR lpszText);
    // [ui] Answers a TTN_GETDISPINFO request: at most 1023 characters of the text go into this
    // control's buffer, which the request then points at.
    void SetDispInfoText(NMTTDISPINFO* pDispInfo, LPCTSTR lpszText);

    static constexpr int kTextBufferSize = 1024;

protected:
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // Activates by the global flag and moves to the top of the z-order.
    void ApplyGlobalState();

    WCHAR m_szText[kTextBufferSize] = {};

    friend void SetAllToolTipsActive(BOOL bActive);
    DECLARE_MESSAGE_MAP()
};

// [ui] Switches every tooltip of the program on or off, and those made later.
void SetAllToolTipsActive(BOOL bActive);
BOOL GetAllToolTipsActive();
