#pragma once

// CPatternEditorView: the pattern editor's note grid. It shows the document's active pattern
// with time running left to right in ticks and the 128 MIDI notes as rows (note 127 at the
// top), and edits it through the mouse tools: the note tool draws and erases notes, the
// selection tool selects, moves and copy-drags them, the lasso selects by area, the crop tool
// moves their starts and ends. Every gesture that changes the pattern is one undoable command;
// a move previews itself in the pattern without undo and is performed once more as the command
// at the release. In the automation mode the same area is the controller lane: velocities, a
// controller, the pitch wheel, a parameter's automation or a groove clip's slice gain, pan or
// pitch, drawn as bars and painted by the automation, velocity and slice tools. A groove clip
// shows its slices' waveform, an audio pattern its take across the width. Zoom and scrolling
// are the editor window's (CPatternEditorSplitter).
// Ownership: made by the inner splitter through dynamic creation; deletes itself with its
// window. Owns its tools, its pens, the saved copies of a live crop and a copy-drag's pending
// command; the splitter, the document and the pattern are borrowed.
// Threads: [ui].

#include "CAutomationToolHandler.h"
#include "CEditContextTarget.h"
#include "COleDropTarget.h"
#include "CNivoEvent.h"
#include "CPasteSource.h"
#include "CPersistSettings.h"
#include "CToolView.h"
#include "CView.h"
#include "IPatternEditorView.h"
#include "IPatternToolView.h"

#include <vector>

class CAutomationTool;
class CCropTool;
class CVelocityBrush;
class CControlParamSet;
class CGrooveClip;
class CGrooveSliceTool;
class CGrooveSliceAutoTool;
class CVelocityTool;
class CLassoTool;
class CMidiDoc;
class CMvCommand;
class CNoteTool;
class CPSEQSelectionTool;
class CPattern;
class CPatternEditorSplitter;
class CSnapper;
class CUndoMultiStep;
class CVScrollMgr;
class IZoomTime;
template <class T> class CHScrollZoomMgr;

// The document update hints the grid reacts to.
namespace PatternEditorHints
{
    constexpr LPARAM kRepaint = 0x1 | 0x2 | 0x80;
    constexpr LPARAM kFit = 0x4;
    constexpr LPARAM kLayout = 0x20;
    constexpr LPARAM kActivePattern = 0x40;
    constexpr LPARAM kTick = 0x800;
    // The waveform pictures whose overviews became ready.
    constexpr LPARAM kWaveformPictures = 0x20000;
    constexpr LPARAM kRelayout = 0x1000;
    constexpr LPARAM kEventEdit = 0x80;
}

