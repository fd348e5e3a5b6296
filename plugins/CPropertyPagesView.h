#pragma once

// CPropertyPagesView: the top-level window that shows a plug-in's own user interface: the
// property pages the plug-in names, one at a time (a tab control when there are several), under
// a preset bar (label, editable preset box, save and delete buttons) bound to the plug-in's
// preset manager. It is the pages' site, listens to preset changes, takes the document's edit
// focus when it gets the keyboard focus (while it shows its preset bar), and while any such window is
// open every window made on the UI thread runs its procedure inside the window guard (the pages
// are plug-in code). Only the window manager (CPropertyPageManager) creates them.
// Ownership: deletes itself once its window is gone; holds one reference on the plug-in object,
//   its IPersistStream and each page, and one on its preset manager; the wrapper and the
//   manager are borrowed (the manager closes the window before the wrapper goes).
// Threads: [ui] only; the window count is touched only there.

#include "AfxWin.h"
#include "CEditContextTarget.h"
#include "IAdviseNewPreset.h"
#include "PropertyPage.h"
#include "StrmIf.h"

#include <vector>

class CFilterWrap;
class CPresetMgr;
class CPropertyPageManager;

class CPropertyPagesView : public CWnd, public IPropertyPageSite, public IAdviseNewPreset, public CEditContextTarget
{
public:
    // Control ids.
    static const int kTabId = 1000;
    static const int kLabelId = 1001;
    static const int kPresetBoxId = 1002;
    static const int kSaveId = 1003;
    static const int kDeleteId = 1004;
    // Posted to itself: the open document becomes modified.
    static const UINT kModifiedMessage = WM_APP + 100;

    CPropertyPagesView();
    ~CPropertyPagesView() override;

    // [ui] Creates the (hidden) window; a popup, bordered or system-menu style gets a sizing
    // frame.
    BOOL Create(const RECT& rect, DWORD dwStyle, CWnd* pParent, BOOL bPresetBar);
    // [ui] Builds the content: the pages of the wrapper's plug-in, the tabs, the preset bar, the
    // first page active and the window sized to it. E_FAIL without a plug-in object, without
    // pages, when called twice, or when the first page cannot be activated; the failure of the
    // page list, a page's creation or binding, or the preset manager.
    HRESULT Init(LPCWSTR pszTitle, CFilterWrap* pWrap, CPropertyPageManager* pManager);
    void SetBackgroundColor(COLORREF color);

    // IPropertyPageSite (the pages' site; the counts never delete the window).
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT OnStatusChange(DWORD dwFlags) override;
    HRESULT GetLocaleID(LCID* pLocaleID) override;
    HRESULT GetPageContainer(IUnknown** ppUnk) override;
    HRESULT TranslateAccelerator(MSG* pMsg) override;

    // IAdviseNewPreset
    HRESULT OnNewPreset() override;
    HRESULT OnPresetsChanged() override;

    // CEditContextTarget: the window takes no edit commands. Activation shows it again (and
    // keeps the guarded window procedure on while it is the target); deactivation hands the
    // keyboard focus it holds to the main window; it is eligible while it shows its preset bar
    // and is visible and not minimised.
    int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nID) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override;
    int IsEditTargetVisible() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // What tests and the manager read.
    CFilterWrap* GetWrap() const { return m_pWrap; }
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    int GetCurrentPage() const { return m_nCurrent; }
    const RECT& GetPageArea() const { return m_rcPages; }
    HWND GetTabControl() const { return m_hTab; }
    HWND GetPresetBox() const { return m_hPresetBox; }
    BOOL IsInitialised() const { return m_bInitialised; }
    // The number of property windows open or opening in the process.
    static LONG GetWindowCount();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

private:
    struct Page
    {
        IPropertyPage* pPage = nullptr;  // one reference
        PROPPAGEINFO info = {};          // strings in task memory
        CString helpFolder;              // the page server's folder, or empty
    };

    HRESULT BuildPages();
    HRESULT BuildPresetBar(SIZE* pClient);
    void FillPresetBox();
    void FreePages();
    HRESULT ActivatePage(int nPage, const char* pszContext);
    void OnSelChange();
    void OnPresetCommand(int nId, int nCode);
    void OnDestroy();
    void OnClose();
    void DrawButton(const DRAWITEMSTRUCT* pItem);
    void MarkModified();
    bool IsActiveEditTarget() const;

    HWND m_hTab = nullptr;
    COLORREF m_background;
    HBRUSH m_hBrush = nullptr;
    BOOL m_bInitialised = FALSE;
    BOOL m_bPresetBar = FALSE;
    BOOL m_bActivating = FALSE; // set while the window makes itself the active edit target
    BOOL m_bCountRaised = FALSE;
    BOOL m_bHookUser = FALSE;
    CAUUID m_pageIds = {};
    std::vector<Page> m_pages;
    int m_nCurrent = 0;
    CPropertyPageManager* m_pManager = nullptr; // borrowed
    CFilterWrap* m_pWrap = nullptr;             // borrowed
    IUnknown* m_pObject = nullptr;              // one reference
    CLSID m_clsid = GUID_NULL;
    IPersistStream* m_pPersist = nullptr;       // one reference, or null
    CPresetMgr* m_pPresets = nullptr;           // one reference, or null
    HWND m_hLabel = nullptr;
    HWND m_hPresetBox = nullptr;
    HWND m_hSave = nullptr;
    HWND m_hDelete = nullptr;
    HFONT m_hFont = nullptr;
    RECT m_rcPages = {};
    LONG m_cRef = 0;
};
