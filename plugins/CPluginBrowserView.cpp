/*
 * Shows a category list beside a plug-in list and puts the chosen plug-in into the open document.
 * FillCategories takes the category map from the kind's manager, for some kinds appends a second
 * manager's entries with an offset on their indices, and builds the table behind the "- All -"
 * row; FillItems then fills the plug-in list. A choice travels the other way: OnListNotify reads
 * the row's number, Decode turns it back into a manager and an index, and OnItemChosen applies or
 * inserts the plug-in. The list objects exist from construction, but filling them needs the
 * windows made in OnCreate.
 */
#include "CPluginBrowserView.h"

#include "AppMessageBox.h"
#include "BrowserListRows.h"
#include "CAudioPlugInManager.h"
#include "CAutoDCRestorer.h"
#include "CChainHost.h"
#include "CEditContext.h"
#include "CFilterListCtrlBorderDecorator.h"
#include "CFxChain.h"
#include "CMidiDoc.h"
#include "CMidiPlugInManager.h"
#include "CNWControl.h"
#include "CNivoChain.h"
#include "CReWirePlugInManager.h"
#include "CRegPlugIn.h"
#include "CSynthPlugInManager.h"
#include "CTrack.h"
#include "IBus.h"
#include "IOutputBranch.h"
#include "PatchBrowserHooks.h"
#include "ITethraDevice.h"
#include "PlugInManagers.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "resource.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CPluginBrowserView, CBaseInspectorView)

BEGIN_MESSAGE_MAP(CPluginBrowserView, CBaseInspectorView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_NCCALCSIZE()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

namespace
{
// The list windows' styles: child, visible, border, vertical scroll bar, tab stop; a list box
// with notify, fixed owner draw, strings, tab stops, no integral height (and, for the
// categories, extended selection).
constexpr DWORD kCategoryListStyle = 0x50A109D1;
constexpr DWORD kPluginListStyle = 0x50A101D1;
// The edit commands of the accelerators.
constexpr UINT kCmdFocusNext = 32807;
constexpr UINT kCmdFocusPrev = 32808;
constexpr UINT kCmdEnter = 32811;
constexpr UINT kCmdDown = 32812;
constexpr UINT kCmdUp = 32813;
constexpr UINT kCmdRefresh = 33002;
// The label buffer of the effect chains: 128 wide characters with the terminator.
constexpr int kLabelChars = 127;
// The document's update hints that refresh the view.
constexpr LPARAM kRefreshHints = 0x2428;

CString Cut(const CString& label)
{
    return label.GetLength() > kLabelChars ? label.Left(kLabelChars) : label;
}
}  // namespace

// Names that differ only in case count as the same key in a container ordered by this.
bool CPluginBrowserView::NoCaseLess::operator()(const CString& a, const CString& b) const
{
    return a.CompareNoCase(b.GetString()) < 0;
}

CPluginBrowserView::CPluginBrowserView()
{
    CreateLists();
}

CPluginBrowserView::~CPluginBrowserView()
{
    m_pCategoryDecorator.reset();
    m_pPluginDecorator.reset();
    DeleteAllControls();
}

// Makes the objects only; their windows come in OnCreate. OnListNotify tells the lists apart by
// the role constants given here, and the order in m_ring is the order in which the focus commands
// step.
void CPluginBrowserView::CreateLists()
{
    m_pCategoryList = new CFilterListCtrl(this, CCategoryBrowserInstance::kCategoryList);
    m_pCategoryDecorator = std::make_unique<CFilterListCtrlBorderDecorator>(
        m_pCategoryList, GetSkinColor(185), GetSkinColor(186), GetSkinColor(187), GetSkinColor(188), GetSkinColor(189),
        GetSkinColor(190), kCategoryListStyle);
    m_pPluginList = new CFilterListCtrl(this, CCategoryBrowserInstance::kItemList);
    m_pPluginDecorator = std::make_unique<CFilterListCtrlBorderDecorator>(
        m_pPluginList, GetSkinColor(185), GetSkinColor(186), GetSkinColor(187), GetSkinColor(188), GetSkinColor(189),
        GetSkinColor(190), kPluginListStyle);
    m_ring = {m_pCategoryList, m_pPluginList};
}

BOOL CPluginBrowserView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= WS_CLIPCHILDREN;
    return CView::PreCreateWindow(cs);
}