class CPatternEditorView : public CView,
                           public CToolView,
                           public CEditContextTarget,
                           public CPersistSettings,
                           public CAutomationToolHandler,
                           public IPatternToolView,
                           public IPasteOwner,
                           public IPatternEditorView
{
    DECLARE_DYNCREATE(CPatternEditorView)
public:
    enum ToolMode
    {
        kAutomationMode = 0,
        kNotesMode = 1,
        kSelectionMode = 2,
    };
    static constexpr LONG kStepTicks = 240;
    // The 32-bit tick limits (LONG is 32 bits wide, unlike the host's long).
    static constexpr LONG kLongMax = 0x7FFFFFFF;
    static constexpr LONG kLongMin = -kLongMax - 1;
    static constexpr LONG kMinStepDisplay = 3840;

    CPatternEditorView();
    ~CPatternEditorView() override;

    // ---- The pattern ----
    // [ui] E_POINTER for a null out; S_FALSE without a splitter; else S_OK with the active
    // pattern (null when none).
    HRESULT GetPattern(CPattern** ppPattern) override;
    CMidiDoc* GetModel() const;
    CPatternEditorSplitter* GetSplitter() const { return m_pSplitter; }
    BOOL IsEditorActive();
    // [ui] The shown pattern's type: step, groove clip, audio.
    BOOL IsStepPattern();
    BOOL IsGroovePattern();
    BOOL IsAudioPattern();
    static BOOL HasNoteRows(const CPattern* pPattern);
    // [ui] The active pattern is of a kind the notes tool writes (step or MIDI).
    BOOL IsNoteKind();
    // [ui] The horizontal range: the pattern's end (at least 16 steps, or 4 quarters), x 1.05.
    LONG GetDisplayLength(CPattern* pPattern);

    // ---- Coordinates ----
    // [ui] The client x of a tick (64-bit, saturated to the 32-bit range) and the tick at a x.
    int TickToClientX(LONG lTick);
    LONG ClientXToTick(int x);
    int RowToClientY(int nRow);
    int GetTopRow();
    int RowToKey(int y) override;
    CRect NoteRect(const CNivoEvent& event);

    // ---- The grid and the preview (IPatternToolView) ----
    CSnapper* GetActiveSnapper();
    LONG GetSnapLength(LONG lTick) override;
    LONG SnapTick(LONG lTick, int nMode) override;
    LONG GetDefaultNoteLength(LONG lTick) override;
    HRESULT AuditionNote(int nKey, int nVelocity) override;
    HRESULT EditRowNote(int x, int y, int nTolerance) override;
    int HitTestEvent(int x, int y, int nTolerance) override;
    const CNivoEvent* GetEventAt(int x, int y, int nTolerance);
    int GetAuditionKey() const { return m_nAuditionKey; }

    // ---- Layout and scrolling ----
    void UpdateLayout(BOOL bZoom);
    // [ui] The zoom and scroll just loaded with the window's settings stay through the fit that
    // opening the project brings next.
    void KeepLoadedView() { m_bKeepLoadedView = TRUE; }
    void CenterOnNotes();
    void ZoomToFit();
    // [ui] The wheel at a screen point: 0 outside the view; 1 (one row per notch, nothing
    // while a tool drags).
    int HandleMouseWheel(CPoint ptScreen, short zDelta);

    // ---- The controller lane ----
    LONG GetLaneParamKind() override;
    LONG GetLaneParamType() override;
    // [ui] The event type the lane shows: 0 velocities, 2 controllers, 5 pitch wheel,
    // 0x7FFFFFFE groove slices, 0x7FFFFFFF automation of the lane's parameter.
    LONG GetLaneEventType();
    void SetLaneParam(LONG lParam);
    void SetLaneKind(LONG lKind, BOOL bZoom);
    // [ui] The client rectangle less 12 pixels at top and bottom (height / 20 below 240).
    CRect GetLaneRect();
    // Whether an event is one the lane shows as a bar of its own: a controller of the lane's
    // number, a pitch-wheel event, or automation of the lane's parameter (velocities belong to
    // their notes).
    static BOOL IsLaneEvent(const CNivoEvent& event, LONG lType, LONG lParam);
    // [ui] The bar of a lane event: from its start to the next lane event's start (lNextStart;
    // the lane's right edge when it is the last, -1), from its value to the baseline (the middle
    // for the pitch wheel, else the lane's bottom); both edges inside.
    CRect LaneBarRect(const CNivoEvent& event, LONG lNextStart);

    // CAutomationToolHandler.
    void GetActiveAutomationRect(RECT* pRect) override;
    float ValueAtY(int y) override;
    short ContainerIdAtY(int) override { return -1; }
    int YOfValue(float fValue) override;
    float GetEventValue(const CNivoEvent& event) override;
    HRESULT SetEventValue(CNivoEvent* pEvent, float fValue, short nContainerId, LONG lTime) override;
    LONG GetGridTicks() override { return GetSnapLength(0); }
    void SetLinePreview(BOOL bOn, int x1, int y1, int x2, int y2) override;
    HRESULT GetActiveAutomation(CPattern** ppPattern, short* pnContainerId) override;
    void InvalidateActiveAutomation() override;
    BOOL IsActiveLaneAssigned() override;
    BOOL IsSnappingToSlices() override;
    BOOL IsInAutomationArea(POINT) override { return TRUE; }

    // ---- The context menu ----
    // [ui] Builds and runs the right-click menu at a screen point ((-1, -1): the view's client
    // origin). Nothing unless the editor is active, a track plays the pattern and events are
    // selected or the selection tool is on.
    void ShowContextMenu(CPoint ptScreen);
    // [ui] Moves the lane's data from one parameter and event type to another as one command
    // "Reassign ... to ...", the lane then showing the new parameter and kind; undo takes back
    // events and lane together. Automation parameters are named by pNameSource (the track that
    // plays the pattern): the source lane "Unassigned" when it has no label, a target without
    // one fails with the source's answer. E_POINTER without a name source; 1 when nothing
    // changes or no pattern is edited.
    HRESULT ReassignLane(CControlParamSet* pNameSource, LONG lFromParam, LONG lToParam, LONG lFromType, LONG lToType,
                         LONG lNewKind);

    // ---- Pattern drop ----
    // [ui] Whether the dragged patterns may be dropped here: a MIDI pattern is edited, every
    // dragged pattern still exists and one of them is a non-groove pattern with events.
    BOOL CanAcceptDrop();

    // ---- The empty state ----
    // The button drawn without an active pattern (client coordinates, as last painted); a left
    // click in it, with no command being built, makes a new pattern through the control strip.
    CRect GetEmptyButtonRect() const { return m_rcEmptyButton; }

    // ---- The dragged slice ----
    // [ui] The time ruler's drag of a groove clip's slice marker: the slice's index (-1 when no
    // marker is dragged) and the tick it is dragged to, which the grid marks with a dashed line.
    void SetDraggedSlice(int nSlice, LONG lTick);
    int GetDraggedSlice() const { return m_nDraggedSlice; }
    LONG GetDraggedSliceTick() const { return m_lDraggedSliceTick; }

    // ---- The play position ----
    // [ui] The play-position tick of hint 0x800 at a tick count: at most once per 20 ms the
    // position in pattern time is computed and its line (or step column) redrawn.
    void UpdatePlayPosition(DWORD dwNow);
    // [ui] The position in pattern time: the transport's time within the pattern's cycle while
    // the pattern plays in preview, its place in the active instance while the song plays (-1
    // outside it), else 0. Cycles are computed in 64 bits; a cycle of 0 leaves the time as it is.
    LONG ComputePlayPosition(CPattern* pPattern);
    LONG GetPlayPosition() const { return m_lPlayPos; }

    // ---- Tool modes ----
    // [ui] The notes tool (without a shown pattern the first strip makes a new one first), the
    // selection tool and the automation tool; each then syncs the tool mode.
    void SelectNotesTool();
    void SelectSelectionTool();
    void SelectAutomationTool();
    // [ui] The mode without the sync (a gesture of another mode is cancelled).
    void SetToolMode(int nMode);
    // [ui] Enables the tools of the current mode and disables the others.
    void EnableToolsForMode();
    int GetToolMode() const { return m_nToolMode; }
    CNoteTool* GetNoteTool() const { return m_pNoteTool; }
    CVelocityBrush* GetVelocityBrush() const { return m_pVelocityBrush; }
    CGrooveSliceTool* GetGrooveSliceTool() const { return m_pGrooveSliceTool; }
    CVelocityTool* GetVelocityTool() const { return m_pVelocityTool; }
    CPSEQSelectionTool* GetSelectionTool() const { return m_pSelectionTool; }
    // [ui] The capturing tool's gesture is cancelled (Escape, loss of capture): nothing stays.
    void CancelToolGesture();

    // ---- Editing ----
    void DeselectAllEvents();
    // [ui] Deletes the selected events, as a command of its own when none is given: 1 when
    // nothing is selected.
    HRESULT DeleteSelectedEvents(BOOL bRecord, CMvCommand* pCommand);
    // [ui] Adds the amount to the normalised value of each selected event as one command.
    HRESULT NudgeSelectedValues(float fAmount);
    // [ui] Switches a note's legato (its gate byte 0xF1, off 0xF0); with bRecord as a command of
    // its own when none is given. E_INVALIDARG for an index outside the events or a non-note.
    HRESULT SetNoteLegato(BOOL bOn, CPattern* pPattern, int nIndex, BOOL bRecord, CMvCommand* pCommand);
    // [ui] Whether the events before the edit marker (bFrom FALSE), or those from the marker to
    // the last start, can be split off into a pattern of their own; and that split.
    BOOL CanSplitAtMarker(BOOL bFrom);
    HRESULT SplitAtMarker(BOOL bFrom);
    // [ui] A capturing tool's gesture is cancelled, with a live crop and a pending copy-drag.
    void CancelDrag();
    // [ui] The tool mode follows the pattern shown and the tools of the mode are enabled.
    void SyncToolMode();
    void RevertLiveEdit();
    CMvCommand* GetPendingCommand() const { return m_pPendingCommand; }

    // CToolView.
    BOOL BeginToolEdit() override;
    void EndToolEdit() override;
    int HitTest(int x, int y, ToolHitInfo* pInfo, int nTolerance) override;
    int GetSelectionAt(int x, int y, int* pSelected, int nTolerance) override;
    int IsLockedAt(int, int, int) override { return 0; }
    HRESULT SelectAt(int x, int y, int nTolerance, BOOL bExclusive) override;
    int ToggleSelectionAt(int x, int y, int* pNewState, int nTolerance) override;
    int MoveSelectionStarts(int nDelta, BOOL bSnap) override;
    int MoveSelectionEnds(int nDelta, BOOL bSnap) override;
    int AdjustSelectedVelocities(int nDelta, BOOL bRecord) override;
    HRESULT DragSelection(int* pTime, int* pRows, BOOL bRecord, BOOL bSnap) override;
    int DuplicateSelection() override;
    // The time axis and the key rows scroll through the splitter's managers; a row to keep
    // visible is one of the 128 keys.
    CHScrollZoomMgr<LONG>* GetToolHScrollMgr() override { return GetHMgr(); }
    CVScrollMgr* GetToolVScrollMgr() override { return GetVMgr(); }
    void EnsureLaneVisible(int nRow, BOOL bFlag) override;
    HWND GetToolWindow() override { return m_hWnd; }
    int SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle) override;
    int ClampRow(int nRow) override { return nRow < 127 ? nRow : 127; }
    void ShowCursorInfo(LPCTSTR pszText, int nViewX) override;

    // IPasteOwner: the clipboard's paste into the edited pattern at its edit marker (a drag in
    // progress is cancelled, the selection cleared first), and the marker moved after the
    // pasted events within the paste's command.
    HRESULT Paste() override;
    HRESULT AddPasteSteps(CMvCommand* pCommand) override;

    // CPersistSettings: the grid view's block (identifier, two reserved words, the lane's
    // parameter and kind, applied to the edited pattern when they fit).
    HRESULT Load(int nVersion, CPersistArchive* pArchive, int nFlags) override;
    HRESULT Save(CPersistArchive* pArchive, int nFlags) override;

    // CEditContextTarget.
    int OnUpdateEditCommand(UINT nId, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nId) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override {}
    int IsEditTargetVisible() override { return TRUE; }
    int CanCloseEditTarget() override { return 0; }

    // CView.
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;
    DROPEFFECT OnDragEnter(COleDataObject* pData, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* pData, DWORD dwKeyState, CPoint point) override;
    BOOL OnDrop(COleDataObject* pData, DROPEFFECT dropEffect, CPoint point) override;
    DROPEFFECT OnDragScroll(DWORD dwKeyState, CPoint point) override;

