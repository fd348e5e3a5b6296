#pragma once

// CPatternBrowserTabView: the loops-and-patterns browser, the second page of the tabbed
// inspector: a skinned panel with three tab buttons ("Browse", "Explore", "In project") that
// switch between three pages, and under them "Create shortcut..." and "Stop preview". The
// "Browse" page is the pattern category browser, "In project" the project pattern list; "Stop
// preview" ends every pattern preview. "Explore" is the file explorer; the shortcut bar under
// the tabs opens a chosen folder in the active page, and "Create shortcut..." adds the
// explorer's current folder to it.
// Ownership: made by its splitter through dynamic creation; deletes itself with its window. The
//   pages are its child windows (each deletes itself with its window); the buttons belong to
//   the control site.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CNWView.h"
#include "COneBorderSkin.h"
#include "CShortcutBar.h"
#include "CTiler.h"

class CFileExplorerView;
class CNWLabelButton;
class CPatternBrowseView;

class CPatternBrowserTabView : public CNWView, public CShortcutBar::IHost
{
    DECLARE_DYNCREATE(CPatternBrowserTabView)
public:
    enum : int
    {
        kBrowseTab = 0,
        kExploreTab = 1,
        kProjectTab = 2,
    };

    CPatternBrowserTabView();
    ~CPatternBrowserTabView() override;

    // [ui] Shows the page of the tab (0 to 2; other values are ignored) and checks its button.
    void SelectTab(int nTab);
    int GetActiveTab() const { return m_nActiveTab; }
    // [ui] Clears every pattern preview selection (cached and project patterns) and stops the
    // preview when it runs.
    void StopPreview();
    // [ui] may block. Asks a name for a shortcut to the explorer's current folder (proposed: the
    // folder's last name) and adds it to the shortcut bar.
    void CreateShortcut();
    // [ui] may block. Opens the folder in the active page ("In project" switches to "Explore").
    void OnShortcut(const CString& path) override;
    // The name a new shortcut to the folder is given at first.
    static CString ProposedShortcutName(const CString& path);

    CPatternBrowseView* GetBrowseView() const { return m_pBrowse; }
    CFileExplorerView* GetExplorer() const { return m_pExplore; }
    CShortcutBar* GetShortcutBar() const { return m_pShortcuts; }
    CWnd* GetPage(int nTab) const;
    CNWLabelButton* GetTabButton(int nTab) const;
    CNWLabelButton* GetCreateShortcutButton() const { return m_pCreateShortcut; }
    CNWLabelButton* GetStopPreviewButton() const { return m_pStopPreview; }
    const CRect& GetPageRect() const { return m_rcPage; }

    // The control site.
    void LayoutControls() override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    void OnDraw(CDC* pDC) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CNWLabelButton* MakeButton(UINT nTextId);
    void CreatePages();
    void MeasureButtons();
    void ComputeRects();

    BOOL m_bInitialised = FALSE;
    CRect m_rcFrame;
    CRect m_rcColumn;
    CRect m_rcPage;
    int m_nContentWidth = 0;
    int m_nTabOffset = 0;
    int m_nButtonOffset = 0;
    COneBorderSkin m_skin;
    CTiler m_tiler;
    CPatternBrowseView* m_pBrowse = nullptr;  // child window; deletes itself
    CFileExplorerView* m_pExplore = nullptr;  // child window; deletes itself
    CShortcutBar* m_pShortcuts = nullptr;     // child window; deletes itself
    CView* m_pProject = nullptr;              // child window; deletes itself
    CNWLabelButton* m_pTabs[3] = {};          // owned by the site
    int m_nActiveTab = kBrowseTab;
    CNWLabelButton* m_pCreateShortcut = nullptr;  // owned by the site
    CNWLabelButton* m_pStopPreview = nullptr;     // owned by the site
};
