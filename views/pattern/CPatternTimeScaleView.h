#pragma once

// CPatternTimeScaleView: the pattern editor's time ruler above the note grid. It draws the
// measures and the now measure of MIDI and groove-clip patterns as the arrangement's ruler does,
// step cells and step numbers for step patterns, and in place of the loop the markers of the
// active pattern: its end (a drag sets its length), its edit marker (where pattern preview
// starts) and, for groove clips, the clip's slice markers (dragged, inserted by a double click,
// removed by a right click, each one undoable command). A click does not relocate the transport.
// Its time axis is the editor window's: the four conversions forward to it.
// Ownership: made by the editor's splitter through dynamic creation; deletes itself with its
// window; the editor window is borrowed (its parent's parent).
// Threads: [ui].

#include "CTimeGrid.h"
#include "CTimeScaleBaseView.h"

class CGrooveClip;
class CPattern;
class CPatternEditorSplitter;

class CPatternTimeScaleView : public CTimeScaleBaseView
{
    DECLARE_DYNCREATE(CPatternTimeScaleView)
public:
    // The ruler's drag kinds beside the base's now measure; a hit on slice i answers
    // kDragSlice + i.
    enum PatternDragKind
    {
        kDragPatternEnd = 4,
        kDragEditMarker = 6,
        kDragSlice = 7
    };
    // A pattern is never shorter than this many ticks by a drag of its end.
    static constexpr LONG kMinPatternLength = 120;
    // The position refresh of this ruler runs at most once per this many ms.
    static constexpr DWORD kPatternTickInterval = 20;
    // The undo labels of the slice-marker commands.
    static constexpr UINT kIdsMoveSlice = 17005;
    static constexpr UINT kIdsInsertSlice = 17012;
    static constexpr UINT kIdsRemoveSlice = 17013;

    CPatternTimeScaleView();

    // [ui] The played length of a pattern in ticks: a step pattern's length scaled by its step
    // rate and modifier (in 64 bits, clamped to 0x7FFFFFFF), any other its length.
    static LONG PlayedLength(const CPattern* pPattern);
    // [ui] A played tick of a step pattern back in pattern ticks (the inverse scaling).
    static LONG PlayedToPatternTicks(const CPattern* pPattern, LONG lPlayed);

    // Geometry, in client coordinates. [ui]
    CRect GetStepCellRect(LONG lTick);
    CRect GetSliceFlagRect(LONG lTick);

    // State a test reads. [ui]
    CPatternEditorSplitter* GetEditorWindow() const { return m_pEditor; }
    BOOL IsShowingPatternMarkers() const { return m_bShowPatternMarkers; }
    int GetSelectedSlice() const { return m_nSelectedSlice; }
    LONG GetDraggedSliceTick() const { return m_lDraggedSlice; }
    // [ui] The throttle of this ruler's position refresh forgotten.
    static void ResetPatternTickThrottle() { s_dwLastPatternTick = 0; s_bPatternTickSeen = FALSE; }

    // CTimeScaleBaseView.
    COLORREF GetBackColor() override;
    COLORREF GetForeColor() override;
    void DrawNowMarker(CDC* pDC) override;
    int HitTest(UINT nFlags, CPoint point) override;
    void BeginDrag(int nKind, int x, int y, UINT nFlags) override;
    void DragTo(int x, int y, UINT nFlags) override;
    BOOL EndDrag(UINT nFlags) override;
    LONG GetOriginTicks() override;
    LONG GetOriginPixels() override;
    LONG PixelsToTicks(LONG lPixels) override;
    LONG TicksToPixels(LONG lTicks) override;

    // CView.
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

protected:
    CPattern* GetActivePattern() const;
    // [ui] The groove clip a groove-clip pattern plays; null for any other.
    static CGrooveClip* GetClip(const CPattern* pPattern);
    // [ui] The message strip's texts for a position and an end.
    void UpdateStatusText(LONG lTick, LONG lEnd);
    void DrawSteps(CDC* pDC, const CRect& rcClip, CPattern* pPattern);
    void DrawSlices(CDC* pDC, CPattern* pPattern);
    void DrawSliceFlag(CDC* pDC, LONG lTick, COLORREF crPen, COLORREF crFill);
    // The flag at a tick, with the pen and brush the DC holds.
    void PaintSliceFlag(CDC* pDC, LONG lTick);
    // [ui] The now tick from the play position (-1: not shown).
    LONG ComputeNowTick(LONG lPlay);
    // [ui] Runs one slice-marker edit as an undoable command named by the label. A command
    // already open refuses it and nothing changes (E_FAIL); a failing edit changes nothing.
    HRESULT RunSliceCommand(UINT nLabel, CPattern* pPattern, CGrooveClip* pClip, int nEdit, int nIndex, LONGLONG llPosition);
    void ClearSliceDrag();
    void CancelPatternDrag();

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd*, CPoint) {}
    afx_msg void OnCancelMode();
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    DECLARE_MESSAGE_MAP()

    BOOL m_bShowPatternMarkers = TRUE;
    CSnapper m_stepSnapper;  // snaps dragged times of step patterns to 240 ticks
    LONG m_lDragStartOrigin = -1;
    int m_nSelectedSlice = -1;
    LONG m_lDraggedSlice = 0;
    CPatternEditorSplitter* m_pEditor = nullptr;  // borrowed

    static DWORD s_dwLastPatternTick;
    static BOOL s_bPatternTickSeen;
};
