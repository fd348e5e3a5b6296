/*
 * Passes the arrangement panes' requests on to the main frame and keeps no state of its own. Each
 * service method fetches the frame anew through CMainFrame::GetMainFrame and, while there is none,
 * falls back to null, zero, FALSE or no action; GetTempoLaneZoom alone falls back to a nonzero
 * number. The managers, snapper and panes handed out are borrowed, so callers must not delete
 * them.
 */
#include "CShellArrangeFrame.h"

#include "CArrangeTimeScaleView.h"
#include "CArrangeViewBuses.h"
#include "CArrangeViewTracks.h"
#include "CGrooveViewBuses.h"
#include "CMainFrame.h"
#include "CTimeGrid.h"

CShellArrangeFrame* CShellArrangeFrame::GetInstance()
{
    // Built on the first call and kept until the program ends; callers share this one object.
    static CShellArrangeFrame s_frame;
    return &s_frame;
}


BOOL CShellArrangeFrame::AreBusLanesZoomed()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame != nullptr && pFrame->AreBusLanesZoomed() ? TRUE : FALSE;
}


void CShellArrangeFrame::ToggleBusLaneZoom(int nPosition)
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->ToggleBusLaneZoom(nPosition);
}


void CShellArrangeFrame::SetTempoLaneZoom(int nValue)
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->SetTempoLaneZoom(nValue);
}


int CShellArrangeFrame::GetBusLaneCount()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame != nullptr ? pFrame->GetBusLaneCount() : 0;
}


CVScrollMgr* CShellArrangeFrame::GetBusRowsMgr()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    // The frame returns a reference, so null here means only that there is no frame.
    return pFrame != nullptr ? &pFrame->GetBusRowsMgr() : nullptr;
}


// TRUE reports that a frame was there to act on, not the new snap state: with snap on, the call
// turns it off and still returns TRUE.
BOOL CShellArrangeFrame::ToggleSnap()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    if (pFrame == nullptr)
        return FALSE;
    CSnapper& snapper = pFrame->GetSnapper();
    snapper.SetSnapOn(!snapper.IsSnapOn());
    return TRUE;
}


// Makes the same frame call as ToggleAutomationDisplay, but tells the caller whether there was a
// frame to take it.
BOOL CShellArrangeFrame::ToggleAutomationMode()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    if (pFrame == nullptr)
        return FALSE;
    pFrame->ToggleAutomationMode();
    return TRUE;
}


CHScrollZoomMgr<LONG>* CShellArrangeFrame::GetArrangeHScrollMgr()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? &pFrame->GetHScrollMgr() : nullptr;
}


CVScrollMgr* CShellArrangeFrame::GetTrackRowsMgr()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? &pFrame->GetTrackRowsMgr() : nullptr;
}


CSnapper* CShellArrangeFrame::GetArrangeSnapper()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? &pFrame->GetSnapper() : nullptr;
}


BOOL CShellArrangeFrame::IsAutomationDisplayOn()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    // Only mode 1 counts as on; a mode of 0 or 2 gives FALSE.
    return pFrame && pFrame->GetAutomationMode() == 1;
}


void CShellArrangeFrame::ToggleAutomationDisplay()
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->ToggleAutomationMode();
}


BOOL CShellArrangeFrame::AreTrackLanesZoomed()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame && pFrame->AreTrackLanesZoomed();
}


void CShellArrangeFrame::ToggleTrackLaneZoom(int nPosition)
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->ToggleTrackLaneZoom(nPosition);
}


BOOL CShellArrangeFrame::IsGrooveMatrixWide()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame && pFrame->IsGrooveMatrixWide();
}


void CShellArrangeFrame::InvalidateColumnEdges()
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->InvalidateColumnEdges();
}


CWnd* CShellArrangeFrame::GetArrangeTimeRuler()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? pFrame->GetArrangeTimeScaleView() : nullptr;
}


CEditContextTarget* CShellArrangeFrame::GetArrangeTrackLanes()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? pFrame->GetArrangeViewTracks() : nullptr;
}


int CShellArrangeFrame::GetTempoLaneZoom()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? pFrame->GetTempoLaneZoom() : 100000;
}


void CShellArrangeFrame::RedrawGrooveBusPane()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    // The pane object may exist without a window, so its handle is tested before drawing;
    // RDW_UPDATENOW repaints before the call returns instead of waiting for a later paint message.
    if (CWnd* pPane = pFrame ? pFrame->GetGrooveViewBuses() : nullptr; pPane && pPane->GetSafeHwnd())
        pPane->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}


BOOL CShellArrangeFrame::GetSelectedBusLaneSpan(int* pTop, int* pBottom)
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    CArrangeViewBuses* pBuses = pFrame ? pFrame->GetArrangeViewBuses() : nullptr;
    // When FALSE comes from a missing frame, pane or window, pTop and pBottom are left unwritten,
    // so callers must test the result before reading them.
    return pBuses && pBuses->GetSafeHwnd() ? pBuses->GetSelectedLaneSpan(pTop, pBottom) : FALSE;
}
