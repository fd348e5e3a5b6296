/*
 * Builds and runs the program's main window: the arrangement panes, the transport, track inspector
 * and tabbed inspector bars, and their saved layout. CFrameWnd::OnCreate calls OnCreateClient, so
 * the panes and the refresh timer exist before OnCreate adds the bars and restores their state.
 * From then on RunRefreshTick and the engine's posted messages reach the views through
 * UpdateAllViews of the open document, with hint bits saying what changed. Commands and mouse
 * wheel input are passed on to the pane or bar concerned. On closing, OnClose may refuse,
 * DestroyWindow saves the bars and OnDestroy saves the window placement.
 */
#include "CMainFrame.h"

#include "AfxMessageBox.h"
#include "CAudEventDrawer.h"
#include "CBaseApp.h"
#include "CAppConfig.h"
#include "CArrangeTimeScaleView.h"
#include "CArrangeViewBuses.h"
#include "CArrangeViewTracks.h"
#include "CBusView.h"
#include "CDeviceChainView.h"
#include "CEditContext.h"
#include "CEditContextTarget.h"
#include "CGrooveHeaderView.h"
#include "CGrooveReclaimer.h"
#include "CGrooveViewBuses.h"
#include "CGrooveViewTracks.h"
#include "CTrackHeaderView.h"
#include "COurScrollBar.h"
#include "CWaitCursor.h"
#include "AfxPriv.h"
#include "CCmdUI.h"
#include "CCreateContext.h"
#include "CDockBarEx.h"
#include "CDockState.h"
#include "CMainCtrlView.h"
#include "CMvMiniDockFrameWnd.h"
#include "CPopupPatchBrowser.h"
#include "CSizingControlBar.h"
#include "CMenu.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CMorvaRegKey.h"
#include "CMvDocTemplate.h"
#include "CTrackView.h"
#include "CInspectorSplitterWnd.h"
#include "CPatternEditorView.h"
#include "CPatternEditorSplitter.h"
#include "CPatternKbdView.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "MainWindowClassName.h"
#include "CDirectoryMenu.h"
#include "PopupMenuBuilders.h"
#include "PlugInExceptionGuard.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "UiFonts.h"
#include "UiResources.h"
#include "resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

namespace
{
    // Set as the last step of OnCreate and cleared first in OnDestroy, so GetMainFrame returns
    // null while the panes and bars are being made and again once the teardown has begun.
    CMainFrame* g_pMainFrame = nullptr;

    // The engine's notifications, posted by other threads.
    enum : UINT
    {
        kMsgEngineErrors = WM_APP + 1,
        kMsgEngineRefresh = WM_APP + 3,
        kMsgEngineStopRecording = WM_APP + 4,
        kMsgEngineModifiedRefresh = WM_APP + 5,
        kMsgEngineModified = WM_APP + 6,
        kMsgEngineUpdateViews = WM_APP + 7,
        kMsgEngineLocate = WM_APP + 8,
        kMsgEngineSetLoopStart = WM_APP + 9,
        kMsgEngineSetLoopEnd = WM_APP + 10
    };

    // CTransport has its own constant for this message. If the two values drifted apart, the error
    // notification would miss its entry in the message map, so the build stops instead.
    static_assert(kMsgEngineErrors == CTransport::kMsgEngineErrors);

    // Update hints of the views.
    constexpr LPARAM kHintTick = 0x800;
    // Contains the bit of kHintTick (0x804 is 0x800 with 4 added), so RunRefreshTick can put it in
    // place of the plain tick hint without losing the tick.
    constexpr LPARAM kHintRecordedData = 0x804;
    constexpr LPARAM kHintEngineRebuilt = 0x80;
    constexpr LPARAM kHintEngineErrors = 0x2400;
    constexpr LPARAM kHintDevices = 0x10000;
    constexpr LPARAM kHintWaveformPictures = 0x20000;

    // View commands of the bars.
    constexpr UINT kCmdViewTrackInspector = 32819;
    // Ctrl+F4 from the device chain: opens the track inspector.
    constexpr UINT kCmdOpenTrackInspector = 32804;
    constexpr UINT kCmdViewMaximizeTrackView = 33101;
    constexpr UINT kCmdViewGrooveMatrix = 32820;
    constexpr UINT kCmdViewBusPane = 33100;
    constexpr UINT kCmdViewEditor = 32800;
    constexpr UINT kCmdViewLoopsAndPatterns = 32850;
    constexpr UINT kCmdViewTrackAutomation = 33103;
    // The pattern editor's tools: selection, notes, automation.
    constexpr UINT kCmdEditorSelectionTool = 33104;
    // The ids from kCmdEditorSelectionTool to this one form one range in the message map. The
    // notes tool is 33105, which has no constant and is written as kCmdEditorSelectionTool + 1.
    constexpr UINT kCmdEditorAutomationTool = 33106;
    // The edit focus: close the active target, the next and the previous target.
    constexpr UINT kCmdCloseEditTarget = 32921;
    constexpr UINT kCmdPrevEditTarget = 32922;
    constexpr UINT kCmdNextEditTarget = 32923;
    // The width of the strips left of the track panes that InvalidateColumnEdges repaints.
    constexpr int kColumnEdgeWidth = 10;

    // The Help items removed when the window is made.
    constexpr UINT kRemovedHelpItems[] = {33025, 33026, 33027};
    // Counted from zero, so this is the seventh menu of the bar. Adding or removing a menu before
    // it means changing this number, or LoadFrame edits the wrong menu.
    constexpr int kHelpMenuPosition = 6;