// A result of -1 makes the window creation fail. The rectangles are provisional, as LayoutLists
// sizes the lists from the client area, and FillCategories comes last because it returns at once
// while the lists have no windows.
int CPluginBrowserView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    const LPCTSTR pszClass = AfxRegisterWndClass(CS_DBLCLKS);
    if (!m_pCategoryDecorator->CreateEx(0, pszClass, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 57, 57), this, IDC_CATEGORY_LIST) ||
        !m_pPluginDecorator->CreateEx(0, pszClass, u"", WS_CHILD | WS_VISIBLE, CRect(85, 0, 142, 57), this, IDC_PLUGIN_LIST))
        return -1;
    for (CFilterListCtrlBorderDecorator* pDecorator : {m_pCategoryDecorator.get(), m_pPluginDecorator.get()})
        pDecorator->SetScrollBarLook(GetSkinColor(187), GetSkinColor(186), GetSkinColor(187), 13, 0, 0, 0, 0, 0, 0);
    FillCategories();
    return 0;
}

// May be called before the window exists: the kind is stored, FillCategories returns early, and
// OnCreate fills the lists for it later.
void CPluginBrowserView::SetKind(int nKind)
{
    m_nKind = nKind;
    FillCategories();
}

CPlugInManager* CPluginBrowserView::KindManager() const
{
    switch (m_nKind)
    {
    case kInstruments: return GetSynthPlugInManager();
    case kAudioEffects: return GetAudioPlugInManager();
    case kMidiEffects: return GetMidiPlugInManager();
    default: return nullptr;
    }
}

void CPluginBrowserView::LoadRecent()
{
    m_recent.clear();
    CMRUManager* pMru = CMRUManager::GetInstance();
    if (pMru == nullptr)
        return;
    switch (m_nKind)
    {
    case kInstruments: pMru->GetSynths(&m_recent); break;
    case kAudioEffects: pMru->GetFx(&m_recent); break;
    case kMidiEffects: pMru->GetNivo(&m_recent); break;
    default: break;
    }
}

// Rebuilds in a fixed order: the category map, the name table made from it, the category rows,
// then the plug-in rows. The category selection goes back to "- All -", so use RefreshItems where
// the user's selection should survive.
void CPluginBrowserView::FillCategories()
{
    if (m_pCategoryList->GetSafeHwnd() == nullptr || m_pPluginList->GetSafeHwnd() == nullptr)
        return;
    m_pCategoryList->ResetContent();
    EmptyPluginList();
    LoadRecent();
    AddBrowserRow(m_pCategoryList, LoadResString(IDS_BROWSER_ALL), kBrowserAllRow);
    m_pCategoryList->SetSel(0, TRUE);

    CPlugInManager* pManager = KindManager();
    if (pManager == nullptr)
        return;
    m_categories.clear();
    pManager->FillBrowserTree(&m_categories);

    // Flattens the other manager's categories into one and adds nOffset to each index, so synth 3
    // among the audio effects is stored as kSynthAsEffectOffset + 3 and Decode can find its
    // manager again. A category without entries is added only if bEvenEmpty asks for it.
    auto appendCategory = [this](UINT nNameId, CPlugInManager* pOther, int nOffset, bool bEvenEmpty) {
        if (pOther == nullptr)
            return;
        CPlugInCategoryMap other;
        pOther->FillBrowserTree(&other);
        bool bAny = false;
        for (const auto& [key, category] : other)
            bAny = bAny || !category.entries.empty();
        if (!bAny && !bEvenEmpty)
            return;
        const int nKey = m_categories.AddCategory(LoadResString(nNameId));
        for (const auto& [key, category] : other)
            for (const CPlugInCategoryEntry& entry : category.entries)
                m_categories[nKey].entries.push_back(CPlugInCategoryEntry{entry.nIndex + nOffset, entry.strLabel});
    };
    if (m_nKind == kAudioEffects)
        appendCategory(IDS_INSTRUMENTS_AS_EFFECTS, GetSynthPlugInManager(), kSynthAsEffectOffset, true);
    else if (m_nKind == kInstruments)
        appendCategory(IDS_REWIRE_CATEGORY, GetReWirePlugInManager(), kReWireOffset, false);

    m_entries.clear();
    const CString strReWire = LoadResString(IDS_REWIRE_CATEGORY);
    const CString strAll = LoadResString(IDS_BROWSER_ALL);
    const CString strAsEffects = LoadResString(IDS_INSTRUMENTS_AS_EFFECTS);
    const CString strReWireSuffix = LoadResString(IDS_REWIRE_ENTRY_SUFFIX);
    const CString strInstrumentSuffix = LoadResString(IDS_INSTRUMENT_ENTRY_SUFFIX);
    for (const auto& [key, category] : m_categories)
        for (const CPlugInCategoryEntry& entry : category.entries)
        {
            // Builds the name shown under "- All -", where no category is in view: label "Delay"
            // in group "Warm" becomes "Warm Delay". The special categories are recognised by their
            // text, so the map's first category must read the same as IDS_BROWSER_ALL to get bare
            // labels.
            CString strName;
            if (category.strName == strReWire)
                strName = entry.strLabel + strReWireSuffix;
            else if (category.strName == strAll)
                strName = entry.strLabel;
            else if (category.strName == strAsEffects)
                strName = entry.strLabel + strInstrumentSuffix;
            else
                strName = category.strName + u" " + entry.strLabel;
            m_entries.emplace(strName, Entry{entry.strLabel, entry.nIndex});
        }
    // Key 0 gets no row of its own; its ungrouped plug-ins are reached through the "- All -" row
    // added above.
    for (const auto& [key, category] : m_categories)
        if (key != 0)
            AddBrowserRow(m_pCategoryList, category.strName.GetString(), key);
    // Only "- All -".
    m_pCategoryList->SetSel(-1, FALSE);
    m_pCategoryList->SetCurSel(0);
    m_pCategoryList->SetSel(0, TRUE);
    // A selection set by code sends no list box notification, so the plug-in rows must be filled
    // explicitly.
    FillItems();
}

