#pragma once

// CGrooveViewTracks: the groove matrix's cell grid, the middle pane of the groove column of the
// main window's arrangement splitter. Its rows are the project's tracks (the arrangement's track
// rows: same order, height and vertical scroll, through the main frame's track-row manager),
// its columns the model's grooves (CGroovePane: first visible groove and cell width). A cell is a
// groove instance of a track's groove pane; a click on its body starts or stops it through the
// model, its title bar selects it; the right strip switches a track's play source; the bottom
// band holds the record-arm, trigger-quantize and reset buttons. The main frame's 30 ms tick
// (hint 0x800) blinks the waiting cells, repaints the progress bars, hands the model's trigger
// queue its due records and drains the recorder's queue while a pass runs.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window. The
//   site deletes the controls; the model, the tracks and the cells are borrowed.
// The grid hosts two mouse tools (CToolView): a lasso that selects the cells it covers, and a
// selection tool that selects cells by their title bars. Pressed cells moved 6 pixels are
// dragged by OLE drag and drop with the program's pattern payload: over the grid they follow the
// pointer and the drop moves them (or, with Ctrl, copies) in one command; dropped elsewhere (the
// arrangement) they carry their patterns and the move command. Patterns dragged in from other
// views are put into the tracks as preview cells that follow the pointer, and become real
// cells in one command at the drop (a track is added for the row below the last one).
// Threads: [ui] only. Painting reads the cells' play states, which the render thread changes,
//   without a lock (plain reads of the cells' own words).

#include "CArrangeFramePane.h"
#include "CEditContextTarget.h"
#include "CNWView.h"
#include "COleDropTarget.h"
#include "COneBorderSkin.h"
#include "CTimerThinner.h"
#include "CToolView.h"

#include <memory>
#include <vector>

class CGroovePane;
class CLassoTool;
class CMidiDoc;
class CMvCommand;
class CNWMultiBtn;
class CPatternDataSource;
class CPatternDragData;
class CPatternInstanceGroove;
class CSelectionTool;
class CTrack;
class CVScrollMgr;

class CGrooveViewTracks : public CNWView, public CEditContextTarget, public CToolView, public CArrangeFramePane
{
    DECLARE_DYNCREATE(CGrooveViewTracks)
public:
    // Parts of a cell under a point.
    enum : int
    {
        kPartNone = -1,
        kPartTitle = 0,
        kPartBody = 1,
    };
    // Menu and button commands.
    enum : UINT
    {
        kCmdRecordArm = 33057,
        kCmdPlayStop = 33056,
        kCmdRetrigger = 33074,
        kCmdWidthSmall = 33060,
        kCmdWidthNormal = 33059,
        kCmdWidthLarge = 33061,
        kCmdResetAll = 33058,
        kCmdNewPatternInCell = 33075,
        kCmdCellRemote = 33062,
        kCmdInTime = 33063,
        kCmdFromStart = 33073,
        kCmdOneShot = 33064,
        kCmdChangeNow = 33066,
        kCmdMeasure = 32894,
        kCmdDotted = 32901,
        kCmdTriplet = 32902,
    };
    static constexpr int kStripWidth = 32;     // the play-source strip at the right
    static constexpr int kBandHeight = 27;     // the controls band at the bottom
    static constexpr int kCellHeight = 33;
    static constexpr int kTitleHeight = 14;

    CGrooveViewTracks();
    ~CGrooveViewTracks() override;

    // ---- geometry (client pixels) ----
    // [ui] The client less the play-source strip and the controls band.
    CRect GetCellsArea();
    // [ui] The absolute row's rectangle, from 0 to the cells area's right edge.
    CRect GetRowRect(int nRow);
    // [ui] The cell at the visible row (counted from the first visible row) and the groove.
    CRect GetCellRect(int nVisibleRow, int nGroove);
    // [ui] The groove at the client x, kept within the existing grooves.
    virtual int GrooveAtX(int x);
    // [ui] The play-source icon of the absolute row.
    CRect GetPlaySourceIconRect(int nRow);
    // [ui] The track's 16-bit id at the row; 0xFFFF when none or frozen.
    short GetTrackIdAtRow(int nRow);
    // [ui] The row of the active container's track and the current groove; -1 each when the
    // active container is not a track of the list.
    void GetCurrentCell(int* pnRow, int* pnGroove);
    // [ui] The cell under the point (null when none) with its part, row, groove and track (each
    // out may be null).
    CPatternInstanceGroove* HitTestCell(CPoint pt, int* pnPart, int* pnRow, int* pnGroove, CTrack** ppTrack);
    // [ui] The first visible row and the row height of the track-row manager (the main frame's;
    // rows of 36 pixels without one).
    int GetFirstRow();
    int GetRowHeight();