    // The stored placement: version, normal position (left, right, top, bottom), flags, show
    // command; seven little-endian 32-bit fields.
    struct StoredPlacement
    {
        // The fields go left, right, top, bottom, while a RECT goes left, top, right, bottom. Both
        // RestoreWindowPlacement and SaveWindowPlacement reorder them by hand, so the struct must
        // not be copied onto a RECT.
        int32_t version;
        int32_t left;
        int32_t right;
        int32_t top;
        int32_t bottom;
        int32_t flags;
        int32_t showCmd;
    };
    // The struct is read and written as raw bytes, so its size is part of the stored format: seven
    // fields of 4 bytes make 28.
    static_assert(sizeof(StoredPlacement) == 28);
}

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_WM_DEVICECHANGE()
    ON_MESSAGE(kMsgEngineErrors, OnEngineErrors)
    ON_MESSAGE(kMsgEngineRefresh, OnEngineRefresh)
    ON_MESSAGE(kMsgEngineStopRecording, OnEngineStopRecording)
    ON_MESSAGE(kMsgEngineModifiedRefresh, OnEngineModifiedRefresh)
    ON_MESSAGE(kMsgEngineModified, OnEngineModified)
    ON_MESSAGE(kMsgEngineUpdateViews, OnEngineUpdateViews)
    ON_MESSAGE(kMsgEngineLocate, OnEngineLocate)
    ON_MESSAGE(kMsgEngineSetLoopStart, OnEngineSetLoopStart)
    ON_MESSAGE(kMsgEngineSetLoopEnd, OnEngineSetLoopEnd)
    ON_COMMAND(kCmdViewTrackInspector, OnViewTrackInspector)
    ON_COMMAND(kCmdOpenTrackInspector, OnOpenTrackInspector)
    ON_UPDATE_COMMAND_UI(kCmdViewTrackInspector, OnUpdateViewTrackInspector)
    ON_COMMAND(kCmdViewMaximizeTrackView, OnViewMaximizeTrackView)
    ON_UPDATE_COMMAND_UI(kCmdViewMaximizeTrackView, OnUpdateViewMaximizeTrackView)
    ON_COMMAND(kCmdViewGrooveMatrix, OnViewGrooveMatrix)
    ON_UPDATE_COMMAND_UI(kCmdViewGrooveMatrix, OnUpdateViewArrangePanes)
    ON_COMMAND(kCmdViewBusPane, OnViewBusPane)
    ON_UPDATE_COMMAND_UI(kCmdViewBusPane, OnUpdateViewArrangePanes)
    ON_COMMAND(kCmdViewEditor, OnViewEditor)
    ON_UPDATE_COMMAND_UI(kCmdViewEditor, OnUpdateViewInspectorPages)
    ON_COMMAND(kCmdViewLoopsAndPatterns, OnViewLoopsAndPatterns)
    ON_UPDATE_COMMAND_UI(kCmdViewLoopsAndPatterns, OnUpdateViewInspectorPages)
    ON_COMMAND(kCmdViewTrackAutomation, OnViewTrackAutomationCommand)
    ON_COMMAND_RANGE(kCmdEditorSelectionTool, kCmdEditorAutomationTool, OnPatternEditorTool)
    ON_UPDATE_COMMAND_UI_RANGE(kCmdEditorSelectionTool, kCmdEditorAutomationTool, OnUpdatePatternEditorTool)
    ON_COMMAND(kCmdCloseEditTarget, OnCloseEditTarget)
    ON_COMMAND(kCmdNextEditTarget, OnNextEditTarget)
    ON_COMMAND(kCmdPrevEditTarget, OnPrevEditTarget)
    ON_WM_MOUSEWHEEL()
    ON_WM_ACTIVATE()
    ON_WM_ACTIVATEAPP()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CMainFrame::CMainFrame()
{
    m_snapper.SetGrid(0);
    // A docked bar never takes the arrangement below 100 pixels by 7 lines.
    CSizingControlBar::SetMinClientArea(CSize(kMinClientWidth, kMinClientLines * g_nLineHeight));
    // The arrangement's scroll bars, made with its panes, take the skin's look.
    m_wndSplitter.SetSkin(GetSkinColor(49), RGB(181, 186, 206), RGB(181, 186, 206), 477, 479, 481, 483, 16880, 437);
}

CMainFrame::~CMainFrame()
{
    // OnDestroy has normally cleared the pointer already. This covers a frame object that is
    // deleted without that, and the comparison keeps another frame's registration intact.
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
}

CMainFrame* CMainFrame::GetMainFrame()
{
    return g_pMainFrame;
}

// Takes the window class the base chose, copies its style, cursor and background, and registers a
// class with the program's own name and icon in its place. A failed registration returns FALSE,
// which stops the window from being created.
BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    WNDCLASS wc = {};
    HINSTANCE hInstance = AfxGetInstanceHandle();
    // The class may belong to this module or to the system, so the module is asked first and the
    // system classes second.
    if (!::GetClassInfo(hInstance, cs.lpszClass, &wc))
        ::GetClassInfo(nullptr, cs.lpszClass, &wc);
    HICON hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
    LPCWSTR pszClass = CBaseApp::RegisterWndClassOnce(GetMainWindowClassName(), wc.style, wc.hCursor,
                                                      wc.hbrBackground, hIcon);
    if (!pszClass)
        return FALSE;
    cs.lpszClass = pszClass;
    cs.style |= FWS_PREFIXTITLE;
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    // The base call runs OnCreateClient, so the arrangement panes are there when the bars below
    // are created. Any return of -1 in this method makes Windows abandon the window.
    if (CFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    auto* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    // The transport bar across the top, fixed in size, without top and bottom borders.
    if (!m_wndMainCtrlBar.Create(this, RUNTIME_CLASS(CMainCtrlView), pContext, u"",
                                 WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM, kTransportBarId))
        return -1;
    m_wndMainCtrlBar.SetBarStyle(m_wndMainCtrlBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_FIXED);
    // The border given at creation is taken off again here, after the other style bits have been
    // added, so the bar meets the arrangement without a line between them.
    m_wndMainCtrlBar.SetBarStyle(m_wndMainCtrlBar.GetBarStyle() & ~(CBRS_BORDER_TOP | CBRS_BORDER_BOTTOM));
    // The track inspector at the left, without borders.
    if (!m_wndContainerInspBar.Create(this, RUNTIME_CLASS(CEmptyView), pContext, u"",
                                      WS_CHILD | WS_VISIBLE | CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT, kContainerInspBarId))
        return -1;
    m_wndContainerInspBar.SetBarStyle(m_wndContainerInspBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY |
                                      CBRS_SIZE_FIXED);
    m_wndContainerInspBar.SetBarStyle(m_wndContainerInspBar.GetBarStyle() & ~CBRS_BORDER_ANY);
    // The tabbed inspector at the bottom, the one bar that docks and floats.
    if (!m_wndTabInspectorBar.Create(this, RUNTIME_CLASS(CEmptyView), pContext, u"",
                                     WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP, kTabInspectorBarId))
        return -1;
    m_wndTabInspectorBar.SetBarStyle(m_wndTabInspectorBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY |
                                     CBRS_SIZE_DYNAMIC);
    // The dock bar must exist before DockControlBar is called for the bottom side below. Only the
    // bottom is enabled, so the tabbed inspector cannot dock elsewhere.
    if (!EnableDockingEx(CBRS_ALIGN_BOTTOM))
        return -1;
    m_wndTabInspectorBar.EnableDocking(CBRS_ALIGN_BOTTOM);
    DockControlBar(&m_wndTabInspectorBar, AFX_IDW_DOCKBAR_BOTTOM);
    // The pattern editor's settings travel in the layout's old pattern editor record.
    if (CInspectorSplitterWnd* pHost = m_wndTabInspectorBar.GetTabHost(); pHost && pHost->GetPatternEditor().GetSafeHwnd())
        m_layout.BindPatternEditor(&pHost->GetPatternEditor());

    // All the bars must have been created by now: MakeDockStateSafe looks up each docked entry by
    // its bar id and drops those it does not find.
    LoadBarStates();
    // Comes after LoadBarStates so that the open state kept in the configuration has the last word
    // for this bar.
    m_wndContainerInspBar.SetOpen(GetAppConfig()->GetContainerInspOpen() != 0);
    g_pMainFrame = this;
    return 0;
}

