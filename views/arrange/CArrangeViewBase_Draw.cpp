// CArrangeViewBase: the paint: measure lines, lane separators, instance strips with their notes
// and frames, and the overlay of border, lasso and now line, drawn off screen and copied once.
// Stand-in: waveforms of groove clips and audio, loop notches, the trigger-key icon and the
// measure bands' label-wide grouping are not drawn yet; the bands alternate per measure.

#include "CArrangeViewBase.h"

#include "CEditContext.h"
#include "CHScrollZoomMgr.h"
#include "CMemDC.h"
#include "CPattern.h"
#include "CTrack.h"
#include "IAudioTransport.h"
#include "IViewHost.h"
#include "SkinColors.h"

#include <algorithm>

namespace
{
COLORREF Scaled(COLORREF cr, double dFactor)
{
    auto channel = [dFactor](int c) { return static_cast<BYTE>(std::min(255.0, c * dFactor)); };
    return RGB(channel(GetRValue(cr)), channel(GetGValue(cr)), channel(GetBValue(cr)));
}

void Line(CDC* pDC, int x0, int y0, int x1, int y1, COLORREF cr)
{
    CPen pen(PS_SOLID, 1, cr);
    CPen* pOld = pDC->SelectObject(&pen);
    pDC->MoveTo(x0, y0);
    pDC->LineTo(x1, y1);
    pDC->SelectObject(pOld);
}
}

void CArrangeViewBase::OnDraw(CDC* pDC)
{
    if (!pDC || !HasFrame())
        return;
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    if (rcClip.IsRectEmpty())
        return;
    // Off screen: a memory DC of the clip box, copied back once.
    CMemDC memDC(pDC);
    const int nSaved = memDC.SaveDC();
    DrawContents(&memDC, rcClip);
    DrawOverlay(&memDC);
    memDC.RestoreDC(nSaved);
}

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
    // Measure bands and lines: each measure alternates 38 and 39, the active lane 40 and 41.
    const short nActive = pModel->GetActiveContainerId();
    const int nActiveLane = GetContainerLane(nActive);
    const CRect rcActive = nActiveLane >= 0 ? GetLaneRect(nActiveLane) : CRect(0, 0, 0, 0);
    const LONG lLeft = ClientXToTime(rcClip.left);
    const LONG lRight = ClientXToTime(rcClip.right);
    const LONG lBar = std::max<LONG>(pModel->GetTicksPerQuarter() * 4, 1);
    LONG lMeasure = std::max<LONG>(lLeft, 0) / lBar;
    for (LONG t = lMeasure * lBar; t <= lRight; t += lBar, ++lMeasure)
    {
        const int x0 = static_cast<int>(TicksToPixels(t) - TicksToPixels(GetScrollPos()));
        const int x1 = static_cast<int>(TicksToPixels(t + lBar) - TicksToPixels(GetScrollPos()));
        const bool bOdd = (lMeasure & 1) != 0;
        pDC->FillSolidRect(x0, rc.top, x1 - x0, rc.Height(), GetSkinColor(bOdd ? 39 : 38));
        if (!rcActive.IsRectEmpty())
            pDC->FillSolidRect(x0, rcActive.top, x1 - x0, rcActive.Height(), GetSkinColor(bOdd ? 41 : 40));
        if (t > 0)
            Line(pDC, x0, rc.top, x0, rc.bottom, GetSkinColor(43));
    }
    // Lane separators.
    const int nLanes = GetLaneCount();
    const int nTop = GetTopLane();
    for (int i = nTop; i < nLanes && RowsToPixels(i - nTop) < rc.bottom; ++i)
    {
        const int y = RowsToPixels(i - nTop + 1);
        const BOOL bActive = GetLaneContainerId(i) == nActive || GetLaneContainerId(i + 1) == nActive;
        Line(pDC, rc.left, y, rc.right, y, GetSkinColor(bActive ? 42 : 43));
        if (IsAutomationShown(i) && RowsToPixels(i - nTop) + kStripLaneHeight < y)
        {
            const int yDivider = RowsToPixels(i - nTop) + kStripLaneHeight;
            Line(pDC, rc.left, yDivider, rc.right, yDivider, GetSkinColor(44));
        }
    }
    DrawLanes(pDC);
    DrawAutomation(pDC);
}

