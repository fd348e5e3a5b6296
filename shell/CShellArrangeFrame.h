#pragma once

// CShellArrangeFrame: the shell's arrangement frame services (IArrangeFrame), answered through
// the main frame: its managers and snapper, the lanes' zoom and automation display, and the
// arrangement's panes. Each answer is the one without a main frame while there is none.
// Ownership: one static instance, which the arrangement splitter hands to each pane it makes
// (CArrangeSplitterWnd::CreateArrangement). Threads: [ui].

#include "IArrangeFrame.h"

class CShellArrangeFrame : public IArrangeFrame
{
public:
    // [ui] The instance the arrangement's panes are given.
    static CShellArrangeFrame* GetInstance();

    // The managers.
    CHScrollZoomMgr<LONG>* GetArrangeHScrollMgr() override;
    CVScrollMgr* GetTrackRowsMgr() override;
    CVScrollMgr* GetBusRowsMgr() override;
    CSnapper* GetArrangeSnapper() override;
    BOOL ToggleSnap() override;

    // The lanes' zoom and automation display.
    BOOL AreTrackLanesZoomed() override;
    void ToggleTrackLaneZoom(int nPosition) override;
    BOOL AreBusLanesZoomed() override;
    void ToggleBusLaneZoom(int nPosition) override;
    int GetBusLaneCount() override;
    void SetTempoLaneZoom(int nValue) override;
    int GetTempoLaneZoom() override;
    BOOL IsAutomationDisplayOn() override;
    void ToggleAutomationDisplay() override;
    BOOL ToggleAutomationMode() override;

    // The frame's panes.
    BOOL IsGrooveMatrixWide() override;
    void InvalidateColumnEdges() override;
    CWnd* GetArrangeTimeRuler() override;
    CEditContextTarget* GetArrangeTrackLanes() override;
    void RedrawGrooveBusPane() override;
    BOOL GetSelectedBusLaneSpan(int* pTop, int* pBottom) override;
};