// Does the work of the framework's EnableDocking with this program's own dock bar and floating
// frame classes. Each side named in dwDockStyle gets a dock bar; the method returns FALSE as soon
// as one cannot be created.
BOOL CMainFrame::EnableDockingEx(DWORD dwDockStyle)
{
    m_pFloatingFrameClass = RUNTIME_CLASS(CMvMiniDockFrameWnd);
    struct Side
    {
        DWORD dwStyle;
        UINT nID;
    };
    static constexpr Side kSides[] = {{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP},
                                      {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                                      {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT},
                                      {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}};
    for (const Side& side : kSides)
    {
        // A side that already has its dock bar is passed over, so a second call adds only the
        // missing sides and two bars never share an id.
        if (!(dwDockStyle & side.dwStyle) || GetControlBar(side.nID) != nullptr)
            continue;
        auto* pDockBar = new CDockBarEx();
        pDockBar->m_bAutoDelete = TRUE;
        if (!pDockBar->Create(this, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CHILD | WS_VISIBLE | side.dwStyle, side.nID))
        {
            delete pDockBar;
            return FALSE;
        }
    }
    return TRUE;
}

// Repairs a loaded dock state before SetDockState applies it. Empty entries, docked bars this
// frame does not have and repeated bar ids are dropped, and floating positions outside the desktop
// are moved back onto it.
void CMainFrame::MakeDockStateSafe(CDockState& state)
{
    // The virtual screen spans all monitors and may start at negative coordinates, so its origin
    // is read as well as its size.
    const CRect screen(CPoint(::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN)),
                       CSize(::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN)));
    std::vector<std::unique_ptr<CControlBarInfo>> kept;
    BOOL bDropped = FALSE;
    for (auto& pInfo : state.m_arrBarInfo)
    {
        if (!pInfo)
        {
            bDropped = TRUE;
            continue;
        }
        // The check covers only the saved point, not the whole bar. With one 1920 by 1080 screen,
        // a bar saved at (2500, 300) on a monitor now gone moves to the left edge, one caption
        // height below the top.
        if (pInfo->m_bFloating && !screen.PtInRect(pInfo->m_pointPos))
            pInfo->m_pointPos = CPoint(screen.left, screen.top + ::GetSystemMetrics(SM_CYCAPTION));
        const UINT nID = pInfo->m_nBarID;
        // Floating entries are kept without a lookup, while a docked entry must match a control
        // bar that exists in this frame.
        const BOOL bKnown = pInfo->m_bFloating || GetControlBar(nID) != nullptr;
        // Every floating frame's dock bar carries the same id, AFX_IDW_DOCKBAR_FLOAT, so repeats
        // of that one are legitimate. For any other id the first entry wins and later ones are
        // dropped.
        const BOOL bRepeated =
            nID != AFX_IDW_DOCKBAR_FLOAT &&
            std::any_of(kept.begin(), kept.end(), [nID](const auto& p) { return p->m_nBarID == nID; });
        if (bKnown && !bRepeated)
            kept.push_back(std::move(pInfo));
        else
            bDropped = TRUE;
    }
    // The loop has moved the kept entries out of the state, so they have to be put back in both
    // cases. With nothing dropped, kept has one entry for each original in the same order, and
    // each returns to its own slot.
    if (bDropped)
        state.m_arrBarInfo = std::move(kept);
    else
        for (size_t i = 0; i < kept.size(); ++i)
            state.m_arrBarInfo[i] = std::move(kept[i]);
}

// Leaves the bars as OnCreate placed them when the key is missing, holds another version, or has
// no dock state.
void CMainFrame::LoadBarStates()
{
    // Opened without creating it. A missing version value reads as 0, so it is treated like a
    // version mismatch and the stored layout is ignored.
    CMorvaRegKey key(kBarStateVersionKey, FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
    if (!key.IsOpen() || key.ReadDword(kBarStateVersionKey, 0) != kBarStateVersion)
        return;
    CSizingControlBar::GlobalLoadState(this, kBarStateSection);
    COurDockState state;
    if (!state.LoadState(kBarStateSection))
        return;
    // Must come before SetDockState, which acts on every entry it is given.
    MakeDockStateSafe(state);
    SetDockState(state);
}

// Writes what LoadBarStates reads: the sizing bars' state, the version that vouches for the
// layout, and the dock state. It needs the bars' windows, which is why DestroyWindow calls it
// before the base destroys anything.
void CMainFrame::SaveBarStates()
{
    CSizingControlBar::GlobalSaveState(this, kBarStateSection);
    {
        // The inner block closes the version key before the dock state is collected and written.
        CMorvaRegKey key(kBarStateVersionKey, TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
        key.WriteDword(kBarStateVersionKey, kBarStateVersion);
    }
    COurDockState state;
    GetDockState(state);
    state.SaveState(kBarStateSection);
}

CMainCtrlView* CMainFrame::GetMainCtrlView() const
{
    return dynamic_cast<CMainCtrlView*>(m_wndMainCtrlBar.GetView());
}

void CMainFrame::InitialUpdateInspector(CDocument* pDoc, BOOL bMakeVisible)
{
    // The container inspector's panes had their first update with the main frame's; their
    // rows take the heights they now ask for.
    if (m_wndContainerInspBar.GetSafeHwnd())
        m_wndContainerInspBar.RecalcRows();
    if (m_wndTabInspectorBar.GetSafeHwnd())
        m_wndTabInspectorBar.InitialUpdateFrame(pDoc, bMakeVisible);
}

// Flips the bar between open and closed, whereas OnOpenTrackInspector only opens it and has no
// effect on the state of a bar already open.
void CMainFrame::OnViewTrackInspector()
{
    m_wndContainerInspBar.SetOpen(!m_wndContainerInspBar.IsOpen());
}

void CMainFrame::OnOpenTrackInspector()
{
    m_wndContainerInspBar.SetOpen(TRUE);
}

void CMainFrame::OnUpdateViewTrackInspector(CCmdUI*)
{
}

void CMainFrame::OnViewMaximizeTrackView()
{
    m_wndTabInspectorBar.ToggleCollapse();
}

void CMainFrame::OnUpdateViewMaximizeTrackView(CCmdUI* pCmdUI)
{
    // Collapsing applies to the docked bar only; while it floats, the command is greyed.
    pCmdUI->Enable(m_wndTabInspectorBar.GetSafeHwnd() && m_wndTabInspectorBar.IsDocked());
}

// Finishes the menu after the base has made the window. GetMenu or the submenu may be null, in
// which case the menu is left as loaded and the frame still counts as loaded.
BOOL CMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext))
        return FALSE;
    // The window layer attaches the menu bar once the window is made, so its Help items go here.
    if (CMenu* pBar = GetMenu())
    {
        if (CMenu* pHelp = pBar->GetSubMenu(kHelpMenuPosition))
        {
            for (UINT nId : kRemovedHelpItems)
                pHelp->DeleteMenu(nId, MF_BYCOMMAND);
            // Removing the items can leave separators at the ends of the menu or next to each
            // other, so this runs after the deletions.
            RemoveStraySeparators(pBar);
            RemoveStraySeparators(pHelp);
        }
    }
    return TRUE;
}

