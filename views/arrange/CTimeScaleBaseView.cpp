/*
 * Paints a bar ruler with the loop region and the current-position marker, and turns mouse input
 * on it into locating, loop edits and time signature edits. Ticks become client pixels through the
 * shared scroll manager's origin, and painting, hit testing and invalidation use the same
 * rectangles, so they must change together. A drag runs from BeginDrag through DragTo to EndDrag
 * or CancelDrag; loop drags change only the transport's pending loop until one of the last two
 * commits or cancels it. OnUpdate polls the transport, repaints what moved and scrolls to follow.
 */
#include "CTimeScaleBaseView.h"

#include "CAudioRecorder.h"
#include "CBitmapCache.h"
#include "CHScrollMgr.h"
#include "CMemDC.h"
#include "CMenu.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNWControl.h"
#include "CTimeGrid.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "IAudioTransport.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "NWDraw.h"
#include "SkinColors.h"
#include "UiFonts.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CTimeScaleBaseView, CView)

BEGIN_MESSAGE_MAP(CTimeScaleBaseView, CView)
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CONTEXTMENU()
    ON_WM_CANCELMODE()
    ON_WM_KEYUP()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

DWORD CTimeScaleBaseView::s_dwLastTick = 0;
// Shared by all views of the class, so the update interval is measured across them. The flag lets
// the first update through whatever the clock reads.
BOOL CTimeScaleBaseView::s_bTickSeen = FALSE;

namespace
{
    // The skin colours of the ruler.
    constexpr int kColourTickPen = 52;
    constexpr int kColourBack = 145;
    constexpr int kColourBand = 51;
    constexpr int kColourFlat = 87;
    constexpr int kColourText = 53;
    constexpr int kColourMeterMark = 50;
    constexpr int kColourLoop = 157;
    constexpr UINT kBorderBitmap = 17032;
    constexpr UINT kHeaderBitmap = 17092;

    // The helpers below ask the transport afresh at each call and fall back to 0 or FALSE without
    // one, so painting and hit testing work with no engine.
    CTransport* Engine()
    {
        return GetTransport();
    }

    BOOL MidiRecorderRunning()
    {
        CTransport* pTransport = Engine();
        IMidiRecorder* pRecorder = pTransport ? pTransport->GetMidiRecorder() : nullptr;
        return pRecorder && pRecorder->IsRecording();
    }

    BOOL IsRecordingAny()
    {
        if (MidiRecorderRunning())
            return TRUE;
        CTransport* pTransport = Engine();
        CAudioRecorder* pAudio = pTransport ? pTransport->GetAudioRecorder() : nullptr;
        return pAudio && pAudio->IsRecordingAudio();
    }

    LONG LoopStart()
    {
        CTransport* pTransport = Engine();
        return pTransport ? pTransport->GetLoopStart(TRUE) : 0;
    }

    LONG LoopEnd()
    {
        CTransport* pTransport = Engine();
        return pTransport ? pTransport->GetLoopEnd(TRUE) : 0;
    }

    BOOL LoopOn()
    {
        IAudioTransport* pTransport = GetAudioTransport();
        return pTransport && pTransport->IsLoopOn(TRUE);
    }

    LONG PlayPosition()
    {
        IAudioTransport* pTransport = GetAudioTransport();
        return pTransport ? pTransport->GetPlayPosition(TRUE) : 0;
    }

    // A 32 x 32 translucent fill of a colour over a rectangle.
    void FillTranslucent(CDC* pDC, const RECT& rc, COLORREF crColor, BYTE bAlpha)
    {
        // Callers may pass reversed rectangles for regions scrolled out of view; those end here.
        if (rc.right <= rc.left || rc.bottom <= rc.top)
            return;
        CHatchOverlay overlay;
        if (overlay.Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, bAlpha, crColor))
            overlay.Fill(pDC->GetSafeHdc(), &rc);
    }
}

CTimeScaleBaseView::~CTimeScaleBaseView()
{
    // Counterpart of the Replace in OnDraw that fetched the header bitmap.
    CBitmapCache::GetInstance()->Replace(&m_nHeaderBitmap, 0);
}

CMidiDoc* CTimeScaleBaseView::GetModel() const
{
    return ModelOf(GetDocument());
}

int CTimeScaleBaseView::GetBandHeight()
{
    return std::max(8, g_nLineHeight);
}

COLORREF CTimeScaleBaseView::GetBackColor()
{
    return GetSkinColor(kColourBack);
}

// ---- Geometry ----

CRect CTimeScaleBaseView::GetMeasureRect(LONG lTick)
{
    // The rectangle runs from the first tick of the measure holding lTick to the first tick of the
    // next: a tick in measure 3 gives 3:1:0 up to 4:1:0. Without a model it is empty, which hit
    // testing and DrawNowMarker take as no marker.
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return CRect(0, 0, 0, 0);
    CMeterKeySigMap& map = pModel->GetMeterKeySigMap();
    const int nMeasure = map.MeasureAtTime(static_cast<int>(lTick));
    const LONG lOrigin = GetOriginPixels();
    const int nLeft = static_cast<int>(TicksToPixels(map.MbtToTicks(nMeasure, 1, 0)) - lOrigin);
    const int nRight = static_cast<int>(TicksToPixels(map.MbtToTicks(nMeasure + 1, 1, 0)) - lOrigin);
    return CRect(nLeft, GetBandTop(), nRight, m_rcClient.bottom);
}

