#pragma once

// CPSEQControlsView: the pattern editor's first control strip, the window's top pane. Fifteen
// windowless controls in one row act on the project's active pattern: New, the pattern name
// (rename in place; its arrow opens the pattern menu), Send (click, or drag it out), Preview,
// Record and the record options, the editor's three tools, the lane selector, the Step and
// Free mode switch and two spinners for the pattern's length (measures:beats:ticks, or steps).
// It lays them out by the width it gets, shows those the pattern's kind uses, refreshes the
// transport-dependent buttons on the UI tick (at most every 200 ms), and paints its three
// background pictures and the controls through one off-screen bitmap.
// Ownership: made by the editor's splitter through dynamic creation; deletes itself with its
//   window; the site owns the controls (deleted with the window); the editor window is
//   borrowed and found again at the initial update.
// Threads: [ui] only; it reads the transport's and the recorders' states without locks.

#include "CPatternLaneSelector.h"
#include "AfxWin.h"
#include "CNWControlSite.h"
#include "CPersistSettings.h"

class CBitmapDropDownCtrl;
class CMidiDoc;
class CMvCommand;
class CMvEditControl;
class CNWBitmapButton;
class CNWLabelButton;
class CNWMultiBtn;
class CNWSpinner;
class CPattern;
class CPatternEditorSplitter;
class CPatternEditorView;
class CProperty;
class CSnapper;
class CTrack;

class CPSEQControlsView : public CView, public CNWControlSite, public CPersistSettings
{
    DECLARE_DYNCREATE(CPSEQControlsView)
public:
    // The controls' user ids.
    enum ControlId
    {
        kNew = 0,
        kSend = 1,
        kName = 2,
        kPreview = 3,
        kRecord = 4,
        kSelectionTool = 6,
        kNotesTool = 7,
        kAutomationTool = 8,
        kLane = 9,
        kRecordOptions = 10,
        kStep = 11,
        kFree = 12,
        kLength = 13,
        kSteps = 14,
        kLabel = -1
    };
    static constexpr int kControlCount = 15;
    static constexpr UINT kIdsCreateNewPattern = 16583;
    static constexpr UINT kIdsDuplicatePattern = 16592;
    static constexpr int kNewPatternHint = 0x149;
    static constexpr int kMaxNameLength = 80;
    // The record options menu's items.
    static constexpr UINT kCmdConstantVelocity = 33019;
    static constexpr UINT kCmdOverwrite = 33020;
    static constexpr UINT kCmdStepRecord = 33021;
    // The pattern menu's own items (pattern choices are the pattern id + 1).
    static constexpr UINT kCmdOpenPattern = 16668;
    static constexpr UINT kCmdSavePatternAs = 16669;
    static constexpr UINT kCmdDuplicatePattern = 16670;
    static constexpr UINT kCmdAutoSend = 16997;
    static constexpr UINT kCmdExportLoop = 16918;

    CPSEQControlsView();
    ~CPSEQControlsView() override;

