/*
 * Maps ticks to pixels and back for a time ruler through a borrowed horizontal scroll manager,
 * answering 0 while none is set. A left press first points the document's edit target and the
 * clipboard at the track lanes, then runs the base ruler's own handling.
 */
#include "CArrangeTimeScaleView.h"

#include "CClipboard.h"
#include "CEditContext.h"
#include "CHScrollMgr.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "IArrangeFrame.h"
#include "ViewEditFocus.h"

IMPLEMENT_DYNCREATE(CArrangeTimeScaleView, CTimeScaleBaseView)

BEGIN_MESSAGE_MAP(CArrangeTimeScaleView, CTimeScaleBaseView)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

LONG CArrangeTimeScaleView::GetOriginTicks()
{
    return m_pScrollMgr ? m_pScrollMgr->GetPosition() : 0;
}

LONG CArrangeTimeScaleView::GetOriginPixels()
{
    return m_pScrollMgr ? m_pScrollMgr->UnitsToPixels(m_pScrollMgr->GetPosition()) : 0;
}

LONG CArrangeTimeScaleView::PixelsToTicks(LONG lPixels)
{
    return m_pScrollMgr ? m_pScrollMgr->PixelsToUnits(lPixels) : 0;
}

LONG CArrangeTimeScaleView::TicksToPixels(LONG lTicks)
{
    return m_pScrollMgr ? m_pScrollMgr->UnitsToPixels(lTicks) : 0;
}

void CArrangeTimeScaleView::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Any link of this chain may be missing; the target is set only when it differs, so a repeated
    // press doesn't activate the lanes again.
    if (IArrangeFrame* pFrame = GetArrangeFrame())
        if (CEditContextTarget* pLanes = pFrame->GetArrangeTrackLanes())
            if (CEditContext* pContext = GetViewEditContext(GetDocument()))
                if (pContext->GetActiveTarget() != pLanes)
                    pContext->SetActiveTarget(pLanes);
    if (CTransport* pTransport = GetTransport())
        if (CClipboard* pClipboard = pTransport->GetClipboard())
            pClipboard->SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
    CTimeScaleBaseView::OnLButtonDown(nFlags, point);
}