    // ---- the model's and the main frame's calls ----
    // [ui] Repaints the groove's column over the cells area, 2 pixels wider each side.
    void InvalidateGrooveColumn(int nGroove);
    // [ui] Repaints the cell with the instance id (the whole grid when it is not found).
    void InvalidateCell(LONG lInstanceId);
    // [ui] Repaints the play-source strip.
    void InvalidatePlaySourceStrip();
    // [ui] The wheel at a screen point: 0 outside the client area; else the track rows scroll
    // and 1.
    int HandleMouseWheel(UINT nFlags, short zDelta, CPoint ptScreen);
    // [ui] Makes the grid the document's active edit target.
    void TakeEditFocus();
    // [ui] The tick's periodic part: the model's due trigger records, the record-arm button.
    virtual void RefreshPeriodic();

    // ---- mouse, keyboard and edits ----
    // [ui] A left press (bPress) or release on a cell; 1 when the cell took it.
    int ClickCell(CPoint pt, BOOL bLasso, BOOL bPress);
    // [ui] A right press or release on a cell (the release may open the cell menu).
    void RightClickCell(CPoint pt, BOOL bPress);
    // [ui] A click on a play-source icon: cycles the track's source (with Alt: 0 and 2 only).
    void ClickPlaySourceIcon(CPoint pt, BOOL bAlt);
    // [ui] Moves the focus cell by rows or grooves: by one position (wrapping), or to the next
    // occupied one.
    void MoveFocus(int nRowStep, int nGrooveStep, BOOL bByOne);
    void SetFocusCell(LONG lInstanceId, int nRow, int nGroove);
    void SelectOnlyFocusCell();
    void ActivateRowAndGroove(int nRow, int nGroove);
    void ScrollRowIntoView(int nRow);
    // [ui] may block. The selected cells moved (or, with bCopy, copied) by grooves and rows in
    // one command; a cell at a target place is replaced. S_FALSE (nothing done) without a
    // selection or for no move; E_INVALIDARG when a target lies outside the grooves or on no
    // unfrozen track.
    HRESULT MoveSelectedCells(int nGrooves, int nRows, BOOL bCopy);
    BOOL IsMoveBlocked(int nGrooves, int nRows);
    // [ui] A drag of cells is running (the grid's own, or patterns dragged over it).
    BOOL IsDraggingCells() const { return m_bDragging; }
    // [ui] may block. Delete: the selected cells go in one command; S_OK, S_FALSE when none.
    HRESULT DeleteSelectedCells();
    LONG GetFocusInstance() const { return m_lFocusId; }
    int GetFocusRow() const { return m_nFocusRow; }
    int GetFocusGroove() const { return m_nFocusGroove; }
    BOOL IsActiveEditTarget();

    // ---- menus and buttons ----
    // [ui] The grid's context menu prepared for the client point: marks, graying, the new-pattern
    // item removed below the last track.
    void PrepareGridMenu(CMenu* pPopup, CPoint ptClient);
    // [ui] Runs a command of the grid's menu at the client point.
    void RunGridCommand(UINT nCommand, CPoint ptClient);
    // [ui] The cell menu at the client point for the cell (or the cell at row and groove).
    void ShowCellMenu(CPoint ptClient, int nRow, int nGroove, CPatternInstanceGroove* pCell);
    // [ui] The cell menu's marks for the cell (or the selection), and its commands.
    void PrepareCellMenu(CMenu* pPopup, CPatternInstanceGroove* pCell);
    void RunCellCommand(UINT nCommand, CPatternInstanceGroove* pCell);
    // [ui] The trigger-quantize menu below its button; its marks and its commands.
    void ShowTriggerQuantizeMenu();
    void PrepareTriggerQuantizeMenu(CMenu* pPopup);
    void RunTriggerQuantizeCommand(UINT nCommand);
    // The quantize menu's tables: the item of a grid kind (0 for none), whether a kind is dotted
    // or triplet, and the kind of an item with the two flags (the triplet wins; 0 for another
    // item).
    static UINT QuantizeItemOfKind(LONG lKind);
    static BOOL IsDottedKind(LONG lKind);
    static BOOL IsTripletKind(LONG lKind);
    static LONG QuantizeKindOf(UINT nItem, BOOL bDotted, BOOL bTriplet);
    // [ui] may block. Menu item "Create new pattern in cell": a one-measure MIDI pattern and its
    // cell at the point, in one command.
    HRESULT CreatePatternInCell(CPoint ptClient);

