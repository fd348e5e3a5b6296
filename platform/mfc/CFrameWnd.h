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

class CView;
class CDocument;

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

    int OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext);

    DECLARE_MESSAGE_MAP()
};