CRect CTimeScaleBaseView::GetFlagRect(LONG lTick, int nType)
{
    // The flag is as wide as the band height and hangs right of the tick for type 0, left of it
    // for type 1, and is centred for type 2. With x = 100 and h = 12 that is 100 to 112, 88 to 100
    // and 94 to 106.
    const int h = GetBandHeight();
    const int x = TickToX(lTick);
    CRect rc(x, GetBandTop(), x + h, m_rcClient.bottom);
    if (nType == 1)
        rc.OffsetRect(-h, 0);
    else if (nType == 2)
        rc.OffsetRect(-(h / 2), 0);
    return rc;
}

// ---- Lifecycle ----

void CTimeScaleBaseView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // The handle test and m_bLinked let this method run again without a second pen or a second
    // registration with the scroll manager.
    if (m_tickPen.GetSafeHandle() == nullptr)
        m_tickPen.CreatePen(PS_SOLID, 1, GetSkinColor(kColourTickPen));
    if (m_pScrollMgr && !m_bLinked && m_hWnd)
    {
        m_pScrollMgr->AddWindow(this);
        m_bLinked = TRUE;
    }
    if (m_hWnd)
        GetClientRect(&m_rcClient);
    m_lLastLoopOn = LoopOn() ? 1 : 0;
    // The first position change seen by OnUpdate repaints the marker but does not scroll the view
    // to it.
    m_bSkipFollowOnce = TRUE;
    if (m_hWnd)
        Invalidate(TRUE);
}

void CTimeScaleBaseView::OnDestroy()
{
    // The view is unregistered while the pointer is still set. Clearing both pointers afterwards
    // makes the null tests in the other methods skip them.
    if (m_pScrollMgr && m_bLinked)
        m_pScrollMgr->RemoveWindow(this);
    m_bLinked = FALSE;
    if (m_tickPen.GetSafeHandle() != nullptr)
        m_tickPen.DeleteObject();
    m_pScrollMgr = nullptr;
    m_pSnapper = nullptr;
    CView::OnDestroy();
}

void CTimeScaleBaseView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    GetClientRect(&m_rcClient);
}

void CTimeScaleBaseView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (!m_hWnd)
        return;
    // The two hint bits are independent: 0x1000 repaints the whole view, 0x800 is the periodic
    // poll, and 0x1800 does both.
    if (lHint & 0x1000)
        Invalidate(FALSE);
    if (!(lHint & 0x800))
        return;
    const DWORD dwNow = ::GetTickCount();
    // Polls closer together than kTickInterval are dropped, except while the position marker is
    // dragged. The unsigned subtraction survives the wrap of GetTickCount: from 0xFFFFFFF0 to 0x10
    // it still gives 32.
    if (m_nDragKind != kDragNow && s_bTickSeen && dwNow - s_dwLastTick <= kTickInterval)
        return;
    s_dwLastTick = dwNow;
    s_bTickSeen = TRUE;
    IAudioTransport* pTransport = GetAudioTransport();
    const BOOL bPlaying = pTransport && pTransport->IsPlaying();
    // Here the marker moves only while the transport is stopped or something records; plain
    // playback does not reach this block.
    if (m_bShowNow && (!bPlaying || IsRecordingAny()))
    {
        const BOOL bDragNow = m_nDragKind == kDragNow;
        // During a drag the comparison is between the tick last painted and the tick now dragged
        // to; otherwise it is between the stored and the actual play position. Both the old and
        // the new measure are invalidated, as the marker fills a whole measure.
        const LONG lShown = bDragNow ? m_lShownDraggedNowTick : m_lNowTick;
        const LONG lTarget = bDragNow ? m_lDraggedNowTick : PlayPosition();
        if (lShown != lTarget)
        {
            if (lShown >= 0)
                InvalidateRect(GetMeasureRect(lShown), FALSE);
            m_lNowTick = PlayPosition();
            if (bDragNow)
                m_lShownDraggedNowTick = m_lDraggedNowTick;
            InvalidateRect(GetMeasureRect(lTarget), FALSE);
            // Paints the marker at its new place at once, before a scroll below can shift the
            // view.
            UpdateWindow();
            // Following is skipped once after OnInitialUpdate and for as long as Scroll Lock is
            // toggled on; bit 0 of GetKeyState is the toggle state.
            if (m_bSkipFollowOnce)
                m_bSkipFollowOnce = FALSE;
            else if (!(::GetKeyState(VK_SCROLL) & 1))
                KeepTickVisible(m_lNowTick, MidiRecorderRunning() || bPlaying);
        }
    }
    if (m_bShowLoop)
    {
        const LONG lOn = LoopOn() ? 1 : 0;
        const LONG lStart = LoopStart();
        const LONG lEnd = LoopEnd();
        // Moved loop ends matter only while the loop is on, since it is not drawn otherwise;
        // switching it on or off repaints in either case.
        if (lOn != m_lLastLoopOn || (lOn && (lStart != m_lLastLoopStart || lEnd != m_lLastLoopEnd)))
            Invalidate(FALSE);
        m_lLastLoopOn = lOn;
        m_lLastLoopStart = lStart;
        m_lLastLoopEnd = lEnd;
    }
}

