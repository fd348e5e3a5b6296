#pragma once

// CPopupPatchBrowser: the small resizable popup with a thin border from which the user picks a
// patch for the current track, a new instrument or an effect: a frame of three panes (the patch
// view, the plug-in browser, the insert-instrument strip) of which the mode shows one or two.
// It fades in when shown and out when the user returns to the main window (a click there, or
// Escape in the popup), through the layered window's alpha when the system offers it.
// Ownership: one per main window, made once and kept hidden; deletes itself with its window;
//   its frame deletes itself with its own window. Threads: [ui] only; the fade runs on WM_TIMER.

#include "CDlgPopupSiteBase.h"

#include <vector>

class CBrowserFrame;

class CPopupPatchBrowser : public CDlgPopupSiteBase
{
    DECLARE_DYNAMIC(CPopupPatchBrowser)
public:
    enum : int
    {
        kFadeIdle = 0,
        kFadeIn = 1,
        kFadeShown = 2,
        kFadeOut = 3,
    };
    enum : int
    {
        kModePatches = 0,
        kModeInsert = 2,
        kModeAudioEffects = 3,
        kModeMidiEffects = 4,
    };
    static constexpr UINT kFadeTimer = 2;
    static constexpr UINT kFadePeriodMs = 2;
    static constexpr int kFadeStep = 20;
    static constexpr int kBorder = 2;
    static constexpr int kMinTrackWidth = 120;
    static constexpr int kMinTrackHeight = 50;
    static constexpr int kStripHeight = 20;
    // The least client area the popup opens at: the insert strip's two source buttons at their
    // full width with their margins, and eight rows of a list below it.
    static constexpr int kReadableWidth = 310;
    static constexpr int kReadableHeight = kStripHeight + 8 * 16;

    typedef BOOL (*PFN_SET_LAYERED)(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags);

    // [ui] Reads the alpha setting and looks up the layered-window call when fading is wanted.
    explicit CPopupPatchBrowser(CWnd* pParent = nullptr);
    ~CPopupPatchBrowser() override;

    // [ui] The popup made last that still lives, or null.
    static CPopupPatchBrowser* GetInstance();

    // [ui] Makes the hidden modeless window, owned by the parent. FALSE when it cannot be made.
    BOOL CreatePopup(CWnd* pParent);
    // [ui] SetMode, then shows the window.
    void ShowMode(int nMode);
    // [ui] The plug-in browser's kind and both new-track flags for the mode.
    void SetMode(int nMode);
    // [ui] In the insert mode: 0 shows the patch view below the strip, else the plug-in browser.
    void SetInsertPane(int nPane);
    // [ui] The patch view reads its files again.
    void RefreshPatchView();
    // The client size the popup opens at: the size kept in the settings (the user's last
    // sizing), never less than readable.
    void GetPopupSize(CSize* pSize) override;

    // The panes to the client area, shown and hidden by the mode.
    void LayoutPanes();
    // The opacity step: the layered alpha when the system offers it, else the fade's end state.
    void SetAlpha(int nAlpha);
    // The answer of the border hit test for a point, the client rectangle and the window
    // rectangle (both in client coordinates).
    static UINT HitTestBorder(const CRect& rcClient, const CRect& rcWindow, CPoint pt);

    int GetMode() const { return m_nMode; }
    int GetInsertPane() const { return m_nInsertPane; }
    int GetFadeState() const { return m_nFadeState; }
    // Fading out on its way to hiding: the main window does not take it back to the front.
    BOOL IsLeaving() const { return m_nFadeState == kFadeOut && m_hWnd != nullptr && IsWindowVisible(); }
    int GetAlpha() const { return m_nAlpha; }
    static int GetAlphaLimit();
    static bool HasLayeredWindows();
    CBrowserFrame* GetFrame() const { return m_pFrame; }

    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Escape: back to the main window, which the popup leaves.
    void OnCancel() override;

protected:
    void PaintBackground(CDC* pDC) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg void OnNcPaint();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    // The shown panes' windows: the background leaves them out.
    std::vector<CWnd*> ShownPanes() const;
    bool IsPaneActiveEditTarget() const;

    CBrowserFrame* m_pFrame;  // deletes itself with its window; null once it has one
    HWND m_hFrame = nullptr;
    int m_nFadeState = kFadeIdle;
    int m_nAlpha = 0;
    int m_nMode = kModePatches;
    int m_nInsertPane = 0;
};
