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

    // ---- The mixer strips, the strip views and the inspector panes ----
    BOOL HasMainFrame() override;
    BOOL IsTrackInspectorOpen() override;
    BOOL AreBusLanesZoomed() override;
    void ToggleBusLaneZoom(int nPosition) override;
    void SetTempoLaneZoom(int nValue) override;
    int GetBusLaneCount() override;
    CVScrollMgr* GetBusRowsMgr() override;
    BOOL ToggleSnap() override;
    BOOL ToggleAutomationMode() override;
    CEditContext* GetEditContext(CDocument* pDocument) override;
    LONG GetLoadDepth() override;

    // The arrangement lanes' calls: the main frame's and the document's answers.
    CHScrollZoomMgr<LONG>* GetArrangeHScrollMgr() override;
    CVScrollMgr* GetTrackRowsMgr() override;
    CSnapper* GetArrangeSnapper() override;
    BOOL IsAutomationDisplayOn() override;
    void ToggleAutomationDisplay() override;
    BOOL AreTrackLanesZoomed() override;
    void ToggleTrackLaneZoom(int nPosition) override;
    BOOL IsGrooveMatrixWide() override;
    void InvalidateColumnEdges() override;
    void ShowEditor() override;
    HRESULT ImportFile(CDocument* pDoc, LPCTSTR pszPath, int nOption, BOOL bAtActiveTrack, BOOL bAtNowTime) override;
    CWnd* GetArrangeTimeRuler() override;

    // The container inspector's panes.
    // The arrangement's ruler, bus lanes and tempo lane.
    INT_PTR RunTimeSignatureDialog(CMeterKey* pMeter, int nMode, int nMeasure) override;
    CEditContextTarget* GetArrangeTrackLanes() override;
    int GetTempoLaneZoom() override;
    void RedrawGrooveBusPane() override;
    BOOL GetSelectedBusLaneSpan(int* pTop, int* pBottom) override;

    void UpdateInspectorLayout() override;
    void RescanPresetMenus() override;
};
