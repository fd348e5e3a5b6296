#pragma once

// CTimeScaleBaseView: a horizontal time ruler in measures. It draws measure numbers, beat
// lines, the measure holding the play position (the now measure), the loop region with its two
// flags and, with the skinned background, a mark on each measure where a time signature starts.
// The user relocates the play position with a click, drags the now measure, the loop flags or
// the whole loop, and inserts, changes or deletes time signatures from its menu or a double
// click. Every marker lives in the bottom band of the window, one UI line high.
// The ruler does not own its time axis: its creator hands it the scroll manager of the view it
// sits above and a snapper. The four conversions answer 0 here; a derived ruler maps them to
// its axis (a ruler that does not draws only its background).
// Ownership: made through dynamic creation; deletes itself with its window; the manager and the
// snapper are borrowed.
// Threads: [ui].

#include "CBorderSkin.h"
#include "CGdiObject.h"
#include "CHatchOverlay.h"
#include "CView.h"

template <class T> class CHScrollMgr;
class CMeterKey;
class CMidiDoc;
class CSnapper;

class CTimeScaleBaseView : public CView
{
    DECLARE_DYNCREATE(CTimeScaleBaseView)
public:
    // The drag kinds: 1 the now measure, 2 the loop start, 3 the loop end, 5 the whole loop.
    enum DragKind
    {
        kDragNone = 0,
        kDragNow = 1,
        kDragLoopStart = 2,
        kDragLoopEnd = 3,
        kDragLoop = 5
    };
    // The shortest loop a drag leaves, in ticks.
    static constexpr LONG kMinLoopLength = 960;
    // The position refresh runs at most once per this many ms (the UI timer ticks every 30 ms).
    static constexpr DWORD kTickInterval = 100;
    // The menu of time signatures and its commands.
    static constexpr UINT kMenuTimeSignature = 529;
    static constexpr UINT kCmdInsertTimeSignature = 32890;
    static constexpr UINT kCmdChangeTimeSignature = 32891;
    static constexpr UINT kCmdDeleteTimeSignature = 32892;

    CTimeScaleBaseView() = default;
    ~CTimeScaleBaseView() override;

    // [ui] Called once by the creator (both borrowed).
    void SetScrollSource(CHScrollMgr<LONG>* pScrollMgr) { m_pScrollMgr = pScrollMgr; }
    void SetSnapper(CSnapper* pSnapper) { m_pSnapper = pSnapper; }
    CHScrollMgr<LONG>* GetScrollSource() const { return m_pScrollMgr; }
    CSnapper* GetSnapper() const { return m_pSnapper; }
    // [ui] The skinned header background (the arrangement's) or the flat fill.
    void SetFullDrawing(BOOL bOn) { m_bSkinnedBackground = bOn ? TRUE : FALSE; }
    BOOL IsFullDrawing() const { return m_bSkinnedBackground; }
    void SetShowNow(BOOL bOn) { m_bShowNow = bOn; }
    void SetShowLoop(BOOL bOn) { m_bShowLoop = bOn; }
    void SetDrawBeats(BOOL bOn) { m_bDrawBeats = bOn; }

    // The ruler's own operations, in slot order.
    virtual COLORREF GetBackColor();
    virtual COLORREF GetForeColor() { return RGB(255, 255, 255); }
    virtual void DrawNowMarker(CDC* pDC);
    // [ui] The drag kind at a client point (0 for none).
    virtual int HitTest(UINT nFlags, CPoint point);
    virtual void BeginDrag(int nKind, int x, int y, UINT nFlags);
    virtual void DragTo(int x, int y, UINT nFlags);
    // [ui] Ends the drag; TRUE when the gesture counts as a click (a flag pressed and released
    // without moving the loop), which then relocates.
    virtual BOOL EndDrag(UINT nFlags);
    virtual LONG GetOriginTicks() { return 0; }
    virtual LONG GetOriginPixels() { return 0; }
    virtual LONG PixelsToTicks(LONG) { return 0; }
    virtual LONG TicksToPixels(LONG) { return 0; }
    // [ui] Scrolls the manager so that the tick shows (from 10 % of the page when it left the
    // first 80 %); with bExtend the range grows to hold it. 1 when it scrolled; nothing while
    // the manager's free scrolling is on.
    virtual int KeepTickVisible(LONG lTick, BOOL bExtend);
    // [ui] Scrolls the manager just far enough that the tick shows; 1 when it scrolled.
    virtual int ScrollToTick(LONG lTick, BOOL bExtend);

