/*
 * Paints the pattern editor's ruler and turns mouse actions on it into changes of the pattern's
 * length, edit marker and slice markers. The editor window supplies the scroll origin and the
 * scale between pixels and ticks, so painting and hit testing share one axis with the grid. Update
 * hints move the now tick and invalidate what changed, and OnDraw then paints according to the
 * pattern's type. In a drag, HitTest names the target, BeginDrag stores its start value, DragTo
 * shows the change live, and EndDrag or CancelPatternDrag finishes or reverts it. Slice edits go
 * through RunSliceCommand, which pairs each with its undo steps.
 */
#include "CPatternTimeScaleView.h"

#include "CEditContext.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNWControl.h"
#include "CPSEQBlackSplitterWnd.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CPatternUsersLock.h"
#include "CPropMBT.h"
#include "CRecorder.h"
#include "CSliceMarkerManager.h"
#include "CTransport.h"
#include "CUndoMultiTrackEditMultiStep.h"
#include "CommitMultiStep.h"
#include "EngineServices.h"
#include "IAudioTransport.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "ViewEditFocus.h"

#include <algorithm>
#include <climits>
#include <new>

IMPLEMENT_DYNCREATE(CPatternTimeScaleView, CTimeScaleBaseView)

BEGIN_MESSAGE_MAP(CPatternTimeScaleView, CTimeScaleBaseView)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CONTEXTMENU()
    ON_WM_CANCELMODE()
    ON_WM_KEYUP()
END_MESSAGE_MAP()

DWORD CPatternTimeScaleView::s_dwLastPatternTick = 0;
// Tells "no tick yet" apart from a tick at count 0, so the first one passes the interval test in
// OnUpdate. Both statics are shared by all instances: a tick taken by one ruler holds back the
// others for the interval.
BOOL CPatternTimeScaleView::s_bPatternTickSeen = FALSE;

namespace
{
    // The ruler's skin colours.
    constexpr int kColourBack = 87;
    constexpr int kColourFore = 107;
    constexpr int kColourStepEven = 83;
    constexpr int kColourStepOdd = 84;
    constexpr int kColourStepNow = 100;
    constexpr int kColourEdge = 108;
    constexpr int kColourSlicePen = 118;
    constexpr int kColourSelectedSlicePen = 119;
    constexpr int kColourEndFlag = 159;
    constexpr int kColourEditFlag = 160;
    constexpr int kColourSliceFill = 161;
    constexpr int kColourDraggedSlice = 162;
    constexpr int kColourSelectedSliceFill = 163;
    // The step numbers' grey is fixed, not a skin colour.
    constexpr COLORREF kStepNumber = RGB(125, 125, 125);
    // Four steps of 240 ticks fill a quarter of 960, so one shaded band in DrawSteps spans four
    // step cells.
    constexpr LONG kStepTicks = 240;
    constexpr LONG kQuarterTicks = 960;

    // The slice-marker edits a command runs.
    enum SliceEdit
    {
        kSliceMove,
        kSliceInsert,
        kSliceRemove
    };

    // Gives null when there is no transport or when its recorder is of another class; DragTo tests
    // for that before it touches the take.
    CRecorder* MidiRecorder()
    {
        CTransport* pTransport = GetTransport();
        return pTransport ? dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder()) : nullptr;
    }

    BOOL IsMidiRecording()
    {
        CTransport* pTransport = GetTransport();
        IMidiRecorder* pRecorder = pTransport ? pTransport->GetMidiRecorder() : nullptr;
        return pRecorder && pRecorder->IsRecording();
    }

    // Sums and shifts are done in 64 bits and brought back here: a negative value becomes 0 and
    // anything above 0x7FFFFFFF becomes that limit, so a tick never wraps to a negative number.
    LONG Clamp32(LONGLONG ll)
    {
        return static_cast<LONG>(std::clamp<LONGLONG>(ll, 0, 0x7FFFFFFF));
    }

    // A marker position keeps the tick above 16 fractional bits: 62914560 is tick 960. Code that
    // writes a position shifts the tick left by 16 again.
    LONG MarkerTick(const ULoopMarker& marker)
    {
        return Clamp32(marker.position >> 16);
    }

    // Painting and hit testing share this rule, so a flag that is not shown cannot be grabbed. A
    // marker below tick 1 has none, which keeps the clip's start free of a flag.
    BOOL IsDrawableMarker(const ULoopMarker& marker)
    {
        return !marker.disabled && MarkerTick(marker) != 0;
    }
}

CPatternTimeScaleView::CPatternTimeScaleView()
{
    m_bShowLoop = FALSE;
    // Step patterns snap to this fixed sixteenth grid in DragTo, whatever snapper the editor has
    // set.
    m_stepSnapper.SetGrid(CTimeGrid::kSixteenthNote);
}

// ---- Pattern lengths ----

LONG CPatternTimeScaleView::PlayedLength(const CPattern* pPattern)
{
    if (!pPattern)
        return 0;
    // Only step patterns are scaled; the other types play for exactly their stored duration.
    LONGLONG ll = pPattern->GetDuration();
    if (pPattern->GetType() != PATTERN_STEP)
        return Clamp32(ll);
    // The multiplier is a power of two centred on 8: 9 doubles and 7 halves. A duration of 3840
    // with multiplier 9 becomes 7680, and modifier 1 then makes it 5120. The caps keep the shift
    // counts within the width of a LONGLONG.
    const LONG r = pPattern->GetStepMult();
    if (r > 8)
        ll <<= std::min<LONG>(r - 8, 31);
    else if (r < 8)
        ll >>= std::min<LONG>(8 - r, 62);
    if (pPattern->GetStepMod() == 1)
        ll = ll * 2 / 3;
    else if (pPattern->GetStepMod() == 2)
        ll = ll * 3 / 2;
    return Clamp32(ll);
}

