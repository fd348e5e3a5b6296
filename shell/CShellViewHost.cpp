/*
 * Gives the views access to application objects without keeping a pointer to them. Frame requests
 * look up the main frame on each call and do nothing, or return a fallback, while there is none.
 * Document and application requests first narrow the framework's base pointer with dynamic_cast,
 * so a null or foreign object yields a fallback value too.
 */
#include "CShellViewHost.h"

#include "CMainFrame.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CTimeSignatureDlg.h"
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

// ---- The main frame and its panes ----

BOOL CShellViewHost::HasMainFrame()
{
    return CMainFrame::GetMainFrame() != nullptr ? TRUE : FALSE;
}

BOOL CShellViewHost::IsTrackInspectorOpen()
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    return pFrame != nullptr && pFrame->IsTrackInspectorOpen() ? TRUE : FALSE;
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

void CShellViewHost::ShowEditor()
{
    if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
        pFrame->ShowEditor();
}

HRESULT CShellViewHost::ImportFile(CDocument* pDoc, LPCTSTR pszPath, int nOption, BOOL bAtActiveTrack, BOOL bAtNowTime)
{
    auto* pMorvaDoc = dynamic_cast<CMorvaDoc*>(pDoc);
    // Both a null document and one of another class end here, before the path is used.
    if (!pMorvaDoc)
        return E_UNEXPECTED;
    return pMorvaDoc->ImportFile(pszPath, nOption, bAtActiveTrack, bAtNowTime);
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

INT_PTR CShellViewHost::RunTimeSignatureDialog(CMidiDoc* pModel, CMeterKey* pMeter, int nMode, int nMeasure)
{
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    // Returns -1 without opening the dialog, a value distinct from IDOK and IDCANCEL. Otherwise
    // the model and meter must stay valid until the modal loop returns.
    if (!pFrame || !pModel || !pMeter)
        return -1;
    CTimeSignatureDlg dlg(pModel, pMeter, nMode, nMeasure, pFrame);
    return dlg.DoModal();
}