// Takes the check marks off before the rows go, so a refilled row does not depend on what
// ResetContent does with them.
void CPluginBrowserView::EmptyPluginList()
{
    const int nCount = m_pPluginList->GetCount();
    for (int i = 0; i < nCount; ++i)
        m_pPluginList->SetChecked(i, FALSE);
    m_pPluginList->ResetContent();
}

// Leaves the categories and their selection alone; only the recent plug-ins, the rows and the
// check marks are renewed.
void CPluginBrowserView::RefreshItems()
{
    LoadRecent();
    FillItems();
}

// Turns a recent plug-in's class id into its label and the row number that FillCategories would
// store, offset included. The results are written only with S_OK; an excluded plug-in gives 1,
// which SUCCEEDED would accept, so callers must compare with S_OK.
HRESULT CPluginBrowserView::FindEntry(REFCLSID clsid, LPCWSTR pszName, CString* pLabel, int* pnIndex)
{
    if (pLabel == nullptr || pnIndex == nullptr)
        return E_INVALIDARG;
    CPlugInManager* pManager = KindManager();
    if (pManager == nullptr)
        return E_UNEXPECTED;
    int nIndex = -1;
    CRegPlugIn* pFound = pManager->FindByClsid(clsid, &nIndex);
    if (pFound == nullptr && m_nKind == kAudioEffects)
    {
        if (CSynthPlugInManager* pSynths = GetSynthPlugInManager())
            if ((pFound = pSynths->FindByClsid(clsid, &nIndex)) != nullptr)
                nIndex += kSynthAsEffectOffset;
    }
    else if (pFound == nullptr && m_nKind == kInstruments)
    {
        if (CReWirePlugInManager* pReWire = GetReWirePlugInManager())
        {
            // Class id and name together are tried first, since the class id alone may fit several
            // devices and would give the first of them.
            if (SUCCEEDED(pReWire->FindByClsidAndName(clsid, pszName, &nIndex)))
                pFound = pReWire->GetPlugIn(static_cast<UINT>(nIndex));
            else
                pFound = pReWire->FindByClsid(clsid, &nIndex);
            if (pFound != nullptr)
                nIndex += kReWireOffset;
        }
    }
    if (pFound == nullptr)
        return E_FAIL;
    if (pFound->IsExcluded())
        return 1;
    *pLabel = pFound->GetLabel();
    *pnIndex = nIndex;
    return S_OK;
}