// ---- Scrolling ----

void CTimeScaleBaseView::ApplyScroll(LONG lRange, LONG lPos, BOOL bRangeCounts)
{
    // The old values are read first so that the scroll info is refreshed only on a real change.
    // The position is held between 0 and range minus page: with range 1000 and page 300, a wish
    // for 900 becomes 700, and a page larger than the range gives 0. A change of range alone
    // counts only if bRangeCounts is set.
    const LONG lOldPos = m_pScrollMgr->GetPosition();
    const LONG lOldRange = m_pScrollMgr->GetRange();
    const LONG lPage = m_pScrollMgr->GetPage();
    m_pScrollMgr->SetRange(lRange);
    m_pScrollMgr->SetPosition(std::max<LONG>(0, std::min<LONG>(lPos, lRange - lPage)));
    if (m_pScrollMgr->GetPosition() != lOldPos || (bRangeCounts && lRange != lOldRange))
        m_pScrollMgr->UpdateScrollInfo(0);
}

int CTimeScaleBaseView::KeepTickVisible(LONG lTick, BOOL bExtend)
{
    // BeginDrag sets the tracking state, so following does not pull the view away during a drag.
    if (!m_pScrollMgr || m_pScrollMgr->IsTracking())
        return 0;
    const LONG lPos = m_pScrollMgr->GetPosition();
    const int nExtent = m_pScrollMgr->GetVisibleExtent();
    const LONG dx = m_pScrollMgr->UnitsToPixels(lTick) - m_pScrollMgr->UnitsToPixels(lPos);
    // A tick within the left 80 percent of the view leaves it alone: in a view 1000 pixels wide,
    // offsets 0 to 799.
    if (dx >= 0 && dx < static_cast<LONG>(0.8 * nExtent))
        return 0;
    const LONG lPage = m_pScrollMgr->GetPage();
    LONG lRange = m_pScrollMgr->GetRange();
    if (bExtend)
        lRange = std::max<LONG>(lRange, lTick + static_cast<LONG>(0.8 * lPage));
    // The tick is put a tenth of a page from the left edge, unless the end of the range gets in
    // the way. With page 10000 and range 200000, tick 50000 gives position 49000. With range 55000
    // and bExtend, the range grows to 58000 and its limit of 48000 wins, leaving the tick a fifth
    // of a page in.
    const LONG lNewPos = std::min<LONG>(std::max<LONG>(lTick - static_cast<LONG>(0.1 * lPage), 0), std::max<LONG>(lRange - lPage, 0));
    ApplyScroll(lRange, lNewPos, FALSE);
    return 1;
}

int CTimeScaleBaseView::ScrollToTick(LONG lTick, BOOL bExtend)
{
    if (!m_pScrollMgr)
        return 0;
    // Scrolls only as far as needed, unlike KeepTickVisible. With position 2000 and page 1000,
    // tick 3500 gives 2500, tick 1500 gives 1500, and ticks 2000 to 3000 change nothing.
    const LONG lPos = m_pScrollMgr->GetPosition();
    const LONG lPage = m_pScrollMgr->GetPage();
    LONG lNewPos = lPos;
    if (lTick > lPos + lPage)
        lNewPos = lTick - lPage;
    else if (lTick >= lPos)
        return 0;
    else
        lNewPos = std::max<LONG>(lTick, 0);
    LONG lRange = m_pScrollMgr->GetRange();
    // The range must reach the end of the new page, or ApplyScroll would cut the position back.
    if (bExtend)
        lRange = std::max<LONG>(lRange, lNewPos + lPage);
    ApplyScroll(lRange, lNewPos, TRUE);
    return 1;
}

// ---- Painting ----