    // ---- drag and drop ----
    // Clears the drag payload's cancel-allowed flag while a drop is handled, and sets it again
    // when it goes (nothing without a payload).
    class CScopedDisallowCancel
    {
    public:
        explicit CScopedDisallowCancel(CPatternDragData* pPayload);
        virtual ~CScopedDisallowCancel();
        CScopedDisallowCancel(const CScopedDisallowCancel&) = delete;
        CScopedDisallowCancel& operator=(const CScopedDisallowCancel&) = delete;

    private:
        CPatternDragData* m_pPayload;
    };
    // [ui] may block (runs the OLE drag loop). Drags the selected cells: the move command is
    // opened (or the Ctrl drag's copy command taken over), the payload filled, the drag run; a
    // drag that ends without a drop cancels the command, a drop elsewhere leaves it to that view.
    // 0 when it ran (or another part of the program holds a command), 1 without a selection,
    // E_FAIL when no command object could be made. The deltas are written back as 0.
    HRESULT StartCellDrag(int* pnGrooves, int* pnRows);
    // [ui] may block. Before a Ctrl drag: copies of the selected cells (with Alt, of their
    // patterns too) are put beside them, selected in their place, in the copy command. 0 when
    // copied, 1 without a selection or when the command cannot be opened, E_OUTOFMEMORY.
    HRESULT CopyCellsForDrag();
    // [ui] may block. Moves the selected cells of the grid's own drag by the deltas (clamped
    // and written back; the optional outputs get the leftmost cell's new groove and the top row)
    // - with bWithCommand in the open copy or move command (or a new one), submitted; without,
    // applied at once without undo and without replacing other cells (a live preview). 0 when
    // moved, 1 when nothing moved, E_POINTER, E_FAIL without a project.
    HRESULT MoveSelectedCells(int* pnGrooves, int* pnRows, BOOL bWithCommand, int* pnNewGroove = nullptr,
                              int* pnNewRow = nullptr);
    // [ui] Esc while a tool captures, Delete without a selection: the capturing tool and the
    // copy or move command are cancelled.
    void CancelCellDrag();
    // [ui] The command of a move of nCells cells: the open copy or move command handed over, or
    // a new one with the hint. 0; 1 when it cannot be opened; E_OUTOFMEMORY.
    HRESULT OpenMoveCommand(CMvCommand** ppCommand, int nCells, CMidiDoc* pDoc, int nHint);
    // [ui] Whether a drop may go to the absolute row (any row while a drag payload exists).
    BOOL CanDropOnRow(int nRow);
    // [ui] Which optional message a dropped groove clip deserves: 1 a long clip (more than 120
    // seconds; never at a sample rate of 0), 2 one larger than the available memory, else 0.
    static int ClipWarningKind(LONGLONG llFrames, UINT nBlockAlign, LONG lSampleRate, ULONGLONG ullAvailable);
    // [ui] The optional warnings of the dropped cells that play groove clips.
    void WarnAboutDroppedClips(const std::vector<LONG>& cells);
    const std::vector<LONG>& GetDraggedCells() const { return m_draggedCells; }
    CPatternInstanceGroove* GetNewTrackPreviewCell() const { return m_pNewTrackCell; }
    CMvCommand* GetMoveCommand() const { return m_pMoveCommand; }
    CMvCommand* GetCopyCommand() const { return m_pCopyCommand; }
    CLassoTool* GetLassoTool() const { return m_pLassoTool; }
    CSelectionTool* GetSelectionTool() const { return m_pSelectionTool; }