// Recent plug-ins come first and are counted in m_nNumberedRows; the category entries follow, so a
// recent plug-in may appear twice.
void CPluginBrowserView::FillItems()
{
    if (m_pPluginList->GetSafeHwnd() == nullptr || m_pCategoryList->GetSafeHwnd() == nullptr)
        return;
    EmptyPluginList();
    CMidiDoc* pDocument = CMidiDoc::GetOpenDocument();

    int nRecent = 0;
    for (const auto& [order, entry] : m_recent)
    {
        CString strLabel;
        int nIndex = 0;
        if (FindEntry(entry.clsid, entry.strName.GetString(), &strLabel, &nIndex) != S_OK)
            continue;
        const int nRow = AddBrowserRow(m_pPluginList, strLabel.GetString(), nIndex);
        ++nRecent;
        if (pDocument != nullptr && IsEqualGUID(entry.clsid, CLSID_Tethra) &&
            pDocument->IsReWireDeviceInUse(entry.strName.GetString()))
            m_pPluginList->SetChecked(nRow, TRUE);
    }
    m_pPluginList->m_nNumberedRows = nRecent;

    // A ReWire row is known by its offset. The document is asked with strLabel because strText may
    // carry the suffix added for "- All -".
    auto addEntry = [&](const CString& strText, int nIndex, const CString& strLabel) {
        const int nRow = AddBrowserRow(m_pPluginList, strText.GetString(), nIndex);
        if (nIndex >= kReWireOffset && pDocument != nullptr && pDocument->IsReWireDeviceInUse(strLabel.GetString()))
            m_pPluginList->SetChecked(nRow, TRUE);
    };
    std::vector<int> selected;
    for (int i = 0; i < m_pCategoryList->GetCount(); ++i)
        if (m_pCategoryList->GetSel(i) > 0)
            selected.push_back(BrowserRowData(m_pCategoryList, i));
    if (std::find(selected.begin(), selected.end(), kBrowserAllRow) != selected.end())
    {
        for (const auto& [name, entry] : m_entries)
            addEntry(name, entry.nIndex, entry.strLabel);
    }
    else
    {
        for (int nKey : selected)
        {
            auto found = m_categories.find(nKey);
            if (found == m_categories.end())
                continue;
            for (const CPlugInCategoryEntry& entry : found->second.entries)
                addEntry(entry.strLabel, entry.nIndex, entry.strLabel);
        }
    }
    if (m_pPluginList->GetCount() == 0)
    {
        AddBrowserRow(m_pPluginList, LoadResString(IDS_BROWSER_EMPTY), kBrowserEmptyRow);
        m_pPluginList->SetCurSel(0);
    }
}

// Reverses the offsets added by FillCategories and FindEntry. The kind is tested too, because the
// same number can mean different records under different kinds; kReWireOffset + 2 under
// instruments gives ReWire record 2. The unsigned conversion makes a negative row number very
// large, and the caller must still check the index with IsValidIndex.
CPlugInManager* CPluginBrowserView::Decode(int nData, UINT* puIndex) const
{
    const UINT uData = static_cast<UINT>(nData);
    if (m_nKind == kAudioEffects && uData > kSynthAsEffectOffset - 1)
    {
        *puIndex = uData - kSynthAsEffectOffset;
        return GetSynthPlugInManager();
    }
    if (m_nKind == kInstruments && uData > kReWireOffset - 1)
    {
        *puIndex = uData - kReWireOffset;
        return GetReWirePlugInManager();
    }
    *puIndex = uData;
    return KindManager();
}

void CPluginBrowserView::OnItemChosen(const CCategoryBrowserItem* pItem)
{
    {
        CWaitCursor wait;
        UINT uIndex = 0;
        CPlugInManager* pManager = pItem != nullptr ? Decode(pItem->id, &uIndex) : nullptr;
        if (pManager != nullptr && pManager->IsValidIndex(uIndex))
        {
            const CRegPlugIn* pPlugIn = pManager->GetPlugIn(uIndex);
            // The manager alone does not settle the case: a synth is applied as an instrument
            // under instruments, but inserted as an effect under audio effects.
            if (pManager == GetReWirePlugInManager() || (pManager == GetSynthPlugInManager() && m_nKind == kInstruments))
                ApplyInstrument(pPlugIn);
            else if (pManager == GetMidiPlugInManager())
                InsertMidiEffect(pPlugIn);
            else
                InsertAudioEffect(pPlugIn);
        }
    }
    HidePatchBrowser();
}