LONG CPatternTimeScaleView::PlayedToPatternTicks(const CPattern* pPattern, LONG lPlayed)
{
    LONGLONG ll = lPlayed;
    if (!pPattern || pPattern->GetType() != PATTERN_STEP)
        return lPlayed;
    // Undoes PlayedLength in reverse order, the modifier first and then the shift: 5120 becomes
    // 7680, then 3840. Integer division rounds down, so the way back can lose a tick: with
    // multiplier 8 and modifier 1, 100 plays as 66 and returns as 99.
    if (pPattern->GetStepMod() == 1)
        ll = ll * 3 / 2;
    else if (pPattern->GetStepMod() == 2)
        ll = ll * 2 / 3;
    const LONG r = pPattern->GetStepMult();
    if (r > 8)
        ll >>= std::min<LONG>(r - 8, 62);
    else if (r < 8)
        ll <<= std::min<LONG>(8 - r, 31);
    return Clamp32(ll);
}

// ---- The editor window's axis ----

LONG CPatternTimeScaleView::GetOriginTicks()
{
    // Without the editor window this and the three conversions below answer 0 instead of failing.
    return m_pEditor ? m_pEditor->GetScrollOriginX() : 0;
}

LONG CPatternTimeScaleView::GetOriginPixels()
{
    return m_pEditor ? m_pEditor->GetScrollOriginXPixels() : 0;
}

LONG CPatternTimeScaleView::PixelsToTicks(LONG lPixels)
{
    // Converts a width, not a position: callers add GetOriginTicks to get the tick under an x.
    return m_pEditor ? m_pEditor->PixelsToTicks(lPixels) : 0;
}

LONG CPatternTimeScaleView::TicksToPixels(LONG lTicks)
{
    return m_pEditor ? m_pEditor->TicksToPixels(lTicks) : 0;
}

COLORREF CPatternTimeScaleView::GetBackColor()
{
    return GetSkinColor(kColourBack);
}

COLORREF CPatternTimeScaleView::GetForeColor()
{
    return GetSkinColor(kColourFore);
}

CPattern* CPatternTimeScaleView::GetActivePattern() const
{
    CPattern* pPattern = nullptr;
    // A failed lookup becomes null, so callers need a single test for "nothing to edit".
    if (FAILED(GetActivePatternOf(&pPattern, GetModel())))
        return nullptr;
    return pPattern;
}

// The clip is looked up by the pattern's id. Null is a normal answer, for another pattern type, a
// missing transport or manager, or an id without a clip, so callers must test for it.
CGrooveClip* CPatternTimeScaleView::GetClip(const CPattern* pPattern)
{
    if (!pPattern || pPattern->GetType() != PATTERN_GROOVE)
        return nullptr;
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    return pManager ? pManager->FindClip(static_cast<ULONG>(pPattern->GetId())) : nullptr;
}

// ---- Geometry ----

CRect CPatternTimeScaleView::GetStepCellRect(LONG lTick)
{
    // Rounds down to the step that holds the tick: 500 gives the cell from 480 to 720. The
    // rectangle is one pixel wider on either side, except where the left edge would pass x = 0.
    const LONG t0 = std::max<LONG>(0, lTick) / kStepTicks * kStepTicks;
    const int x0 = TickToX(t0);
    const int nLeft = x0 > 0 ? x0 - 1 : 0;
    const int nRight = TickToX(t0 + kStepTicks) + 1;
    const int h = GetBandHeight();
    return CRect(nLeft, m_rcClient.bottom - 8 * h / 5, nRight, m_rcClient.bottom);
}

CRect CPatternTimeScaleView::GetSliceFlagRect(LONG lTick)
{
    // The flag is a square two thirds of the band high and centred on its tick: a band of 18 gives
    // 12 pixels, and x = 100 gives 94 to 106. DrawSlices computes the same size for its stamp, so
    // the two formulas must change together.
    const int s = 2 * GetBandHeight() / 3;
    const int nLeft = TickToX(lTick) - s / 2;
    return CRect(nLeft, m_rcClient.bottom - s, nLeft + s, m_rcClient.bottom);
}

// ---- Lifecycle ----

void CPatternTimeScaleView::OnInitialUpdate()
{
    // An editor window that is already set is kept. Otherwise it is found through the splitter the
    // ruler sits in, and under any other kind of parent it stays null, in which case only the
    // background is painted.
    if (!m_pEditor)
    {
        CWnd* pParent = GetParent();
        if (dynamic_cast<CPSEQBlackSplitterWnd*>(pParent))
            m_pEditor = dynamic_cast<CPatternEditorSplitter*>(pParent->GetParent());
    }
    if (m_pEditor)
    {
        if (!m_pScrollMgr)
            SetScrollSource(&m_pEditor->GetHScrollMgr());
        if (!m_pSnapper)
            SetSnapper(m_pEditor->GetNoteSnapper());
    }
    CTimeScaleBaseView::OnInitialUpdate();
    CPattern* pPattern = GetActivePattern();
    // This flag rules both the painting of the end and edit flags and their hit test, so an audio
    // pattern neither shows nor offers them. OnUpdate works it out again on the hints in 0x61.
    m_bShowPatternMarkers = pPattern && pPattern->GetType() != PATTERN_AUDIO;
}

