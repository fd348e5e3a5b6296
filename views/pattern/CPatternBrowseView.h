#pragma once

// CPatternBrowseView: the "Browse" page of the browser tabs: three list columns (categories,
// subcategories, files) over the pattern files (".ptn", ".wav", ".mid") below the browse folder.
// A click on a file's play button previews the file's patterns through the pattern cache; a
// file dragged out of the list is inserted into the project inside one open command that the
// drop target completes (a drag that ends without a drop cancels it and leaves the project as
// it was). The view takes the program's edit focus and moves the keyboard focus between its
// lists.
// Ownership: made by run-time class with the document of the main window; deletes itself with
//   its window. Owns the category browser instance and the three list decorators (each owns its
//   list). The cached preview patterns belong to the pattern cache.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CBaseInspectorView.h"
#include "CCategoryBrowserInstance.h"
#include "CEditContextTarget.h"

#include <memory>
#include <vector>

class CFilterListCtrl;
class CFilterListCtrlBorderDecorator;
class CMidiDoc;

class CPatternBrowseView : public CBaseInspectorView,
                           public CEditContextTarget,
                           public CCategoryBrowserInstance::IBrowserClient
{
    DECLARE_DYNCREATE(CPatternBrowseView)
public:
    enum : UINT
    {
        IDC_FIRST_LIST = 1001,
        IDC_SECOND_LIST = 1002,
        IDC_FILE_LIST = 1003,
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

    CPatternBrowseView();
    ~CPatternBrowseView() override;

    // [ui] may block. Shows the files below another folder and stores it as the browse folder.
    // Nothing without a browser instance.
    void SetFolder(LPCWSTR pszFolder);
    // [ui] may block. Reads the folder tree again and refills the three lists.
    void Refresh();

    // [ui] may block. The preview click on a file: its patterns loaded into the pattern cache
    // (message 122 when the file cannot be read), their selection toggled (a plain click makes
    // the file the only previewed one, Ctrl adds or removes it) and the preview started or
    // stopped by the preview rule.
    void PreviewFile(const CString& path);
    // [ui] may block. The same preview click for any browser on its model (the list is not
    // repainted); the file is still read into the cache without a model.
    static void PreviewPatternFile(CMidiDoc* pModel, const CString& path);
    // [ui] may block. The drag of a file into the project: runs the OLE drag loop; the drop
    // target completes the command, anything else cancels it. Nothing without a project.
    void DragFile(const CString& path);
    // [ui] may block. The drag from disk shared by the browsers, into their model: the file's first pattern (or
    // every pattern it holds, each its own item) inserted into the project inside one open
    // command that travels with the drag payload; a drag that ends without a drop, or a file
    // that cannot be read, cancels the command and leaves the project as it was. Afterwards a
    // running preview with nothing selected stops. Nothing without a project.
    static void DragFileInto(CMidiDoc* pModel, CWnd* pSource, const CString& path, BOOL bAllPatterns);

    // [ui] The preview rule shared by the browsers: toggles the transport's browser preview when
    // it is off, or when it runs and no pattern is selected any more.
    static void ApplyPreviewRule(CMidiDoc* pModel);

    CCategoryBrowserInstance* GetInstance() const { return m_pInstance.get(); }
    CFilterListCtrl* GetList(int nColumn) const;
    CFilterListCtrlBorderDecorator* GetDecorator(int nColumn) const;

    // The category browser's client.
    void OnItemChosen(const CCategoryBrowserItem* pItem) override;
    void OnListClicked(int nRole) override;
    void OnBeginDrag(const CCategoryBrowserItem* pItem) override;
    void OnItemDoubleClicked() override {}
    BOOL IsItemMarked(const CCategoryBrowserItem* pItem) override;

    // The edit focus.
    int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nID) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override;
    int IsEditTargetVisible() override;

    // The pane's controls edit no parameter set.
    CControlParamSet* GetParamSet() override { return nullptr; }

    // The control site's host operations.
    void LayoutControls() override;
    void FocusNext() override;
    void FocusPrev() override;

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
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    bool IsActiveEditTarget();
    void TakeEditFocus() override;
    // The index in the focus ring of the list holding the keyboard focus, or -1.
    int FocusedListIndex() const;
    void MoveFocus(int nStep);
    bool ListsExist() const;
    void InvalidateFileList();
    static HRESULT RunDrag(CWnd* pSource, CMidiDoc* pModel, const CString& path, class CMvCommand* pCommand,
                           BOOL bAllPatterns);

    std::unique_ptr<CCategoryBrowserInstance> m_pInstance;
    CFilterListCtrl* m_pLists[3] = {};                                 // owned by their decorators
    std::unique_ptr<CFilterListCtrlBorderDecorator> m_pDecorators[3];  // column order
    std::vector<CFilterListCtrlBorderDecorator*> m_ring;               // the keyboard focus order
    int m_bTransportRunning = 0;
};