void CPluginBrowserView::ApplyInstrument(const CRegPlugIn* pPlugIn)
{
    CMidiDoc* pDocument = CMidiDoc::GetOpenDocument();
    if (pDocument == nullptr || pPlugIn == nullptr)
        return;
    const CLSID clsid = pPlugIn->GetClassId();
    if (m_bNewTrack)
    {
        // An instrument that cannot be made is reported by the track's factory, and no track is
        // added; nothing more to tell.
        pDocument->AddTrack(pDocument->GetTrackCount(), TRUE, &clsid, pPlugIn->GetLabel().GetString(), nullptr);
        return;
    }
    CTrack* pTrack = nullptr;
    if (FAILED(pDocument->GetTrack(pDocument->GetActiveContainerId(), &pTrack)) || pTrack == nullptr)
        return;
    // The instrument goes to the master track when the active track has one; otherwise the active
    // track takes it itself.
    CTrack* pMaster = pTrack->GetMasterTrack();
    if (pMaster == nullptr)
        pMaster = pTrack;
    const HRESULT hr = pMaster->SetInstrument(clsid, pPlugIn->GetLabel().GetString());
    if (FAILED(hr) || hr == S_FALSE)
        AppMessageBox(IDS_ERR_LOAD_INSTRUMENT, MB_OK | MB_ICONEXCLAMATION, nullptr);
}

// The target is the active container: a track's first output branch or a bus. If it offers no
// CFxChain with a host, nothing happens and no message appears; otherwise the effect is added at
// the end of the chain.
void CPluginBrowserView::InsertAudioEffect(const CRegPlugIn* pPlugIn)
{
    CMidiDoc* pDocument = CMidiDoc::GetOpenDocument();
    if (pDocument == nullptr || pPlugIn == nullptr)
        return;
    CControlParamSet* pSet = nullptr;
    if (FAILED(pDocument->GetActiveContainerParamSet(&pSet)) || pSet == nullptr)
        return;
    IFxChain* pChain = nullptr;
    if (auto* pTrack = dynamic_cast<CTrack*>(pSet))
    {
        if (IOutputBranch* pBranch = pTrack->GetOutputBranch(0))
            pChain = pBranch->GetEffectChain();
    }
    else if (auto* pBus = dynamic_cast<IBus*>(pSet))
    {
        pChain = pBus->GetEffectChain();
    }
    auto* pFxChain = dynamic_cast<CFxChain*>(pChain);
    CChainHost* pHost = pFxChain != nullptr ? pFxChain->GetHost() : nullptr;
    if (pHost == nullptr)
        return;
    const CString strLabel = Cut(pPlugIn->GetLabel());
    if (FAILED(pHost->InsertEffect(pFxChain->GetEffectCount(), pPlugIn->GetClassId(), strLabel.GetString())))
        AppMessageBox(IDS_ERR_LOAD_EFFECT, MB_OK | MB_ICONEXCLAMATION, nullptr);
}

// Works on the active track itself, without the step to the master track that ApplyInstrument
// makes, and adds at the end of the chain. Without a track or a CNivoChain it returns with no
// message.
void CPluginBrowserView::InsertMidiEffect(const CRegPlugIn* pPlugIn)
{
    CMidiDoc* pDocument = CMidiDoc::GetOpenDocument();
    if (pDocument == nullptr || pPlugIn == nullptr)
        return;
    CTrack* pTrack = nullptr;
    if (FAILED(pDocument->GetTrack(pDocument->GetActiveContainerId(), &pTrack)) || pTrack == nullptr)
        return;
    auto* pChain = dynamic_cast<CNivoChain*>(pTrack->GetNivoChain());
    if (pChain == nullptr)
        return;
    const CString strLabel = Cut(pPlugIn->GetLabel());
    if (FAILED(pChain->CreatePlugIn(pChain->GetPlugInCount(), pPlugIn->GetClassId(), strLabel.GetString())))
        AppMessageBox(IDS_ERR_LOAD_EFFECT, MB_OK | MB_ICONEXCLAMATION, nullptr);
}

void CPluginBrowserView::OnListClicked(int)
{
    TakeEditFocus();
}