// Gives the now tick in pattern time. A looping preview comes first, then a MIDI recording, and
// otherwise the answer is 0. The value -1 means the play position lies outside the recorded
// instance; painting and invalidation skip negative ticks.
LONG CPatternTimeScaleView::ComputeNowTick(LONG lPlay)
{
    CMidiDoc* pModel = GetModel();
    CPattern* pPattern = GetActivePattern();
    IAudioTransport* pAudio = GetAudioTransport();
    if (pPattern && pAudio && (pAudio->GetPlayMode() & 1))
    {
        // The active pattern loops in preview: the now tick wraps at its played length.
        const LONG lLength = PlayedLength(pPattern);
        // With a played length of 3840, play position 4000 wraps to 160. A length of 0 skips the
        // modulo, which would divide by zero.
        const LONG lPlayed = lLength > 0 ? std::max<LONG>(0, lPlay) % lLength : std::max<LONG>(0, lPlay);
        return PlayedToPatternTicks(pPattern, lPlayed);
    }
    if (pModel && IsMidiRecording())
    {
        CPatternInstance* pInstance = nullptr;
        CTrack* pTrack = nullptr;
        const LONG lId = pModel->GetActivePatternInstanceId();
        if (lId != -1 && SUCCEEDED(pModel->FindPatternInstance(lId, &pInstance, &pTrack)) && pInstance)
            return pInstance->Contains(lPlay) ? pInstance->ToPatternTime(lPlay) : -1;
        // Without an active instance the raw play position serves only when a container is active
        // but no pattern exists.
        return (!pPattern && pModel->GetActiveContainerId() != -1) ? lPlay : 0;
    }
    return 0;
}

void CPatternTimeScaleView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (!m_hWnd)
        return;
    // The hint is a set of bits, so one call can pass several of the tests in this method.
    if (lHint & 0x800)
    {
        const DWORD dwNow = ::GetTickCount();
        // The unsigned difference stays right when the tick count wraps: 5 minus 0xFFFFFFFB is 10.
        if (!s_bPatternTickSeen || dwNow - s_dwLastPatternTick > kPatternTickInterval)
        {
            s_dwLastPatternTick = dwNow;
            s_bPatternTickSeen = TRUE;
            IAudioTransport* pAudio = GetAudioTransport();
            if (m_bShowNow && pAudio)
            {
                const LONG lNow = ComputeNowTick(pAudio->GetPlayPosition(TRUE));
                if (lNow != m_lNowTick)
                {
                    // Only the old and the new place are repainted, one step cell each in a step
                    // pattern and one measure each in the others. InvalidateRect merely queues the
                    // area, so the paint that follows already sees the new tick.
                    CPattern* pPattern = GetActivePattern();
                    const BOOL bStep = pPattern && pPattern->GetType() == PATTERN_STEP;
                    if (m_lNowTick >= 0)
                        InvalidateRect(bStep ? GetStepCellRect(m_lNowTick) : GetMeasureRect(m_lNowTick), FALSE);
                    m_lNowTick = lNow;
                    if (lNow >= 0 && m_nDragKind != kDragNow)
                        InvalidateRect(bStep ? GetStepCellRect(lNow) : GetMeasureRect(lNow), FALSE);
                }
            }
        }
    }
    if (lHint & 0x61)
    {
        CPattern* pPattern = GetActivePattern();
        m_bShowPatternMarkers = pPattern && pPattern->GetType() != PATTERN_AUDIO;
        Invalidate(FALSE);
    }
    if (lHint & 0x1002)
        Invalidate(FALSE);
}

// ---- Painting ----

void CPatternTimeScaleView::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    // A paint can come before the cached client rectangle has been filled; all geometry below
    // depends on it.
    if (m_rcClient.IsRectEmpty() && m_hWnd)
        GetClientRect(&m_rcClient);
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    if (rcClip.IsRectEmpty())
        return;
    const int nKind = GetActivePatternKind(GetModel());
    CPattern* pPattern = GetActivePattern();
    if (!m_pEditor || nKind == 0 || nKind == 4 || !pPattern)
    {
        pDC->FillSolidRect(&rcClip, GetBackColor());
        return;
    }
    // Both paint paths end with this step, so the flags and the edge lines lie over whatever the
    // pattern type drew beneath.
    auto drawMarkers = [&](CDC* pTarget) {
        const int nSaved = pTarget->SaveDC();
        const COLORREF crEdge = GetSkinColor(kColourEdge);
        if (m_pEditor->GetEditorView())
        {
            // Slice flags come first, so the end and edit flags cover them. HitTest keeps the same
            // precedence by trying those two before the slices.
            DrawSlices(pTarget, pPattern);
            if (m_bShowPatternMarkers)
            {
                DrawMarkerFlag(pTarget, pPattern->GetDuration(), 1, GetSkinColor(kColourEndFlag));
                DrawMarkerFlag(pTarget, pPattern->GetEditMarker(), 2, GetSkinColor(kColourEditFlag));
            }
        }
        pTarget->FillSolidRect(CRect(m_rcClient.left, m_rcClient.top, m_rcClient.right, m_rcClient.top + 1), crEdge);
        pTarget->FillSolidRect(CRect(m_rcClient.right - 1, m_rcClient.top, m_rcClient.right, m_rcClient.bottom), crEdge);
        pTarget->RestoreDC(nSaved);
    };
    if (pPattern->GetType() == PATTERN_MIDI || pPattern->GetType() == PATTERN_GROOVE)
    {
        // The measures, beats and now measure as every ruler draws them; the loop is off.
        CTimeScaleBaseView::OnDraw(pDC);
        drawMarkers(pDC);
        return;
    }
    // These rulers fill the background and then paint over it, so the work is done in a memory DC
    // rather than directly on the target.
    CMemDC memDC(pDC);
    const int nSaved = memDC.SaveDC();
    if (pPattern->GetType() == PATTERN_STEP)
        DrawSteps(&memDC, rcClip, pPattern);
    else
        memDC.FillSolidRect(&rcClip, GetBackColor());
    drawMarkers(&memDC);
    memDC.RestoreDC(nSaved);
}

