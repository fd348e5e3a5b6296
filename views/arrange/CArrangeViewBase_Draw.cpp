// CArrangeViewBase: the paint: measure bands at least as wide as a five-digit label, lane
// separators, instance strips with their notched outlines, notes and groove-clip waveforms, the
// frames, and the overlay of border, lasso and now line, drawn off screen and copied once. A
// pattern with a trigger key shows the lanes' trigger-key icon under its name.

#include "CArrangeViewBase.h"

#include "CAppConfig.h"
#include "CAudEvent.h"
#include "CAudEventDrawer.h"
#include "CAudioEventDrawContext.h"
#include "CEditContext.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CHScrollZoomMgr.h"
#include "CMemDC.h"
#include "CPattern.h"
#include "IAudioTransport.h"
#include "IZoomTime.h"
#include "SkinColors.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "UiFonts.h"
#include "ViewEditFocus.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>

namespace
{
// The lanes' icons: 10 x 9 images in one bitmap; the second marks a trigger key.
const UINT kLaneIconsBitmap = 326;
const int kIconWidth = 10;
const int kIconHeight = 9;
const int kTriggerKeyIcon = 1;

// Multiplies the three channels by one factor, capping them at 255 and dropping the fraction. A
// channel of 200 at 0.75 becomes 150, and 255 at 0.82 becomes 209. There is no lower cap, so the
// factor must not be negative.
COLORREF Scaled(COLORREF cr, double dFactor)
{
    auto channel = [dFactor](int c) { return static_cast<BYTE>(std::min(255.0, c * dFactor)); };
    return RGB(channel(GetRValue(cr)), channel(GetGValue(cr)), channel(GetBValue(cr)));
}

}

// While m_bPainting is set, PaintClientRect answers from m_rcPaintClient and OutsidePaint tests
// against m_rcPaintClip, so both rectangles are stored before any drawing starts. An empty clip
// box returns before the flag is touched, so no early return can leave it set.
void CArrangeViewBase::OnDraw(CDC* pDC)
{
    if (!pDC || !HasFrame())
        return;
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    if (rcClip.IsRectEmpty())
        return;
    m_bPainting = TRUE;
    GetClientRect(&m_rcPaintClient);
    m_rcPaintClip = rcClip;
    {
        // Off screen: a memory DC of the clip box, copied back once.
        CMemDC memDC(pDC);
        // RestoreDC puts back the objects, modes and colours the DC started with, whatever the
        // drawing left selected. That has to happen before the cached pens and brushes are
        // destroyed below.
        const int nSaved = memDC.SaveDC();
        DrawContents(&memDC, rcClip);
        DrawOverlay(&memDC);
        memDC.RestoreDC(nSaved);
    }
    m_bPainting = FALSE;
    // The caches are emptied after the memory DC has gone out of scope. Deleting a pen or brush
    // that is still selected into a DC fails in GDI and would leak the handle.
    m_paintPens.clear();
    m_paintBrushes.clear();
}

// Gives the strip-drawing methods the client rectangle without asking the window again for each
// instance. Outside a paint the stored rectangle may be stale, so the window is asked.
CRect CArrangeViewBase::PaintClientRect()
{
    if (m_bPainting)
        return m_rcPaintClient;
    CRect rc;
    GetClientRect(&rc);
    return rc;
}

// Outside OnDraw this answers FALSE, so callers that draw through another DC are not culled by the
// clip box of an earlier paint. During a paint an empty rectangle counts as outside, because it
// intersects nothing.
BOOL CArrangeViewBase::OutsidePaint(const CRect& rc) const
{
    CRect rcMeet;
    return m_bPainting && !rcMeet.IntersectRect(&rc, &m_rcPaintClip);
}

// Looks the colour up in a map and creates the pen on first use. The map owns the pen: callers
// select it and must deselect it, but never delete it or keep the pointer past the end of OnDraw.
// Adding further colours does not move it, since the map holds a pointer to the pen.
CPen* CArrangeViewBase::PaintPen(COLORREF cr)
{
    std::unique_ptr<CPen>& pPen = m_paintPens[cr];
    if (!pPen)
        pPen = std::make_unique<CPen>(PS_SOLID, 1, cr);
    return pPen.get();
}

CBrush* CArrangeViewBase::PaintBrush(COLORREF cr)
{
    std::unique_ptr<CBrush>& pBrush = m_paintBrushes[cr];
    if (!pBrush)
        pBrush = std::make_unique<CBrush>(cr);
    return pBrush.get();
}