// Runs inside CFrameWnd::OnCreate, so GetMainFrame still returns null and the bars do not exist
// yet; code reached from here must not rely on either. Returning FALSE makes the creation of the
// whole window fail.
BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    m_tooltip.Create(this);
    if (!m_wndSplitter.CreateArrangement(this, pContext))
        return FALSE;
    // The time ruler scrolls with the arrangement and snaps with the frame's snapper.
    if (CArrangeTimeScaleView* pRuler = GetArrangeTimeScaleView())
    {
        pRuler->SetScrollSource(&m_hScrollMgr);
        pRuler->SetSnapper(&m_snapper);
        pRuler->SetFullDrawing(TRUE);
    }
    m_wndSplitter.SetActivePane(CArrangeSplitterWnd::kHeaderRow, CArrangeSplitterWnd::kHeaderColumn);
    // The arrangement column's scroll bar and the track and bus rows' bars scroll and zoom
    // through the frame's managers.
    struct
    {
        // 0 picks a column's horizontal scroll bar and 1 a row's vertical one, so nIndex is a
        // column in the first entry and a row in the other two.
        int nBar;
        int nIndex;
        CScrollMgr* pMgr;
    } bindings[] = {{0, CArrangeSplitterWnd::kArrangeColumn, &m_hScrollMgr},
                    {1, CArrangeSplitterWnd::kTrackRow, &m_trackRowsMgr},
                    {1, CArrangeSplitterWnd::kBusRow, &m_busRowsMgr}};
    for (const auto& binding : bindings)
        if (COurScrollBar* pBar = m_wndSplitter.GetPaneScrollBar(binding.nBar, binding.nIndex))
        {
            // The scroll bar keeps a plain pointer to a manager that is a member of the frame, so
            // the managers must outlive the panes.
            pBar->m_pScrollMgr = binding.pMgr;
            pBar->m_bZoomEnabled = TRUE;
        }
    // The track strips are the template's view.
    if (CView* pTrackView = dynamic_cast<CView*>(
            m_wndSplitter.GetDlgItem(m_wndSplitter.IdFromRowCol(CArrangeSplitterWnd::kTrackRow, CArrangeSplitterWnd::kHeaderColumn))))
        SetActiveView(pTrackView, FALSE);
    // The popup patch browser, hidden until asked for; a program without it still runs.
    auto* pBrowser = new CPopupPatchBrowser(this);
    // Only the window handle is kept, not the object. GetPatchBrowser turns it back into the
    // object each time and gives null if that window no longer exists.
    if (pBrowser->CreatePopup(this))
        m_hPatchBrowser = pBrowser->m_hWnd;
    else
        delete pBrowser;
    // Started once the panes are in place. The ticks arrive through the message queue, so the
    // first one runs only after creation has returned to a message loop.
    SetTimer(kRefreshTimer, kRefreshPeriodMs, nullptr);
    return TRUE;
}

CPopupPatchBrowser* CMainFrame::GetPatchBrowser() const
{
    // FromHandlePermanent finds only windows that have a lasting C++ object, so a destroyed
    // browser gives null here instead of a temporary wrapper. Callers must check the result.
    return m_hPatchBrowser != nullptr ? dynamic_cast<CPopupPatchBrowser*>(CWnd::FromHandlePermanent(m_hPatchBrowser))
                                      : nullptr;
}

void CMainFrame::HidePatchBrowser()
{
    if (CPopupPatchBrowser* pBrowser = GetPatchBrowser())
        pBrowser->ShowWindow(SW_HIDE);
}

void CMainFrame::OnViewGrooveMatrix()
{
    m_wndSplitter.ShowGrooveMatrix(!m_wndSplitter.CheckGrooveColumnWide());
}

void CMainFrame::OnViewBusPane()
{
    m_wndSplitter.ShowBusPane(!m_wndSplitter.IsBusPaneShown(TRUE));
}

void CMainFrame::OnUpdateViewArrangePanes(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_wndSplitter.GetSafeHwnd() != nullptr);
}

void CMainFrame::OnViewEditor()
{
    if (m_wndTabInspectorBar.GetSafeHwnd())
        m_wndTabInspectorBar.ShowEditorPage();
}

void CMainFrame::OnViewLoopsAndPatterns()
{
    if (m_wndTabInspectorBar.GetSafeHwnd())
        m_wndTabInspectorBar.ShowBrowserPage();
}

void CMainFrame::ShowEditor()
{
    // Sent as a command instead of calling OnViewEditor directly, so it takes the framework's
    // normal route, including the update handler: with no tab host the command is disabled and
    // nothing happens. SendMessage returns after the command has been handled.
    SendMessage(WM_COMMAND, kCmdViewEditor, 0);
}

void CMainFrame::OnUpdateViewInspectorPages(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_wndTabInspectorBar.GetTabHost() != nullptr);
}

// Deletes separators that stand first, last or directly after another one. Null is accepted and
// ignored.
void CMainFrame::RemoveStraySeparators(CMenu* pMenu)
{
    if (!pMenu)
        return;
    // A separator's state carries MF_SEPARATOR and its id is 0 (a pop-up's count, in the high
    // byte of its state, may look like the flag; its id is -1).
    auto isSeparator = [pMenu](int nPos) {
        return (pMenu->GetMenuState(nPos, MF_BYPOSITION) & MF_SEPARATOR) != 0 && pMenu->GetMenuItemID(nPos) == 0;
    };
    BOOL bDeleted = FALSE;
    // One separator goes per pass and the scan starts over, because a deletion shifts the
    // positions and can expose another stray. A menu of separator, item, separator, separator
    // loses position 0, then the last entry, then the new last entry, and only the item is left.
    // The loop ends because each pass shortens the menu.
    for (;;)
    {
        const int nCount = pMenu->GetMenuItemCount();
        int nStray = -1;
        for (int i = 0; i < nCount && nStray < 0; ++i)
        {
            // The first and last positions are tested before isSeparator(i - 1), so i - 1 is never
            // asked for below 0.
            if (isSeparator(i) && (i == 0 || i == nCount - 1 || isSeparator(i - 1)))
                nStray = i;
        }
        if (nStray < 0)
            break;
        pMenu->DeleteMenu(nStray, MF_BYPOSITION);
        bDeleted = TRUE;
    }
    // The redraw is of the frame and its menu bar, and is skipped when nothing was deleted.
    if (bDeleted)
    {
        DrawMenuBar();
        Invalidate(TRUE);
    }
}

void CMainFrame::OnDestroy()
{
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
    // The pattern editor goes with the window; its settings no longer travel.
    m_layout.BindPatternEditor(nullptr);
    // No more ticks are wanted while the views and the document's windows go away.
    KillTimer(kRefreshTimer);
    // The window handle is still valid while WM_DESTROY is handled, so the placement can still be
    // read here.
    SaveWindowPlacement();
    // Destroyed while the frame still exists; clearing the handle afterwards makes later
    // GetPatchBrowser calls return null.
    if (CPopupPatchBrowser* pBrowser = GetPatchBrowser())
        pBrowser->DestroyWindow();
    m_hPatchBrowser = nullptr;
    CFrameWnd::OnDestroy();
}

// The last point at which all the bars still have their windows, so their layout is saved here and
// not in OnDestroy.
BOOL CMainFrame::DestroyWindow()
{
    if (m_hWnd)
        SaveBarStates();
    return CFrameWnd::DestroyWindow();
}

// Goes through the reasons for refusing in turn, and each return leaves the window open. The
// playing and busy cases refuse silently, an open ReWire panel shows a message, and
// SaveAllModified comes last so that the user is not asked about saving for a close that would be
// refused anyway.
void CMainFrame::OnClose()
{
    CMorvaApp* pApp = GetApp();
    CTransport* pTransport = GetTransport();
    if (pApp && pApp->IsReWirePanelMode() && pTransport->IsPlaying())
        return;
    if (pApp && pApp->GetBusyCount() > 0)
        return;
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
    if (pModel && pModel->IsAnyReWirePanelOpen())
    {
        AfxMessageBox(IDS_REWIRE_APP_OPEN, MB_OK);
        return;
    }
    if (pApp && !pApp->SaveAllModified())
        return;
    // Only a close that goes ahead leaves plug-in faults uncaught from here on: a refused close
    // keeps the program guarded.
    PlugInGuardSetOptions(FALSE, PlugInGuardGetShowMessages());
    // Set before the base call, which destroys the window, so code running during the teardown can
    // already see the closing phase.
    SetAppPhase(kAppPhaseClosing);
    CFrameWnd::OnClose();
}