void CPluginBrowserView::OnBeginDrag(const CCategoryBrowserItem*) {}

void CPluginBrowserView::OnItemDoubleClicked()
{
    HidePatchBrowser();
}

BOOL CPluginBrowserView::IsItemMarked(const CCategoryBrowserItem*)
{
    return FALSE;
}

void CPluginBrowserView::OnListCreated(CFilterListCtrl*) {}

// A category change refills the plug-in list; a plug-in row is chosen as soon as its list
// notifies. Checked rows are ReWire devices already in use and are ignored, so they cannot be
// chosen again here.
void CPluginBrowserView::OnListNotify(int nRole)
{
    if (nRole == CCategoryBrowserInstance::kCategoryList)
    {
        FillItems();
        return;
    }
    if (nRole != CCategoryBrowserInstance::kItemList)
        return;
    const int nRow = m_pPluginList->GetCurSel();
    if (nRow < 0 || m_pPluginList->IsChecked(nRow))
        return;
    CCategoryBrowserItem item;
    item.id = BrowserRowData(m_pPluginList, nRow);
    OnItemChosen(&item);
}

void CPluginBrowserView::OnListClick(int nRole)
{
    OnListClicked(nRole);
}

void CPluginBrowserView::OnListDblClk(int) {}

int CPluginBrowserView::IsItemAlternate(int)
{
    return FALSE;
}

// A true result also means the edit context exists, which CloseEditTarget and DrawFocusFrame rely
// on when they use it without a null test.
bool CPluginBrowserView::IsActiveEditTarget() const
{
    CEditContext* pContext = GetBrowserEditContext();
    return pContext != nullptr && pContext->GetActiveTarget() == static_cast<const CEditContextTarget*>(this);
}

void CPluginBrowserView::TakeEditFocus()
{
    if (CEditContext* pContext = GetBrowserEditContext())
        pContext->SetActiveTarget(this);
}

int CPluginBrowserView::OnUpdateEditCommand(UINT, CCmdUI*)
{
    return 0;
}

CFilterListCtrl* CPluginBrowserView::FocusedList() const
{
    const HWND hFocus = ::GetFocus();
    // The handle test matters when GetFocus returns null: without it, a list that has no window
    // yet would match.
    for (CFilterListCtrl* pList : m_ring)
        if (pList->GetSafeHwnd() != nullptr && pList->m_hWnd == hFocus)
            return pList;
    return nullptr;
}

// Returns 1 for a focus, arrow or refresh command even if no list had the focus, and 0 for a
// command it does not know.
int CPluginBrowserView::OnEditCommand(UINT nID)
{
    switch (nID)
    {
    case kCmdFocusNext:
    case kCmdFocusPrev:
    {
        CFilterListCtrl* pFocused = FocusedList();
        if (pFocused != nullptr)
        {
            const auto at = std::find(m_ring.begin(), m_ring.end(), pFocused) - m_ring.begin();
            const int nCount = static_cast<int>(m_ring.size());
            // Stepping back adds nCount - 1 instead of subtracting 1, which keeps the remainder
            // from going negative: from 0 in a ring of 2 this gives 1.
            const int nNext = static_cast<int>((at + (nID == kCmdFocusNext ? 1 : nCount - 1)) % nCount);
            m_ring[static_cast<size_t>(nNext)]->SetFocus();
        }
        Invalidate();
        return 1;
    }
    case kCmdEnter:
    {
        CNWControl* pControl = GetFocusControl();
        return pControl != nullptr ? ForwardKeyDown(7) : 0;
    }
    case kCmdDown:
    case kCmdUp:
        if (CFilterListCtrl* pFocused = FocusedList())
        {
            const WPARAM vk = nID == kCmdDown ? VK_DOWN : VK_UP;
            pFocused->SendMessage(WM_KEYDOWN, vk, 0);
            pFocused->SendMessage(WM_KEYUP, vk, 0);
        }
        return 1;
    case kCmdRefresh:
        FillCategories();
        return 1;
    default:
        return 0;
    }
}

void CPluginBrowserView::OnActivateEditTarget()
{
    Invalidate();
}

void CPluginBrowserView::OnDeactivateEditTarget()
{
    UpdateFocusState(0);
    Invalidate();
}