// Paints from back to front: bands, separators, strips, then automation. The bands cover the
// background, so nothing erases it first; moving them later would wipe out what was drawn before.
// Without a model the clip box gets a plain fill instead. The transparent mode keeps text from
// painting a box over a strip's fill.
void CArrangeViewBase::DrawContents(CDC* pDC, const CRect& rcClip)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->SetBkMode(TRANSPARENT);
    CMidiDoc* pModel = GetModel();
    if (!pModel)
    {
        pDC->FillSolidRect(&rcClip, GetSkinColor(38));
        return;
    }
    const short nActive = pModel->GetActiveContainerId();
    DrawMeasureBands(pDC, rcClip, pModel, nActive);
    // Lane separators.
    const int nLanes = GetLaneCount();
    const int nTop = GetTopLane();
    for (int i = nTop; i < nLanes && RowsToPixels(i - nTop) < rc.bottom; ++i)
    {
        const int y = RowsToPixels(i - nTop + 1);
        // A separator borders two lanes, so it takes the active colour when either of them belongs
        // to the active container. That marks the container's upper edge as well as its lower one.
        // On the last lane i + 1 equals the lane count, an index GetLaneContainerId has to accept.
        const BOOL bActive = GetLaneContainerId(i) == nActive || GetLaneContainerId(i + 1) == nActive;
        // One-pixel lines across the client width, filled as the pen would set them.
        pDC->FillSolidRect(rc.left, y, rc.Width(), 1, GetSkinColor(bActive ? 42 : 43));
        // The divider separates the strip part of a lane from the automation below it. It is left
        // out when the lane is no taller than the strip part, as it would then fall on or below
        // the separator.
        if (IsAutomationShown(i) && RowsToPixels(i - nTop) + kStripLaneHeight < y)
        {
            const int yDivider = RowsToPixels(i - nTop) + kStripLaneHeight;
            pDC->FillSolidRect(rc.left, yDivider, rc.Width(), 1, GetSkinColor(44));
        }
    }
    DrawLanes(pDC);
    DrawAutomation(pDC);
}

// Returns how many measures one band spans. With a label of 30 pixels and bars of 12, (30 + 12) /
// 12 gives 3 measures, 36 pixels, which is wider than the label. Once a bar rounds to 0 pixels the
// pixel formula stops growing at 31, and the tick ratio takes over: a label covering 300 bars
// gives 300. The result is at least 1, because callers divide by it.
int CArrangeViewBase::MeasureBandSize(int nLabelWidth, LONG lBarPixels, LONG lLabelTicks, LONG lBarTicks)
{
    const LONG b = lBarPixels > 0 ? lBarPixels : 1;
    const LONG lBar = lBarTicks > 0 ? lBarTicks : 1;
    const LONG g = std::max<LONG>(lLabelTicks / lBar, (std::max(nLabelWidth, 0) + b) / b);
    return static_cast<int>(std::clamp<LONG>(g, 1, 0x7FFFFFFF / 2));
}

// Measures the label in the small font, then puts the old font back so that the caller's DC is
// unchanged. The bar is taken as four quarters whatever the meter at the view's position, so the
// band size depends on zoom and font and not on scrolling.
int CArrangeViewBase::GetMeasureBandSize(CDC* pDC)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || !pDC)
        return 1;
    CFont* pOldFont = pDC->SelectObject(&g_fontSmall96);
    const int w = pDC->GetTextExtent(CString(u"00000")).cx;
    if (pOldFont)
        pDC->SelectObject(pOldFont);
    const LONG lBar = std::max<LONG>(pModel->GetTicksPerQuarter() * 4, 1);
    return MeasureBandSize(w, TicksToPixels(lBar), PixelsToTicks(w), lBar);
}