// Keeps the frame's accelerators away from keys typed in other top-level windows. A floating bar
// or a popup is its own GA_ROOT, so its key messages return FALSE here and are dispatched
// untouched; other messages take the base route.
BOOL CMainFrame::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_SYSDEADCHAR && pMsg->hwnd &&
        ::GetAncestor(pMsg->hwnd, GA_ROOT) != m_hWnd)
        return FALSE;
    return CFrameWnd::PreTranslateMessage(pMsg);
}

void CMainFrame::OnUpdateFrameTitle(BOOL)
{
    // The framework may ask for the title before the transport bar has its view; until then the
    // title is left alone.
    if (GetMainCtrlView() == nullptr)
        return;
    // The program's version record is read from its file once: the title is made again at every
    // change of the document's state.
    static const CString s_strProductName = [] {
        CString strName;
        if (!GetVersionInfoString(nullptr, u"ProductName", strName) || strName.IsEmpty())
            strName = u"Morvane";
        return strName;
    }();
    // The suffix is added on each call and kept out of the static string, so it can change while
    // the program runs.
    CString strProduct = s_strProductName + ReWiredSuffix();
    CDocument* pDoc = GetActiveDocument();
    CString strTitle = pDoc ? pDoc->GetTitle() : CString();
    // A document titled Song gives Song, a dash and the product name. Without a document, or with
    // an empty title, only the product name is shown.
    CString strText = strTitle.IsEmpty() ? strProduct : strTitle + u" - " + strProduct;
    CString strOld;
    GetWindowText(strOld);
    // This handler runs often, so the caption is set only when its text differs, which avoids
    // needless repainting.
    if (strOld != strText)
        SetWindowText(strText);
}

// Call it in pairs, with the same bKeepVisible both times: TRUE to freeze the drawing before a
// large layout change, FALSE to show the result.
void CMainFrame::LockLayout(BOOL bLock, BOOL bKeepVisible)
{
    CFrameWnd* pFrame = GetParentFrame();
    if (!pFrame)
        pFrame = this;
    if (bLock)
    {
        if (!bKeepVisible)
            pFrame->ShowWindow(SW_HIDE);
        // Windows allows one locked window at a time and the call fails if another holds the lock.
        // The result is remembered so that the unlocking call releases only a lock taken here.
        m_bLayoutLocked = pFrame->LockWindowUpdate();
    }
    else
    {
        // The window is shown while the lock is still held, so it appears only when the lock is
        // released below.
        if (!bKeepVisible && !pFrame->IsWindowVisible())
            pFrame->ShowWindow(SW_SHOW);
        if (m_bLayoutLocked)
            pFrame->UnlockWindowUpdate();
        m_bLayoutLocked = FALSE;
    }
}