    // CView drop target.
    DROPEFFECT OnDragEnter(COleDataObject* pData, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* pData, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave() override;
    DROPEFFECT OnDropEx(COleDataObject* pData, DROPEFFECT dropDefault, DROPEFFECT dropList, CPoint point) override;
    DROPEFFECT OnDragScroll(DWORD dwKeyState, CPoint point) override;

    // CToolView: the tools' view of the grid (x in grooves, y in rows).
    BOOL BeginToolEdit() override { return TRUE; }
    void EndToolEdit() override {}
    int HitTest(int x, int y, ToolHitInfo* pInfo, int nTolerance) override;
    int GetSelectionAt(int x, int y, int* pSelected, int nTolerance) override;
    int IsLockedAt(int x, int y, int nTolerance) override;
    HRESULT SelectAt(int x, int y, int nTolerance, BOOL bExclusive) override;
    int ToggleSelectionAt(int x, int y, int* pNewState, int nTolerance) override;
    int MoveSelectionStarts(int, BOOL) override { return -1; }
    int MoveSelectionEnds(int, BOOL) override { return -1; }
    int AdjustSelectedVelocities(int, BOOL) override { return -1; }
    HRESULT DragSelection(int* pTime, int* pRows, BOOL bCommit, BOOL bSnap) override;
    int DuplicateSelection() override;
    void EnsureTimeVisible(int nViewX, BOOL bGrow) override;
    void EnsureLaneVisible(int nRow, BOOL bFlag) override;
    void SetAutoScroll(BOOL bOn) override;
    void SetVerticalAutoScroll(BOOL bOn) override;
    int GetScrollOriginXPixels() override;
    int GetScrollOriginX() override;
    int PixelsToViewX(int nPixels) override;
    int ViewXToPixels(int nViewX) override;
    int GetScrollOriginYPixels() override;
    int GetScrollOriginY() override;
    int PixelsToRows(int nPixels) override;
    int RowsToPixels(int nRows) override;
    HWND GetToolWindow() override { return m_hWnd; }
    // The lasso selects the cells it covers (with the toggle, inverts those it comes over or
    // leaves); then the rectangle is stored and the grid repainted.
    int SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle) override;

    CNWMultiBtn* GetRecordArmButton() const { return m_pRecordArm; }
    CNWMultiBtn* GetQuantizeButton() const { return m_pQuantize; }
    CNWMultiBtn* GetResetButton() const { return m_pReset; }
    CNWControl* GetPlaySourceTipArea() const { return m_pSourceTip; }
    BYTE GetBlinkPhase() const { return m_bBlinkPhase; }
    int GetHotPlaySourceRow() const { return m_nHotSourceRow; }