// Walks the band starts from the one at or before the scroll position, filling the stretch up to
// each start and drawing a line on it. F is the first pixel not yet filled, and bOdd is the colour
// of the band that ends at the next start.
void CArrangeViewBase::DrawMeasureBands(CDC* pDC, const CRect& rcClip, CMidiDoc* pModel, short nActive)
{
    CRect rc;
    GetClientRect(&rc);
    const int g = GetMeasureBandSize(pDC);
    // The active container's rows, when any part of them is inside the client area.
    const int nActiveLane = GetContainerLane(nActive);
    CRect rcActive(0, 0, 0, 0);
    if (nActiveLane >= 0)
    {
        const CRect rcLane = GetLaneRect(nActiveLane);
        if (rcLane.bottom > rc.top && rcLane.top < rc.bottom)
            rcActive.SetRect(rc.left, std::max(rcLane.top, rc.top), rc.right, std::min(rcLane.bottom, rc.bottom));
    }
    const LONG lOrigin = TicksToPixels(GetScrollPos());
    // Both terms are converted to pixels before subtracting, and the subtraction is done in 64
    // bits so that distant times cannot overflow.
    auto xOf = [&](LONG t) { return static_cast<LONGLONG>(TicksToPixels(t)) - lOrigin; };
    const LONG lRight = ClientXToTime(rcClip.right);
    int nMeasure = 1;
    int nBeat = 1;
    int nTick = 0;
    if (FAILED(pModel->TicksToMbt(std::max<LONG>(GetScrollPos(), 0), &nMeasure, &nBeat, &nTick)) || nMeasure < 1)
        nMeasure = 1;
    // Rounds down to the start of the band holding the first visible measure. With g = 4 and
    // measure 7, 4 * (6 / 4) + 1 gives band start 5, and (5 - 1) / 4 = 1 makes it odd. Since this
    // comes from the measure number and not from the view's edge, a band keeps its colour while
    // the view scrolls.
    int nBand = g * ((nMeasure - 1) / g) + 1;
    bool bOdd = (((nBand - 1) / g) & 1) != 0;
    const COLORREF crBarLine = GetSkinColor(43);
    auto fill = [&](LONGLONG x0, LONGLONG x1) {
        pDC->FillSolidRect(static_cast<int>(x0), rc.top, static_cast<int>(x1 - x0), rc.Height(), GetSkinColor(bOdd ? 39 : 38));
        if (!rcActive.IsRectEmpty())
            pDC->FillSolidRect(static_cast<int>(x0), rcActive.top, static_cast<int>(x1 - x0), rcActive.Height(),
                               GetSkinColor(bOdd ? 41 : 40));
    };
    // A one-pixel line down the client height: the pixels a solid pen's line from the top to
    // the bottom would set, filled at once.
    auto vline = [&](LONGLONG x) { pDC->FillSolidRect(static_cast<int>(x), rc.top, 1, rc.Height(), crBarLine); };
    LONGLONG F = rc.left;
    LONG lPrevBand = -1;
    // The measure lines inside the bands are drawn once the bands are filled.
    m_measureLines.clear();
    // Every band start up to the clip box's right edge; the measures inside a band get a line.
    for (int nGuard = 0; nGuard < 100000; ++nGuard, nBand += g)
    {
        const LONG tBand = pModel->MbtToTicks(nullptr, nBand, 1, 0);
        // Besides the normal stop at the right edge, a negative time or one that fails to advance
        // ends the loop, so a conversion that stops making progress cannot keep the paint
        // spinning.
        if (tBand > lRight || tBand < 0 || (nGuard > 0 && tBand <= lPrevBand))
            break;
        lPrevBand = tBand;
        const LONGLONG C = xOf(tBand);
        // A first band that starts left of the view fills nothing and keeps the colour. If it
        // starts at -50 and the next at 70, pixels 0 to 69 are filled, the colour flips, the line
        // goes on 70 and F becomes 71. The flip belongs with the fill: flipping on a start at F
        // would give the following band the wrong colour.
        if (C >= rc.left && C <= rc.right)
        {
            if (C > F)
            {
                fill(F, C);
                bOdd = !bOdd;
            }
            vline(C);
            F = C + 1;
        }
        // Starting from the band's own x, this drops measures that land on a pixel that already
        // has a line, as happens when several measures share one pixel.
        LONGLONG llLastLine = C;
        for (int m = 1; m < g; ++m)
        {
            const LONG t = pModel->MbtToTicks(nullptr, nBand + m, 1, 0);
            if (t > lRight || t < 0)
                break;
            const LONGLONG x = xOf(t);
            if (x < rc.left || x > rc.right || x == llLastLine)
                continue;
            m_measureLines.push_back(static_cast<int>(x));
            llLastLine = x;
        }
        // Tested before the loop adds g, so the measure number cannot overflow.
        if (nBand > 0x7FFFFFFF - g)
            break;
    }
    // The last band is filled out to the client edge. Where the clip box ends earlier the surplus
    // is clipped away, so stopping the walk at the clip's right edge costs nothing visible.
    if (F < rc.right)
        fill(F, rc.right);
    for (int x : m_measureLines)
        vline(x);
}

// Lists the polygon clockwise from the top left: along the top with its notches, down the right
// side, then back along the bottom with the same notches in reverse. Right and bottom are reduced
// by one because a polygon's outline covers its end points, while a CRect leaves them out. Without
// notches exactly four points result, which DrawPatternInstance tests for.
void CArrangeViewBase::BuildOutline(const CRect& rc, LONG lFirstBoundary, LONG lLoop, LONG lLimit,
                                    std::vector<POINT>* pPoints)
{
    pPoints->clear();
    pPoints->push_back({rc.left, rc.top});
    std::vector<std::array<int, 3>> notches;
    // A loop length of 0 turns notching off, and also keeps the step below from standing still.
    // Loops of two pixels or less get no notches, as these would run into each other.
    if (lLoop > 0 && TicksToPixels(lLoop) > 2)
    {
        LONGLONG llLastX = LLONG_MIN;
        for (LONGLONG t = lFirstBoundary; t < lLimit; t += lLoop)
        {
            const LONGLONG X = TimeToClientX(static_cast<LONG>(t));
            if (X - 3 > rc.right - 1)
                break;
            if (X == llLastX || X + 3 < rc.left)
                continue;
            llLastX = X;
            // A notch is six pixels wide and three deep. At X = 40 it runs from 37 through the tip
            // at 40 to 43. The tip and far side are counted from the clamped left side, so a notch
            // cut by the left edge starts flush with it, and none passes the last column.
            const int a = static_cast<int>(std::max<LONGLONG>(X - 3, rc.left));
            const int b = std::min(a + 3, static_cast<int>(rc.right - 1));
            const int c = std::min(b + 3, static_cast<int>(rc.right - 1));
            notches.push_back({a, b, c});
        }
    }
    for (const auto& n : notches)
    {
        pPoints->push_back({n[0], rc.top});
        pPoints->push_back({n[1], rc.top + 3});
        pPoints->push_back({n[2], rc.top});
    }
    pPoints->push_back({rc.right - 1, rc.top});
    pPoints->push_back({rc.right - 1, rc.bottom - 1});
    for (auto it = notches.rbegin(); it != notches.rend(); ++it)
    {
        pPoints->push_back({(*it)[2], rc.bottom - 1});
        pPoints->push_back({(*it)[1], rc.bottom - 4});
        pPoints->push_back({(*it)[0], rc.bottom - 1});
    }
    pPoints->push_back({rc.left, rc.bottom - 1});
}