protected:
    // The tick a drop at a client point lands on: snapped to the nearest grid, not below 0.
    LONG DropTickAt(CPoint point);
    CHScrollZoomMgr<LONG>* GetHMgr() const;
    CVScrollMgr* GetVMgr() const;
    void MakeActiveEditTarget();
    // [ui] A button press: the view becomes the edit and clipboard target, takes the focus and
    // hands the press to the tools; while the editor is inactive only the default handling runs.
    void RouteButtonDown(UINT nMsg, UINT nFlags, CPoint point);
    void UpdateViews(LPARAM lHint);
    void CreateTools();
    void DrawPlayLine(CDC* pDC, LONG lTick);
    // The audio pattern's event over the whole client width, however far the grid is zoomed.
    void DrawAudioPattern(CDC* pDC, CPattern* pPattern);
    // A groove clip of one slice that plays its take in real time, placed through the tempo
    // map from the current pass of the active instance's loop.
    void DrawGrooveClipRealTime(CDC* pDC, CPattern* pPattern, CGrooveClip* pClip, int e, int nChannels, int nRight);
    // [ui] A groove pattern whose clip plays its take in real time (it does not follow the tempo,
    // or syncs only its start): drawn from the loop pass that sounds.
    BOOL IsRealTimeGrooveClip(CPattern* pPattern);
    // The sample where the active instance's current loop pass began (0 without an instance).
    LONGLONG GetLoopPassStartSample(CPattern* pPattern, LONGLONG llLoopFrames);
    // Drawing steps.
    void DrawEmptyState(CDC* pDC, const CRect& rcClient);
    void DrawBackground(CDC* pDC, CPattern* pPattern, const CRect& rcClip);
    void DrawRows(CDC* pDC, CPattern* pPattern, const CRect& rcClip);
    void DrawGrid(CDC* pDC, CPattern* pPattern, const CRect& rcClip);
    void DrawStepCells(CDC* pDC, CPattern* pPattern, const CRect& rcClip);
    // The groove pattern's clip slice by slice (peaks, slice ends); FALSE when the groove-clip
    // manager has no clip for it.
    BOOL DrawGrooveClip(CDC* pDC, CPattern* pPattern, const CRect& rcClip);
    // The edit context's focus brackets while this view is the active edit target.
    void DrawFocusBrackets(CDC* pDC, const CRect& rcClient);
    void DrawLaneBars(CDC* pDC, CPattern* pPattern, const std::vector<CNivoEvent>& events, BOOL bRecordBuffer);
    void DrawNotes(CDC* pDC, CPattern* pPattern, const std::vector<CNivoEvent>& events, BOOL bRecordBuffer);
    // The groove clip's slices at their gain, pan or pitch, each bar from the lane's middle.
    void DrawSliceBars(CDC* pDC, CPattern* pPattern, const CRect& rcLane, COLORREF crBar);
    static void Blend(CDC* pDC, const CRect& rc, COLORREF crColor, BYTE bAlpha);
    // Blends many rectangles of one colour in turn, through one overlay.
    static void BlendRects(CDC* pDC, const std::vector<CRect>& rects, COLORREF crColor, BYTE bAlpha);
    // Runs an edit of the pattern: with a command its steps are recorded into one compound step
    // of the command, else the pattern changes without undo. Under the pattern users' lock.
    template <typename F>
    HRESULT EditPattern(CPattern* pPattern, CMvCommand* pCommand, F fnEdit);
    // Opens a command with a label; null when one is open already.
    CMvCommand* OpenCommand(const CString& strLabel);
    static HRESULT FinishCommand(CMvCommand* pCommand, HRESULT hr);
    // [ui] Ends a live crop: the saved copies move out and the live flag drops. FALSE when no
    // crop was live or no pattern is shown; else the pattern and its selected events' indexes.
    BOOL TakeLiveEdit(CPattern** ppPattern, std::vector<CNivoEvent>* pSaved, std::vector<int>* pSelected);

    // The edit commands: OnEditCommand prepares what every command reads and dispatches to the
    // command's handler (FindEditHandler), which answers as OnEditCommand does.
    struct EditCommand
    {
        UINT nId;
        CMidiDoc* pModel;
        CHScrollZoomMgr<LONG>* pMgr;
        CVScrollMgr* pRows;
        CMouseTool* pHolder;  // the tool holding the mouse, if any
        BOOL bCapturing;
        CPattern* pPattern;   // the pattern shown, if any
    };
    using EditHandler = int (CPatternEditorView::*)(const EditCommand&);
    static EditHandler FindEditHandler(UINT nId);
    int EditDelete(const EditCommand& c);
    // Right and Left: the selection moves a grid step (a tick without snap), kept in view.
    int EditMoveInTime(const EditCommand& c);
    // The numeric pad's + and -: the selected values by 1/32.
    int EditNudgeValues(const EditCommand& c);
    // Down and Up: the selection moves a row, its highest note kept in view.
    int EditMoveInRows(const EditCommand& c);
    // Tab: the step recorder's next step.
    int EditAdvanceStep(const EditCommand& c);
    int EditEscape(const EditCommand& c);
    int EditSelectAll(const EditCommand& c);
    // The time and row zooms in and out.
    int EditZoom(const EditCommand& c);
    int EditToggleSnap(const EditCommand& c);
    int EditCycleTool(const EditCommand& c);
    // New pattern, Save As, Duplicate and Record: the first strip's.
    int EditPatternStrip(const EditCommand& c);
    int EditClipboard(const EditCommand& c);
    // Dotted and triplet: the step duration of a step pattern, else the recording's modifier.
    int EditStepModifier(const EditCommand& c);
    int EditSplit(const EditCommand& c);
    int EditSendToTrack(const EditCommand& c);
    // The note-length keys: the step duration of a step pattern, else the recording's size.
    int EditNoteLength(const EditCommand& c);
    int EditProcess(const EditCommand& c);

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnCancelMode();
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    // Help for the grid: its help context goes to the frame (0 without a frame).
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    // A zoom drag on the window's flat bar starts (wParam: its zoom anchor) and ends.
    afx_msg LRESULT OnZoomModeOn(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnZoomModeOff(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    std::vector<POINT> m_waveChannel1;  // the waveform's vertex lists, reused between paints
    std::vector<POINT> m_waveChannel2;
    CPen m_gridPen;
    CPen m_freeGridPen;
    CPen m_octavePen;
    CPen m_noteOutlinePen;
    CPatternEditorSplitter* m_pSplitter = nullptr;  // borrowed; set at the first update
    LONG m_lPlayPos = -1;
    int m_nDraggedSlice = -1;       // the slice marker the time ruler drags, -1 when none
    LONG m_lDraggedSliceTick = 0;
    IZoomTime* m_pZoomTime = nullptr;  // the bar's, during its zoom drag
    CMvCommand* m_pPendingCommand = nullptr;        // owned while open: a copy-drag's command
    CUndoMultiStep* m_pPendingSteps = nullptr;      // owned: the pattern steps of that command
    int m_nAuditionKey = -1;
    int m_nAuditionTranspose = 0;
    CCropTool* m_pCropTool = nullptr;               // owned
    CVelocityTool* m_pVelocityTool = nullptr;       // owned
    CVelocityBrush* m_pVelocityBrush = nullptr;     // owned
    CGrooveSliceTool* m_pGrooveSliceTool = nullptr; // owned
    CGrooveSliceAutoTool* m_pGrooveSliceAutoTool = nullptr; // owned
    CAutomationTool* m_pAutomationTool = nullptr;   // owned
    BOOL m_bLinePreview = FALSE;
    CPoint m_ptLine1{0, 0};
    CPoint m_ptLine2{0, 0};
    CNoteTool* m_pNoteTool = nullptr;               // owned
    CLassoTool* m_pLassoTool = nullptr;             // owned
    CPSEQSelectionTool* m_pSelectionTool = nullptr; // owned
    BOOL m_bToolsMade = FALSE;
    int m_nToolMode = kSelectionMode;
    std::vector<CNivoEvent> m_savedCopies;          // the selected events as a live crop found them
    BOOL m_bLiveEdit = FALSE;
    CRect m_rcEmptyButton{0, 0, 0, 0};
    short m_nLastActivePatternId = -1;
    DWORD m_dwLastTick = 0;
    BOOL m_bCancelling = FALSE;
    BOOL m_bMakingPattern = FALSE;  // the notes tool asked the strip for a new pattern
    RECT m_rcPreviousLasso = {0, 0, 0, 0};
    COleDropTarget m_dropTarget;
    BOOL m_bDropTargetRegistered = FALSE;
    DWORD m_dwLastRowScroll = 0;
    BOOL m_bKeepLoadedView = FALSE;
};
