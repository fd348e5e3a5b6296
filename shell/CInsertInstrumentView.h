#pragma once

// CInsertInstrumentView: the strip at the top of the popup patch browser while it inserts an
// instrument: two source buttons side by side, "Device chains" and "Orbi && VST instruments",
// of which exactly one is lit; a click lights it and shows its list below (the patch view or
// the plug-in browser: the popup's insert pane 0 or 1). The popup's frame makes it by its class
// name.
// Ownership: made by the browser frame through dynamic creation; deletes itself with its window;
// owns its buttons; the popup is borrowed (its grandparent window).
// Threads: [ui].

#include "AfxWin.h"
#include "CNWWindowHost.h"

#include <memory>

class CNWMultiBtn;
class CPopupPatchBrowser;

class CInsertInstrumentView : public CNWWindowHost<CView, FALSE>
{
    DECLARE_DYNCREATE(CInsertInstrumentView)
public:
    enum
    {
        kSourceCount = 2,
        kMargin = 4,
        kTop = 2,
        kMinButtonWidth = 30,
        kMaxButtonWidth = 149,
        kCapWidth = 3
    };

    CInsertInstrumentView();
    ~CInsertInstrumentView() override;

    // The class's run-time record (out of line: naming it from the program's start-up links the
    // class in, so that the browser frame finds it by its name).
    static CRuntimeClass* GetThisClass();

    // Source button 0 (device chains) or 1 (instruments); null outside 0..1 or before creation.
    CNWMultiBtn* GetSourceButton(int nSource) const;
    // The source whose button is lit.
    int GetSource() const { return m_nSource; }
    // [ui] Lights the source's button alone and switches the popup (the grandparent window) to
    // its insert pane; a source outside 0..1 is ignored.
    void SelectSource(int nSource);

    // The view.
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The site.
    void LayoutControls() override;
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    void OnControlContextMenu(CNWControl*, UINT, CMenu*) override {}
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;

protected:
    // The popup patch browser the strip sits in (its parent's parent), or null.
    CPopupPatchBrowser* GetPopup() const;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CNWMultiBtn> m_pSourceButtons[kSourceCount];
    int m_nSource = 0;
};