void CPatternTimeScaleView::DrawSteps(CDC* pDC, const CRect& rcClip, CPattern* pPattern)
{
    CMidiDoc* pModel = GetModel();
    const LONG lOrigin = GetOriginTicks();
    // The quarters, in two alternating shades.
    const LONG q0 = std::max<LONG>(0, lOrigin / kQuarterTicks);
    // The sum is taken in 64 bits, as the origin may lie near the LONG limit. With an origin of
    // 3000 and 4000 visible ticks, the quarters 3 to 7 are painted. The loop's own cap bounds the
    // work if the scale gives an extreme range.
    const LONG q1 = static_cast<LONG>((static_cast<LONGLONG>(lOrigin) + PixelsToTicks(m_rcClient.right)) / kQuarterTicks);
    pDC->FillSolidRect(&rcClip, GetBackColor());
    for (LONG i = q0; i <= q1 && i - q0 < 100000; ++i)
    {
        const CRect rc(TickToX(i * kQuarterTicks), m_rcClient.top, TickToX((i + 1) * kQuarterTicks), m_rcClient.bottom);
        pDC->FillSolidRect(&rc, GetSkinColor((i % 2) == 0 ? kColourStepEven : kColourStepOdd));
    }
    // The step holding the play position.
    if (m_bShowNow && m_lNowTick >= 0)
    {
        CRect rc = GetStepCellRect(m_lNowTick);
        rc.DeflateRect(2, 4, 2, 1);
        // At a small zoom the deflated cell can turn inside out; it is then not drawn.
        if (rc.Width() >= 0)
        {
            const COLORREF crNow = GetSkinColor(kColourStepNow);
            CPen pen;
            CBrush brush;
            if (pen.CreatePen(PS_SOLID, 1, crNow) && brush.CreateSolidBrush(crNow))
            {
                // The old objects must go back into the DC before the pen and brush go out of
                // scope, because a GDI object cannot be deleted properly while it is selected.
                CPen* pOldPen = pDC->SelectObject(&pen);
                CBrush* pOldBrush = pDC->SelectObject(&brush);
                pDC->Rectangle(&rc);
                pDC->SelectObject(pOldBrush);
                pDC->SelectObject(pOldPen);
            }
        }
    }
    // The step numbers: every k-th step, so that the labels never overlap.
    CSnapper* pGrid = m_pEditor->GetStepSnapper();
    // The lower limit of 1 protects the divisions by L below, whatever grid the snapper reports.
    const LONG L = std::max<LONG>(1, pGrid ? pGrid->GetGridTicks() : kStepTicks);
    const LONG lFirst = pGrid ? std::max<LONG>(0, pGrid->Snap(lOrigin, pModel, 0)) : lOrigin / L * L;
    const LONG N = PlayedLength(pPattern) / L;
    CFont* pOldFont = CNWControl::GetSmallFont() ? pDC->SelectObject(CNWControl::GetSmallFont()) : nullptr;
    CString strWidest;
    // The highest step number stands for the widest label, and its blanks leave a gap between
    // neighbours.
    strWidest.Format(u" %d ", static_cast<int>(N));
    const LONG lLabelTicks = PixelsToTicks(pDC->GetTextExtent(strWidest).cx);
    // With steps of 240 ticks, a label 300 ticks wide gives k = 2, so 1, 3, 5 are shown; one 200
    // ticks wide gives k = 1 and every step is numbered.
    const LONG k = lLabelTicks < L ? 1 : lLabelTicks / L + 1;
    pDC->SetTextColor(kStepNumber);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextAlign(TA_BOTTOM | TA_CENTER);
    const LONGLONG llEnd = static_cast<LONGLONG>(lFirst) + PixelsToTicks(rcClip.right);
    int nGuard = 0;
    for (LONGLONG m = lFirst; m < llEnd && nGuard < 100000; m += L, ++nGuard)
    {
        // The step index counts from tick 0, not from the first visible step, so the same steps
        // keep their numbers while the ruler scrolls. The text shows the index plus one.
        const LONG j = static_cast<LONG>(m / L);
        if (j % k != 0)
            continue;
        CString text;
        text.Format(u"%d", static_cast<int>(j + 1));
        const int x = (TickToX(static_cast<LONG>(m)) + TickToX(static_cast<LONG>(m + L))) / 2;
        pDC->TextOut(x, m_rcClient.bottom - 3, text);
    }
    if (pOldFont)
        pDC->SelectObject(pOldFont);
}

void CPatternTimeScaleView::DrawSliceFlag(CDC* pDC, LONG lTick, COLORREF crPen, COLORREF crFill)
{
    CPen pen;
    CBrush brush;
    // If either object cannot be created the flag is left out, and nothing has been selected that
    // would need to go back.
    if (!pen.CreatePen(PS_SOLID, 1, crPen) || !brush.CreateSolidBrush(crFill))
        return;
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    PaintSliceFlag(pDC, lTick);
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
}

void CPatternTimeScaleView::PaintSliceFlag(CDC* pDC, LONG lTick)
{
    const CRect r = GetSliceFlagRect(lTick);
    // A triangle that points down, its tip at the bottom edge on the marker's tick.
    const POINT pts[3] = {{(r.left + r.right) / 2, r.bottom}, {r.right, r.top}, {r.left, r.top}};
    pDC->Polygon(pts, 3);
}

