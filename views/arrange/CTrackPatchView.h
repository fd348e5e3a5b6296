#pragma once

// CTrackPatchView: the patch page of the popup patch browser: the user's device-chain folder
// (".MvH" files, the recently used ones first) as three list columns (categories, subcategories,
// files). A chosen patch replaces the active track's device chain, or, in the insert mode, makes
// a new track at the end of the track list and closes the popup; the "No Instrument" item takes
// the active track's instrument away. Each is one command of the document. The page takes the
// program's edit focus; Left and Right move the keyboard focus between its lists, F5 reads the
// folder again.
// Ownership: made by the browser frame from the class the start-up installs (InstallPatchView);
//   deletes itself with its window. Owns the category browser instance and the three list
//   decorators (each owns its list); the document and the recent list are borrowed.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CBaseInspectorView.h"
#include "CCategoryBrowserInstance.h"
#include "CEditContextTarget.h"
#include "IPatchView.h"

#include <memory>
#include <vector>

class CFilterListCtrl;
class CFilterListCtrlBorderDecorator;
class CMidiDoc;
class CTrack;

class CTrackPatchView : public CBaseInspectorView,
                        public CEditContextTarget,
                        public CCategoryBrowserInstance::IBrowserClient,
                        public IPatchView
{
    DECLARE_DYNCREATE(CTrackPatchView)
public:
    enum : UINT
    {
        IDC_FIRST_LIST = 1001,
        IDC_SECOND_LIST = 1002,
        IDC_THIRD_LIST = 1003,
    };
    // The edit commands of the main window's accelerators this view answers.
    enum : UINT
    {
        kCmdFocusNext = 32807,
        kCmdFocusPrev = 32808,
        kCmdEnter = 32811,
        kCmdDown = 32812,
        kCmdUp = 32813,
        kCmdRefresh = 33002,
    };
    // The document's update hints the view follows.
    static constexpr LPARAM kUpdateHints = 0x2028;

    CTrackPatchView();
    ~CTrackPatchView() override;

    // [ui] Installs this class as the popup patch browser's patch page (the start-up calls it);
    // FALSE removes it.
    static void InstallPatchView(BOOL bInstall = TRUE);

    // IPatchView. [ui] may block (reads the folder): the recent patches handed to the browser,
    // the folder read again, the lists refilled.
    void RefreshPatchList() override;
    void SetInsertMode(BOOL bInsert) override;
    BOOL GetInsertMode() const override { return m_bInsertMode; }

    // [ui] Enables the browser and shows the lists while there is an active track or the view
    // inserts (selecting the active track's chain when it replaces one), else shows them
    // disabled and hidden.
    void UpdateBrowserState();
    // [ui] The keyboard focus to the next (previous) list, wrapping round, when one of the three
    // has it.
    void FocusNextList();
    void FocusPreviousList();

    BOOL HasActiveTrack() const { return m_bHasActiveTrack; }
    CCategoryBrowserInstance* GetBrowser() const { return m_pBrowser.get(); }
    CFilterListCtrl* GetList(int nLevel) const;
    CFilterListCtrlBorderDecorator* GetDecorator(int nLevel) const;
    const CRect& GetContentRect() const { return m_rcContent; }

    // The category browser's client.
    void OnItemChosen(const CCategoryBrowserItem* pItem) override;
    void OnListClicked(int nRole) override;
    void OnBeginDrag(const CCategoryBrowserItem* pItem) override;
    void OnItemDoubleClicked() override;
    BOOL IsItemMarked(const CCategoryBrowserItem* pItem) override;

    // The edit focus.
    int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nID) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override;
    int IsEditTargetVisible() override;

    // The inspector pane: the site's layout places the lists; no parameter set.
    void LayoutControls() override { LayoutLists(); }
    // [ui] The three lists side by side over the client height, the last to the right edge.
    void LayoutLists();
    CControlParamSet* GetParamSet() override { return nullptr; }
    // The site's focus steps move between the lists.
    void FocusNext() override { FocusNextList(); }
    void FocusPrev() override { FocusPreviousList(); }
    // The site's context-menu, click and update slots do nothing.
    void OnControlContextMenu(CNWControl*, UINT, CMenu*) override {}
    void OnControlClicked(CNWControl*, UINT) override {}
    void OnControlUpdated(CNWControl*) override {}

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void OnDraw(CDC* pDC) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    bool ListsExist() const;
    // The list holding the keyboard focus (0..2), -1 for none.
    int FocusedList() const;
    void MoveFocus(int nStep);
    // The recent patches handed to the browser as its first items.
    void LoadRecent();
    // The active container of the view's model as a track, or null.
    CTrack* ActiveTrack() const;
    bool IsActiveEditTarget() const;
    void TakeEditFocus() override;
    void ShowLists(BOOL bShow);
    void FirstUpdate();
    void RemoveInstrument();
    void ApplyPatch(const CCategoryBrowserItem& item);

    std::unique_ptr<CCategoryBrowserInstance> m_pBrowser;
    CFilterListCtrl* m_pLists[3] = {};  // each owned by its decorator
    std::unique_ptr<CFilterListCtrlBorderDecorator> m_pDecorators[3];
    std::vector<CWnd*> m_focusOrder;    // the three lists in tab order
    CRect m_rcContent;                  // the client area the page lays out and paints
    BOOL m_bHasActiveTrack = FALSE;
    BOOL m_bInsertMode = TRUE;
    BOOL m_bInitialised = FALSE;
};