void CArrangeViewBase::DrawPatternInstance(CDC* pDC, int nLaneOffset, CPatternInstance* pInstance, BOOL bUnavailable)
{
    if (!pInstance)
        return;
    CRect rcClient;
    GetClientRect(&rcClient);
    CRect rcStrip = GetInstanceRect(*pInstance, nLaneOffset);
    CRect rc;
    if (!rc.IntersectRect(&rcStrip, &rcClient))
        return;
    const COLORREF crBase = pInstance->GetPatternColour();
    const COLORREF crOutline = Scaled(crBase, 0.75);
    const BOOL bAudio = pInstance->GetPatternType() == 3;
    const COLORREF crFill = bAudio ? GetSkinColor(56) : crBase;
    CPen pen(PS_SOLID, 1, crOutline);
    CBrush brush(crFill);
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    pDC->Rectangle(&rc);
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
    // The notes of a MIDI pattern, one line per note at its key's height.
    CPattern* pPattern = pInstance->GetPattern();
    const LONG lLength = pPattern ? pInstance->GetLength() : 0;
    if (pPattern && !bAudio && lLength > 0)
    {
        const LONG lStart = pInstance->GetStart();
        const LONG lEnd = pInstance->GetEnd();
        const LONG lRight = ClientXToTime(rcClient.right);
        const int nCount = pPattern->GetEventCount();
        LONG lRepeat = pInstance->GetLoopOrigin();
        for (int nGuard = 0; lRepeat < std::min(lEnd, lRight) && nGuard < 10000; lRepeat += lLength, ++nGuard)
        {
            for (int i = 0; i < nCount; ++i)
            {
                CNivoEvent event;
                if (pPattern->CopyEventAt(i, &event) != S_OK)
                    break;
                if (!event.IsNote())
                    continue;
                const LONG t0 = lRepeat + event.GetTime();
                if (event.GetTime() >= lLength || t0 >= lEnd)
                    break;
                if (t0 < lStart)
                    continue;
                const int nKey = std::clamp<int>(event.note.bKey, 0, 127);
                const DWORD dwDuration = event.note.dwDuration;
                const int y = rcStrip.top + (rcStrip.Height() - 1) * (127 - nKey) / 127;
                const int x0 = TimeToClientX(t0);
                const int x1 = std::min(TimeToClientX(std::min(t0 + std::max<LONG>(static_cast<LONG>(std::min<DWORD>(dwDuration, 0x7FFFFFF)), 1), lEnd)), rc.right);
                if (x1 >= rc.left)
                    Line(pDC, std::max(x0, rc.left), y, std::max(x1, x0 + 1), y, crOutline);
            }
        }
    }
    if (rcStrip.Width() > 24)
    {
        CRect rcName(rcStrip.left + 4, rcStrip.top + 1, rcStrip.right, rcStrip.top + rcStrip.Height() / 2);
        pDC->SetTextColor(bAudio ? crOutline : GetSkinColor(59));
        pDC->DrawText(pInstance->GetDisplayName(), &rcName, DT_LEFT);
    }
    if (bUnavailable)
    {
        CPen black(PS_SOLID, 2, RGB(0, 0, 0));
        CPen* pOld = pDC->SelectObject(&black);
        pDC->SelectStockObject(NULL_BRUSH);
        pDC->Ellipse(rc.left + 2, rc.top + 2, rc.left + 18, rc.top + 18);
        pDC->MoveTo(rc.left + 14, rc.top + 5);
        pDC->LineTo(rc.left + 4, rc.top + 16);
        pDC->SelectObject(pOld);
    }
}

void CArrangeViewBase::DrawInstanceFrames(CDC* pDC, int nLaneOffset, CPatternInstance* pInstance)
{
    CMidiDoc* pModel = GetModel();
    if (!pInstance || !pModel)
        return;
    CRect rc = GetInstanceRect(*pInstance, nLaneOffset);
    const BOOL bActive = static_cast<LONG>(pInstance->GetInstanceId()) == pModel->GetActivePatternInstanceId();
    if (bActive)
    {
        CBrush frame(GetSkinColor(58));
        pDC->FrameRect(&rc, &frame);
    }
    if (pInstance->IsSelected())
    {
        // The selection: an inverted inner frame, two pixels wide.
        CRect rcInner = rc;
        rcInner.DeflateRect(1, 1);
        CBrush frame(RGB(0, 0, 0));
        pDC->FrameRect(&rcInner, &frame);
        rcInner.DeflateRect(1, 1);
        pDC->FrameRect(&rcInner, &frame);
    }
}

void CArrangeViewBase::DrawNowLine(CDC* pDC, LONG lTime)
{
    CRect rc;
    GetClientRect(&rc);
    const int x = static_cast<int>(TicksToPixels(lTime) - TicksToPixels(GetScrollPos()));
    if (x < rc.left || x >= rc.right)
        return;
    const int nOldRop = pDC->SetROP2(R2_XORPEN);
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* pOld = pDC->SelectObject(&pen);
    pDC->MoveTo(x, rc.top);
    pDC->LineTo(x, rc.bottom);
    pDC->SelectObject(pOld);
    pDC->SetROP2(nOldRop);
}

void CArrangeViewBase::DrawOverlay(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    // The border lines.
    Line(pDC, rc.left, rc.top, rc.right, rc.top, GetSkinColor(145));
    if (IsLassoShown())
    {
        CBrush frame(RGB(0, 0, 0));
        CRect rcLasso(GetLassoRect());
        pDC->FrameRect(&rcLasso, &frame);
    }
    IAudioTransport* pTransport = GetAudioTransport();
    if (pTransport && !pTransport->IsPlaying())
    {
        m_lNowLineTime = pTransport->GetCurrentTick();
        DrawNowLine(pDC, m_lNowLineTime);
    }
    // The edit focus: a frame round the view while it is the active edit target.
    if (IViewHost* pHost = GetViewHost())
        if (CEditContext* pContext = pHost->GetEditContext(GetDocument()))
            if (pContext->GetActiveTarget() == this)
            {
                CBrush frame(GetSkinColor(42));
                pDC->FrameRect(&rc, &frame);
            }
}
