#pragma once

// CMainCtrlView: the transport bar's view, hosted in the bar's frame (CMainCtrlFrame), with
// which it registers while its window exists. It draws the transport's controls as windowless
// controls on a painted background (a tiled strip, the left and right panels): play, record,
// rewind and jog buttons, the tempo and TAP controls, swing, the position in three fields,
// global arm, solo and mute, the arrangement's tool buttons, snap and loop, the master fader,
// the master meter and the CPU button. The main window's 30 ms tick refreshes each display at
// its own rate; clicks, spinner steps, edit boxes and popup menus edit the transport and the
// document. The geometry and the editing rules are also given as functions of their inputs.
// Ownership: made by its frame through dynamic creation; deletes itself with its window; owns
// its controls; the main window and the document are borrowed.
// Threads: [ui] only; the engine is read through its accessors, never locked here.

#include "AfxWin.h"
#include "CFlatHorizCtrl.h"
#include "CLiveTempoMap.h"
#include "CNWWindowHost.h"
#include "CTapTempo.h"
#include "CTimerThinner.h"

#include <memory>
#include <optional>

class CMainFrame;
class CMeterKeySigMap;
class CMidiDoc;
class CMorvaDoc;
class CNWMeterCtrl;
class CNWMultiBtn;
class CNWSpinner;
class CProperty;
class CTempoMap;

class CMainCtrlView : public CNWWindowHost<CView, FALSE>, public INWValueFormatter
{
    DECLARE_DYNCREATE(CMainCtrlView)
public:
    CMainCtrlView();
    ~CMainCtrlView() override;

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
        kMasterFader = 100,  // until OnInitialUpdate gives it the main bus's volume parameter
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
    // Items of the time-format menu and the remote-control menu.
    enum : UINT
    {
        ID_TIME_HMS = 33046,
        ID_TIME_MBT = 33047,
        ID_REMOTE_CONTROL = 16501
    };
    // Tempo limits of the spinner, beats per minute x 100.
    enum : int
    {
        kMinSpinnerTempo = 800,
        kMaxTempo = 100000,
        kMinTapTempo = 5000
    };
    // Update hints the bar answers.
    enum : LPARAM
    {
        kHintTick = 0x800,
        kHintControls = 0x2230,
        kHintColumnEdges = 0x28,
        kHintClearInputs = 0x210
    };
    // The time formats.
    enum : int
    {
        kFormatHms = 0,
        kFormatMbt = 1
    };

    // ---- The view ----
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

    // ---- The site ----
    // [ui] Places the panels and every control (LayoutPanels, GetControlOrigin) and hides the
    // controls that do not fit the client area.
    void LayoutControls() override;
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    // The bar opens its edit boxes itself (RunEditBox): nothing is edited through the site.
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;
    void OnValueChanged(CNWControl* pControl) override;
    void OnBeginEdit(CNWControl* pControl) override;
    void OnEndEdit(CNWControl* pControl) override;

    // ---- The master fader's text ----
    void FormatValue(int nUserId, float fValue, CString* pText) override;

    // ---- Operations ----
    // [ui] Lays the bar out again (Options > Show Transport At Left).
    void Relayout();
    // [ui] Every control's own refresh (RequestLayout per control, then OnControlLayout).
    void RefreshControls();
    // [ui] Tempo edits are allowed: not in ReWire panel mode, not while the recorder records.
    BOOL CanEditTempo();
    // [ui] The document's tempo at the tick, as the user changes it (no undo).
    void SetTempoAt(int nTempo, int nTick);
    // [ui] A tempo gesture: its end makes the change since its beginning one undoable step.
    void BeginTempoEdit();
    void EndTempoEdit();
    // [ui] One tap of the tap-tempo meter (also the document's Tap Tempo command).
    void TapTempo();
    // [ui] The swing edit box over the swing spinner.
    void EditSwing();
    // [ui] The snap-size menu under its button; the time-format menu at the control.
    void ShowSnapSizeMenu();
    void ShowTimeFormatMenu(CNWControl* pControl);
    // The tempo map in force, held whole while the handle lives (the live map is pinned against
    // the render thread's changes); null without a document.
    class CTempoMapInForce
    {
    public:
        CTempoMapInForce() = default;
        explicit CTempoMapInForce(const CTempoMap* pMap) : m_pMap(pMap) {}
        explicit CTempoMapInForce(CLiveTempoMap::CReadPin&& pin) : m_pin(std::move(pin)), m_pMap(&**m_pin) {}
        CTempoMapInForce(CTempoMapInForce&&) = default;
        CTempoMapInForce& operator=(CTempoMapInForce&&) = delete;
        const CTempoMap* operator->() const { return m_pMap; }
        const CTempoMap* Get() const { return m_pMap; }

    private:
        std::optional<CLiveTempoMap::CReadPin> m_pin;
        const CTempoMap* m_pMap = nullptr;
    };
    // [ui] never blocks. The document's live tempo map while the transport plays, the song
    // tempo map otherwise.
    CTempoMapInForce GetTempoMap();
    // [ui] The tempo in force at the tick (GetTempoMap); 12000 without a document.
    int GetTempoAtTick(int nTick);
    // [ui] The displays of the tick (hint 0x800), as the main window's timer runs them.
    void UpdateTick();
    // [ui] The meter, the CPU load and the memory level, each at its rate.
    void UpdateStatusDisplays();