void CPatternTimeScaleView::DrawSlices(CDC* pDC, CPattern* pPattern)
{
    CGrooveClip* pClip = GetClip(pPattern);
    if (!pClip)
        return;
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    const CSliceMarkerManager& markers = pClip->GetMarkerManager();
    // The flag is drawn once into a stamp, a small bitmap keyed by a colour no flag uses, and
    // the stamp copied for every flag in marker order, so that overlapping flags cover each
    // other as drawn one by one. Fills and outlines are not anti-aliased, so a flag's pixels
    // are the stamp's wherever it lands. A flag reaching left of x = 0 (its middle rounds
    // otherwise) and the selected flag are drawn themselves.
    constexpr COLORREF kStampKey = RGB(255, 0, 255);
    // Must equal the size in GetSliceFlagRect, or the stamped flags would differ from the drawn
    // ones and from the area that answers the mouse.
    const int s = 2 * GetBandHeight() / 3;
    const int nStampTop = m_rcClient.bottom - s;
    CDC stampDC;
    CBitmap stamp;
    CBitmap* pOldStamp = nullptr;
    BOOL bStamp = FALSE;
    auto makeStamp = [&]() {
        // The outline includes the points at s, so a flag of 12 covers the pixels 0 to 12 and
        // needs a bitmap 13 wide and high.
        if (s <= 0 || !stampDC.CreateCompatibleDC(pDC) || !stamp.CreateCompatibleBitmap(pDC, s + 1, s + 1))
            return FALSE;
        // The old bitmap is remembered before the pen and brush are tried, so the cleanup after
        // the loop also works when the stamp fails halfway.
        pOldStamp = stampDC.SelectObject(&stamp);
        stampDC.FillSolidRect(0, 0, s + 1, s + 1, kStampKey);
        CPen pen;
        CBrush brush;
        if (!pen.CreatePen(PS_SOLID, 1, GetSkinColor(kColourSlicePen)) || !brush.CreateSolidBrush(GetSkinColor(kColourSliceFill)))
            return FALSE;
        CPen* pOldPen = stampDC.SelectObject(&pen);
        CBrush* pOldBrush = stampDC.SelectObject(&brush);
        const POINT pts[3] = {{s / 2, s}, {s, 0}, {0, 0}};
        stampDC.Polygon(pts, 3);
        stampDC.SelectObject(pOldBrush);
        stampDC.SelectObject(pOldPen);
        return TRUE;
    };
    // The stamp is made at the first ordinary flag that needs it and is tried only once. If that
    // fails, each flag is drawn directly.
    BOOL bTried = FALSE;
    int nLastCentre = 0;
    const int nCount = markers.GetMarkerCount();
    for (int i = 0; i < nCount; ++i)
    {
        const ULoopMarker& marker = markers.GetMarker(i);
        if (!IsDrawableMarker(marker))
            continue;
        const LONG lTick = MarkerTick(marker);
        const CRect rc = GetSliceFlagRect(lTick);
        const int nCentre = (rc.left + rc.right) / 2;
        // Markers closer than 3 pixels to the last one drawn would hide each other. The
        // thinning runs from the first marker whatever part is repainted, so that a part shows
        // the flags a whole paint shows there.
        if (nCentre < nLastCentre + 3)
            continue;
        // Only a kept flag moves this mark: of the centres 100, 102 and 103, the second is skipped
        // and the third is shown.
        nLastCentre = nCentre;
        // A flag's outline reaches the column of its right edge. The markers are in ascending
        // position: past the repainted area's right edge none is left to draw.
        if (rc.right < rcClip.left)
            continue;
        if (rc.left >= rcClip.right)
            break;
        if (i == m_nSelectedSlice)
        {
            DrawSliceFlag(pDC, lTick, GetSkinColor(kColourSelectedSlicePen), GetSkinColor(kColourSelectedSliceFill));
            continue;
        }
        if (!bTried)
        {
            bTried = TRUE;
            bStamp = makeStamp();
        }
        // Integer division rounds toward zero, so a negative middle lands differently. With s =
        // 13, left = -7 and right = 6, the drawn tip is at 0 but the stamp's would be at -1. Those
        // flags are drawn directly.
        if (bStamp && rc.left + rc.right >= 0)
            pDC->TransparentBlt(rc.left, nStampTop, s + 1, s + 1, &stampDC, 0, 0, s + 1, s + 1, kStampKey);
        else
            DrawSliceFlag(pDC, lTick, GetSkinColor(kColourSlicePen), GetSkinColor(kColourSliceFill));
    }
    // The bitmap is destroyed before the DC, being declared after it, so it must be taken out of
    // the DC first.
    if (pOldStamp)
        stampDC.SelectObject(pOldStamp);
    // Drawn last, so the moving flag lies above the others. The selected marker keeps its flag at
    // the old place, since the marker itself moves only in EndDrag.
    if (m_nSelectedSlice >= 0 && m_nDragKind == kDragSlice)
        DrawSliceFlag(pDC, m_lDraggedSlice, GetSkinColor(kColourDraggedSlice), GetSkinColor(kColourDraggedSlice));
}

void CPatternTimeScaleView::DrawNowMarker(CDC* pDC)
{
    const LONG t = m_lNowTick;
    if (t < 0)
        return;
    const CRect rc = GetMeasureRect(t);
    if (rc.IsRectEmpty())
        return;
    CHatchOverlay overlay;
    // The measure is tinted red while MIDI is being recorded and green otherwise.
    const COLORREF cr = IsMidiRecording() ? RGB(200, 100, 100) : RGB(50, 207, 50);
    if (overlay.Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 127, cr))
        overlay.Fill(pDC->GetSafeHdc(), &rc);
}

// ---- Hit test and drags ----

int CPatternTimeScaleView::HitTest(UINT nFlags, CPoint point)
{
    CPattern* pPattern = GetActivePattern();
    if (!m_pEditor || !pPattern)
        return kDragNone;
    if (m_bShowPatternMarkers)
    {
        if (GetFlagRect(pPattern->GetDuration(), 1).PtInRect(point))
            return kDragPatternEnd;
        if (GetFlagRect(pPattern->GetEditMarker(), 2).PtInRect(point))
            return kDragEditMarker;
        if (CGrooveClip* pClip = GetClip(pPattern))
        {
            CSliceMarkerManager& markers = pClip->GetMarkerManager();
            for (int i = 0; i < markers.GetMarkerCount(); ++i)
            {
                const ULoopMarker& marker = markers.GetMarker(i);
                // The marker's index is added to kDragSlice, so that one number carries both.
                // Every value from kDragSlice upward therefore means a slice, and no other drag
                // kind may be given a number there. BeginDrag and OnRButtonUp subtract it again.
                if (IsDrawableMarker(marker) && GetSliceFlagRect(MarkerTick(marker)).PtInRect(point))
                    return kDragSlice + i;
            }
        }
    }
    return CTimeScaleBaseView::HitTest(nFlags, point);
}