void CTimeScaleBaseView::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    if (rcClip.IsRectEmpty())
        return;
    // Covers a paint that comes before any size has been stored.
    if (m_rcClient.IsRectEmpty() && m_hWnd)
        GetClientRect(&m_rcClient);
    CMemDC memDC(pDC);
    const int nSaved = memDC.SaveDC();
    memDC.SetBkMode(TRANSPARENT);
    const int nBandTop = GetBandTop();
    if (m_bSkinnedBackground)
    {
        if (!m_bSkinMade)
        {
            m_borderSkin.SetPiece(1, kBorderBitmap);
            m_bSkinMade = TRUE;
        }
        // The header is tiled from the window's top-left corner, whatever part is repainted: the
        // first tile drawn is the one holding the clip's left, its rows from the clip's top on.
        if (m_nHeaderBitmap == 0)
            CBitmapCache::GetInstance()->Replace(&m_nHeaderBitmap, static_cast<int>(kHeaderBitmap));
        CNWBitmapDC header(&memDC, m_nHeaderBitmap);
        const CSize tile = header.Size();
        if (header.Ok() && tile.cx > 0 && tile.cy > 0)
        {
            // Rounds the clip's left edge down to a tile boundary, so partial repaints line up
            // with older pixels: left 130 with tiles 50 wide starts at 100.
            const int xFirst = rcClip.left > 0 ? rcClip.left - rcClip.left % tile.cx : 0;
            const int yTop = m_rcClient.top;
            const int nSkipped = std::max(0, static_cast<int>(rcClip.top) - yTop);
            // Only the rows both in the tile and in the clip are copied. With yTop 0, a tile 40
            // high and a clip from 10 to 30, 10 rows are skipped and 20 drawn; a clip wholly below
            // the tile gives zero or less and draws nothing.
            const int nRows = std::min(tile.cy, static_cast<int>(rcClip.bottom) - yTop) - nSkipped;
            if (nRows > 0)
                NWTileRow(&memDC, header.DC(), xFirst, rcClip.right, yTop + nSkipped, 0, nSkipped, tile.cx, nRows);
        }
        memDC.FillSolidRect(CRect(rcClip.left, nBandTop, rcClip.right, rcClip.bottom), GetSkinColor(kColourBand));
        // The border starts 7 pixels above the band and so overlaps the header; it has to follow
        // both fills or they would cover it.
        m_borderSkin.Draw(&memDC, CRect(rcClip.left, nBandTop - 7, rcClip.right, rcClip.bottom), 2);
        memDC.FillSolidRect(CRect(rcClip.left, m_rcClient.bottom - 1, rcClip.right, m_rcClient.bottom), GetSkinColor(kColourTickPen));
    }
    else
    {
        memDC.FillSolidRect(&rcClip, GetSkinColor(kColourFlat));
    }
    // Without a scroll manager only the background appears. The ruler comes first because the loop
    // and the position marker are translucent layers over it.
    if (m_pScrollMgr)
    {
        DrawRuler(&memDC, rcClip);
        if (m_bShowLoop)
            DrawLoopAndMarkers(&memDC);
        if (m_bShowNow)
            DrawNowMarker(&memDC);
    }
    // The saved state is put back while memDC still exists; it goes out of scope right after.
    memDC.RestoreDC(nSaved);
}

int CTimeScaleBaseView::GetLabelStep(CDC* pDC)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return 1;
    // Finds how many measures lie between labels so that a five-digit number fits, taking a bar as
    // four quarters whatever the meter. With text 30 pixels wide, bars of 100 pixels give step 1,
    // 20 pixels give 2 and 10 pixels give 4.
    const LONG w = pDC->GetTextExtent(CString(u"00000")).cx;
    const LONG lBar = 4L * pModel->GetTempoMap().GetTicksPerQuarter();
    const LONG p = std::max<LONG>(1, TicksToPixels(lBar));
    // The first term matters once bars shrink below a pixel and p is held at 1: at ten bars to a
    // pixel and w = 30 the second gives 31, the first 300.
    const LONG s = std::max<LONG>(PixelsToTicks(w) / std::max<LONG>(lBar, 1), (w + p) / p);
    return static_cast<int>(std::max<LONG>(1, s));
}

void CTimeScaleBaseView::DrawRuler(CDC* pDC, const CRect& rcClip)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return;
    CMeterKeySigMap& map = pModel->GetMeterKeySigMap();
    pDC->SetTextColor(GetSkinColor(kColourText));
    pDC->SetBkColor(GetBackColor());
    CFont* pOldFont = CNWControl::GetSmallFont() ? pDC->SelectObject(CNWControl::GetSmallFont()) : nullptr;
    CPen* pOldPen = m_tickPen.GetSafeHandle() ? pDC->SelectObject(&m_tickPen) : nullptr;
    const int s = GetLabelStep(pDC);
    const LONG lOrigin = GetOriginTicks();
    // Labels fall on multiples of the step plus 1, so they stay on the same measures while
    // scrolling: step 4 with measure 10 at the left edge starts at 9, which follows 1 and 5.
    int m = (map.MeasureAtTime(static_cast<int>(lOrigin)) - 1) / s * s + 1;
    const LONG lEnd = PixelsToTicks(rcClip.right) + lOrigin;
    const int y0 = GetBandTop();
    const int bottom = m_rcClient.bottom;
    const int yMid = y0 + (bottom - y0) / 2;
    const int y34 = y0 + 3 * ((bottom - y0) / 4);
    // A bound on the walk: a window is never wider than this many labels.
    for (int nGuard = 0; nGuard < 100000 && m >= 1; ++nGuard)
    {
        const LONG lFirst = map.MbtToTicks(m, 1, 0);
        if (lFirst < 0 || lFirst >= lEnd)
            break;
        const int n = m + s;
        const int x0 = TickToX(lFirst);
        const int x1 = TickToX(map.MbtToTicks(n, 1, 0));
        if (m_bSkinnedBackground && m > 1)
        {
            // A measure is tinted only if a meter entry starts exactly there, not if one is merely
            // in force. The tint goes down before the lines and the label, which are drawn over
            // it.
            CMeterKey change;
            if (SUCCEEDED(map.Get(map.IndexAtMeasure(m), &change)) && change.m_nMeasure == m)
                pDC->FillSolidRect(CRect(x0, y0, TickToX(map.MbtToTicks(m + 1, 1, 0)), bottom), GetSkinColor(kColourMeterMark));
        }
        if (s > 1)
        {
            // Steps of 2 to 4 get a half-height tick for each unlabelled measure between; larger
            // steps get none.
            if (s - 1 < 4)
            {
                for (int k = m + 1; k < n; ++k)
                {
                    const int x = TickToX(map.MbtToTicks(k, 1, 0));
                    pDC->MoveTo(x, yMid);
                    pDC->LineTo(x, bottom);
                }
            }
        }
        else if (x1 - x0 > 6 && m_bDrawBeats)
        {
            CMeterKey meter;
            map.Get(std::max(0, map.IndexAtMeasure(m)), &meter);
            const int k = meter.m_nBeats;
            // The beat value is stored as a power of two: 2 stands for quarters, 3 for eighths.
            const int nBeatValue = 1 << meter.m_nBeatValue;
            // Decides whether one beat gets a longer tick. In 4/4, 4 % 4 is 0 and beat 4 / 2 + 1 =
            // 3 reaches the middle; in 6/8, 8 % 6 is 2 and all ticks stay short. Testing k first
            // avoids a division by zero.
            const BOOL bHalf = k > 0 && nBeatValue % k == 0;
            int xLast = x0;
            for (int b = 2; b <= k; ++b)
            {
                const int x = TickToX(map.MbtToTicks(m, b, 0));
                // Spacing is measured from the last tick drawn, not the last beat. With beats 3
                // pixels apart, offsets 3 and 9 are skipped while 6 and 12 are drawn.
                if (x < xLast + 4)
                    continue;
                const int y = bHalf && b == nBeatValue / 2 + 1 ? yMid : y34;
                pDC->MoveTo(x, y);
                pDC->LineTo(x, bottom);
                xLast = x;
            }
        }
        CString label;
        label.Format(u"%d", m);
        pDC->TextOut(x0 + 1, y0, label);
        pDC->MoveTo(x0, y0);
        pDC->LineTo(x0, bottom);
        // Also draws the line of the next label position, which closes the last group when the
        // loop stops there.
        pDC->MoveTo(x1, y0);
        pDC->LineTo(x1, bottom);
        m = n;
    }
    // The pen is a member that OnDestroy deletes, so it must not stay selected in the device
    // context.
    if (pOldPen)
        pDC->SelectObject(pOldPen);
    if (pOldFont)
        pDC->SelectObject(pOldFont);
}

