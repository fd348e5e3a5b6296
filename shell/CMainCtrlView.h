#pragma once

// CMainCtrlView: the transport bar's view, hosted in the bar's frame (CMainCtrlFrame), with
// which it registers while its window exists. It holds the bar's geometry and the rules of its
// editing, as functions of their inputs: where the left panel, the transport group and the
// right panel go at a client width and where each control sits in them, which controls fit,
// the loop a selection gives, the tempo spinner's step, the position fields' steps in
// measure:beat:tick and hours:minutes:seconds, and the snap-size menu's checks and choices.
// So far the window paints the bar's panel colour; its controls, their painting and refresh
// wait to be built on these rules.
// Ownership: made by its frame through dynamic creation; deletes itself with its window.
// Threads: [ui] never block.

#include "AfxWin.h"

class CMeterKeySigMap;

class CMainCtrlView : public CView
{
    DECLARE_DYNCREATE(CMainCtrlView)
public:
    CMainCtrlView();
    ~CMainCtrlView() override;

    void OnDraw(CDC* pDC) override;

    // User ids of the controls.
    enum : int
    {
        kPlay = 0,
        kRecord = 1,
        kRewind = 2,
        kJogBackward = 3,
        kJogForward = 4,
        kTempo = 5,
        kTap = 6,
        kTimeField1 = 7,
        kTimeField2 = 8,
        kTimeField3 = 9,
        kSelectionTool = 12,
        kAutomationTool = 13,
        kLoop = 14,
        kLoopToSelection = 15,
        kMetronome = 16,
        kSnapSize = 17,
        kSwing = 19,
        kSnap = 20,
        kGlobalArm = 21,
        kGlobalMute = 22,
        kGlobalSolo = 23,
        kCpu = 24,
        kMasterFader = 100,  // placeholder id until the main bus names the parameter's index
        kMasterMeter = 101
    };
    // Commands of the snap-size menu.
    enum : UINT
    {
        ID_SNAP_MEASURE = 32894,
        ID_SNAP_HALF = 32895,
        ID_SNAP_QUARTER = 32896,
        ID_SNAP_EIGHTH = 32897,
        ID_SNAP_SIXTEENTH = 32898,
        ID_SNAP_THIRTYSECOND = 32899,
        ID_SNAP_SIXTYFOURTH = 32900,
        ID_SNAP_DOTTED = 32901,
        ID_SNAP_TRIPLET = 32902,
        ID_SNAP_ONETWENTYEIGHTH = 32918
    };
    // Tempo limits of the spinner, beats per minute x 100.
    enum : int
    {
        kMinSpinnerTempo = 800,
        kMaxTempo = 100000
    };

    // The three panel rectangles of the bar (client coordinates).
    struct CPanels
    {
        CRect left;
        CRect group;
        CRect right;
    };
    // The panels at a client width: the left panel (size of its bitmap) at the left edge, the
    // transport group (cxGroup x cyGroup) centred in the free space or, with bAtLeft, 10
    // pixels after the left panel, the right panel (size of its bitmap) at the right edge;
    // with less than 10 pixels to spare on either side, the group 10 pixels after the left
    // panel and the right panel 10 pixels after the group.
    static CPanels LayoutPanels(int cxClient, CSize leftPanel, int cxGroup, int cyGroup, CSize rightPanel, BOOL bAtLeft);
    // The top-left of a control placed relative to the client or to the right panel; (-1, -1)
    // for the transport group's buttons (side by side from the group's start) and unknown ids.
    static CPoint GetControlOrigin(int nUserId, const CPanels& panels);
    // A control is shown only when its right and bottom edges lie inside the client area.
    static BOOL ControlFits(const CRect& control, const CRect& client);

    // The loop "Set Loop Points to Selection" makes of a selection: at least a quarter note.
    static void LoopRangeForSelection(int nStart, int nEnd, int* pnLoopStart, int* pnLoopEnd);

    // The tempo spinner's step from nTempo: down 1.00 BPM (a tempo below 9.00 becomes 8.00),
    // up 1.00 BPM (at most 1000.00).
    static int StepTempo(int nTempo, BOOL bUp);

    // The position after a step of nDelta on one field (0 measure, 1 beat, 2 tick) of nTick
    // split as measure:beat:tick: a tick below 0 borrows from the beat, a beat below 1 from
    // the measure, while they can; no field goes below its first value.
    static int StepMbtPosition(CMeterKeySigMap& map, int nTick, int nField, int nDelta);
    // One step of nDelta on one part (0 hours, 1 minutes, 2 seconds): seconds below 0 borrow a
    // minute, minutes below 0 an hour, while they can; no part goes below 0.
    static void StepHmsParts(int* pnHours, int* pnMinutes, int* pnSeconds, int nField, int nDelta);

    // The snap-size menu's state for a grid kind: the checked note item (0 when snapping is
    // off), whether Dotted and Triplet are checked, and whether both are greyed (Measure).
    struct CSnapMenuState
    {
        UINT nCheckedNote = 0;
        BOOL bDotted = FALSE;
        BOOL bTriplet = FALSE;
        BOOL bFlagsGrayed = FALSE;
    };
    static CSnapMenuState GetSnapMenuState(LONG lKind, BOOL bSnapOn);
    // The grid kind a choice in the menu gives (-1 for no choice or an unknown item).
    static LONG SnapKindForChoice(LONG lKind, BOOL bSnapOn, UINT nChoice);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
