#pragma once

// IArrangeFrame: what the arrangement frame offers the panes it holds (the lanes, the strip
// views and their strips, the ruler, the track header and the groove matrix's panes): the shared
// horizontal scroll and zoom, the track and bus rows' managers, the snapper, the lanes' zoom and
// automation display, and the frame's panes that one pane repaints or reaches. A pane is given
// it when it is made, before its window exists (CArrangeFramePane::SetArrangeFrame); a strip
// asks its view. Each answer below is the one without a main frame unless the frame overrides
// it, so a frame that leaves a call out needs none of it.
// Installed by the shell: its arrangement splitter hands the shell's frame services
// (CShellArrangeFrame, answering through the main frame) to each pane it makes; tests that make
// these views hand a fake of their own.
// Threads: [ui].

#include "Win32.h"

class CEditContextTarget;
class CSnapper;
class CVScrollMgr;
class CWnd;
template <class T> class CHScrollZoomMgr;

class IArrangeFrame
{
public:
    // ---- The managers ----
    // [ui] The arrangement's shared horizontal scroll and zoom, the track rows' and the bus
    // rows' vertical managers, and the arrangement's snapper (borrowed); null without a frame.
    virtual CHScrollZoomMgr<LONG>* GetArrangeHScrollMgr() { return nullptr; }
    virtual CVScrollMgr* GetTrackRowsMgr() { return nullptr; }
    virtual CVScrollMgr* GetBusRowsMgr() { return nullptr; }
    virtual CSnapper* GetArrangeSnapper() { return nullptr; }
    // [ui] Toggles the snap to grid: FALSE (nothing done) without a frame.
    virtual BOOL ToggleSnap() { return FALSE; }

    // ---- The lanes' zoom and automation display ----
    // [ui] The track rows are zoomed: their row zoom is not the default.
    virtual BOOL AreTrackLanesZoomed() { return FALSE; }
    // [ui] Toggles the track rows' zoom (their automation lanes shown), keeping the row at the
    // position in view.
    virtual void ToggleTrackLaneZoom(int) {}
    // [ui] Whether the bus rows are zoomed.
    virtual BOOL AreBusLanesZoomed() { return FALSE; }
    // [ui] Switches the bus rows between their unzoomed and saved zoom and makes the row the
    // first visible one.
    virtual void ToggleBusLaneZoom(int) {}
    // [ui] The number of bus lanes (aux buses + main buses + 1); 0 without a frame.
    virtual int GetBusLaneCount() { return 0; }
    // [ui] The tempo lane's zoom: the top of its scale (BPM x 100, 20000 to 100000); 100000
    // without a frame.
    virtual void SetTempoLaneZoom(int) {}
    virtual int GetTempoLaneZoom() { return 100000; }
    // [ui] The lanes' automation display (on or off) and its toggle (T).
    virtual BOOL IsAutomationDisplayOn() { return FALSE; }
    virtual void ToggleAutomationDisplay() {}
    // [ui] The strips' automation mode toggled: FALSE (nothing done) without a frame.
    virtual BOOL ToggleAutomationMode() { return FALSE; }

    // ---- The frame's panes ----
    // [ui] The groove matrix's column is wide (the matrix shown).
    virtual BOOL IsGrooveMatrixWide() { return FALSE; }
    // [ui] Repaints the strips left of the arrangement's track panes.
    virtual void InvalidateColumnEdges() {}
    // [ui] The arrangement's time ruler pane (a CArrangeTimeScaleView), or null.
    virtual CWnd* GetArrangeTimeRuler() { return nullptr; }
    // [ui] The arrangement's track lanes as an edit target (borrowed); null without them.
    virtual CEditContextTarget* GetArrangeTrackLanes() { return nullptr; }
    // [ui] Redraws the groove matrix's bus pane at once.
    virtual void RedrawGrooveBusPane() {}
    // [ui] The screen y-range of the arrangement's selected bus lane; FALSE when none is
    // selected or it is not in view.
    virtual BOOL GetSelectedBusLaneSpan(int*, int*) { return FALSE; }

protected:
    ~IArrangeFrame() = default;
};