// Loads the icons on first use and keeps them. Magenta is the mask colour, so those pixels stay
// transparent. A failed load returns null, on which the caller leaves the icon out, and is tried
// again at the next call.
CImageList* CArrangeViewBase::GetLaneIcons()
{
    if (!m_laneIcons.GetSafeHandle())
    {
        if (!m_laneIcons.Create(kLaneIconsBitmap, kIconWidth, 1, RGB(255, 0, 255)))
            return nullptr;
        m_laneIcons.SetBkColor(RGB(0, 0, 0));
    }
    return &m_laneIcons;
}

// Two rectangles are used throughout: rcStrip is the whole strip, rc the part inside the client
// area. The outline follows rc, while note heights, loop marks and the name are placed from
// rcStrip, so they do not shift when the strip is partly scrolled out.
void CArrangeViewBase::DrawPatternInstance(CDC* pDC, int nLaneOffset, CPatternInstance* pInstance, BOOL bUnavailable)
{
    if (!pInstance)
        return;
    const CRect rcClient = PaintClientRect();
    CRect rcStrip = GetInstanceRect(*pInstance, nLaneOffset);
    CRect rc;
    if (!rc.IntersectRect(&rcStrip, &rcClient))
        return;
    // Nothing of a strip away from the paint's clip box shows (the unavailable mark may reach
    // past a narrow strip's end: the margin covers it).
    if (OutsidePaint(CRect(rc.left, rc.top, rc.right + 20, rc.bottom + 20)))
        return;
    CAppConfig* pConfig = GetAppConfig();
    const BOOL bPatternColours = !pConfig || pConfig->GetUsePatColors() != 0;
    const COLORREF crBase = bPatternColours ? pInstance->GetPatternColour() : GetSkinColor(54);
    const COLORREF crOutline = Scaled(crBase, 0.75);
    const COLORREF crLoopMark = Scaled(crBase, 0.82);
    const LONG lType = pInstance->GetPatternType();
    const BOOL bAudio = lType == 3;
    const COLORREF crFill = bAudio ? GetSkinColor(56) : crBase;
    CPattern* pPattern = pInstance->GetPattern();
    // Without a pattern the length is 0, which skips the outline, the contents and the loop marks
    // and leaves the name and the unavailable mark. It also guards the loops below, which advance
    // by this length.
    const LONG lLength = pPattern ? pInstance->GetLength() : 0;
    const LONG lStart = pInstance->GetStart();
    const LONG lEnd = pInstance->GetEnd();
    const LONG lRight = ClientXToTime(rcClient.right);
    const LONG lLimit = std::min(lEnd, lRight);
    // Repetition boundaries: from the start offset when there is one, else one loop in.
    const LONG lOffset = pInstance->GetOffset();
    // For a strip starting at 1000 with a loop of 480, an offset of 120 puts the boundaries at
    // 1120, 1600 and so on; without an offset the first is at 1480. The sum is 64-bit because a
    // late start plus a long loop can exceed a LONG.
    const LONGLONG llFirstBoundary = static_cast<LONGLONG>(lStart) + (lOffset > 0 ? lOffset : lLength);

    // The outline, notched at each repetition boundary (not for audio).
    if (lLength > 0)
    {
        BuildOutline(rc, static_cast<LONG>(std::min<LONGLONG>(llFirstBoundary, 0x7FFFFFFF)), bAudio ? 0 : lLength,
                     lLimit, &m_outline);
        if (m_outline.size() == 4)
        {
            // Without notches the outline is the clipped strip's rectangle: filled, then framed
            // in the outline colour, as the polygon sets those pixels.
            pDC->FillSolidRect(&rc, crFill);
            pDC->FrameRect(&rc, PaintBrush(crOutline));
        }
        else
        {
            CPen* pOldPen = pDC->SelectObject(PaintPen(crOutline));
            CBrush* pOldBrush = pDC->SelectObject(PaintBrush(crFill));
            pDC->Polygon(m_outline.data(), static_cast<int>(m_outline.size()));
            pDC->SelectObject(pOldBrush);
            pDC->SelectObject(pOldPen);
        }
    }

    if (pPattern && lType == 1 && lLength > 0)
        DrawGrooveWaveform(pDC, pInstance, rcStrip, rcClient, crOutline);
    else if (pPattern && bAudio && lLength > 0)
        DrawAudioWaveform(pDC, pInstance, rc, crOutline);
    // The notes of a MIDI or step pattern, one line per note at its key's height.
    else if (pPattern && !bAudio && lLength > 0)
    {
        const int nCount = pPattern->GetEventCount();
        // One pen for every note line of the strip.
        CPen* pOldNotePen = pDC->SelectObject(PaintPen(crOutline));
        LONG lRepeat = pInstance->GetLoopOrigin();
        // Passes start at the loop origin, which may lie before the strip's start; notes falling
        // before the start are skipped further down. The loop stops at the strip's end or the
        // client's right edge, whichever comes first.
        for (int nGuard = 0; lRepeat < lLimit && nGuard < 100000; lRepeat += lLength, ++nGuard)
        {
            const CRect rcRepeat(std::max<int>(TimeToClientX(lRepeat), rcStrip.left), rcStrip.top, rc.right, rcStrip.bottom);
            for (int i = 0; i < nCount; ++i)
            {
                CNivoEvent event;
                if (pPattern->CopyEventAt(i, &event) != S_OK)
                    break;
                if (!event.IsNote())
                    continue;
                const LONG t0 = lRepeat + event.GetTime();
                // Leaving the loop here, where a note before the start is merely skipped, relies
                // on the events being in time order: after one note at or past the loop length or
                // the strip's end, the rest are too.
                if (event.GetTime() >= lLength || t0 >= lEnd)
                    break;
                if (t0 < lStart)
                    continue;
                const int nKey = std::clamp<int>(event.note.bKey, 0, 127);
                const DWORD dwDuration = event.note.dwDuration;
                // Key 127 lies on the top row and key 0 on the bottom one. In a strip 65 pixels
                // high, key 64 gives 64 * 63 / 127 = 31 rows down. Multiplying first matters,
                // since the integer division would otherwise give 0 for all keys but 0.
                const int y = rcStrip.top + (rcStrip.Height() - 1) * (127 - nKey) / 127;
                const int x0 = TimeToClientX(t0);
                // The end is summed in 64 bits and capped, because the duration is an unsigned
                // 32-bit value. A zero duration counts as one tick.
                const LONG lNoteEnd = static_cast<LONG>(std::min<LONGLONG>(
                    static_cast<LONGLONG>(t0) + std::max<LONGLONG>(dwDuration, 1), 0x7FFFFFFF));
                const int x1 = std::min(TimeToClientX(lNoteEnd), static_cast<int>(rcRepeat.right));
                if (x1 >= rc.left)
                {
                    pDC->MoveTo(std::max(x0, static_cast<int>(rc.left)), y);
                    // LineTo leaves out its end point, so the end is kept at least one pixel past
                    // x0; otherwise a note shorter than a pixel would vanish.
                    pDC->LineTo(std::max(x1, x0 + 1), y);
                }
            }
        }
        pDC->SelectObject(pOldNotePen);
    }

    // Loop marks at every repetition boundary.
    if (!bAudio && lLength > 0 && TicksToPixels(lLength) > 1)
    {
        CPen* pOld = pDC->SelectObject(PaintPen(crLoopMark));
        for (LONGLONG t = llFirstBoundary; t < lLimit; t += lLength)
        {
            const int x = TimeToClientX(static_cast<LONG>(t));
            // In an unclipped strip the top notch's tip is at top + 3, so the mark starts just
            // below it. LineTo leaves out its end, which makes the last pixel bottom - 4, the tip
            // of the lower notch.
            pDC->MoveTo(x, rcStrip.top + 4);
            pDC->LineTo(x, rcStrip.bottom - 3);
        }
        pDC->SelectObject(pOld);
    }

    // The unavailable mark has three possible places, and the last one set wins: the visible
    // corner for a narrow strip, the start of the name for a wider one, and the trigger-key icon
    // when that is drawn.
    CPoint ptMark(rc.left + 2, rc.top + 2);
    if (rcStrip.Width() > 3 * std::max(g_nAveCharWidth, 1))
    {
        CRect rcName(rcStrip.left + 4, rcStrip.top + 1, rcStrip.right, rcStrip.top + rcStrip.Height() / 2);
        CFont* pOldFont = pDC->SelectObject(&g_fontSmall96);
        pDC->SetTextColor(bAudio ? crOutline : GetSkinColor(59));
        pDC->DrawText(pInstance->GetDisplayName(), &rcName, DT_LEFT);
        if (pOldFont)
            pDC->SelectObject(pOldFont);
        ptMark = CPoint(rcStrip.left + 2 + 2, rcStrip.top + 1 + 2);
        CImageList* pIcons = pInstance->HasTriggerKey() ? GetLaneIcons() : nullptr;
        if (pIcons)
        {
            const CPoint ptIcon(rcStrip.left + 3, rcStrip.top + rcStrip.Height() / 2);
            ImageList_DrawEx(pIcons->GetSafeHandle(), kTriggerKeyIcon, pDC->m_hDC, ptIcon.x, ptIcon.y, kIconWidth,
                             kIconHeight, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
            ptMark = ptIcon + CPoint(2, 2);
        }
    }
    if (bUnavailable)
    {
        // The mark is a circle of 16 pixels with a slash from upper right to lower left. The null
        // brush keeps the ellipse from filling over the name or icon beneath it. The pen is local,
        // so it has to be deselected before the block ends.
        CPen black(PS_SOLID, 2, RGB(0, 0, 0));
        CPen* pOld = pDC->SelectObject(&black);
        CGdiObject* pOldBrush = pDC->SelectStockObject(NULL_BRUSH);
        pDC->Ellipse(ptMark.x, ptMark.y, ptMark.x + 16, ptMark.y + 16);
        pDC->MoveTo(ptMark.x + 16 - 4, ptMark.y + 3);
        pDC->LineTo(ptMark.x + 2, ptMark.y + 16 - 2);
        if (pOldBrush)
            pDC->SelectObject(pOldBrush);
        pDC->SelectObject(pOld);
    }
}

// Draws the clip once per repetition, cutting the first at the strip's start and the last at its
// end. When no clip is found for the pattern's id, the strip keeps just its outline and fill.
void CArrangeViewBase::DrawGrooveWaveform(CDC* pDC, CPatternInstance* pInstance, const CRect& rcStrip,
                                          const CRect& rcClient, COLORREF crOutline)
{
    CPattern* pPattern = pInstance->GetPattern();
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    CGrooveClip* pClip = (pManager && pPattern) ? pManager->FindClip(static_cast<ULONG>(pPattern->GetId())) : nullptr;
    const LONG lLength = pInstance->GetLength();
    if (!pClip || lLength <= 0)
        return;
    const LONG lEnd = pInstance->GetEnd();
    const LONG lLimit = std::min(lEnd, ClientXToTime(rcClient.right));
    // Averaging over 1000 pixels keeps the fraction: 2500 ticks give 2.5 per pixel, which a whole
    // number of ticks for one pixel could not express.
    const float fTicksPerPixel = static_cast<float>(PixelsToTicks(1000)) / 1000.0f;
    const LONG lOrigin = pInstance->GetLoopOrigin();
    int nGuard = 0;
    for (LONGLONG t = lOrigin; t < lLimit && nGuard < 100000; t += lLength, ++nGuard)
    {
        const bool bFirst = t == lOrigin;
        const int nLeft = bFirst ? rcStrip.left : TimeToClientX(static_cast<LONG>(t));
        const int nRight = std::min<int>(TimeToClientX(static_cast<LONG>(std::min<LONGLONG>(t + lLength, lEnd))),
                                         rcStrip.right);
        const CRect rcPart(nLeft, rcStrip.top, nRight, rcStrip.bottom);
        CRect rcVisible;
        if (!rcVisible.IntersectRect(&rcPart, &rcClient))
            continue;
        // The first repetition may begin before the strip does. With origin 800, start 1000 and
        // loop 480, it is drawn from 1000 to 1280 and begins 200 ticks into the clip; the next
        // starts at 1280 with offset 0.
        const LONG lTickOffset = bFirst ? pInstance->GetStart() - lOrigin : 0;
        m_waveformOutline.DrawWaveformLines(pDC, rcPart, rcVisible, pClip, lTickOffset, fTicksPerPixel, crOutline);
    }
}

// Splits the visible range at tempo changes, because samples per pixel differ on either side. The
// changes must be in ascending time order: the last one at or before t0 sets the opening tempo. If
// none is that early the tempo stays 0, for which GetSamplesPerPixel returns 1.0.
void CArrangeViewBase::CollectAudioSegments(LONG t0, LONG t1, LONGLONG llFirst, LONGLONG llLast, int xRight,
                                            const std::vector<std::pair<LONG, LONG>>& changes,
                                            const std::function<LONGLONG(LONG)>& sampleAt,
                                            const std::function<int(LONG)>& xAt, std::vector<AudioSegment>* pSegments)
{
    pSegments->clear();
    if (t1 < t0 || llLast < llFirst)
        return;
    // The tempo at t0, then each change inside the range starts a segment.
    LONG lTempo = 0;
    std::vector<std::pair<LONG, LONG>> starts;
    for (const auto& change : changes)
    {
        if (change.first <= t0)
            lTempo = change.second;
        else if (change.first < t1)
            starts.push_back(change);
    }
    LONG a = t0;
    LONGLONG llStart = llFirst;
    int xStart = xAt(t0);
    for (size_t i = 0; i <= starts.size(); ++i)
    {
        const bool bLast = i == starts.size();
        const LONG b = bLast ? t1 : starts[i].first;
        const LONGLONG llEnd = bLast ? llLast : std::min(sampleAt(b), llLast);
        // Neighbouring segments share one pixel column, so no gap shows between them. With a
        // change at x = 100 in a range of 0 to 200, the segments cover 0 to 101 and 100 to 200.
        // Their samples do not overlap.
        const int xEnd = std::min(xAt(b) + 1, xRight);
        if (llEnd > llStart && xEnd > xStart)
        {
            pSegments->push_back({llStart, llEnd, xStart, xEnd, lTempo});
            llStart = llEnd;
            xStart = xAt(b);
        }
        // An empty segment leaves its start to the next one.
        if (!bLast)
            lTempo = starts[i].second;
        a = b;
    }
    (void)a;
}

// The tempo is in hundredths of a beat per minute, so dividing by 6000 gives quarters per second.
// At 12000 with 480 ticks per quarter that is 960 ticks per second; with 2.5 ticks per pixel and
// 48000 samples per second, the factor is 48000 * 2.5 / 960 = 125.
double CArrangeViewBase::GetSamplesPerPixel(LONG lTempo)
{
    CMidiDoc* pModel = GetModel();
    IAudioTransport* pTransport = GetAudioTransport();
    if (lTempo <= 0 || !pModel || !pTransport)
        return 1.0;
    const LONG lSpan = PixelsToTicks(1000);
    // The factors are stored by tempo and hold for one zoom. The ticks under 1000 pixels stand for
    // the zoom, and a change in them empties the table.
    if (lSpan != m_lTempoZoomSample)
    {
        m_lTempoZoomSample = lSpan;
        m_tempoFactors.clear();
    }
    auto it = m_tempoFactors.find(lTempo);
    if (it != m_tempoFactors.end())
        return it->second;
    const double dTicksPerQuarter = std::max(pModel->GetTicksPerQuarter(), 1);
    const double dFactor = pTransport->GetSampleRate() * (lSpan / 1000.0) / (lTempo / 6000.0 * dTicksPerQuarter);
    m_tempoFactors[lTempo] = dFactor;
    return dFactor;
}

void CArrangeViewBase::DrawAudioWaveform(CDC* pDC, CPatternInstance* pInstance, const CRect& rcVisible, COLORREF crOutline)
{
    CPattern* pPattern = pInstance->GetPattern();
    CAudEvent* pEvent = pPattern ? pPattern->GetAudioEvent() : nullptr;
    IAudioTransport* pTransport = GetAudioTransport();
    CMidiDoc* pModel = GetModel();
    if (!pEvent || !pTransport || !pModel || rcVisible.IsRectEmpty())
        return;
    // The samples under the visible part, within the instance's loop of the event.
    const LONG t0 = ClientXToTime(rcVisible.left);
    const LONG t1 = ClientXToTime(rcVisible.right);
    LONGLONG llFirst = 0;
    LONGLONG llLast = 0;
    if (FAILED(pTransport->TickToSample(t0, &llFirst)) || FAILED(pTransport->TickToSample(t1, &llLast)))
        return;
    const LONGLONG llLoopStart = pInstance->GetLoopStartSample();
    llFirst = std::max(llFirst, llLoopStart);
    // The event's last sample is inclusive here, hence the - 1. If the visible range misses the
    // event, the two ends cross and the method returns without drawing.
    llLast = std::min(llLast, llLoopStart + pEvent->GetLength() - 1);
    if (llLast <= llFirst)
        return;
    std::vector<std::pair<LONG, LONG>> changes;
    for (const CTempo& tempo : pModel->GetTempoMap())
        changes.emplace_back(static_cast<LONG>(tempo.m_nTick), static_cast<LONG>(tempo.m_nTempo));
    CollectAudioSegments(
        t0, t1, llFirst, llLast, rcVisible.right, changes,
        [pTransport](LONG t) {
            LONGLONG ll = 0;
            pTransport->TickToSample(t, &ll);
            return ll;
        },
        [this](LONG t) { return TimeToClientX(t); }, &m_audioSegments);
    if (m_audioSegments.empty())
        return;
    // Zoomed out past one sample per pixel, every segment takes the smallest factor.
    double dSmallest = 0.0;
    for (size_t i = 0; i < m_audioSegments.size(); ++i)
    {
        const double d = GetSamplesPerPixel(m_audioSegments[i].lTempo);
        dSmallest = i == 0 ? d : std::min(dSmallest, d);
    }
    CAudEventDrawer* pDrawer = GetAudEventDrawer();
    if (!pDrawer)
        return;
    for (const AudioSegment& segment : m_audioSegments)
    {
        // Factors of 125 and 150 make both segments draw at 125, while 0.8 and 1.2 leave each
        // segment its own.
        const double dFactor = dSmallest > 1.0 ? dSmallest : GetSamplesPerPixel(segment.lTempo);
        const RECT rc{segment.xLeft, rcVisible.top, segment.xRight, rcVisible.bottom};
        CAudioEventDrawContext context(1.0f, crOutline, rc);
        // The drawer gets samples counted from the loop start, not from the start of the song:
        // with a loop start of 96000, a segment beginning at 120000 is passed as 24000.
        const LONGLONG llOffset = llLoopStart;
        AudEventDrawRequest request{pDC->GetSafeHdc(), rc, pEvent, static_cast<WORD>(pPattern->GetId()),
                                    0, static_cast<LONG>(segment.llFirst - llOffset), static_cast<LONG>(segment.llEnd - llOffset),
                                    GetSkinColor(56), static_cast<float>(dFactor), &context};
        pDrawer->Draw(request);
    }
}

void CArrangeViewBase::DrawInstanceEdgeBars(CDC* pDC, int nLaneOffset, CPatternInstance* pInstance)
{
    if (!pInstance)
        return;
    const CRect rcClient = PaintClientRect();
    const CRect rcStrip = GetInstanceRect(*pInstance, nLaneOffset);
    CRect rc;
    if (!rc.IntersectRect(&rcStrip, &rcClient) || OutsidePaint(rc))
        return;
    CAppConfig* pConfig = GetAppConfig();
    const BOOL bPatternColours = !pConfig || pConfig->GetUsePatColors() != 0;
    const COLORREF crBar = Scaled(bPatternColours ? pInstance->GetPatternColour() : GetSkinColor(54), 0.9);
    // The two bars are two pixels wide and sit inside the one-pixel outline. They are placed from
    // the clipped rectangle, so a strip running out of the view shows its bar at the view's edge.
    pDC->FillSolidRect(CRect(rc.left + 1, rc.top + 1, rc.left + 3, rc.bottom - 1), crBar);
    pDC->FillSolidRect(CRect(rc.right - 3, rc.top + 2, rc.right - 1, rc.bottom - 2), crBar);
}

void CArrangeViewBase::DrawLaneCover(CDC* pDC, int nLane, COLORREF cr)
{
    const CRect rcClient = PaintClientRect();
    CRect rc;
    const CRect rcLane = GetLaneRect(nLane);
    if (!rc.IntersectRect(&rcLane, &rcClient) || OutsidePaint(rc))
        return;
    CHatchOverlay cover;
    if (cover.Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 64, cr))
        cover.Fill(pDC->GetSafeHdc(), &rc);
}