    int GetTimeFormat() const { return m_nTimeFormat; }
    void SetTimeFormat(int nFormat);
    int GetRememberedTempo() const { return m_nRememberedTempo; }
    int GetMemoryLevel() const { return m_nMemoryLevel; }
    const CRect& GetLeftPanel() const { return m_rcLeftPanel; }
    const CRect& GetGroupPanel() const { return m_rcGroup; }
    const CRect& GetRightPanel() const { return m_rcRightPanel; }
    // The control with the user id, or null.
    CNWControl* GetControl(int nUserId) const;
    // The tooltip text of a control.
    CString GetToolTipText(CNWControl* pControl);

    // ---- Geometry and editing rules ----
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
    // A string of the resources, empty when there is none.
    static CString LoadText(UINT nId)
    {
        CString str;
        str.LoadString(nId);
        return str;
    }

    // What the view works on: the main window, the document, its model (each may be null).
    CMainFrame* GetMainFrame();
    CMorvaDoc* GetMorvaDoc();
    CMidiDoc* GetMidiDoc();
    void SetModified();

    // Creation of the controls, their looks and fonts.
    void CreateControls();
    void ApplyFonts();
    // The painted background: the tile along the top and the two panels.
    void DrawBackground(CDC* pDC, const CRect& client);
    // The displays.
    void ShowTempo(int nTempo);
    void ShowPosition(int nTick);
    void ShowSwing();
    void ShowLoopName();
    // Whether something is armed for recording (a track's live input, an armed bus).
    BOOL IsAnythingArmed();
    BOOL IsRecording();
    // The position fields of the play position in the current format (a fourth, hidden part
    // is kept for the time format) and the tick they join to.
    void SplitPosition(int nTick, int parts[4]);
    int JoinPosition(const int parts[4]);
    void StepPosition(int nField, int nDelta);
    void EditPosition(CNWControl* pControl);
    void EditTempo(CNWControl* pControl);
    void StepSwing(int nDelta);
    void LoopToSelection();
    // The edit box: TRUE when the property took the text.
    BOOL RunEditBox(CProperty* pProperty, const CRect& rect);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

    CMainFrame* m_pMainFrame = nullptr;
    int m_nTimeFormat = kFormatHms;
    int m_nBackgroundBitmap = 0;   // tile 337
    int m_nLeftPanelBitmap = 0;    // 17081
    int m_nRightPanelBitmap = 0;   // 17080
    std::unique_ptr<CNWSpinner> m_pTimeFields[3];
    std::unique_ptr<CNWMultiBtn> m_pMetronome;
    std::unique_ptr<CNWMultiBtn> m_pLoop;
    std::unique_ptr<CNWMultiBtn> m_pLoopToSelection;
    std::unique_ptr<CNWSpinner> m_pSwing;
    std::unique_ptr<CNWSpinner> m_pTempo;
    std::unique_ptr<CNWMultiBtn> m_pTap;
    std::unique_ptr<CNWMultiBtn> m_pGlobalArm;
    std::unique_ptr<CNWMultiBtn> m_pGlobalMute;
    std::unique_ptr<CNWMultiBtn> m_pGlobalSolo;
    std::unique_ptr<CNWMultiBtn> m_pPlay;
    std::unique_ptr<CNWMultiBtn> m_pRewind;
    std::unique_ptr<CNWMultiBtn> m_pJogBackward;
    std::unique_ptr<CNWMultiBtn> m_pJogForward;
    std::unique_ptr<CNWMultiBtn> m_pRecord;
    std::unique_ptr<CNWMultiBtn> m_pSelectionTool;
    std::unique_ptr<CNWMultiBtn> m_pAutomationTool;
    std::unique_ptr<CNWMultiBtn> m_pSnap;
    std::unique_ptr<CNWMultiBtn> m_pSnapSize;
    std::unique_ptr<CNWMultiBtn> m_pCpu;
    std::unique_ptr<CFlatHorizCtrl> m_pMasterFader;
    std::unique_ptr<CNWMeterCtrl> m_pMasterMeter;
    CRect m_rcLeftPanel;
    CRect m_rcGroup;
    CRect m_rcRightPanel;
    CTapTempo m_tapTempo{kMinTapTempo, kMaxTempo};
    CTimerThinner m_recordBlink{150};
    CTimerThinner m_cpuText{100};
    CTimerThinner m_memoryCheck{3000};
    BOOL m_bShowMemory = FALSE;
    int m_nMemoryLevel = 0;
    // Dragging the main window by the bar.
    BOOL m_bDraggingWindow = FALSE;
    CPoint m_ptDragCursor;
    CPoint m_ptDragWindow;
    int m_nRememberedTempo = 0;
    BOOL m_bTempoChangeAtStart = TRUE;  // a song tempo change stood at the play position when the tempo gesture began
    // The displays' own rates (tick counts of the last refresh) and the last tempo shown.
    DWORD m_dwLastTempoCheck = 0;
    DWORD m_dwLastLoopCheck = 0;
    DWORD m_dwLastPositionCheck = 0;
    int m_nShownTempo = -1;
    int m_nCpuPercent = 0;
    CString m_strCpuSet;  // the CPU text this bar set last
    // What ShowPosition set last in each time field: the format, the number and its text.
    struct CShownField
    {
        int nFormat = -1;
        int nValue = 0;
        CString str;
    };
    CShownField m_shownPosition[3];
    // When the CPU figure last changed: while the transport stands, a new figure shows at most
    // once per kStoppedCpuPeriod (the load of an idle pass only jitters, and each change of the
    // figure repaints the bar and presents the whole window).
    DWORD m_dwCpuShownAt = 0;
    static constexpr DWORD kStoppedCpuPeriod = 1000;
    BOOL m_bFontsApplied = FALSE;
    CFont m_textFont;
};