    // ---- Pattern commands ----
    // [ui] A new MIDI pattern of one measure, made active and placed on the active track, as
    // one command. E_FAIL without a model or while another command is open.
    HRESULT NewPattern();
    // [ui] A copy of the active pattern, made active and placed, as one command; 1 without an
    // active pattern.
    HRESULT DuplicatePattern();
    // [ui] may block (the file dialog). Imports a pattern file as a new pattern with a unique
    // name, made active and placed, in one command; a file that cannot be opened or read is
    // told by its name and changes nothing. S_FALSE when cancelled.
    HRESULT OpenPatternFile();
    // [ui] may block (the file dialog). Writes the active pattern to a pattern file that Open
    // reads: a temporary file beside the target, put in its place whole by one rename. S_FALSE
    // without an active pattern or when cancelled; a failure tells the file and its cause (a
    // full disk, a folder that may not be written) and leaves an old file whole.
    HRESULT SavePatternAs();
    // [ui] may block (the file dialog). For a groove-clip pattern, writes its loop as a wave
    // file the same way; S_FALSE for other patterns or when cancelled.
    HRESULT ExportLoopToWav();
    // [ui] Writes the active pattern to the path (temporary file + rename); used by Save As.
    HRESULT WritePatternFile(LPCWSTR pszPath);
    // [ui] Imports the pattern file at the path (Open after its dialog).
    HRESULT ImportPatternFile(LPCWSTR pszPath);
    // [ui] Places the active pattern on the active track (else the first) at the now time in the
    // track's own command and makes it the active instance: 0; 1 without tracks or an active
    // pattern, or when the track refuses; E_FAIL without a model.
    HRESULT SendPatternToTrack();
    // [ui] Within the command: places a pattern on the active track (else the first; a track is
    // added when there is none) at the now time. 1 when new patterns are not placed; 0 (nothing
    // placed) for a frozen or missing track.
    HRESULT AddPatternToActiveTrack(CPattern* pPattern, CMvCommand* pCommand);
    // [ui] may block. Activates, places and submits a new pattern's command, or cancels it.
    HRESULT FinishPatternCommand(CMidiDoc* pModel, CMvCommand* pCommand, CPattern* pPattern, short nId, HRESULT hr);
    // [ui] E_UNEXPECTED without a model; 1 when a pattern and a container are active, else 0.
    HRESULT CanSendPattern();
    // [ui] may block (the drag loop). Offers the active pattern as a drag; E_UNEXPECTED without
    // a model, E_INVALIDARG without an active pattern; the drag's result otherwise.
    HRESULT DragPatternOut();
    // [ui] may block (the menu). The pattern-name control's menu, carried out.
    void RunPatternMenu(CNWControl* pControl, CMenu* pMenu);
    // [ui] Fills the menu with the pattern menu's items (what RunPatternMenu shows).
    void FillPatternMenu(CMenu* pMenu);
    // [ui] Carries out a choice of the pattern menu; then all views get hint 0x60.
    void OnPatternMenuCommand(UINT nId);
    // [ui] The name made unique against the project's patterns ("name_n").
    void MakeUniquePatternName(CString* pName);
    // Splits "base_n" (n a non-zero integer) into the base and n; else the whole name and -1.
    static CString SplitNameSuffix(const CString& strName, int* pnNumber);
    BOOL GetAddNewPatternToTrack();
    void SetAddNewPatternToTrack(BOOL bOn);
    // [ui] The now time in ticks; in pattern preview, modulo the pattern's duration.
    static LONG PlacementTime(const CPattern* pPattern);

    // ---- Recording and preview ----
    // [ui] Starts or stops recording into the active pattern (with its preview loop); E_FAIL
    // without a model; a failure of stopping or of starting the preview is returned.
    HRESULT ToggleRecord();
    // [ui] The transport's pattern preview toggled.
    HRESULT TogglePreview();
    // [ui] may block (the menu). The record options menu, carried out.
    void RunRecordOptionsMenu(CNWControl* pControl, CMenu* pMenu);
    // [ui] Fills the menu with the record options as they stand (the step-record item left out
    // for a step pattern); FALSE when the menu could not be loaded.
    BOOL FillRecordOptionsMenu(CMenu* pMenu);
    // [ui] Carries out a record options choice.
    void OnRecordOptionsCommand(UINT nId);
    BOOL GetStepRecord() const { return m_bStepRecord; }

    // ---- State the other panes read ----
    // [ui] E_POINTER for a null out; 0 with the out untouched without an active pattern.
    HRESULT GetActivePattern(CPattern** ppPattern, CString* pName = nullptr);
    BOOL IsStepPattern();
    CSnapper* GetPatternSnapper();
    LONG GetLaneParam() const { return m_laneSelector.GetLaneParam(); }
    void SetLaneParam(LONG lParam) { m_laneSelector.SetLaneParam(lParam); }
    // [ui] "%d steps" with the step snapper's grid; E_FAIL without an active pattern.
    HRESULT FormatStepCount(CString* pText);
    // [ui] The duration as "%u:%u:%03u"; E_FAIL without an active pattern or model.
    HRESULT FormatPatternLength(CString* pText);

    // ---- Layout ----
    CNWControl* GetControl(int nUserId) const;
    CPatternEditorSplitter* GetEditorWindow() const { return m_pEditor; }
    const CRect& GetBandRect() const { return m_rcBand; }
    // [ui] Every control asks for its update.
    void RefreshAllControls();
    void UpdateControlVisibility();
    // [ui] The tooltip text of the control; FALSE when it has none (the label, a hidden control).
    BOOL GetToolTipTextFor(CNWControl* pControl, CString* pText);
    // [ui] Runs what the UI tick would, now (the 200 ms thinning reset).
    void UpdateTransportButtons();

    // ---- Length gestures (also the site's notifications) ----
    // [ui] The step of a spinner in ticks (1 with Shift on the length spinner).
    LONG GetSpinnerStep(CNWControl* pControl);
    // [ui] may block (the in-place editor). Edits the length in place over the spinner.
    void EditLengthInPlace(CNWControl* pControl);
    // [ui] Applies an in-place length: the recorder told, one undoable command, hint 6.
    HRESULT ApplyLength(LONG lDuration);