// The active instance gets a double frame, and other instances of the active pattern a single one.
// Selection is independent of both and is shaded over the frame, so the frame has to be drawn
// first.
void CArrangeViewBase::DrawInstanceFrames(CDC* pDC, int nLaneOffset, CPatternInstance* pInstance)
{
    CMidiDoc* pModel = GetModel();
    if (!pInstance || !pModel)
        return;
    const CRect rcClient = PaintClientRect();
    const CRect rcStrip = GetInstanceRect(*pInstance, nLaneOffset);
    CRect rc;
    if (!rc.IntersectRect(&rcStrip, &rcClient) || OutsidePaint(rc))
        return;
    if (static_cast<LONG>(pInstance->GetInstanceId()) == pModel->GetActivePatternInstanceId())
    {
        // The active instance: two nested one-pixel frames.
        CBrush* pFrame = PaintBrush(GetSkinColor(58));
        pDC->FrameRect(&rc, pFrame);
        CRect rcInner = rc;
        rcInner.DeflateRect(1, 1);
        pDC->FrameRect(&rcInner, pFrame);
    }
    else if (pInstance->GetPatternId() == pModel->GetActivePatternId())
        pDC->FrameRect(&rc, PaintBrush(GetSkinColor(58)));
    if (pInstance->IsSelected())
    {
        // Unlike the pens and brushes, this overlay is kept from one paint to the next. If
        // creating it fails the flag stays clear, the shading is left out, and the next selected
        // instance tries again.
        if (!m_bSelectionOverlayMade)
            m_bSelectionOverlayMade = m_selectionOverlay.Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 50,
                                                                RGB(127, 127, 127));
        if (m_bSelectionOverlayMade)
            m_selectionOverlay.Fill(pDC->GetSafeHdc(), &rc);
    }
}