void CTimeScaleBaseView::DrawLoopAndMarkers(CDC* pDC)
{
    if (!LoopOn())
        return;
    const COLORREF cr = GetSkinColor(kColourLoop);
    FillLoopRegion(pDC);
    // Flags of a short loop can overlap. The end flag is drawn last and lies on top, matching
    // HitTest, which tries it first.
    DrawMarkerFlag(pDC, LoopStart(), 0, cr);
    DrawMarkerFlag(pDC, LoopEnd(), 1, cr);
}

void CTimeScaleBaseView::FillLoopRegion(CDC* pDC)
{
    const int xStart = TickToX(LoopStart());
    const int xEnd = TickToX(LoopEnd());
    // Both sides are cut to the view. A loop wholly outside it yields a rectangle with right not
    // beyond left, which FillTranslucent ignores.
    const CRect rc(xStart < 1 ? 0 : xStart, GetBandTop(), std::min<int>(xEnd, m_rcClient.right), m_rcClient.bottom);
    FillTranslucent(pDC, rc, GetSkinColor(kColourLoop), 60);
}

void CTimeScaleBaseView::DrawMarkerFlag(CDC* pDC, LONG lTick, int nType, COLORREF crColor)
{
    const CRect r = GetFlagRect(lTick, nType);
    // Each flag is a triangle with its flat side up and its tip at the bottom, on the tick itself:
    // left corner for a start flag, right corner for an end flag, middle for other types.
    POINT pts[3];
    if (nType == 0)
    {
        pts[0] = {r.left, r.bottom};
        pts[1] = {r.left, r.top};
        pts[2] = {r.right, r.top};
    }
    else if (nType == 1)
    {
        pts[0] = {r.right, r.bottom};
        pts[1] = {r.right, r.top};
        pts[2] = {r.left, r.top};
    }
    else
    {
        pts[0] = {(r.left + r.right) / 2, r.bottom};
        pts[1] = {r.right, r.top};
        pts[2] = {r.left, r.top};
    }
    CPen pen;
    CBrush brush;
    if (!pen.CreatePen(PS_SOLID, 1, crColor) || !brush.CreateSolidBrush(crColor))
        return;
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    pDC->Polygon(pts, 3);
    // The old objects are selected back before the local pen and brush are destroyed; GDI does not
    // delete a pen or brush that is still selected.
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
}

void CTimeScaleBaseView::DrawNowMarker(CDC* pDC)
{
    // During a drag the marker shows the dragged tick, though the transport has not moved yet. A
    // negative tick means there is no position to show.
    const LONG t = m_nDragKind == kDragNow ? m_lDraggedNowTick : m_lNowTick;
    if (t < 0)
        return;
    const CRect rc = GetMeasureRect(t);
    if (rc.IsRectEmpty())
        return;
    FillTranslucent(pDC, rc, MidiRecorderRunning() ? RGB(255, 127, 127) : RGB(0, 207, 119), 140);
    CPen pen;
    if (!pen.CreatePen(PS_SOLID, 1, RGB(255, 255, 255)))
        return;
    CPen* pOld = pDC->SelectObject(&pen);
    // The outline stays one pixel inside the right and bottom edges, which a rectangle excludes,
    // so invalidating the measure's rectangle erases all of it.
    pDC->MoveTo(rc.left, rc.top);
    pDC->LineTo(rc.left, rc.bottom - 1);
    pDC->LineTo(rc.right - 1, rc.bottom - 1);
    pDC->LineTo(rc.right - 1, rc.top);
    pDC->LineTo(rc.left, rc.top);
    pDC->SelectObject(pOld);
}