void CPatternTimeScaleView::BeginDrag(int nKind, int x, int, UINT)
{
    CPattern* pPattern = GetActivePattern();
    if (!m_pEditor || !pPattern)
        return;
    if (nKind == kDragPatternEnd)
    {
        if (pPattern->GetType() == PATTERN_AUDIO)
            return;
        // The start value is kept for CancelPatternDrag, which restores it, and for EndDrag, which
        // uses it to tell whether anything changed.
        m_lDragStartTick = pPattern->GetDuration();
        m_lDragStartOrigin = GetOriginTicks();
        // Keeps the distance between the mouse and the marker so that the end does not jump on the
        // first move. With x = 403, an origin of 100 pixels and the end at pixel 500, the offset
        // is 3, and DragTo subtracts it again.
        m_nGrabOffset = static_cast<int>(x + GetOriginPixels() - TicksToPixels(m_lDragStartTick));
        m_nDragKind = kDragPatternEnd;
    }
    else if (nKind == kDragEditMarker)
    {
        m_lDragStartTick = pPattern->GetEditMarker();
        m_nDragKind = kDragEditMarker;
    }
    else if (nKind >= kDragSlice)
    {
        CGrooveClip* pClip = GetClip(pPattern);
        const int i = nKind - kDragSlice;
        // The index came from an earlier hit test, so it is checked against the present marker
        // count before it is used.
        if (!pClip || i >= pClip->GetMarkerManager().GetMarkerCount())
            return;
        // Both ticks start equal, so a press and release without a move leaves nothing for EndDrag
        // to commit.
        m_lDragStartTick = m_lDraggedSlice = MarkerTick(pClip->GetMarkerManager().GetMarker(i));
        m_nSelectedSlice = i;
        m_nDragKind = kDragSlice;
        if (CPatternEditorView* pGrid = m_pEditor->GetEditorView())
            pGrid->SetDraggedSlice(i, m_lDraggedSlice);
    }
    else
    {
        // The now measure and empty parts of the ruler start nothing here.
        return;
    }
    // Reached only when a drag has begun. Free scrolling and the mouse capture must both be ended
    // again, which EndDrag and CancelPatternDrag do; the capture keeps moves coming while the
    // mouse is outside the ruler.
    m_pEditor->SetHorizontalFreeScroll(TRUE);
    SetCapture();
}

void CPatternTimeScaleView::DragTo(int x, int, UINT nFlags)
{
    CPattern* pPattern = GetActivePattern();
    CMidiDoc* pModel = GetModel();
    if (!m_pEditor || !pPattern || m_nDragKind == kDragNone)
        return;
    const LONG lOrigin = GetOriginTicks();
    const LONG t = Clamp32(static_cast<LONGLONG>(lOrigin) + PixelsToTicks(x - m_nGrabOffset));
    const BOOL bStep = pPattern->GetType() == PATTERN_STEP;
    // The snapper depends on the pattern: the fixed step grid, the editor's groove snapper, or the
    // ruler's own. Shift turns snapping off, except in step patterns, which stay on whole steps.
    CSnapper* pSnapper = bStep ? &m_stepSnapper
                               : pPattern->GetType() == PATTERN_GROOVE ? m_pEditor->GetGrooveSnapper(pModel) : m_pSnapper;
    LONG d = t;
    if (pSnapper && (bStep || !(nFlags & MK_SHIFT)))
        d = std::max<LONG>(0, pSnapper->Snap(t, pModel, 1));
    switch (m_nDragKind)
    {
    case kDragPatternEnd:
        // The minimum is applied after snapping, because a snap near the start can give 0.
        d = std::max<LONG>(d, kMinPatternLength);
        if (d != pPattern->GetDuration())
        {
            const LONG lOld = pPattern->GetDuration();
            pPattern->SetDuration(d);
            UpdateStatusText(d, d);
            // The broadcast below names this view as its sender and therefore passes it by, so the
            // old and new flag areas are invalidated here.
            InvalidateFlags(lOld, d, 1);
            if (CDocument* pDoc = GetDocument())
                pDoc->UpdateAllViews(this, 0x2, nullptr);
            // A take being recorded into this very pattern must follow its new length.
            if (CRecorder* pRecorder = MidiRecorder())
                if (pRecorder->IsRecording() && pRecorder->IsPatternRecording(pPattern->GetId()))
                    pRecorder->SetTakeLength(pPattern->GetId(), d);
        }
        break;
    case kDragEditMarker:
        // The edit marker is written straight to the pattern and EndDrag leaves it as it is; only
        // a cancelled drag puts the start tick back.
        pPattern->SetEditMarker(d);
        UpdateStatusText(d, pPattern->GetDuration());
        Invalidate(FALSE);
        UpdateWindow();
        break;
    case kDragSlice:
        if (m_nSelectedSlice >= 0)
        {
            // Only the preview moves here. The clip's marker stays untouched until EndDrag, so
            // cancelling a slice drag has nothing to restore in the clip.
            m_lDraggedSlice = d;
            UpdateStatusText(d, pPattern->GetDuration());
            Invalidate(FALSE);
            UpdateWindow();
            if (CPatternEditorView* pGrid = m_pEditor->GetEditorView())
            {
                pGrid->SetDraggedSlice(m_nSelectedSlice, d);
                pGrid->UpdateWindow();
            }
        }
        break;
    default:
        break;
    }
    // Of the raw and the snapped tick, the one further along in the direction of the drag is kept
    // visible. With t = 1000 and d = 960, a drag to the right asks for 1000 and one to the left
    // for 960.
    const LONG lTarget = (PixelsToTicks(x) > 0 && d >= lOrigin) ? std::max(t, d) : std::min(t, d);
    m_pEditor->KeepTimeVisible(lTarget, TRUE);
}