void CArrangeViewBase::DrawNowLine(CDC* pDC, LONG lTime)
{
    CRect rc;
    GetClientRect(&rc);
    // A time far outside the view draws off screen: x is clamped to the 16-bit range.
    const LONGLONG llX = static_cast<LONGLONG>(TicksToPixels(lTime)) - TicksToPixels(GetScrollPos());
    const int x = static_cast<int>(std::clamp<LONGLONG>(llX, -32768, 32767));
    // XOR makes the line its own eraser: drawing it a second time at the same x with the same pen
    // restores the pixels. The old mode must be put back, or later pens on this DC would invert as
    // well.
    const int nOldRop = pDC->SetROP2(R2_XORPEN);
    CPen fallback(PS_SOLID, 1, RGB(192, 192, 192));
    CPen* pPen = GetHScrollZoomPen();
    CPen* pOld = pDC->SelectObject(pPen ? pPen : &fallback);
    pDC->MoveTo(x, rc.top);
    pDC->LineTo(x, rc.bottom);
    pDC->SelectObject(pOld);
    pDC->SetROP2(nOldRop);
}

void CArrangeViewBase::DrawOverlay(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    // The border: down the left edge, along the bottom and up the right edge.
    {
        CPen* pOld = pDC->SelectObject(PaintPen(GetSkinColor(145)));
        pDC->MoveTo(rc.left, rc.top);
        pDC->LineTo(rc.left, rc.bottom - 1);
        // LineTo leaves out its end point, so this line does not set the bottom right corner. The
        // right edge is therefore drawn down to rc.bottom, which includes it.
        pDC->LineTo(rc.right - 1, rc.bottom - 1);
        pDC->MoveTo(rc.right - 1, rc.top);
        pDC->LineTo(rc.right - 1, rc.bottom);
        pDC->SelectObject(pOld);
    }
    if (IsLassoShown())
    {
        // The lasso: its rectangle inside the client area, shaded.
        CRect rcLasso(GetLassoRect());
        // A lasso dragged up or to the left has its sides swapped, and IntersectRect would find
        // such a rectangle empty.
        rcLasso.NormalizeRect();
        CRect rcShade;
        if (!m_bLassoOverlayMade)
            m_bLassoOverlayMade = m_lassoOverlay.Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 130,
                                                        ::GetSysColor(COLOR_3DDKSHADOW));
        if (m_bLassoOverlayMade && rcShade.IntersectRect(&rcLasso, &rc))
            m_lassoOverlay.Fill(pDC->GetSafeHdc(), &rcShade);
    }
    IAudioTransport* pTransport = GetAudioTransport();
    CTransport* pEngine = GetTransport();
    IMidiRecorder* pRecorder = pEngine ? pEngine->GetMidiRecorder() : nullptr;
    // While stopped, the line follows the transport's current tick, and the time is remembered for
    // later repaints. During playback without recording, this method draws no now line.
    if (pTransport && !pTransport->IsPlaying())
    {
        m_lNowLineTime = pTransport->GetCurrentTick();
        DrawNowLine(pDC, m_lNowLineTime);
    }
    else if (pTransport && m_lNowLineTime >= 0 && pRecorder && pRecorder->IsRecording())
    {
        // While recording the tick moves the line by XOR through a client DC: a repaint draws
        // it where the tick left it, or the tick's erase would draw it back.
        DrawNowLine(pDC, m_lNowLineTime);
    }
    // The zoom anchor: while the scroll bar drags its zoom, the time it is anchored at.
    if (m_pZoomTime && m_pZoomTime->IsTimeAxis())
        DrawNowLine(pDC, m_pZoomTime->GetZoomTime());
    // The edit focus: the context's corner brackets while the view is the active edit target.
    if (CEditContext* pContext = GetViewEditContext(GetDocument()))
        if (pContext->GetActiveTarget() == this)
            pContext->DrawFocusBrackets(pDC, CRect(rc.left, rc.top + 1, rc.right - 1, rc.bottom - 1));
}
