#pragma once

// CPluginBrowserView: the popup patch browser's pane for picking a plug-in: on the left the
// categories of the current kind (instruments, audio effects or MIDI effects) as the managers
// group them, plus one extra category; on the right the plug-ins of the selected categories
// after the recently used ones. Choosing a row applies the plug-in at once (a new track or the
// active track's instrument, an effect at the end of the active container's chain, a MIDI
// effect at the end of the active track's chain) and hides the popup. It hosts windowless
// controls and takes the program's edit focus.
// Ownership: made by its frame through dynamic creation; deletes itself with its window; owns
//   its two list decorators (which own the lists); the managers and the document are borrowed.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CBaseInspectorView.h"
#include "CCategoryBrowserInstance.h"
#include "CEditContextTarget.h"
#include "CFilterListCtrl.h"
#include "CMRUManager.h"
#include "CPlugInCategoryMap.h"

#include <map>
#include <memory>
#include <vector>

class CFilterListCtrlBorderDecorator;
class CPlugInManager;
class CRegPlugIn;

class CPluginBrowserView : public CBaseInspectorView,
                           public CEditContextTarget,
                           public CCategoryBrowserInstance::IBrowserClient,
                           public CFilterListCtrl::IHost
{
    DECLARE_DYNCREATE(CPluginBrowserView)
public:
    enum : int
    {
        kInstruments = 111,
        kAudioEffects = 112,
        kMidiEffects = 113,
    };
    // Row data offsets that name the manager when it is not the kind's own.
    static constexpr int kSynthAsEffectOffset = 50000;
    static constexpr int kReWireOffset = 55555;
    enum : UINT
    {
        IDC_CATEGORY_LIST = 1001,
        IDC_PLUGIN_LIST = 1002,
    };

    CPluginBrowserView();
    ~CPluginBrowserView() override;

    // [ui] Sets the kind and refills both lists.
    void SetKind(int nKind);
    int GetKind() const { return m_nKind; }
    // [ui] While set, a chosen instrument makes a new track.
    void SetNewTrack(BOOL bNewTrack) { m_bNewTrack = bNewTrack; }
    BOOL GetNewTrack() const { return m_bNewTrack; }

    // [ui] Both lists from the managers.
    void FillCategories();
    // [ui] The recent rows and the plug-ins of the selected categories.
    void RefreshItems();
    // [ui] The label and row data of an installed plug-in of the current kind: 0; 1 when it is
    // excluded; E_FAIL when not found; E_UNEXPECTED for no kind or manager; E_INVALIDARG without
    // the outputs.
    HRESULT FindEntry(REFCLSID clsid, LPCWSTR pszName, CString* pLabel, int* pnIndex);

    CFilterListCtrl* GetCategoryList() const { return m_pCategoryList; }
    CFilterListCtrl* GetPluginList() const { return m_pPluginList; }
    CFilterListCtrlBorderDecorator* GetCategoryDecorator() const { return m_pCategoryDecorator.get(); }
    CFilterListCtrlBorderDecorator* GetPluginDecorator() const { return m_pPluginDecorator.get(); }
    const CPlugInCategoryMap& GetCategoryMap() const { return m_categories; }

    // The category browser's client.
    void OnItemChosen(const CCategoryBrowserItem* pItem) override;
    void OnListClicked(int nRole) override;
    void OnBeginDrag(const CCategoryBrowserItem* pItem) override;
    void OnItemDoubleClicked() override;
    BOOL IsItemMarked(const CCategoryBrowserItem* pItem) override;

    // The lists' host.
    void OnListCreated(CFilterListCtrl* pList) override;
    void OnListNotify(int nRole) override;
    void OnListClick(int nRole) override;
    void OnListDblClk(int nRole) override;
    int IsItemAlternate(int nRow) override;

    // The edit focus.
    int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nID) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override;
    int IsEditTargetVisible() override;

    // The inspector pane: the lists placed; no parameter set, no container shown.
    void LayoutControls() override;
    CControlParamSet* GetParamSet() override { return nullptr; }
    void* GetShownContainer() const { return nullptr; }
    short GetShownContainerId() const { return -1; }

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
    DECLARE_MESSAGE_MAP()

private:
    struct Entry
    {
        CString strLabel;
        int nIndex;
    };
    struct NoCaseLess
    {
        bool operator()(const CString& a, const CString& b) const;
    };

    void CreateLists();
    void LoadRecent();
    void FillItems();
    // The plug-in list without rows and without marks.
    void EmptyPluginList();
    void LayoutLists();
    void DrawBackground(CDC* pDC);
    void DrawFocusFrame(CDC* pDC);
    void TakeEditFocus() override;
    bool IsActiveEditTarget() const;
    // The manager of the kind (111 synths, 112 effects, 113 MIDI effects), or null.
    CPlugInManager* KindManager() const;
    // The manager and index a row's data names under the current kind.
    CPlugInManager* Decode(int nData, UINT* puIndex) const;
    void ApplyInstrument(const CRegPlugIn* pPlugIn);
    void InsertAudioEffect(const CRegPlugIn* pPlugIn);
    void InsertMidiEffect(const CRegPlugIn* pPlugIn);
    CFilterListCtrl* FocusedList() const;

    int m_nKind = kInstruments;
    CPlugInCategoryMap m_categories;
    std::map<CString, Entry, NoCaseLess> m_entries;  // display name -> entry
    BOOL m_bNewTrack = TRUE;
    std::map<LONG, CMRUManager::Entry> m_recent;     // order -> recently used plug-in
    CFilterListCtrl* m_pCategoryList = nullptr;      // owned by its decorator
    CFilterListCtrl* m_pPluginList = nullptr;        // owned by its decorator
    std::unique_ptr<CFilterListCtrlBorderDecorator> m_pCategoryDecorator;
    std::unique_ptr<CFilterListCtrlBorderDecorator> m_pPluginDecorator;
    std::vector<CFilterListCtrl*> m_ring;            // the keyboard focus order
};
