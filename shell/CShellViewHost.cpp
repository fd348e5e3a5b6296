#include "CShellViewHost.h"

#include "CMorvaApp.h"

#include "CArrangeTimeScaleView.h"
#include "CMainFrame.h"
#include "CMorvaDoc.h"
#include "CArrangeViewTracks.h"
#include "CArrangeViewBuses.h"
#include "CGrooveViewBuses.h"
#include "CMidiDoc.h"
#include "CTimeSignatureDlg.h"
#include "CTimeGrid.h"
#include "CWinThread.h"

CShellViewHost* CShellViewHost::GetInstance()
{
    static CShellViewHost s_host;
    return &s_host;
}

CWnd* CShellViewHost::GetMainWnd()
{
    return AfxGetMainWnd();
}

// ---- The mixer strips, the strip views and the inspector panes ----

BOOL CShellViewHost::HasMainFrame()
{
    return CMainFrame::GetMainFrame() != nullptr ? TRUE : FALSE;
}

BOOL CShellViewHost::IsTrackInspectorOpen()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame != nullptr && pFrame->IsTrackInspectorOpen() ? TRUE : FALSE;
}

BOOL CShellViewHost::AreBusLanesZoomed()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame != nullptr && pFrame->AreBusLanesZoomed() ? TRUE : FALSE;
}

void CShellViewHost::ToggleBusLaneZoom(int nPosition)
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->ToggleBusLaneZoom(nPosition);
}

void CShellViewHost::SetTempoLaneZoom(int nValue)
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->SetTempoLaneZoom(nValue);
}

int CShellViewHost::GetBusLaneCount()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame != nullptr ? pFrame->GetBusLaneCount() : 0;
}

CVScrollMgr* CShellViewHost::GetBusRowsMgr()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame != nullptr ? &pFrame->GetBusRowsMgr() : nullptr;
}

BOOL CShellViewHost::ToggleSnap()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    if (pFrame == nullptr)
        return FALSE;
    CSnapper& snapper = pFrame->GetSnapper();
    snapper.SetSnapOn(!snapper.IsSnapOn());
    return TRUE;
}

BOOL CShellViewHost::ToggleAutomationMode()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    if (pFrame == nullptr)
        return FALSE;
    pFrame->ToggleAutomationMode();
    return TRUE;
}

CEditContext* CShellViewHost::GetEditContext(CDocument* pDocument)
{
    auto* pDoc = dynamic_cast<CMorvaDoc*>(pDocument);
    return pDoc != nullptr ? &pDoc->GetEditContext() : nullptr;
}

LONG CShellViewHost::GetLoadDepth()
{
    auto* pApp = dynamic_cast<CMorvaApp*>(AfxGetApp());
    return pApp != nullptr ? pApp->GetLoadDepth() : 0;
}

// The arrangement lanes' calls.

CHScrollZoomMgr<LONG>* CShellViewHost::GetArrangeHScrollMgr()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? &pFrame->GetHScrollMgr() : nullptr;
}

CVScrollMgr* CShellViewHost::GetTrackRowsMgr()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? &pFrame->GetTrackRowsMgr() : nullptr;
}

CSnapper* CShellViewHost::GetArrangeSnapper()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? &pFrame->GetSnapper() : nullptr;
}

BOOL CShellViewHost::IsAutomationDisplayOn()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame && pFrame->GetAutomationMode() == 1;
}

void CShellViewHost::ToggleAutomationDisplay()
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->ToggleAutomationMode();
}

BOOL CShellViewHost::AreTrackLanesZoomed()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame && pFrame->AreTrackLanesZoomed();
}

void CShellViewHost::ToggleTrackLaneZoom(int nPosition)
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->ToggleTrackLaneZoom(nPosition);
}

BOOL CShellViewHost::IsGrooveMatrixWide()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame && pFrame->IsGrooveMatrixWide();
}

void CShellViewHost::InvalidateColumnEdges()
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->InvalidateColumnEdges();
}

void CShellViewHost::ShowEditor()
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->ShowEditor();
}

HRESULT CShellViewHost::ImportFile(CDocument* pDoc, LPCTSTR pszPath, int nOption, BOOL bAtActiveTrack, BOOL bAtNowTime)
{
    auto* pMorvaDoc = dynamic_cast<CMorvaDoc*>(pDoc);
    if (!pMorvaDoc)
        return E_UNEXPECTED;
    return pMorvaDoc->ImportFile(pszPath, nOption, bAtActiveTrack, bAtNowTime);
}

CWnd* CShellViewHost::GetArrangeTimeRuler()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? pFrame->GetArrangeTimeScaleView() : nullptr;
}

void CShellViewHost::UpdateInspectorLayout()
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->UpdateInspectorLayout();
}

void CShellViewHost::RescanPresetMenus()
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->RescanPresetMenus();
}

// ---- The arrangement's ruler, bus lanes and tempo lane ----

INT_PTR CShellViewHost::RunTimeSignatureDialog(CMeterKey* pMeter, int nMode, int nMeasure)
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
    if (!pFrame || !pModel || !pMeter)
        return -1;
    CTimeSignatureDlg dlg(pModel, pMeter, nMode, nMeasure, pFrame);
    return dlg.DoModal();
}

CEditContextTarget* CShellViewHost::GetArrangeTrackLanes()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? pFrame->GetArrangeViewTracks() : nullptr;
}

int CShellViewHost::GetTempoLaneZoom()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? pFrame->GetTempoLaneZoom() : 100000;
}

void CShellViewHost::RedrawGrooveBusPane()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    if (CWnd* pPane = pFrame ? pFrame->GetGrooveViewBuses() : nullptr; pPane && pPane->GetSafeHwnd())
        pPane->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

BOOL CShellViewHost::GetSelectedBusLaneSpan(int* pTop, int* pBottom)
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    CArrangeViewBuses* pBuses = pFrame ? pFrame->GetArrangeViewBuses() : nullptr;
    return pBuses && pBuses->GetSafeHwnd() ? pBuses->GetSelectedLaneSpan(pTop, pBottom) : FALSE;
}
