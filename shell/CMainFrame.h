#pragma once

// CMainFrame: the program's one main window, the frame of the document template. It runs the
// UI refresh tick (every 30 ms, the UI thread's heartbeat), receives the notifications the
// engine and other threads post (WM_APP+1 to WM_APP+10), keeps the window placement in the
// registry, titles itself after the document and the product, and decides whether a close is
// accepted. The program-wide pointer to it is set once it is created and cleared when it is
// destroyed.
// Bars: the transport bar across the top, the track inspector bar at the left and the tabbed
// inspector bar docked at the bottom (it alone docks and floats); their state is kept in the
// registry between runs. Panes: the arrangement splitter (3 x 3) fills the client area; its
// track strip pane is the template's view. View > Show/Hide Vuvado Viroru (Ctrl+G) and
// Show/Hide Bus Pane (Ctrl+B) show and hide its groove matrix column and its bus row.
// The frame owns the arrangement's horizontal scroll and zoom, the track and bus rows' vertical
// managers and the snapper (saved with the project's layout), the lanes' automation display
// (View > Show/Hide Track Automation, Ctrl+T), moves the edit focus between the panes
// (Ctrl+Tab, Shift+Tab, Ctrl+F4) and hands the mouse wheel to the pane under the cursor.
// Ownership: made by the document template; deletes itself when its window is destroyed.
// Threads: [ui] only; other threads post to it and never wait.

#include "AfxWin.h"
#include "CArrangeSplitterWnd.h"
#include "CContainerInspBar.h"
#include "CFrameWnd.h"
#include "CHScrollZoomMgr.h"
#include "CMainCtrlViewBar.h"
#include "CMainFrameLayout.h"
#include "COurToolTipCtrl.h"
#include "CTabInspectorBar.h"
#include "CTimeGrid.h"
#include "CVScrollMgr.h"

class CArrangeTimeScaleView;
class CArrangeViewBuses;
class CArrangeViewTracks;
class CBusView;
class CDockState;
class CGrooveHeaderView;
class CGrooveViewBuses;
class CGrooveViewTracks;
class CMainCtrlView;
class CMorvaDoc;
class CTrackHeaderView;
class CTrackView;
class CPatternEditorView;
class CView;

class CPopupPatchBrowser;