    // The site's host operations and notifications.
    void InvalidateHost() override;
    void ClientToScreen(POINT* pPoint) override;
    void ScreenToClient(POINT* pPoint) override;
    using CView::ClientToScreen;
    using CView::ScreenToClient;
    CWnd* GetWnd() override;
    void LayoutControls() override;
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    void OnMouseLeave() override;
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;
    void OnValueChanged(CNWControl* pControl) override;
    void OnBeginEdit(CNWControl* pControl) override;
    void OnEndEdit(CNWControl* pControl) override;
    void FormatValueText(CNWControl* pControl, CString* pText) override;

    // CPersistSettings: the strip keeps nothing.
    HRESULT Load(int, CPersistArchive*, int) override { return 0; }
    HRESULT Save(CPersistArchive*, int) override { return 0; }

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The lane selector's text and menu belong to the lane selector; these are its hooks.
    // The lane drop-down: enabled with an active pattern; its text and menu are the lane selector's.
    void UpdateLaneSelector(CNWControl* pControl);
    void RunLaneMenu(CNWControl* pControl, CMenu* pMenu);

protected:
    void OnDraw(CDC* pDC) override;
    void PaintBackground(CDC* pDC);

    CMidiDoc* Model() const;
    CPatternEditorView* EditorView() const;
    // [ui] The active pattern's type, -1 without one.
    LONG ActiveType();
    void CreateControls();
    void ApplyFonts();
    void HideIfPastBand(CNWControl* pControl);
    void PlaceAfter(CNWControl* pControl, int x);
    // [ui] may block. Runs the menu below the control; the chosen id or 0.
    UINT TrackMenuBelow(CNWControl* pControl, CMenu* pMenu);
    // [ui] may block. Edits the property in place over the control; TRUE when committed.
    // nMaxLength: the most characters the box takes (-1: the box's own limit).
    BOOL EditPropertyInPlace(CProperty* pProperty, const CRect& rect, int nMaxLength = -1);
    void RenamePattern(CNWControl* pControl);
    void SetEditorMode(BOOL bStep);
    // [ui] The name control's text (bTip: the tooltip's words).
    CString NameText(BOOL bTip);
    BOOL IsBlocked();
    // [ui] The duration set directly (a spinner step), the recorder told, hint 6.
    void SetDurationDirect(CPattern* pPattern, LONG lDuration);
    // The active container's track, else the first track; null with none.
    static HRESULT FindTargetTrack(CMidiDoc* pModel, CTrack** ppTrack);
    HRESULT RunNewCommand(const CString& strLabel, short nSourceId);
    HRESULT ReadPatternFile(LPCWSTR pszPath, const CString& strTitle);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd*, CPoint) {}
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CPatternEditorSplitter* m_pEditor = nullptr;  // borrowed; null until the initial update
    CNWMultiBtn* m_pNew = nullptr;
    CBitmapDropDownCtrl* m_pName = nullptr;
    CNWMultiBtn* m_pSend = nullptr;
    CNWBitmapButton* m_pPreview = nullptr;
    CNWBitmapButton* m_pRecord = nullptr;
    CBitmapDropDownCtrl* m_pRecordOptions = nullptr;
    CNWMultiBtn* m_pSelectionTool = nullptr;
    CNWMultiBtn* m_pNotesTool = nullptr;
    CNWMultiBtn* m_pAutomationTool = nullptr;
    CBitmapDropDownCtrl* m_pLane = nullptr;
    CMvEditControl* m_pLabel = nullptr;
    CNWLabelButton* m_pStep = nullptr;
    CNWLabelButton* m_pFree = nullptr;
    CNWSpinner* m_pLength = nullptr;
    CNWSpinner* m_pSteps = nullptr;
    CBitmap m_bmpLeft;
    CBitmap m_bmpTile;
    CBitmap m_bmpRight;
    LONG m_lSavedLength = 0;  // for one spinner gesture
    BOOL m_bStepRecord = FALSE;
    CPatternLaneSelector m_laneSelector;   // the lane drop-down's text and menu
    CRect m_rcBand;
    BOOL m_bDragArmed = FALSE;  // for one press on Send
    DWORD m_dwLastTick = 0;     // the last transport refresh (GetTickCount)
    BOOL m_bTickSeen = FALSE;
};