// Clears the target only if it is this view, so closing does not take the edit focus from another
// one.
void CPluginBrowserView::CloseEditTarget()
{
    if (IsActiveEditTarget())
        GetBrowserEditContext()->SetActiveTarget(nullptr);
}

int CPluginBrowserView::IsEditTargetVisible()
{
    return m_hWnd != nullptr && IsWindowVisible() ? 1 : 0;
}





void CPluginBrowserView::LayoutControls()
{
    LayoutLists();
}




void CPluginBrowserView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    Invalidate();
    m_pCategoryDecorator->ShowWindow(SW_SHOW);
    m_pPluginDecorator->ShowWindow(SW_SHOW);
}

// Acts if at least one bit of kRefreshHints is set. The zero hint that CView::OnInitialUpdate
// passes is thus ignored, and OnInitialUpdate shows the lists itself. RefreshItems keeps the
// user's category selection.
void CPluginBrowserView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if ((lHint & kRefreshHints) == 0)
        return;
    RecalcControls();
    m_pCategoryDecorator->ShowWindow(SW_SHOW);
    m_pPluginDecorator->ShowWindow(SW_SHOW);
    Invalidate();
    RefreshItems();
}


BOOL CPluginBrowserView::PreTranslateMessage(MSG* pMsg)
{
    RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

// Splits the client width with one pixel between the lists: at 201 the left list covers 0 to 98,
// column 99 stays free for the line drawn by DrawBackground, and the right list covers 100 to 200.
void CPluginBrowserView::LayoutLists()
{
    if (m_hWnd == nullptr || m_pCategoryDecorator->GetSafeHwnd() == nullptr || m_pPluginDecorator->GetSafeHwnd() == nullptr)
        return;
    CRect rc;
    GetClientRect(&rc);
    const int nLeft = rc.Width() / 2 - 1;
    m_pCategoryDecorator->MoveWindow(0, 0, nLeft, rc.Height(), TRUE);
    m_pPluginDecorator->MoveWindow(nLeft + 1, 0, rc.Width() - nLeft - 1, rc.Height(), TRUE);
}

void CPluginBrowserView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    LayoutLists();
}

// OnDraw covers the whole clip area from its bitmap, so erasing first would only cause flicker.
BOOL CPluginBrowserView::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

// Leaving the proposed rectangle untouched makes the whole window client area, without borders.
void CPluginBrowserView::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {}

void CPluginBrowserView::OnDraw(CDC* pDC)
{
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    if (rcClip.IsRectEmpty())
        return;
    CDC memDC;
    memDC.CreateCompatibleDC(pDC);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(pDC, rcClip.Width(), rcClip.Height());
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    // Shifts the origin so the drawing code can use client coordinates: with a clip box at (40,
    // 10), that point lands on the bitmap's pixel (0, 0).
    memDC.SetWindowOrg(rcClip.left, rcClip.top);
    {
        CAutoDCRestorer restore(&memDC, ADR_BKCOLOR | ADR_TEXTCOLOR | ADR_BKMODE | ADR_PEN | ADR_BRUSH | ADR_FONT | ADR_ROP2 |
                                            ADR_STRETCHMODE | ADR_MAPMODE);
        DrawBackground(&memDC);
        DrawFocusFrame(&memDC);
        Paint(&memDC);
    }
    pDC->BitBlt(rcClip.left, rcClip.top, rcClip.Width(), rcClip.Height(), &memDC, rcClip.left, rcClip.top, SRCCOPY);
    // The bitmap must be out of the device context before it is destroyed, and being declared
    // later it is destroyed first.
    memDC.SelectObject(pOld);
}

void CPluginBrowserView::DrawBackground(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, GetSkinColor(182));
    if (m_pPluginDecorator->GetSafeHwnd() == nullptr)
        return;
    CRect rcList;
    m_pPluginDecorator->GetWindowRect(&rcList);
    CView::ScreenToClient(&rcList);
    // Once LayoutLists has run, only the left edge of this frame shows, in the free column; the
    // other three edges lie outside the client area.
    rcList.InflateRect(1, 1);
    pDC->Draw3dRect(&rcList, GetSkinColor(183), GetSkinColor(183));
}

void CPluginBrowserView::DrawFocusFrame(CDC* pDC)
{
    if (!IsActiveEditTarget())
        return;
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(1, 1);
    GetBrowserEditContext()->DrawFocusBrackets(pDC, rc);
}
