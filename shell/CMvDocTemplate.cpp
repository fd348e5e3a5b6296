#include "CMvDocTemplate.h"

#include "CFrameWnd.h"
#include "CMainFrame.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CProjMetrics.h"
#include "AfxMessageBox.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CMvDocTemplate, CSingleDocTemplate)

namespace
{
    // Holds the application busy for one scope, on every way out.
    class CBusyScope
    {
    public:
        CBusyScope()
        {
            if (CMorvaApp* pApp = GetApp())
                pApp->IncrementBusyCount();
        }
        ~CBusyScope() { AppDecrementBusyCount(); }
        CBusyScope(const CBusyScope&) = delete;
        CBusyScope& operator=(const CBusyScope&) = delete;
    };
}

CMvDocTemplate::CMvDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                               CRuntimeClass* pViewClass)
    : CSingleDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

void CMvDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    if (!pFrame)
        return;
    CBusyScope busy;
    CMorvaApp* pApp = GetApp();
    const BOOL bFirstFrameDone = pApp ? pApp->IsFirstFrameDone() : TRUE;
    CMainFrame* pMainFrame = dynamic_cast<CMainFrame*>(pFrame);
    pFrame->LockWindowUpdate();
    if (pMainFrame)
        pMainFrame->HideShowForSetUp(TRUE, bFirstFrameDone);
    if (pApp && pApp->GetSplash().GetSafeHwnd() && pApp->GetSplash().PumpMessages())
    {
        CWnd& splash = pApp->GetSplash();
        splash.Invalidate(TRUE);
        splash.UpdateWindow();
    }
    CSingleDocTemplate::InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    if (pMainFrame && !bFirstFrameDone && !pMainFrame->RestorePlacement())
    {
        pMainFrame->ShowWindow(SW_SHOWMAXIMIZED);
        pMainFrame->UpdateWindow();
    }
    pFrame->UnlockWindowUpdate();
    if (pMainFrame)
    {
        pMainFrame->OnDocumentSet(pDoc, bMakeVisible);
        pMainFrame->HideShowForSetUp(FALSE, bFirstFrameDone);
    }
    if (pApp)
    {
        if (pApp->GetSplash().GetSafeHwnd())
            pApp->GetSplash().DestroyWindow();
        pApp->SetFirstFrameDone();
    }
}

CDocument* CMvDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CBusyScope busy;
    CDocument* pDocument = CSingleDocTemplate::OpenDocumentFile(lpszPathName, bMakeVisible);
    CMorvaDoc* pDoc = dynamic_cast<CMorvaDoc*>(pDocument);
    if (pDoc && pDoc->HasLoadFailed())
    {
        pDoc->ClearLoadFailed();
        const CString& strIncompatible = CProjMetrics::GetInstance()->GetIncompatibilityText();
        if (!strIncompatible.IsEmpty())
            AfxMessageBox(strIncompatible, MB_OK);
        else
            AfxMessageBox(IDS_FILE_OPEN_FAILED, MB_OK);
        pDoc->ClearPathName();
        SetDefaultTitle(pDoc);
        pDoc->SetModifiedFlag(FALSE);
    }
    return pDocument;
}