class CMainFrame : public CFrameWnd,
                   public CSplitterWndEx::IRecalcLayoutHook,
                   public CSplitterWndEx::IDoubleClickHook
{
    DECLARE_DYNCREATE(CMainFrame)
public:
    // The timer of the refresh tick and its period.
    static constexpr UINT_PTR kRefreshTimer = 1;
    static constexpr UINT kRefreshPeriodMs = 30;
    // The registry value of the placement: subkey "Views" of the application key.
    static constexpr const WCHAR* kPlacementValue = u"{CA4C880F-345D-4E78-B27D-97D3227144E9}";
    // The bar state: the version's subkey and value of the application key, and the profile
    // section of the bars' sizes and of the dock state.
    static constexpr const WCHAR* kBarStateVersionKey = u"QLMV.BarStateVersion";
    static constexpr const WCHAR* kBarStateSection = u"QLMV.BarStateInfo";
    static constexpr DWORD kBarStateVersion = 1;
    // The smallest view area docked bars leave: pixels across, line heights down.
    static constexpr int kMinClientWidth = 100;
    static constexpr int kMinClientLines = 7;
    // The bars' ids, in the order they are made.
    static constexpr UINT kTransportBarId = AFX_IDW_CONTROLBAR_FIRST + 32;
    static constexpr UINT kContainerInspBarId = AFX_IDW_CONTROLBAR_FIRST + 33;
    static constexpr UINT kTabInspectorBarId = AFX_IDW_CONTROLBAR_FIRST + 34;

    CMainFrame();
    ~CMainFrame() override;

    // [ui] The main window, or null before it is created and after it is destroyed.
    static CMainFrame* GetMainFrame();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The framework's, then the Help items 33025 to 33027 leave the menu bar's seventh menu.
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // [ui] may block (the stream). The data callback of the frame's persistence part, its layout
    // chunk (class 0x6014): the version in the tag's low word, the direction the archive's.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) { return m_layout.PersistData(dwTag, pArchive); }
    BOOL DestroyWindow() override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    // [ui] The document template's set-up hook: with bLock the frame (or its parent frame, when it
    // has one) is hidden unless bKeepVisible and its window updates are locked; without, it is
    // shown again unless bKeepVisible and unlocked.
    void LockLayout(BOOL bLock, BOOL bKeepVisible);

    // [ui] may block (registry). Applies the stored placement (a minimised one opens
    // restored): 0 when applied, 1 when none is stored (or it is not complete), else the
    // read error. RestorePlacement answers TRUE when a placement was applied.
    LONG RestoreWindowPlacement();
    BOOL RestorePlacement() { return RestoreWindowPlacement() == 0; }
    void SaveWindowPlacement();

    // [ui] Deletes separators that lead, trail or follow another separator.
    void RemoveStraySeparators(CMenu* pMenu);

    // [ui] The bars. The transport bar's view is null until the bar's view exists.
    CMainCtrlView* GetMainCtrlView() const;
    CMainCtrlViewBar& GetMainCtrlBar() { return m_wndMainCtrlBar; }
    CTabInspectorBar* GetTabInspectorBar() { return m_wndTabInspectorBar.GetSafeHwnd() ? &m_wndTabInspectorBar : nullptr; }
    CContainerInspBar& GetContainerInspBar() { return m_wndContainerInspBar; }
    // The window's layout chunk of the project file.
    CMainFrameLayout& GetLayout() { return m_layout; }
    // The arrangement splitter, or null before its window exists.
    CArrangeSplitterWnd* GetArrangeSplitter() { return m_wndSplitter.GetSafeHwnd() ? &m_wndSplitter : nullptr; }
    // The groove matrix column is wider than half a gap.
    BOOL IsGrooveMatrixWide() { return m_wndSplitter.GetSafeHwnd() ? m_wndSplitter.CheckGrooveColumnWide() : FALSE; }
    BOOL IsTrackInspectorOpen() const { return m_wndContainerInspBar.IsOpen(); }
    void UpdateInspectorLayout() { m_wndContainerInspBar.RecalcRows(); }
    // [ui] Runs View > Show Editor: the tabbed inspector shows the pattern editor.
    void ShowEditor();
    // [ui] The popup patch browser (made hidden with the window; null when it could not be
    // made) and hiding it.
    CPopupPatchBrowser* GetPatchBrowser() const;
    void HidePatchBrowser();
    // [ui] The initial update of the tabbed inspector bar's frame for the document.
    void InitialUpdateInspector(CDocument* pDoc, BOOL bMakeVisible);

    // [ui] The floating frames become the program's, and the dock bars of the sides in
    // dwDockStyle are made where missing (the program's dock bar). FALSE when one cannot be
    // made (the window is then not made either).
    BOOL EnableDockingEx(DWORD dwDockStyle);
    // [ui] Keeps a dock state applicable: floating places off the virtual screen move onto it,
    // and entries of bars the frame lacks (but floating ones) or repeating a kept id (but the
    // floating dock bar's) are dropped.
    void MakeDockStateSafe(CDockState& state);
    // [ui] may block (registry). The bar state as the window was made with it, and saved.
    void LoadBarStates();
    void SaveBarStates();

    // [ui] The panes of the arrangement splitter, each null while the pane is not of its class.
    CTrackHeaderView* GetTrackHeaderView();
    CGrooveHeaderView* GetGrooveHeaderView();
    CArrangeTimeScaleView* GetArrangeTimeScaleView();
    CTrackView* GetTrackView();
    CGrooveViewTracks* GetGrooveViewTracks();
    CArrangeViewTracks* GetArrangeViewTracks();
    CBusView* GetBusView();
    CGrooveViewBuses* GetGrooveViewBuses();
    CArrangeViewBuses* GetArrangeViewBuses();
    // [ui] The pattern editor's note grid in the tabbed inspector; null while it does not exist.
    CPatternEditorView* GetPatternEditorView();

    // The arrangement's horizontal scroll and zoom (shared by the arrangement column and the
    // time ruler), the track rows' and the bus rows' vertical managers (their zoom is the lanes'
    // height zoom) and the time ruler's snapper.
    CHScrollZoomMgr<LONG>& GetHScrollMgr() { return m_hScrollMgr; }
    CVScrollMgr& GetTrackRowsMgr() { return m_trackRowsMgr; }
    CVScrollMgr& GetBusRowsMgr() { return m_busRowsMgr; }
    CSnapper& GetSnapper() { return m_snapper; }

    // [ui] The lanes are zoomed while their manager's zoom is not 10.
    BOOL AreTrackLanesZoomed() { return m_trackRowsMgr.GetZoom() != kUnzoomedLanes; }
    BOOL AreBusLanesZoomed() { return m_busRowsMgr.GetZoom() != kUnzoomedLanes; }
    // [ui] Zoomed lanes go back to 10 (their zoom is kept as the saved lane zoom); others take
    // the saved lane zoom. The manager's top row becomes nPosition (-1 keeps it) and that row's
    // lanes are repainted.
    void ToggleTrackLaneZoom(int nPosition);
    void ToggleBusLaneZoom(int nPosition);
    double GetSavedLaneZoom() const { return m_dSavedLaneZoom; }

    // [ui] The lanes' automation display, 0 (none) or 1. With bToggleLanes the lanes open for
    // it and close again as it goes; a mode above 1 changes nothing.
    int GetAutomationMode() const { return m_nAutomationMode; }
    void SetAutomationMode(int nMode, BOOL bToggleLanes);
    void ToggleAutomationMode();
    // [ui] View > Show/Hide Track Automation: zoomed lanes close and the display goes off, or
    // every lane opens and it goes on.
    void OnViewTrackAutomation();

    // [ui] The tempo lane's zoom (the tempo strip's value x 100000); setting it repaints the bus
    // lanes.
    int GetTempoLaneZoom() const { return m_nTempoLaneZoom; }
    void SetTempoLaneZoom(int nValue);
    // [ui] Repaints the 10-pixel strips left of the groove matrix's and the arrangement's track
    // panes, over the whole client height.
    void InvalidateColumnEdges();
    // [ui] The number of bus lanes: the aux buses, the second bus map's entries and the main
    // bus; 0 while the engine has no document.
    int GetBusLaneCount();
    // [ui] may block. Under a wait cursor, the patch lists are read again: the device-chain file
    // menu lists its folder anew and the popup patch browser's patch page refreshes.
    void RescanPresetMenus();

    // [ui] Offers the wheel to the panes under the screen point, in order: the pattern editor,
    // the track strips, the arrangement's track lanes, the bus strips, the bus lanes, the groove
    // matrix's cells. The pane that took it, or null.
    CWnd* RouteMouseWheel(UINT nFlags, short zDelta, CPoint ptScreen);

    // The arrangement splitter's layout hook (nothing before a layout; 18-pixel scroll bars)
    // and double-click hook (nothing).
    void OnRecalcLayout(CSplitterWndEx*) override {}
    int GetHScrollHeight() override { return 18; }
    int GetVScrollWidth() override { return 18; }
    void OnSplitterDoubleClick(int) override {}

    // [ui] One refresh tick (what WM_TIMER runs); public for the tick's tests and benchmark.
    void RunRefreshTick();
    // The counted ticks so far.
    LONG GetTickCounter() const { return m_lTickCounter; }


protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
    afx_msg LRESULT OnEngineErrors(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEngineRefresh(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEngineStopRecording(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEngineModifiedRefresh(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEngineModified(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEngineUpdateViews(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEngineLocate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEngineSetLoopStart(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEngineSetLoopEnd(WPARAM wParam, LPARAM lParam);
    afx_msg void OnViewTrackInspector();
    afx_msg void OnOpenTrackInspector();
    afx_msg void OnUpdateViewTrackInspector(CCmdUI* pCmdUI);
    afx_msg void OnViewMaximizeTrackView();
    afx_msg void OnUpdateViewMaximizeTrackView(CCmdUI* pCmdUI);
    afx_msg void OnViewGrooveMatrix();
    afx_msg void OnViewBusPane();
    afx_msg void OnUpdateViewArrangePanes(CCmdUI* pCmdUI);
    afx_msg void OnViewEditor();
    afx_msg void OnViewLoopsAndPatterns();
    afx_msg void OnUpdateViewInspectorPages(CCmdUI* pCmdUI);
    afx_msg void OnViewTrackAutomationCommand();
    afx_msg void OnPatternEditorTool(UINT nID);
    afx_msg void OnUpdatePatternEditorTool(CCmdUI* pCmdUI);
    afx_msg void OnCloseEditTarget();
    afx_msg void OnNextEditTarget();
    afx_msg void OnPrevEditTarget();
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);

    // Moves the edit focus to the next (previous) visible target; without an active target the
    // track strips take it.
    void CycleEditTarget(BOOL bForward);
    // The pane of the arrangement splitter at (row, column), or null.
    CWnd* GetArrangePane(int nRow, int nCol);
    void ToggleLaneZoom(CVScrollMgr& mgr, CWnd* pLanes, int nPosition);

    // The open document (the first of the application's template), or null.
    CMorvaDoc* GetOpenDoc();

    CMainCtrlViewBar m_wndMainCtrlBar;
    CTabInspectorBar m_wndTabInspectorBar;
    CContainerInspBar m_wndContainerInspBar;
    COurToolTipCtrl m_tooltip;
    CArrangeSplitterWnd m_wndSplitter{this, this};
    static constexpr double kUnzoomedLanes = 10.0;
    int m_nAutomationMode = 0;
    CHScrollZoomMgr<LONG> m_hScrollMgr{0.015, 0.0, 2400.0};
    CVScrollMgr m_trackRowsMgr{36, 10, 10, 70};
    CVScrollMgr m_busRowsMgr{36, 10, 10, 70};
    CSnapper m_snapper;
    double m_dSavedLaneZoom = 40.0;
    int m_nTempoLaneZoom = 20000;
    // The popup patch browser's window (it deletes itself with it, also when the window layer
    // destroys it before this frame).
    HWND m_hPatchBrowser = nullptr;
    CMainFrameLayout m_layout{this, m_wndTabInspectorBar.GetPersist()};

    LONG m_lTickCounter = 0;
    BOOL m_bInTick = FALSE;
    // The engine-error box is up; a notification other than the engine's own came meanwhile.
    BOOL m_bShowingEngineErrors = FALSE;
    BOOL m_bEngineErrorsAgain = FALSE;
    BOOL m_bLayoutLocked = FALSE;

    DECLARE_MESSAGE_MAP()
};
