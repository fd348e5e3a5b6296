#pragma once

// CBusView: the bus strips in the main window's arrangement splitter (row 2, column 0), beside
// the arrangement's bus lanes: one bus strip per aux bus in the project's order, one main strip
// per main bus, then the tempo strip. It scrolls with the main frame's bus-row manager, rebuilds
// or rebinds its rows when the buses change, keeps the active bus's row in view, moves the
// active container with the Up and Down keys, and pastes at the play position.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window; owns
//   its strips.
// Threads: [ui] only; no lock.

#include "CBaseStripView.h"

class CBusView : public CBaseStripView
{
    DECLARE_DYNCREATE(CBusView)
public:
    CBusView() = default;
    ~CBusView() override;

    void ShowFocusInStrip(CNWHostStrip* pStrip) override;
    CVScrollMgr* GetScrollMgr() override;
    void BeginStripDrag(int) override {}
    void CreateStrips() override;
    int GetStripCount() override;
    HRESULT GetActiveStrip(CNWHostStrip** ppStrip, int* pnRow) override;

    // [ui] Scrolls the active aux bus's or the main bus's row into view.
    void EnsureActiveStripVisible();

    int OnEditCommand(UINT nID) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    LPCTSTR GetWindowClassName() const override { return u"CBusView"; }
    // [ui] The active container's row: an aux bus's, n - 2 for the main bus, else -1.
    int GetActiveRow();

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