    // CEditContextTarget
    int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nID) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override {}
    // The grid shown with some width (the groove column may be collapsed).
    int IsEditTargetVisible() override;
    int CanCloseEditTarget() override { return 0; }

    // The site's host operations.
    void LayoutControls() override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult) override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    void OnDraw(CDC* pDC) override;
    void PaintCell(CDC* pDC, int nVisibleRow, CPatternInstanceGroove& cell, CTrack* pTrack, int nCurRow,
                   int nCurGroove);
    // The title bar of the colour and size, painted once and kept (null when no bitmap can be
    // made).
    CBitmap* TitleBar(CDC* pDC, COLORREF crTitle, int cx, int cy);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    // The hot control's leave, then the play-source icon under the pointer no longer hot.
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    // Help for the grid: posted to the parent frame with the grid's help context.
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CGroovePane* Model() const;
    CMidiDoc* Document() const;
    CVScrollMgr* RowMgr();
    // The track at the row (null when none).
    CTrack* TrackAt(int nRow);
    int TrackCount();
    // x of the groove's left edge in client pixels.
    int GrooveX(int nGroove);
    // The play-source icon under the point becomes the hot one (none off the icons). With
    // bTracking the leave of the pointer is asked for once, so that the icon goes cold when
    // the pointer leaves the view.
    void UpdateIconHover(CPoint pt, BOOL bTracking);
    // The cells of the document's selection (instance ids).
    std::vector<CPatternInstanceGroove*> SelectedCells();
    // The absolute row under a client y (may lie past the tracks; negative above row 0).
    int RowAtY(int y);
    // The enabled tools (not the capturing one) get a mouse message: non-zero when one took it.
    int OfferToTools(UINT uMsg, UINT nFlags, CPoint pt);
    // The cells' moves: without command at once and without replacing (previews), with one as
    // undo steps replacing the cells at the targets.
    HRESULT ApplyCellMove(int nGrooves, int nRows, CMvCommand* pCommand, BOOL bCopy);
    void ClampMoveDelta(int* pnGrooves, int* pnRows, int* pnNewGroove, int* pnNewRow);
    HRESULT PreviewDroppedPatterns(CPatternDataSource& data, CPoint pt);
    void MovePreviewCells(CPatternDataSource& data, CPoint pt);
    void TrackInternalDrag(DWORD dwKeyState, CPoint pt);
    int DropInternal();
    int DropExternal(CPatternDataSource& data, CPatternDragData* pPayload, CMvCommand** ppCommand);
    HRESULT ConvertAudioCell(CPatternDataSource& data, CTrack* pTrack, CPatternInstanceGroove& cell,
                             CMvCommand* pCommand);
    // The drag-scroll test at a client point: -1/+1 a groove left/right (kind 0), a row up or
    // down (kind 1); 0 for no scroll.
    int NeedsDragScroll(CPoint pt, int* pnKind);
    void DragScrollStep(int nKind, int nDirection);
    void ResetDragState();
    BOOL ReadPayload(CPatternDataSource* pData, CPatternDragData** ppPayload);
    void RemovePreviewCells();

    CRect m_rcControls;
    CNWMultiBtn* m_pRecordArm = nullptr;   // the site deletes the controls
    CNWMultiBtn* m_pQuantize = nullptr;
    CNWMultiBtn* m_pReset = nullptr;
    CNWControl* m_pSourceTip = nullptr;    // over the play-source strip; carries only a tooltip
    int m_nPendingPress = 0;
    CTimerThinner m_blinkThinner{250};
    CTimerThinner m_progressThinner{63};
    DWORD m_dwLastPeriodic = 0;
    BYTE m_bBlinkPhase = 0;
    COneBorderSkin m_skinPlaying;
    COneBorderSkin m_skinIdle;
    COneBorderSkin m_skinEmpty;
    COneBorderSkin m_skinStopping;
    // The title bars painted so far, by colour and size.
    struct TitleBarBitmap
    {
        COLORREF crTitle = 0;
        int cx = 0;
        int cy = 0;
        CBitmap bitmap;
    };
    std::vector<std::unique_ptr<TitleBarBitmap>> m_titleBars;
    int m_nBoldAverageWidth = 6;  // set by each paint before its cells
    int m_nHoverPart = 0;
    CBitmap m_oneShotMark;
    CBitmap m_inTimeMark;
    CBitmap m_sourceStrip;
    int m_nHotSourceRow = -1;
    BOOL m_bLeaveTracked = FALSE;  // a WM_MOUSELEAVE is asked for
    LONG m_lFocusId = -1;
    int m_nFocusRow = 0;
    int m_nFocusGroove = 0;
    BOOL m_bTriggerOnPress = FALSE;
    LONG m_lPressedId = -1;
    int m_nPressedPart = -1;
    HCURSOR m_hPlayCursor = nullptr;
    HCURSOR m_hMoveCursor = nullptr;
    BOOL m_bLinked = FALSE;
    BOOL m_bDragging = FALSE;       // a drag of cells runs over the grid
    CPoint m_ptDragPress;
    CPoint m_ptDragLast;
    int m_nLiveGrooves = 0;         // the live move offset of the grid's own drag
    int m_nLiveRows = 0;
    BOOL m_bDragFromOutside = TRUE; // FALSE only while the grid drags its own cells
    int m_nLastDragRow = -1;
    int m_nLastDragGroove = -1;
    std::vector<LONG> m_draggedCells;                   // instance ids
    CPatternInstanceGroove* m_pNewTrackCell = nullptr;  // owned: the preview below the tracks
    CMvCommand* m_pCopyCommand = nullptr;               // open while a Ctrl drag's copies wait
    CMvCommand* m_pMoveCommand = nullptr;               // open while the grid's drag runs
    CLassoTool* m_pLassoTool = nullptr;                 // owned
    CSelectionTool* m_pSelectionTool = nullptr;         // owned
    COleDropTarget m_dropTarget;
    BOOL m_bDropTargetRegistered = FALSE;
    CPatternInstanceGroove* m_pHitCell = nullptr;       // the last tool hit test's
    int m_nHitPart = kPartNone;
};
