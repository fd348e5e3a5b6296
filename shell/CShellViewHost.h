#pragma once

// CShellViewHost: the application's answers to the views (IViewHost): its main window and, as the
// views grow, the main frame's managers and the document's edit context.
// Ownership: one static instance, installed by InstallProgramServices and removed by
// RemoveProgramServices. Threads: [ui].

#include "IViewHost.h"

class CShellViewHost : public IViewHost
{
public:
    // [ui] The instance the start-up installs.
    static CShellViewHost* GetInstance();

    CWnd* GetMainWnd() override;

    // The arrangement lanes' calls: the main frame's and the document's answers.
    CHScrollZoomMgr<LONG>* GetArrangeHScrollMgr() override;
    CVScrollMgr* GetTrackRowsMgr() override;
    CVScrollMgr* GetBusRowsMgr() override;
    CSnapper* GetArrangeSnapper() override;
    BOOL IsAutomationDisplayOn() override;
    void ToggleAutomationDisplay() override;
    BOOL AreTrackLanesZoomed() override;
    BOOL AreBusLanesZoomed() override;
    void InvalidateColumnEdges() override;
    void ShowEditor() override;
    CEditContext* GetEditContext(CDocument* pDoc) override;
    HRESULT ImportFile(CDocument* pDoc, LPCTSTR pszPath, int nOption, BOOL bAtActiveTrack, BOOL bAtNowTime) override;
    CWnd* GetArrangeTimeRuler() override;
};