// Returns 0 when the placement was applied, 1 when none is stored or readable, and otherwise the
// Windows error code of the failed call.
LONG CMainFrame::RestoreWindowPlacement()
{
    CMorvaRegKey key(u"Views", FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
    if (!key.IsOpen())
        return 1;
    StoredPlacement stored = {};
    if (!key.ReadBinary(kPlacementValue, &stored, sizeof(stored)))
        return 1;
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    wp.flags = static_cast<UINT>(stored.flags);
    // A program closed while minimized would otherwise start minimized, so that state is turned
    // into a normal restore. Other show commands are used as stored.
    wp.showCmd = stored.showCmd == SW_SHOWMINIMIZED ? SW_RESTORE : static_cast<UINT>(stored.showCmd);
    wp.ptMinPosition = {0, 0};
    // A maximized window sits with its sizing frame just off the screen edges, hence the negative
    // frame widths.
    wp.ptMaxPosition = {-::GetSystemMetrics(SM_CXFRAME), -::GetSystemMetrics(SM_CYFRAME)};
    wp.rcNormalPosition = {stored.left, stored.top, stored.right, stored.bottom};
    return SetWindowPlacement(&wp) ? 0 : static_cast<LONG>(::GetLastError());
}

// Does nothing if the placement cannot be read, which leaves the earlier stored value in place.
void CMainFrame::SaveWindowPlacement()
{
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    if (!GetWindowPlacement(&wp))
        return;
    CMorvaRegKey key(u"Views", TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
    const StoredPlacement stored = {0,
                                    wp.rcNormalPosition.left,
                                    wp.rcNormalPosition.right,
                                    wp.rcNormalPosition.top,
                                    wp.rcNormalPosition.bottom,
                                    static_cast<int32_t>(wp.flags),
                                    static_cast<int32_t>(wp.showCmd)};
    key.WriteBinary(kPlacementValue, &stored, sizeof(stored));
}

// Returns null when there is no application object or no open document, which is why each caller
// tests the result.
CMorvaDoc* CMainFrame::GetOpenDoc()
{
    CMorvaApp* pApp = GetApp();
    return pApp ? pApp->GetOpenDocument() : nullptr;
}

void CMainFrame::OnTimer(UINT_PTR)
{
    RunRefreshTick();
}

// Gathers everything that changed since the last tick into one hint and sends it in a single
// UpdateAllViews. The slower jobs run on every fourth, fifth or seventh tick to keep most ticks
// cheap.
void CMainFrame::RunRefreshTick()
{
    CMorvaApp* pApp = GetApp();
    // The rebuild and the view updates can run other code, so a tick that arrives while one is
    // under way is dropped by m_bInTick. Ticks during busy work are dropped too and do not advance
    // the counter.
    if ((pApp && pApp->GetBusyCount() > 0) || m_bInTick)
        return;
    m_bInTick = TRUE;
    ++m_lTickCounter;
    CMorvaDoc* pDoc = GetOpenDoc();
    LPARAM lHint = kHintTick;
    CTransport* pTransport = GetTransport();
    IMidiRecorder* pRecorder = pTransport->GetMidiRecorder();
    // Every fourth tick a recording that took new events refreshes what shows them.
    if (pDoc && pRecorder && pRecorder->IsRecording() && m_lTickCounter % 4 == 0 && pRecorder->TakeChangedFlag())
        lHint = kHintRecordedData;
    if (m_lTickCounter % 5 == 0)
    {
        BOOL bRanHere = FALSE;
        // The hint is added only if the rebuild succeeded and ran within this call. On tick 20,
        // with new recorded events as well, the hint becomes 0x804 with 0x80 added, 0x884.
        if (SUCCEEDED(pTransport->RequestRebuild(&bRanHere)) && bRanHere)
            lHint |= kHintEngineRebuilt;
    }
    // Every seventh tick, while waveform pictures wait for their overviews, the views repaint
    // them (those whose overview is ready now draw it) and the ready ones are dropped.
    const bool bPictureTick = m_lTickCounter % 7 == 0;
    CAudEventDrawer* pDrawer = PeekAudEventDrawer();
    if (bPictureTick && pDrawer && pDrawer->HasPendingPictures())
        lHint |= kHintWaveformPictures;
    if (pDoc)
        pDoc->UpdateAllViews(nullptr, lHint, nullptr);
    // Looked up again because the views ran their own code during the update, so the pointer read
    // earlier may be out of date.
    pDrawer = PeekAudEventDrawer();
    if (bPictureTick && pDrawer && pDrawer->HasPendingPictures())
        pDrawer->DropReadyPictures();
    // Groove clips and audio let go while a render pass ran are freed once the passes that
    // could read them have ended, here rather than at the next groove edit.
    CGrooveReclaimer::Instance().Collect();
    m_bInTick = FALSE;
}

// Two of the event types make the views refresh what depends on devices; the others are ignored.
// TRUE is returned in every case.
BOOL CMainFrame::OnDeviceChange(UINT nEventType, DWORD_PTR)
{
    if (nEventType == 0x8000 || nEventType == 0x8004)
    {
        if (CMorvaDoc* pDoc = GetOpenDoc())
            pDoc->UpdateAllViews(nullptr, kHintDevices, nullptr);
    }
    return TRUE;
}

// Shows the engine's collected error texts in one box, then removes those shown. With no texts, a
// notification other than kErrorsCollected shows the general start-up error instead.
LRESULT CMainFrame::OnEngineErrors(WPARAM wParam, LPARAM)
{
    // The box's modal loop runs the queue: a notification arriving meanwhile must not open a
    // second box over the first. The engine posts its texts added meanwhile again once the box
    // is closed; any other sender's notification is posted again here.
    if (m_bShowingEngineErrors)
    {
        // Several notifications during one box collapse into this single flag and so into one new
        // message. Those marked kErrorsCollected are left out because the engine posts its own
        // again.
        if (wParam != CTransport::kErrorsCollected)
            m_bEngineErrorsAgain = TRUE;
        return 0;
    }
    CTransport* pTransport = GetTransport();
    std::vector<CString> errors;
    pTransport->GetErrorList(&errors);
    // The engine's notice of texts an earlier notification has already shown.
    if (errors.empty() && wParam == CTransport::kErrorsCollected)
        return 0;
    CString strText;
    if (errors.empty())
    {
        strText.LoadString(IDS_ENGINE_INIT_ERROR);
    }
    else
    {
        strText.LoadString(IDS_ENGINE_ERRORS_HEADING);
        for (const CString& strError : errors)
            strText += strError + u"\n";
    }
    // Set before the box opens, as its modal loop can call this handler again, and cleared as soon
    // as it closes.
    m_bShowingEngineErrors = TRUE;
    AfxMessageBox(strText, MB_OK, 57670);
    m_bShowingEngineErrors = FALSE;
    // Only the texts shown go; those added while the box was up are posted again.
    pTransport->ClearShownErrors(errors.size());
    if (CMorvaDoc* pDoc = GetOpenDoc())
        pDoc->UpdateAllViews(nullptr, kHintEngineErrors, nullptr);
    if (m_bEngineErrorsAgain)
    {
        // Cleared before posting, so that the new round starts fresh and does not repeat itself.
        m_bEngineErrorsAgain = FALSE;
        PostMessage(kMsgEngineErrors, 0, 0);
    }
    return 0;
}

// Uses the hint that a tick sends after a rebuild, so the views react in the same way to both.
LRESULT CMainFrame::OnEngineRefresh(WPARAM, LPARAM)
{
    if (CMorvaDoc* pDoc = GetOpenDoc())
        pDoc->UpdateAllViews(nullptr, kHintEngineRebuilt, nullptr);
    return 0;
}

LRESULT CMainFrame::OnEngineStopRecording(WPARAM, LPARAM)
{
    if (IMidiRecorder* pRecorder = GetTransport()->GetMidiRecorder())
        pRecorder->StopRecording(TRUE);
    return 0;
}

LRESULT CMainFrame::OnEngineModifiedRefresh(WPARAM, LPARAM)
{
    if (CMorvaDoc* pDoc = GetOpenDoc())
    {
        pDoc->UpdateAllViews(nullptr, 5, nullptr);
        pDoc->SetModifiedFlag(TRUE);
    }
    return 0;
}

// Unlike OnEngineModifiedRefresh, this marks the document as changed without updating the views.
LRESULT CMainFrame::OnEngineModified(WPARAM, LPARAM)
{
    if (CMorvaDoc* pDoc = GetOpenDoc())
    {
        // Among the senders: a parameter edit that ended on another thread, kept by the
        // document for this thread's command history.
        if (CMidiDoc* pMidiDoc = pDoc->GetMidiDoc())
            pMidiDoc->RecordEndedParamEdits();
        pDoc->SetModifiedFlag(TRUE);
    }
    return 0;
}

// The message carries the hint in wParam and a hint object, or null, in lParam. The object is used
// only when the message is handled, so a sender that posts must keep it alive until then.
LRESULT CMainFrame::OnEngineUpdateViews(WPARAM wParam, LPARAM lParam)
{
    if (CMorvaDoc* pDoc = GetOpenDoc())
        pDoc->UpdateAllViews(nullptr, static_cast<LPARAM>(wParam), reinterpret_cast<CObject*>(lParam));
    return 0;
}

// A request to move the position is refused with 0 while recording or playing, and otherwise
// carried out and answered with 1. The loop handlers below have no such condition.
LRESULT CMainFrame::OnEngineLocate(WPARAM wParam, LPARAM)
{
    CTransport* pTransport = GetTransport();
    IMidiRecorder* pRecorder = pTransport->GetMidiRecorder();
    if ((pRecorder && pRecorder->IsRecording()) || pTransport->IsPlaying())
        return 0;
    pTransport->SetPosition(static_cast<LONG>(wParam));
    return 1;
}

LRESULT CMainFrame::OnEngineSetLoopStart(WPARAM wParam, LPARAM)
{
    GetTransport()->SetLoopStart(static_cast<LONG>(wParam), TRUE);
    return 1;
}

LRESULT CMainFrame::OnEngineSetLoopEnd(WPARAM wParam, LPARAM)
{
    GetTransport()->SetLoopEnd(static_cast<LONG>(wParam), TRUE);
    return 1;
}

// Rows are 0 for the headers, 1 for the tracks and 2 for the buses; columns are 0 for the strips,
// 1 for the groove cells and 2 for the arrangement. So (1, 2) is the track arrangement. The
// getters below cast the result and return null if the pane is missing or of another class, so
// callers must check.
CWnd* CMainFrame::GetArrangePane(int nRow, int nCol)
{
    if (m_wndSplitter.GetSafeHwnd() == nullptr)
        return nullptr;
    return m_wndSplitter.GetDlgItem(m_wndSplitter.IdFromRowCol(nRow, nCol));
}

CTrackHeaderView* CMainFrame::GetTrackHeaderView()
{
    return dynamic_cast<CTrackHeaderView*>(GetArrangePane(0, 0));
}

CGrooveHeaderView* CMainFrame::GetGrooveHeaderView()
{
    return dynamic_cast<CGrooveHeaderView*>(GetArrangePane(0, 1));
}

CArrangeTimeScaleView* CMainFrame::GetArrangeTimeScaleView()
{
    return dynamic_cast<CArrangeTimeScaleView*>(GetArrangePane(0, 2));
}

CTrackView* CMainFrame::GetTrackView()
{
    return dynamic_cast<CTrackView*>(GetArrangePane(1, 0));
}

CGrooveViewTracks* CMainFrame::GetGrooveViewTracks()
{
    return dynamic_cast<CGrooveViewTracks*>(GetArrangePane(1, 1));
}

CArrangeViewTracks* CMainFrame::GetArrangeViewTracks()
{
    return dynamic_cast<CArrangeViewTracks*>(GetArrangePane(1, 2));
}

CBusView* CMainFrame::GetBusView()
{
    return dynamic_cast<CBusView*>(GetArrangePane(2, 0));
}

CGrooveViewBuses* CMainFrame::GetGrooveViewBuses()
{
    return dynamic_cast<CGrooveViewBuses*>(GetArrangePane(2, 1));
}

CArrangeViewBuses* CMainFrame::GetArrangeViewBuses()
{
    return dynamic_cast<CArrangeViewBuses*>(GetArrangePane(2, 2));
}

// Switches a row's lanes between kUnzoomedLanes and the zoom they had before. The remembered zoom
// is one member shared by tracks and buses, so the row unzoomed last sets the value used the next
// time either is zoomed. A position of -1 leaves the scrolling alone.
void CMainFrame::ToggleLaneZoom(CVScrollMgr& mgr, CWnd* pLanes, int nPosition)
{
    if (mgr.GetZoom() != kUnzoomedLanes)
    {
        m_dSavedLaneZoom = mgr.GetZoom();
        mgr.SetZoom(kUnzoomedLanes);
    }
    else
    {
        mgr.SetZoom(m_dSavedLaneZoom);
    }
    if (nPosition != -1)
    {
        int nCode = SB_THUMBPOSITION;
        // Runs after the zoom change because the visible extent and the range passed here must be
        // those of the new zoom.
        mgr.OnScroll(&nCode, nPosition, mgr.GetVisibleExtent(), mgr.GetRange());
    }
    if (pLanes != nullptr && pLanes->GetSafeHwnd())
        pLanes->Invalidate(TRUE);
}

void CMainFrame::ToggleTrackLaneZoom(int nPosition)
{
    ToggleLaneZoom(m_trackRowsMgr, GetArrangeViewTracks(), nPosition);
}

void CMainFrame::ToggleBusLaneZoom(int nPosition)
{
    ToggleLaneZoom(m_busRowsMgr, GetArrangeViewBuses(), nPosition);
}

// Sets mode 0 or 1, tells both lane views, and refreshes the transport bar; other values are
// ignored. With bToggleLanes the lanes' zoom follows: choosing 1 zooms them, choosing 1 again
// unzooms them and falls back to mode 0, and choosing 0 while in 0 unzooms them. Going from 1 to 0
// leaves the zoom as it is.
void CMainFrame::SetAutomationMode(int nMode, BOOL bToggleLanes)
{
    if (nMode < 0 || nMode > 1)
        return;
    if (bToggleLanes)
    {
        if (nMode == 1 && nMode == m_nAutomationMode)
        {
            // The lane methods only toggle, so each row is tested first. Without the test, a row
            // already in the wanted state would be switched out of it.
            if (AreTrackLanesZoomed())
                ToggleTrackLaneZoom(-1);
            if (AreBusLanesZoomed())
                ToggleBusLaneZoom(-1);
            nMode = 0;
        }
        else if (nMode == 1)
        {
            if (!AreTrackLanesZoomed())
                ToggleTrackLaneZoom(-1);
            if (!AreBusLanesZoomed())
                ToggleBusLaneZoom(-1);
        }
        else if (nMode == m_nAutomationMode)
        {
            if (AreTrackLanesZoomed())
                ToggleTrackLaneZoom(-1);
            if (AreBusLanesZoomed())
                ToggleBusLaneZoom(-1);
        }
    }
    m_nAutomationMode = nMode;
    if (CArrangeViewTracks* pTracks = GetArrangeViewTracks())
        pTracks->ShowAutomation(nMode == 1);
    if (CArrangeViewBuses* pBuses = GetArrangeViewBuses())
        pBuses->ShowAutomation(nMode == 1);
    // The transport bar lights the tool of the mode.
    if (CMainCtrlView* pView = GetMainCtrlView())
        pView->RefreshControls();
}

void CMainFrame::ToggleAutomationMode()
{
    // Goes from 0 to 1 and from 1 back to 0. The first step zooms the lanes; the second asks for 0
    // while the mode is 1, which changes the mode but not the zoom.
    SetAutomationMode((m_nAutomationMode + 1) % 2, TRUE);
}

// If either row is zoomed, both end up unzoomed in mode 0; if neither is, both are zoomed in mode
// 1. FALSE is passed to SetAutomationMode because the lanes have already been switched here.
void CMainFrame::OnViewTrackAutomation()
{
    const BOOL bTracks = AreTrackLanesZoomed();
    const BOOL bBuses = AreBusLanesZoomed();
    if (bTracks || bBuses)
    {
        if (bTracks)
            ToggleTrackLaneZoom(-1);
        if (bBuses)
            ToggleBusLaneZoom(-1);
        SetAutomationMode(0, FALSE);
        return;
    }
    ToggleTrackLaneZoom(-1);
    ToggleBusLaneZoom(-1);
    SetAutomationMode(1, FALSE);
}

void CMainFrame::OnViewTrackAutomationCommand()
{
    OnViewTrackAutomation();
}

// Walks from the tabbed bar through its host to the pattern editor and returns null if any of them
// is absent or has no window yet.
CPatternEditorView* CMainFrame::GetPatternEditorView()
{
    CTabInspectorBar* pBar = GetTabInspectorBar();
    CInspectorSplitterWnd* pHost = pBar ? pBar->GetTabHost() : nullptr;
    if (!pHost || !pHost->GetSafeHwnd() || !pHost->GetPatternEditor().GetSafeHwnd())
        return nullptr;
    return pHost->GetPatternEditor().GetEditorView();
}

void CMainFrame::OnPatternEditorTool(UINT nID)
{
    CPatternEditorView* pView = GetPatternEditorView();
    if (!pView)
        return;
    switch (nID)
    {
    case kCmdEditorSelectionTool:
        pView->SelectSelectionTool();
        break;
    case kCmdEditorSelectionTool + 1:
        pView->SelectNotesTool();
        break;
    case kCmdEditorAutomationTool:
        pView->SelectAutomationTool();
        break;
    default:
        break;
    }
}

void CMainFrame::OnUpdatePatternEditorTool(CCmdUI* pCmdUI)
{
    CPatternEditorView* pView = GetPatternEditorView();
    pCmdUI->Enable(pView != nullptr);
    if (!pView)
        return;
    // The notes tool is the remaining case, as the message map sends only the three ids of the
    // range here.
    const int nMode = pCmdUI->m_nID == kCmdEditorSelectionTool ? CPatternEditorView::kSelectionMode
                      : pCmdUI->m_nID == kCmdEditorAutomationTool ? CPatternEditorView::kAutomationMode
                                                                  : CPatternEditorView::kNotesMode;
    pCmdUI->SetCheck(pView->GetToolMode() == nMode ? 1 : 0);
}

void CMainFrame::SetTempoLaneZoom(int nValue)
{
    m_nTempoLaneZoom = nValue;
    if (CArrangeViewBuses* pBuses = GetArrangeViewBuses(); pBuses != nullptr && pBuses->GetSafeHwnd())
        pBuses->Invalidate(TRUE);
}

// Repaints the full-height strip just left of the groove and arrangement track panes. With a pane
// starting at client x 300, the strip runs from 290 to 300.
void CMainFrame::InvalidateColumnEdges()
{
    CRect client;
    GetClientRect(&client);
    for (CWnd* pPane : {static_cast<CWnd*>(GetGrooveViewTracks()), static_cast<CWnd*>(GetArrangeViewTracks())})
    {
        if (pPane == nullptr || pPane->GetSafeHwnd() == nullptr)
            continue;
        CRect pane;
        pPane->GetWindowRect(&pane);
        // GetWindowRect gives screen coordinates, while RedrawWindow needs them relative to the
        // frame.
        ScreenToClient(&pane);
        const CRect strip(pane.left - kColumnEdgeWidth, client.top, pane.left, client.bottom);
        // The strip lies over child windows, so without RDW_ALLCHILDREN they would not be
        // repainted.
        RedrawWindow(&strip, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

// Two aux buses and one main bus give 4, counting the tempo lane. Without a document the result is
// 0, not 1.
int CMainFrame::GetBusLaneCount()
{
    CMidiDoc* pModel = nullptr;
    if (FAILED(GetTransport()->GetDocument(&pModel)) || pModel == nullptr)
        return 0;
    // The aux buses, the main buses and the tempo lane.
    return pModel->GetAuxBusCount() + static_cast<int>(pModel->GetMainBuses().size()) + 1;
}

void CMainFrame::RescanPresetMenus()
{
    CWaitCursor wait;
    // The menu is reset before the browser is refreshed; a missing browser is simply skipped. The
    // wait cursor stays until the method returns.
    GetDeviceChainDirMenu()->Reset();
    if (CPopupPatchBrowser* pBrowser = GetPatchBrowser())
        pBrowser->RefreshPatchView();
}

// Offers the wheel movement to the panes in a fixed order and returns the first that accepts it,
// or null if none does. Each pane decides for itself from the screen position, so the order
// matters only where more than one would accept.
CWnd* CMainFrame::RouteMouseWheel(UINT nFlags, short zDelta, CPoint ptScreen)
{
    // The pattern editor's note grid comes first, then its keyboard column.
    if (CPatternEditorView* pEditor = GetPatternEditorView(); pEditor && pEditor->HandleMouseWheel(ptScreen, zDelta))
        return pEditor;
    if (CPatternEditorView* pEditor = GetPatternEditorView(); pEditor && pEditor->GetSplitter())
        if (CPatternKbdView* pKeys = pEditor->GetSplitter()->GetKbdView(); pKeys && pKeys->HandleMouseWheel(nFlags, zDelta, ptScreen))
            return pKeys;
    if (CBaseStripView* pTracks = GetTrackView(); pTracks && pTracks->HandleMouseWheel(nFlags, zDelta, ptScreen))
        return pTracks;
    if (CArrangeViewBase* pLanes = GetArrangeViewTracks(); pLanes && pLanes->HandleMouseWheel(nFlags, zDelta, ptScreen))
        return pLanes;
    if (CBaseStripView* pBuses = GetBusView(); pBuses && pBuses->HandleMouseWheel(nFlags, zDelta, ptScreen))
        return pBuses;
    if (CArrangeViewBase* pLanes = GetArrangeViewBuses(); pLanes && pLanes->HandleMouseWheel(nFlags, zDelta, ptScreen))
        return pLanes;
    if (CGrooveViewTracks* pCells = GetGrooveViewTracks(); pCells && pCells->HandleMouseWheel(nFlags, zDelta, ptScreen))
        return pCells;
    // The track inspector's device chain last.
    if (CDeviceChainView* pChain = CDeviceChainView::FindLiveView(); pChain && pChain->HandleMouseWheel(nFlags, zDelta, ptScreen))
        return pChain;
    return nullptr;
}

BOOL CMainFrame::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // The result is not needed: the message counts as handled even if no pane took it, so it goes
    // no further.
    RouteMouseWheel(nFlags, zDelta, pt);
    return TRUE;
}

// Moves the edit focus to the next or previous visible target. If the context finds none, the
// track strips take it, so the focus does not stay empty as long as they exist.
void CMainFrame::CycleEditTarget(BOOL bForward)
{
    CMorvaDoc* pDoc = GetOpenDoc();
    if (pDoc == nullptr)
        return;
    CEditContext& context = pDoc->GetEditContext();
    CEditContextTarget* pTarget = context.FindNextVisibleTarget(bForward);
    if (pTarget == nullptr)
        pTarget = GetTrackView();
    if (pTarget != nullptr)
        context.SetActiveTarget(pTarget);
}

void CMainFrame::OnNextEditTarget()
{
    CycleEditTarget(TRUE);
}

void CMainFrame::OnPrevEditTarget()
{
    CycleEditTarget(FALSE);
}

void CMainFrame::OnCloseEditTarget()
{
    CMorvaDoc* pDoc = GetOpenDoc();
    CEditContextTarget* pTarget = pDoc != nullptr ? pDoc->GetEditContext().GetActiveTarget() : nullptr;
    // The target itself decides whether it may be closed; with no document or no active target the
    // command does nothing.
    if (pTarget != nullptr && pTarget->CanCloseEditTarget())
        pTarget->CloseEditTarget();
}

void CMainFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CFrameWnd::OnActivate(nState, pWndOther, bMinimized);
    if (nState == WA_INACTIVE)
        return;
    // Not the browser the user just left for this window: it is fading out.
    CPopupPatchBrowser* pBrowser = GetPatchBrowser();
    // Activating the frame hands the activation on to a visible patch browser, which keeps it in
    // use. The IsLeaving test stops it from taking the focus back at once from a user who has just
    // clicked the frame.
    if (pBrowser != nullptr && pBrowser->IsWindowVisible() && !pBrowser->IsLeaving())
        pBrowser->SetActiveWindow();
}

void CMainFrame::OnActivateApp(BOOL bActive, DWORD dwThreadID)
{
    Default();
    (void)bActive;
    (void)dwThreadID;
    CWnd* pPopup = GetLastActivePopup();
    // GetLastActivePopup returns the frame itself when it has no active popup, so the handles are
    // compared before anything is brought forward.
    if (pPopup != nullptr && pPopup->m_hWnd != m_hWnd)
    {
        BringWindowToTop();
        pPopup->SetActiveWindow();
    }
}

// Does a pending layout under a drawing lock, so the bars and panes are not seen moving one by
// one, and then leaves the rest of the idle work to the base.
LRESULT CMainFrame::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam)
{
    if (m_nIdleFlags & idleLayout)
    {
        const BOOL bLocked = LockWindowUpdate();
        RecalcLayout((m_nIdleFlags & idleNotify) != 0);
        UpdateWindow();
        // The lock fails when another window holds it, and then it is not this handler's to
        // release.
        if (bLocked)
            UnlockWindowUpdate();
        // With the flags cleared, the base call below does not lay out the frame a second time.
        m_nIdleFlags &= ~(idleLayout | idleNotify);
    }
    return CFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
}