// ---- Hit test and drags ----

int CTimeScaleBaseView::HitTest(UINT, CPoint point)
{
    // The order sets the priority: end flag, start flag, the stretch between them, then the
    // position marker. In a loop narrower than its two flags that stretch is reversed and cannot
    // be hit, so only the flags can be grabbed.
    if (m_bShowLoop && LoopOn())
    {
        const CRect rcEnd = GetFlagRect(LoopEnd(), 1);
        const CRect rcStart = GetFlagRect(LoopStart(), 0);
        if (rcEnd.PtInRect(point))
            return kDragLoopEnd;
        if (rcStart.PtInRect(point))
            return kDragLoopStart;
        if (CRect(rcStart.right, rcStart.top, rcEnd.left, rcEnd.bottom).PtInRect(point))
            return kDragLoop;
    }
    if (m_bShowNow && m_lNowTick >= 0 && GetMeasureRect(m_lNowTick).PtInRect(point))
        return kDragNow;
    return kDragNone;
}

void CTimeScaleBaseView::BeginDrag(int nKind, int x, int, UINT)
{
    // The mouse position in pixels from the start of the timeline, not of the view. Its distance
    // from the grabbed edge is kept so that the edge does not jump to the mouse: an edge at 500
    // grabbed at 506 gives offset 6, which DragTo subtracts.
    const LONG xv = x + TicksToPixels(GetOriginTicks());
    m_bLoopChanged = FALSE;
    m_nDragKind = nKind;
    switch (nKind)
    {
    case kDragNow:
        // All three start equal, so EndDrag can tell a click from a drag, and OnUpdate sees
        // nothing to repaint until the tick moves.
        m_lDraggedNowTick = m_lShownDraggedNowTick = m_lDragStartTick = PlayPosition();
        break;
    case kDragLoopStart:
        m_lDragStartTick = LoopStart();
        m_nGrabOffset = static_cast<int>(xv - TicksToPixels(m_lDragStartTick));
        break;
    case kDragLoopEnd:
        m_lDragStartTick = LoopEnd();
        m_nGrabOffset = static_cast<int>(xv - TicksToPixels(m_lDragStartTick));
        break;
    case kDragLoop:
        m_lDragStartTick = LoopStart();
        m_lDragStartLoopEnd = LoopEnd();
        m_nGrabOffset = static_cast<int>(xv - TicksToPixels(m_lDragStartTick));
        break;
    default:
        break;
    }
    if (m_pScrollMgr)
        m_pScrollMgr->SetTracking(TRUE);
    // With the capture, moves and the button release still arrive when the mouse leaves the view.
    if (m_nDragKind != kDragNone)
        SetCapture();
}

LONG CTimeScaleBaseView::SnappedTick(LONG lTick, UINT nFlags)
{
    // Clamped before snapping, so the snapper gets no negative tick, and again after it in case it
    // rounds below 0. Shift turns snapping off.
    lTick = std::max<LONG>(0, lTick);
    if (!(nFlags & MK_SHIFT) && m_pSnapper)
        lTick = m_pSnapper->Snap(lTick, GetModel(), 1);
    return std::max<LONG>(0, lTick);
}

void CTimeScaleBaseView::InvalidateFlags(LONG lOld, LONG lNew, int nType)
{
    CRect rc;
    // The union also covers everything between the old and new flag down to the bottom of the
    // view, so the loop fill there is renewed too. The extra pixel on each side takes in the
    // outline drawn on the right edge.
    rc.UnionRect(GetFlagRect(lOld, nType), GetFlagRect(lNew, nType));
    rc.InflateRect(1, 0);
    InvalidateRect(&rc, FALSE);
}