    // [ui] Moves the play position to max(t, 0), unless the transport plays a pattern or a
    // preview without recording, or MIDI recording runs (a click must not move those).
    static void LocateIfAllowed(LONG lTick);

    // Geometry, in client coordinates. [ui]
    // The bottom band's top (client bottom less one UI line).
    int GetBandTop() const { return m_rcClient.bottom - GetBandHeight(); }
    static int GetBandHeight();
    // The client x of a tick.
    int TickToX(LONG lTick) { return static_cast<int>(TicksToPixels(lTick) - TicksToPixels(GetOriginTicks())); }
    // The band under the measure holding the tick; empty without a document.
    CRect GetMeasureRect(LONG lTick);
    // The flag's triangle box of a tick: type 0 right of it, 1 left of it, 2 centred on it.
    CRect GetFlagRect(LONG lTick, int nType);
    // The measure label step of the zoom (in measures).
    int GetLabelStep(CDC* pDC);

    // State a test reads. [ui]
    int GetDragKind() const { return m_nDragKind; }
    LONG GetNowTick() const { return m_lNowTick; }
    LONG GetDraggedNowTick() const { return m_lDraggedNowTick; }
    BOOL WasCancelled() const { return m_bCancelled; }
    // [ui] The shared refresh throttle forgotten, so that the next 0x800 tick is handled.
    static void ResetTickThrottle() { s_dwLastTick = 0; s_bTickSeen = FALSE; }

    // CView.
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

protected:
    // [ui] The measures, their numbers and beat lines; the loop region and flags.
    void DrawRuler(CDC* pDC, const CRect& rcClip);
    void DrawLoopAndMarkers(CDC* pDC);
    void FillLoopRegion(CDC* pDC);
    void DrawMarkerFlag(CDC* pDC, LONG lTick, int nType, COLORREF crColor);
    // [ui] The snapped tick of a client x (nothing snapped with Shift), at least 0.
    LONG SnappedTick(LONG lTick, UINT nFlags);
    // [ui] The drag fields back to rest.
    void ClearDrag();
    // [ui] Invalidates the union of two flag boxes widened by a pixel.
    void InvalidateFlags(LONG lOld, LONG lNew, int nType);
    // [ui] The manager's new range and position pushed to its windows.
    void ApplyScroll(LONG lRange, LONG lPos, BOOL bRangeCounts);
    // [ui] Cancels a drag (Esc, lost capture).
    void CancelDrag();
    void MarkModified();
    CMidiDoc* GetModel() const;

    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg void OnCancelMode();
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CSnapper* m_pSnapper = nullptr;       // borrowed
    CPen m_tickPen;
    LONG m_lNowTick = -1;
    LONG m_lLastDragTick = -1;
    LONG m_lDraggedNowTick = -1;
    LONG m_lShownDraggedNowTick = -1;
    BOOL m_bShowNow = TRUE;
    BOOL m_bShowLoop = TRUE;
    LONG m_lLastLoopOn = 0;
    BOOL m_bSkipFollowOnce = FALSE;
    LONG m_lLastLoopStart = -1;
    LONG m_lLastLoopEnd = -1;
    BOOL m_bSkinnedBackground = FALSE;
    BOOL m_bDrawBeats = TRUE;
    CRect m_rcClient{0, 0, 0, 0};
    int m_nDragKind = kDragNone;
    int m_nGrabOffset = 0;
    LONG m_lDragStartTick = 0;
    LONG m_lDragStartLoopEnd = 0;
    BOOL m_bLoopChanged = FALSE;
    BOOL m_bCancelled = FALSE;
    CBorderSkin m_borderSkin;
    BOOL m_bSkinMade = FALSE;
    // The header bitmap's id while this ruler holds a reference on it in the bitmap cache
    // (taken at the first skinned paint, given back by the destructor); 0 before.
    int m_nHeaderBitmap = 0;
    CHScrollMgr<LONG>* m_pScrollMgr = nullptr;  // borrowed
    BOOL m_bLinked = FALSE;

    // One last-handled time of the position refresh for every ruler on this base.
    static DWORD s_dwLastTick;
    static BOOL s_bTickSeen;
};