BOOL CPatternTimeScaleView::EndDrag(UINT)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (m_pEditor)
        m_pEditor->SetHorizontalFreeScroll(FALSE);
    CPattern* pPattern = GetActivePattern();
    CMidiDoc* pModel = GetModel();
    CDocument* pDoc = GetDocument();
    if (pPattern && pModel)
    {
        if (m_nDragKind == kDragPatternEnd)
        {
            // The length went straight to the pattern while dragging; it goes back and is set
            // again as one undoable change.
            const LONG lNew = pPattern->GetDuration();
            pPattern->SetDuration(m_lDragStartTick);
            // S_FALSE counts as success, so an unchanged length still sends hint 0x2. If the drag
            // also began with the view scrolled to tick 0, the hint becomes 0x6. The sender is
            // null here, so this ruler is updated as well.
            HRESULT hr = S_FALSE;
            if (lNew != m_lDragStartTick)
                hr = pModel->SetPatternAttributes(pPattern->GetId(), nullptr, &lNew, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr);
            if (pDoc)
                pDoc->UpdateAllViews(nullptr, (SUCCEEDED(hr) ? 0x2 : 0) | (m_lDragStartOrigin == 0 ? 0x4 : 0), nullptr);
        }
        else if (m_nDragKind == kDragSlice && m_nSelectedSlice >= 0)
        {
            // Dropping the flag back on its start tick opens no command and so leaves no undo
            // entry.
            if (m_lDraggedSlice != m_lDragStartTick)
            {
                const HRESULT hr = RunSliceCommand(kIdsMoveSlice, pPattern, GetClip(pPattern), kSliceMove, m_nSelectedSlice,
                                                   static_cast<LONGLONG>(m_lDraggedSlice) << 16);
                if (pDoc)
                    pDoc->UpdateAllViews(nullptr, FAILED(hr) ? 0x2 : 0, nullptr);
            }
            // Cleared before the immediate repaint: the drag kind is still set at this point, and
            // only the reset selection stops DrawSlices from painting the dragged flag once more.
            ClearSliceDrag();
            Invalidate(FALSE);
            UpdateWindow();
        }
    }
    // Runs for every kind of drag, and also when the pattern or the model has gone in the
    // meantime, so no drag state outlives the button.
    ClearDrag();
    m_lLastDragTick = -1;
    m_lDragStartOrigin = -1;
    ClearSliceDrag();
    return FALSE;
}

void CPatternTimeScaleView::ClearSliceDrag()
{
    m_nSelectedSlice = -1;
    m_lDraggedSlice = 0;
    if (m_pEditor)
        if (CPatternEditorView* pGrid = m_pEditor->GetEditorView())
        {
            // The grid keeps its own copy of the dragged slice, so it has to be told with index -1
            // and repainted too.
            pGrid->SetDraggedSlice(-1, 0);
            pGrid->Invalidate(FALSE);
        }
}

// Runs one slice edit as one command: the marker change and the rebuilt events record their undo
// in a single compound step, which is then committed and submitted. llPosition carries 16
// fractional bits. An insert ignores nIndex, and a removal ignores llPosition.
HRESULT CPatternTimeScaleView::RunSliceCommand(UINT nLabel, CPattern* pPattern, CGrooveClip* pClip, int nEdit, int nIndex,
                                               LONGLONG llPosition)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || !pPattern || !pClip)
        return E_FAIL;
    // A command already open refuses the edit: a slice change is never made without its undo.
    CMvCommand* pCommand = nullptr;
    if (FAILED(CMvCommand::Open(&pCommand, pModel, CString(LoadResString(nLabel)), 0x2)) || !pCommand)
        return E_FAIL;
    CUndoMultiStep* pMulti = new (std::nothrow) CUndoMultiTrackEditMultiStep(pModel, pPattern->GetId());
    if (!pMulti)
    {
        // Nothing has been changed yet, so dropping the open command is the whole cleanup.
        pCommand->CancelAndDelete();
        return E_OUTOFMEMORY;
    }
    HRESULT hr = E_FAIL;
    {
        // The inner scope ends the lock before the step is committed and the command submitted.
        CPatternUsersLock users(pModel, pPattern->GetId());
        CSliceMarkerManager& markers = pClip->GetMarkerManager();
        BOOL bDone = FALSE;
        switch (nEdit)
        {
        case kSliceMove:
            // The calls report success differently: a move or a removal gives 1, while an insert
            // gives a value of 0 or more.
            bDone = markers.MoveMarker(nIndex, llPosition, TRUE, pMulti) == 1;
            break;
        case kSliceInsert:
            bDone = markers.AddMarker(LOOP_MARKER_MANUAL, llPosition, 0, 0, -1, TRUE, pMulti) >= 0;
            break;
        case kSliceRemove:
            bDone = markers.DeleteMarker(nIndex, TRUE, pMulti) == 1;
            break;
        default:
            break;
        }
        // The events are rebuilt after the marker change and with the same compound step, so undo
        // covers both. If the edit failed they are not touched and hr keeps E_FAIL.
        if (bDone)
            hr = markers.RebuildEvents(TRUE, pMulti);
    }
    // A failing edit's steps go back with the compound step, and the command is dropped.
    hr = CommitMultiStep(pCommand, pMulti, hr);
    if (SUCCEEDED(hr))
        hr = pCommand->Submit(GetCommandHistory());
    // Catches a failed edit, a failed commit and a refused submit alike.
    if (FAILED(hr))
        pCommand->CancelAndDelete();
    return hr;
}

void CPatternTimeScaleView::UpdateStatusText(LONG lTick, LONG lEnd)
{
    if (!m_pEditor)
        return;
    CPattern* pPattern = GetActivePattern();
    CString strPosition;
    // Step patterns show the step and the count: tick 480 of 3840 reads 3/16. The smaller value is
    // taken because the end itself, tick 3840, would otherwise read 17/16.
    if (pPattern && pPattern->GetType() == PATTERN_STEP)
        strPosition.Format(u"%d/%d", static_cast<int>(std::min<LONG>(lTick / kStepTicks + 1, lEnd / kStepTicks)),
                           static_cast<int>(lEnd / kStepTicks));
    else
    {
        const int nValue = static_cast<int>(lTick);
        const int nMin = 0;
        const int nMax = INT_MAX;
        CPropMBT mbt(GetModel(), &nValue, &nMin, &nMax);
        mbt.Format(&strPosition);
        strPosition.Remove(u' ');
    }
    m_pEditor->SetMessageText(u"--", strPosition);
}