void CTimeScaleBaseView::DragTo(int x, int, UINT nFlags)
{
    const LONG t = SnappedTick(PixelsToTicks(x - m_nGrabOffset) + GetOriginTicks(), nFlags);
    // Movement within one snap step does nothing. Ticks are at least 0 and EndDrag and CancelDrag
    // reset the stored one to -1, so the first move after them gets through.
    if (t == m_lLastDragTick)
        return;
    CTransport* pTransport = Engine();
    switch (m_nDragKind)
    {
    case kDragNow:
    {
        IAudioTransport* pAudio = GetAudioTransport();
        const BOOL bPreview = pAudio && (pAudio->GetPlayMode() & 1) && !IsRecordingAny();
        // The marker follows the mouse only if the MIDI recorder is idle and either bit 0 of the
        // play mode is clear or audio is being recorded. Otherwise the dragged tick keeps its
        // start value and EndDrag does not locate.
        if (!bPreview && !MidiRecorderRunning())
        {
            m_lDraggedNowTick = t;
            ScrollToTick(t, TRUE);
        }
        break;
    }
    case kDragLoopStart:
        if (pTransport)
        {
            const LONG lOld = LoopStart();
            // The start keeps a loop of at least 960 ticks, and never goes below 0 even when
            // the loop is shorter than that.
            const LONG lStart = std::max<LONG>(0, std::min<LONG>(t, LoopEnd() - kMinLoopLength));
            pTransport->SetPendingLoopStart(lStart);
            // Once set, this stays set for the rest of the drag, so returning to the starting
            // point still counts as an edit and not as a click.
            if (LoopStart() != m_lDragStartTick)
                m_bLoopChanged = TRUE;
            InvalidateFlags(lOld, LoopStart(), 0);
            ScrollToTick(t, TRUE);
        }
        break;
    case kDragLoopEnd:
        if (pTransport)
        {
            const LONG lOld = LoopEnd();
            const LONG lEnd = std::max<LONG>(t, LoopStart() + kMinLoopLength);
            pTransport->SetPendingLoopEnd(lEnd);
            if (LoopEnd() != m_lDragStartTick)
                m_bLoopChanged = TRUE;
            InvalidateFlags(lOld, LoopEnd(), 1);
            ScrollToTick(lEnd, TRUE);
        }
        break;
    case kDragLoop:
        if (pTransport)
        {
            const LONG lOldStart = LoopStart();
            const LONG lOldEnd = LoopEnd();
            const LONG lStart = std::max<LONG>(t, 0);
            // The loop keeps the length it had when grabbed: 1920 to 5760 dragged to 2880 becomes
            // 2880 to 6720. A shorter one is stretched to kMinLoopLength.
            const LONG lEnd = std::max<LONG>(lStart + kMinLoopLength, t + m_lDragStartLoopEnd - m_lDragStartTick);
            pTransport->SetPendingLoop(lStart, lEnd, TRUE);
            if (LoopStart() != m_lDragStartTick || LoopEnd() != m_lDragStartLoopEnd)
                m_bLoopChanged = TRUE;
            InvalidateFlags(lOldStart, LoopStart(), 0);
            InvalidateFlags(lOldEnd, LoopEnd(), 1);
            // Scrolling follows the mouse, not a loop edge, since either edge may lie outside the
            // view during the whole drag.
            ScrollToTick(std::max<LONG>(0, PixelsToTicks(x) + GetOriginTicks()), TRUE);
        }
        break;
    default:
        break;
    }
    m_lLastDragTick = t;
}

void CTimeScaleBaseView::ClearDrag()
{
    // Leaves m_lLastDragTick alone; both callers reset it themselves.
    m_nDragKind = kDragNone;
    m_nGrabOffset = 0;
    m_lDragStartTick = 0;
    m_lDragStartLoopEnd = 0;
}

BOOL CTimeScaleBaseView::EndDrag(UINT)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (m_pScrollMgr)
        m_pScrollMgr->SetTracking(FALSE);
    // The result tells OnLButtonUp whether to treat the gesture as a plain click: TRUE only for a
    // loop drag that changed nothing. A drag of the position marker returns FALSE, as it has done
    // its own locating.
    BOOL bResult = FALSE;
    switch (m_nDragKind)
    {
    case kDragNow:
        if (m_lDraggedNowTick != m_lDragStartTick)
            if (IAudioTransport* pAudio = GetAudioTransport())
                pAudio->Locate(m_lDraggedNowTick);
        break;
    case kDragLoopStart:
    case kDragLoopEnd:
    case kDragLoop:
        if (CTransport* pTransport = Engine())
            pTransport->CommitPendingLoop();
        bResult = !m_bLoopChanged;
        break;
    default:
        break;
    }
    // Must follow the switch, which still needs the drag kind and its starting tick.
    ClearDrag();
    m_lLastDragTick = -1;
    if (!bResult)
        MarkModified();
    Invalidate(FALSE);
    return bResult;
}

void CTimeScaleBaseView::CancelDrag()
{
    // Only loop drags hold state in the transport, and it is dropped before ClearDrag forgets the
    // kind. A dragged position is simply abandoned.
    if (m_nDragKind == kDragLoopStart || m_nDragKind == kDragLoopEnd || m_nDragKind == kDragLoop)
        if (CTransport* pTransport = Engine())
            pTransport->CancelPendingLoop();
    if (m_nDragKind != kDragNone)
    {
        ClearDrag();
        m_lLastDragTick = -1;
        if (m_pScrollMgr)
            m_pScrollMgr->SetTracking(FALSE);
        // Keeps the button release that is still to come from locating; the next button press
        // clears it.
        m_bCancelled = TRUE;
        Invalidate(FALSE);
    }
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

void CTimeScaleBaseView::MarkModified()
{
    if (CDocument* pDoc = GetDocument())
        pDoc->SetModifiedFlag(TRUE);
}

void CTimeScaleBaseView::LocateIfAllowed(LONG lTick)
{
    IAudioTransport* pTransport = GetAudioTransport();
    if (!pTransport)
        return;
    // Either of bits 0 and 2 of the play mode blocks locating, unless a recording runs. The next
    // test then blocks it for the MIDI recorder, so during a recording only audio recording alone
    // lets it through.
    if ((pTransport->GetPlayMode() & 5) && !IsRecordingAny())
        return;
    if (MidiRecorderRunning())
        return;
    pTransport->Locate(lTick < 0 ? 0 : lTick);
}

// ---- Messages ----

void CTimeScaleBaseView::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_bCancelled = FALSE;
    const int nKind = HitTest(nFlags, point);
    if (nKind != kDragNone)
        BeginDrag(nKind, point.x, point.y, nFlags);
    Default();
}

