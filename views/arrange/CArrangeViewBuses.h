#pragma once

// CArrangeViewBuses: the arrangement's bus lanes (row 2, column 2) in the main window's arrangement splitter.
// Stand-in: the bus lanes are not built yet: the view shows no lane (the lane base draws its
// background and grid), holds no bus and takes no drop.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CArrangeViewBase.h"

class CArrangeViewBuses : public CArrangeViewBase
{
    DECLARE_DYNCREATE(CArrangeViewBuses)
public:
    CArrangeViewBuses() = default;

    // [ui] Whether the lanes are set up (they have their managers and model; never, until the
    // lanes exist).
    BOOL IsSetUp() const { return FALSE; }
    // [ui] The screen rows of the selected lane, clipped to the client area; FALSE when there is
    // none (always, until the lanes exist).
    BOOL GetSelectedLaneSpan(int* pTop, int* pBottom) const;

    // The lane base's operations, answered for no lanes.
    void GetAutomationRect(CRect* pRect, int) override { pRect->SetRect(-1, -1, -1, -1); }
    int GetScrollRowCount() override { return 0; }
    int GetContainerLane(short) override { return -1; }
    HRESULT CollectSelectedAutomation(std::vector<CMidiDoc::CSelectedAutomation>*) override { return S_OK; }
    CPatternInstance* GetInstanceAtPoint(CPoint) override { return nullptr; }
    CPattern* GetAutomationAtPoint(CPoint, int) override { return nullptr; }
    CPattern* GetLaneAutomation(int, short*) override { return nullptr; }
    BOOL IsAutomationShown(int) override { return FALSE; }
    CVScrollMgr* GetRowScrollManager() override;
};
