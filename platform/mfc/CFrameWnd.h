#pragma once

// CFrameWnd: a top-level frame around a view (and, later, control bars). It makes its view
// from the CCreateContext it is created with, keeps the active view, lays its children out
// (RecalcLayout: control bars take their space through WM_SIZEPARENT, the pane
// AFX_IDW_PANE_FIRST gets the rest), keeps its title "Document - Application", updates its
// menus' command state (OnInitMenuPopup) and routes commands: active view (then its
// document and template), the frame itself, then the application.
// Ownership: owned by its window: deletes itself in PostNcDestroy. Borrows its views.
// Threads: [ui]. No locks.

#include "AfxRes.h"
#include "CCreateContext.h"
#include "CWnd.h"

#include <vector>

class CView;
class CDocument;
class CControlBar;
class CDockBar;
class CDockState;
class CMiniDockFrameWnd;

// Frame styles (in the window style's low word).
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L

// RepositionBars
#define MORVANE_REPOS_DEFAULT 0
#define MORVANE_REPOS_QUERY 1
#define MORVANE_REPOS_EXTRA 2

// [ui] Moves a window to rect as a step of a layout (deferred when lpLayout has a handle).
void AfxRepositionWindow(AFX_SIZEPARENTPARAMS* lpLayout, HWND hWnd, LPCRECT lpRect);
// [any] never blocks. The iSubString-th piece of lpszFullString between chSep separators.
BOOL AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, TCHAR chSep = '\n');

class CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)
public:
    static const CRect rectDefault;  // let the system choose position and size

    enum RepositionFlags
    {
        reposDefault = MORVANE_REPOS_DEFAULT,
        reposQuery = MORVANE_REPOS_QUERY,
        reposExtra = MORVANE_REPOS_EXTRA
    };

    CFrameWnd() = default;
    ~CFrameWnd() override = default;

    BOOL m_bAutoMenuEnable = TRUE;  // menu items without a handler are disabled

    // [ui] Creation: lpszMenuName a menu resource of the resource module (or nullptr).
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                        const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
                        DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
    // Title (first part of string nIDResource), menu and accelerators of nIDResource when the
    // resource module has them.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    // Makes the view pContext names as child nID; nullptr on failure.
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

    virtual CDocument* GetActiveDocument();
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CFrameWnd* GetActiveFrame() { return this; }

    // Layout.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    // Lays out at the next idle time.
    void DelayRecalcLayout(BOOL bNotify = TRUE);
    void RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag = reposDefault,
                        LPRECT lpRectParam = nullptr, LPCRECT lpRectClient = nullptr, BOOL bStretch = TRUE);

    // Showing.
    virtual void ActivateFrame(int nCmdShow = -1);
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);

    // Title.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void UpdateFrameTitleForDocument(LPCTSTR lpszDocName);
    void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }
    CString GetTitle() const { return m_strTitle; }

    // Accelerators of the frame (from the resource module).
    BOOL LoadAccelTable(LPCTSTR lpszResourceName);
    HACCEL GetDefaultAccelerator() { return m_hAccelTable; }

    // Control bars and docking (CFrameWnd_Dock.cpp). [ui]
    // Makes the dock bars of the sides in dwDockStyle (CBRS_ALIGN_*), top, bottom, left,
    // right, as children AFX_IDW_DOCKBAR_*; a frame may make dock bars of its own instead.
    void EnableDocking(DWORD dwDockStyle);
    // Docks the bar into the dock bar of that id (0: the first one its dock style allows), at
    // lpRect (screen coordinates) or at the end; then lays the frame out.
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void DockControlBar(CControlBar* pBar, CDockBar* pDockBar, LPCRECT lpRect = nullptr);
    // Floats the bar in a floating frame whose top-left is at point (screen coordinates).
    void FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle = 0x2000L /* CBRS_ALIGN_TOP */);
    // The alignment style of the dock bar (allowed by dwDockStyle) that rect touches, and the
    // dock bar; 0 when it touches none. An empty dock bar counts as a line one pixel thick.
    DWORD CanDock(CRect rect, DWORD dwDockStyle, CDockBar** ppDockBar = nullptr);
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    CControlBar* GetControlBar(UINT nID);
    void AddControlBar(CControlBar* pBar);
    void RemoveControlBar(CControlBar* pBar);
    const std::vector<CControlBar*>& GetControlBars() const { return m_listControlBars; }
    // The layout of every bar, and a layout applied (floating positions kept on the screen).
    void GetDockState(CDockState& state) const;
    void SetDockState(const CDockState& state);
    void SaveBarState(LPCTSTR lpszProfileName) const;
    void LoadBarState(LPCTSTR lpszProfileName);
    // A new floating frame for a bar (m_pFloatingFrameClass).
    virtual CMiniDockFrameWnd* CreateFloatingFrame(DWORD dwStyle);

    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void PostNcDestroy() override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRecalcParent(WPARAM wParam, LPARAM lParam);

protected:
    enum IdleFlags
    {
        idleMenu = 1,
        idleTitle = 2,
        idleNotify = 4,
        idleLayout = 8
    };

    CView* m_pViewActive = nullptr;
    HMENU m_hMenuDefault = nullptr;
    HACCEL m_hAccelTable = nullptr;
    UINT m_nIDHelp = 0;
    UINT m_nIdleFlags = 0;
    BOOL m_bInRecalcLayout = FALSE;
    CString m_strTitle;
    std::vector<CControlBar*> m_listControlBars;  // every bar of the frame, dock bars included
    CRuntimeClass* m_pFloatingFrameClass = nullptr;

    int OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext);

    DECLARE_MESSAGE_MAP()
};