void CTimeScaleBaseView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_nDragKind != kDragNone)
        DragTo(point.x, point.y, nFlags);
    Default();
}

void CTimeScaleBaseView::OnLButtonUp(UINT nFlags, CPoint point)
{
    BOOL bRelocate = TRUE;
    if (m_nDragKind != kDragNone)
    {
        // The release point counts as a last move, so the drag ends where the button went up even
        // if no move message came for that point.
        DragTo(point.x, point.y, nFlags);
        bRelocate = EndDrag(nFlags);
    }
    // Reached by a click on empty ruler or on a loop left unchanged. EndDrag has cleared the grab
    // offset, so the mouse's own position is used.
    if (bRelocate && !m_bCancelled)
        LocateIfAllowed(SnappedTick(PixelsToTicks(point.x) + GetOriginTicks(), nFlags));
    MarkModified();
    Default();
}

void CTimeScaleBaseView::OnLButtonDblClk(UINT, CPoint point)
{
    CMidiDoc* pModel = GetModel();
    IViewHost* pHost = GetViewHost();
    // Windows sends a full click before the double-click message, so the position may already have
    // been moved when the dialog opens. No dialog is started while a command is open.
    if (pModel && pHost && !CMvCommand::IsOpen())
    {
        CMeterKeySigMap& map = pModel->GetMeterKeySigMap();
        const LONG lTick = std::max<LONG>(0, PixelsToTicks(point.x) + GetOriginTicks());
        const int nIndex = std::max(0, map.IndexAtTime(static_cast<int>(lTick)));
        CMeterKey meter;
        map.Get(nIndex, &meter);
        const int nMeasure = map.MeasureAtTime(static_cast<int>(lTick));
        // The dialog is offered the meter in force at the click, placed at the clicked measure,
        // with the same arguments as the menu's insert command. The change is made to a local
        // copy, not to the map.
        meter.m_nMeasure = nMeasure;
        pHost->RunTimeSignatureDialog(pModel, &meter, 0, nMeasure);
    }
    Default();
}

void CTimeScaleBaseView::OnContextMenu(CWnd*, CPoint pos)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return;
    CMeterKeySigMap& map = pModel->GetMeterKeySigMap();
    CPoint ptClient = pos;
    int nIndex = 0;
    int nMeasure = 1;
    // Windows passes -1, -1 when the menu is opened from the keyboard. The menu then appears near
    // the top-left corner for the first visible measure, and nIndex stays 0, so change applies to
    // the first entry and delete is greyed.
    if (pos.x == -1 && pos.y == -1)
    {
        ptClient = CPoint(2, 2);
        pos = ptClient;
        ClientToScreen(&pos);
        nMeasure = map.MeasureAtTime(static_cast<int>(std::max<LONG>(0, GetOriginTicks())));
    }
    else
    {
        ScreenToClient(&ptClient);
        const LONG lTick = std::max<LONG>(0, PixelsToTicks(ptClient.x) + GetOriginTicks());
        nIndex = std::max(0, map.IndexAtTime(static_cast<int>(lTick)));
        nMeasure = map.MeasureAtTime(static_cast<int>(lTick));
    }
    CMenu menu;
    if (!menu.LoadMenu(kMenuTimeSignature))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup)
        return;
    // The entry at index 0 cannot be deleted; the same condition is checked again when the command
    // is carried out.
    pPopup->EnableMenuItem(kCmdDeleteTimeSignature, MF_BYCOMMAND | (nIndex == 0 ? MF_GRAYED : MF_ENABLED));
    // TPM_RETURNCMD makes the call return the chosen id and not post a command; a dismissed menu
    // returns 0 and falls to the default case.
    const UINT nChoice = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pos.x, pos.y, this));
    CMeterKey meter;
    if (FAILED(map.Get(nIndex, &meter)))
        return;
    IViewHost* pHost = GetViewHost();
    switch (nChoice)
    {
    case kCmdInsertTimeSignature:
        meter.m_nMeasure = nMeasure;
        if (pHost)
            pHost->RunTimeSignatureDialog(pModel, &meter, 0, nMeasure);
        break;
    case kCmdChangeTimeSignature:
        if (pHost)
            pHost->RunTimeSignatureDialog(pModel, &meter, nIndex == 0 ? 1 : 2, meter.m_nMeasure);
        break;
    case kCmdDeleteTimeSignature:
        if (nIndex > 0)
            pModel->DeleteMeterKey(nIndex, TRUE, nullptr);
        break;
    default:
        break;
    }
}

void CTimeScaleBaseView::OnCancelMode()
{
    // Windows sends this message when, for instance, a dialog takes over, so a drag does not stay
    // half done with the capture held.
    CancelDrag();
    CView::OnCancelMode();
}

void CTimeScaleBaseView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Escape acts on key release, and without a drag in progress CancelDrag leaves m_bCancelled
    // alone, so a later click still locates.
    if (nChar == VK_ESCAPE)
        CancelDrag();
    CView::OnKeyUp(nChar, nRepCnt, nFlags);
}
