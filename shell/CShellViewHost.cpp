#include "CShellViewHost.h"

#include "CArrangeTimeScaleView.h"
#include "CMainFrame.h"
#include "CMorvaDoc.h"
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

CVScrollMgr* CShellViewHost::GetBusRowsMgr()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame ? &pFrame->GetBusRowsMgr() : nullptr;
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

BOOL CShellViewHost::AreBusLanesZoomed()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame && pFrame->AreBusLanesZoomed();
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

CEditContext* CShellViewHost::GetEditContext(CDocument* pDoc)
{
    auto* pMorvaDoc = dynamic_cast<CMorvaDoc*>(pDoc);
    return pMorvaDoc ? &pMorvaDoc->GetEditContext() : nullptr;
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