void CPatternTimeScaleView::CancelPatternDrag()
{
    if (m_nDragKind != kDragNone)
    {
        // The length and the edit marker were written live during the drag, so their start values
        // go back directly, without a command. A slice needs only its preview cleared.
        if (CPattern* pPattern = GetActivePattern())
        {
            if (m_nDragKind == kDragPatternEnd)
                pPattern->SetDuration(m_lDragStartTick);
            else if (m_nDragKind == kDragEditMarker)
                pPattern->SetEditMarker(m_lDragStartTick);
        }
        ClearDrag();
        m_lLastDragTick = -1;
        m_lDragStartOrigin = -1;
        ClearSliceDrag();
        m_bCancelled = TRUE;
        Invalidate(FALSE);
    }
    // Done even when no drag is running. The capture goes last because ReleaseCapture sends
    // WM_CAPTURECHANGED at once, and by then the drag state has been reset.
    if (m_pEditor)
        m_pEditor->SetHorizontalFreeScroll(FALSE);
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

// ---- Messages ----

void CPatternTimeScaleView::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A press on the ruler makes the note grid the active edit target before the base class
    // handles the press; the target is set only when it differs.
    if (m_pEditor)
        if (CPatternEditorView* pGrid = m_pEditor->GetEditorView())
            if (CEditContext* pContext = GetViewEditContext(GetDocument()))
                if (pContext->GetActiveTarget() != pGrid)
                    pContext->SetActiveTarget(pGrid);
    CTimeScaleBaseView::OnLButtonDown(nFlags, point);
}

void CPatternTimeScaleView::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Only ends a drag: a click here does not move the play position.
    if (m_nDragKind != kDragNone)
    {
        // The release point is applied first, so the committed value matches where the button went
        // up even if no move message came for that spot.
        DragTo(point.x, point.y, nFlags);
        EndDrag(nFlags);
    }
    // Default passes the message to the default window procedure and leaves out the base class's
    // own handler.
    Default();
}

void CPatternTimeScaleView::OnRButtonUp(UINT nFlags, CPoint point)
{
    CPattern* pPattern = GetActivePattern();
    CGrooveClip* pClip = GetClip(pPattern);
    if (m_pEditor && pClip && m_bShowPatternMarkers)
    {
        const int nHit = HitTest(nFlags, point);
        if (nHit >= kDragSlice)
        {
            // The tick is read before the command runs, because afterwards the index may belong to
            // another marker or to none.
            const LONG lTick = MarkerTick(pClip->GetMarkerManager().GetMarker(nHit - kDragSlice));
            RunSliceCommand(kIdsRemoveSlice, pPattern, pClip, kSliceRemove, nHit - kDragSlice, 0);
            CRect rc = GetSliceFlagRect(lTick);
            // Removing a flag can bring back close neighbours that the thinning in DrawSlices had
            // hidden, so a wider strip is repainted: a 12 pixel flag gains 24 pixels on each side.
            rc.InflateRect(2 * rc.Width(), 0);
            InvalidateRect(&rc, FALSE);
            if (CPatternEditorView* pGrid = m_pEditor->GetEditorView())
            {
                pGrid->Invalidate(FALSE);
                pGrid->UpdateWindow();
            }
            UpdateWindow();
        }
    }
    Default();
}

void CPatternTimeScaleView::OnLButtonDblClk(UINT, CPoint point)
{
    CMidiDoc* pModel = GetModel();
    CPattern* pPattern = GetActivePattern();
    if (m_pEditor && pModel && pPattern)
    {
        // The double click's tick is snapped here whatever keys are held, unlike in DragTo, where
        // Shift can turn snapping off.
        LONG t = Clamp32(static_cast<LONGLONG>(GetOriginTicks()) + PixelsToTicks(point.x - m_nGrabOffset));
        if (m_pSnapper)
            t = std::max<LONG>(0, m_pSnapper->Snap(t, pModel, 1));
        // The same gesture has two meanings: in a groove pattern it inserts a slice marker, and in
        // the other types it moves the edit marker.
        if (pPattern->GetType() == PATTERN_GROOVE)
        {
            CGrooveClip* pClip = GetClip(pPattern);
            // A position at or beyond the clip's end is ignored, so no slice is requested there.
            if (pClip && t < pClip->GetLength(GROOVE_UNIT_TICKS))
            {
                RunSliceCommand(kIdsInsertSlice, pPattern, pClip, kSliceInsert, -1, static_cast<LONGLONG>(t) << 16);
                InvalidateRect(GetSliceFlagRect(t), FALSE);
                if (CPatternEditorView* pGrid = m_pEditor->GetEditorView())
                    pGrid->Invalidate(FALSE);
            }
        }
        else
        {
            // The old flag's area must be invalidated before the marker changes, since it is
            // computed from the marker's present tick.
            InvalidateRect(GetFlagRect(pPattern->GetEditMarker(), 2), FALSE);
            pPattern->SetEditMarker(t);
            InvalidateRect(GetFlagRect(t, 2), FALSE);
        }
        UpdateWindow();
    }
    Default();
}

void CPatternTimeScaleView::OnCancelMode()
{
    // Windows sends this message when something such as a dialog takes over the input; an
    // unfinished drag is then reverted, not committed.
    CancelPatternDrag();
    Default();
}

void CPatternTimeScaleView::OnKeyUp(UINT nChar, UINT, UINT)
{
    if (nChar == VK_ESCAPE)
        CancelPatternDrag();
    Default();
}
