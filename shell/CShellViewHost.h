#pragma once

// CShellViewHost: the application's answers to the views (IViewHost): its main window, the main
// frame's editor and inspector panes, the document's edit context, imports and dialogs.
// Ownership: one static instance, installed by InstallProgramServices and removed by
// RemoveProgramServices. Threads: [ui].

#include "IViewHost.h"

class CShellViewHost : public IViewHost
{
public:
    // [ui] The instance the start-up installs.
    static CShellViewHost* GetInstance();

    CWnd* GetMainWnd() override;
    BOOL HasMainFrame() override;
    CEditContext* GetEditContext(CDocument* pDocument) override;

    // The main frame's panes.
    BOOL IsTrackInspectorOpen() override;
    void UpdateInspectorLayout() override;
    void ShowEditor() override;
    void RescanPresetMenus() override;

    // The document's operations.
    HRESULT ImportFile(CDocument* pDoc, LPCTSTR pszPath, int nOption, BOOL bAtActiveTrack, BOOL bAtNowTime) override;
    LONG GetLoadDepth() override;
    INT_PTR RunTimeSignatureDialog(CMidiDoc* pModel, CMeterKey* pMeter, int nMode, int nMeasure) override;
};
