#pragma once

// CDlgPopupSiteBase: a modeless popup window hosting windowless controls: a dialog made from
// the empty template 17026 of the resource module, mixed with the control site. ShowPopup
// places it at a screen point inside the work area of the monitor nearest that point; the
// popup routes the mouse to its controls, paints its background (PaintBackground) and its
// controls, and after its window is gone posts WM_USER + 0x100 (0x500) to its owner (or,
// without one, its parent) and deletes itself.
// Ownership: deletes itself after its window is destroyed; its controls are the subclass's.
// Threads: [ui].

#include "AfxWin.h"
#include "CNWWindowHost.h"

// The message the owner of a popup site gets once the popup is closed (both parameters 0).
#define WM_NWPOPUP_CLOSED (WM_USER + 0x100)

class CDlgPopupSiteBase : public CNWWindowHost<CDialog>
{
    DECLARE_DYNAMIC(CDlgPopupSiteBase)
public:
    static constexpr UINT kTemplateId = 17026;

    explicit CDlgPopupSiteBase(CWnd* pParent);
    ~CDlgPopupSiteBase() override;

    // [ui] Creates the popup modeless with the parent (also its owner), sizes it by
    // GetPopupSize and shows it at the screen point, moved left and up as needed to stay inside
    // the work area of the monitor nearest the point. FALSE when the window cannot be made.
    static BOOL ShowPopup(CDlgPopupSiteBase* pPopup, CWnd* pParent, POINT ptScreen);

    // Added virtual operations.
    // The size of the popup (the subclass's).
    virtual void GetPopupSize(CSize* pSize) = 0;
    // The background behind the controls: the face colour.
    virtual void PaintBackground(CDC* pDC);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The site's host operations.
    void LayoutControls() override;
    int GetHostState() override;
    int GetIndex() override;
    BOOL EditControlValue(CNWControl* pControl, UINT nKey, int* pResult) override;
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;
    // Nothing: the hot control stays hot when the mouse leaves the popup.
    void OnMouseLeave() override;

    // Subclasses that close the popup when the left button is released set it.
    BOOL m_bCloseOnRelease = FALSE;

protected:
    void PostNcDestroy() override;

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    HWND m_hWndNotify = nullptr;  // the owner, or the parent, that hears of the closing
};
