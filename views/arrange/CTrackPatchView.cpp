/*
 * A browser of device-chain files in three side-by-side lists, which changes the active track's
 * chain, removes its instrument or, in insert mode, makes a new track from a file. The constructor
 * builds the browser object, the lists and their border windows; OnCreate makes the windows and
 * loads the rows. Document updates look up the active track again and end in UpdateBrowserState,
 * which hides the lists or selects the track's chain. A chosen row comes back through OnItemChosen
 * and goes on to the document or the track. Keyboard commands reach the lists through
 * OnEditCommand, and OnDraw marks the view while it is the active edit target.
 */
#include "CTrackPatchView.h"

#include "AppMessageBox.h"
#include "CAppConfig.h"
#include "CAutoDCRestorer.h"
#include "CCategoryBrowserType.h"
#include "CEditContext.h"
#include "CFilterListCtrl.h"
#include "CFilterListCtrlBorderDecorator.h"
#include "CMRUManager.h"
#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CNWControl.h"
#include "CTrack.h"
#include "IModelDocument.h"
#include "ISynthWrap.h"
#include "ITreeNode.h"
#include "InstrumentClassIds.h"
#include "PatchBrowserHooks.h"
#include "PathApi.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>
#include <map>

IMPLEMENT_DYNCREATE(CTrackPatchView, CBaseInspectorView)

BEGIN_MESSAGE_MAP(CTrackPatchView, CBaseInspectorView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_NCCALCSIZE()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

namespace
{
// The resource library's texts: the name of the empty instrument, the device-chain files'
// extension, the failed instrument change.
constexpr UINT kIdsNoInstrument = 154;
constexpr UINT kIdsDeviceChainExtension = 16865;
constexpr UINT kIdsErrLoadInstrument = 16493;
// The list windows: child, visible, border, vertical scroll bar, tab stop; a list box with
// notify, fixed owner draw, strings, tab stops and no integral height; the first two levels
// select several rows.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY |
                             LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT;
constexpr DWORD kMultiListStyle = kListStyle | LBS_EXTENDEDSEL;
// The browser's level for each column from left to right; the index is the one GetList and
// GetDecorator take.
constexpr int kLevels[3] = {CCategoryBrowserInstance::kCategoryList, CCategoryBrowserInstance::kSubcategoryList,
                            CCategoryBrowserInstance::kItemList};
// The site's key action of Enter.
constexpr int kEnterAction = 7;
// The first lists' size before the first layout.
constexpr int kInitialListSize = 57;
// The focus brackets' inset from the client edges (no caption above them).
constexpr int kBracketSide = 4;
constexpr int kBracketBottom = 5;

bool IsSeparator(WCHAR c)
{
    return c == u'\\' || c == u'/';
}

// The user's device-chain folder without a closing separator.
CString DeviceChainsFolder()
{
    CAppConfig* pConfig = GetAppConfig();
    CString folder = pConfig != nullptr ? CString(pConfig->GetDeviceChainsFolder()) : CString();
    // RelativeChainName relies on this: it expects the separator as the first character after the
    // folder's name. Without a configuration the result is empty.
    while (!folder.IsEmpty() && IsSeparator(folder[folder.GetLength() - 1]))
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

CCategoryBrowserType PatchType()
{
    return CCategoryBrowserType(DeviceChainsFolder(), {CString(LoadResString(kIdsDeviceChainExtension))}, 0,
                                kTreeNodeNoLimit);
}

// A file's name below the device-chain folder ("\cat\name.mvh"), lowered; the whole lowered path
// when it lies elsewhere.
CString RelativeChainName(const CString& path)
{
    CString lowered = path;
    lowered.MakeLower();
    CString folder = DeviceChainsFolder();
    folder.MakeLower();
    // With the folder "C:\Chains", the path "C:\Chains\Bass\Deep.mvh" gives "\bass\deep.mvh".
    // "C:\Chains2\Deep.mvh" does not count as below it, because the character after the folder's
    // name is "2" and not a separator. The length test comes first and keeps that index inside the
    // string.
    if (!folder.IsEmpty() && lowered.GetLength() > folder.GetLength() && lowered.Left(folder.GetLength()) == folder &&
        IsSeparator(lowered[folder.GetLength()]))
    {
        CString rest = lowered.Mid(folder.GetLength());
        rest.Replace(u'/', u'\\');
        return rest;
    }
    return lowered;
}

// The chain file a track was made from, below the device-chain folder: a chain loaded from a
// file leaves the track the file's sub-folder and its name ("\" and no name for none).
CString TrackChainName(CTrack* pTrack)
{
    if (pTrack == nullptr)
        return CString(u"\\");
    CString folder = pTrack->GetDeviceChainFolder();
    // The folder gets exactly the separator it lacks: "\Bass" and the name "Deep" become
    // "\Bass\Deep" plus the extension. An empty folder gives "\", so the result has the leading
    // separator that RelativeChainName also leaves.
    if (folder.IsEmpty() || !IsSeparator(folder[folder.GetLength() - 1]))
        folder += u"\\";
    const CString name = pTrack->GetName();
    if (name.IsEmpty())
        return folder;
    return folder + name + LoadResString(kIdsDeviceChainExtension);
}
}  // namespace

CTrackPatchView::CTrackPatchView()
{
    // When the allocation fails, no lists or decorators are built. The methods that use the
    // browser test the pointer first, so the view then stays empty.
    m_pBrowser.reset(new (std::nothrow) CCategoryBrowserInstance(this));
    if (!m_pBrowser)
        return;
    m_pBrowser->SetType(PatchType());
    for (int i = 0; i < 3; ++i)
    {
        m_pLists[i] = new CFilterListCtrl(m_pBrowser.get(), kLevels[i]);
        m_pDecorators[i] = std::make_unique<CFilterListCtrlBorderDecorator>(
            m_pLists[i], GetSkinColor(185), GetSkinColor(186), GetSkinColor(187), GetSkinColor(188), GetSkinColor(189),
            GetSkinColor(190), i < 2 ? kMultiListStyle : kListStyle);
        // Filled in column order, so a position in m_focusOrder is also the column's index.
        m_focusOrder.push_back(m_pLists[i]);
    }
}

CTrackPatchView::~CTrackPatchView()
{
    // The lists were built with a pointer to the browser, so the decorators around them go before
    // it. m_focusOrder holds plain list pointers and is emptied before the browser goes.
    for (auto& pDecorator : m_pDecorators)
        pDecorator.reset();
    m_focusOrder.clear();
    m_pBrowser.reset();
    DeleteAllControls();
}

void CTrackPatchView::InstallPatchView(BOOL bInstall)
{
    SetPatchViewClass(bInstall ? RUNTIME_CLASS(CTrackPatchView) : nullptr);
}

CFilterListCtrl* CTrackPatchView::GetList(int nLevel) const
{
    return nLevel >= 0 && nLevel < 3 ? m_pLists[nLevel] : nullptr;
}

CFilterListCtrlBorderDecorator* CTrackPatchView::GetDecorator(int nLevel) const
{
    return nLevel >= 0 && nLevel < 3 ? m_pDecorators[nLevel].get() : nullptr;
}

// False until OnCreate has made all three windows, and for good when there is no browser.
// LayoutLists and MoveFocus depend on it before they touch the decorators or the focus order.
bool CTrackPatchView::ListsExist() const
{
    for (const auto& pDecorator : m_pDecorators)
        if (!pDecorator || pDecorator->GetSafeHwnd() == nullptr)
            return false;
    return true;
}

BOOL CTrackPatchView::PreCreateWindow(CREATESTRUCT& cs)
{
    // OnDraw fills the whole client area; clipping the children keeps that fill from painting over
    // the lists.
    cs.style |= WS_CLIPCHILDREN;
    return CView::PreCreateWindow(cs);
}

int CTrackPatchView::OnCreate(LPCREATESTRUCT lpcs)
{
    // Calls CView directly, so the creation code of CBaseInspectorView, the direct base, does not
    // run for this view.
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // Returning 0 lets the window be created without lists.
    if (!m_pBrowser)
        return 0;
    const LPCTSTR pszClass = AfxRegisterWndClass(CS_DBLCLKS);
    // The windows start side by side as squares of 57 pixels (0 to 57, 57 to 114, 114 to 171) with
    // consecutive ids, until LayoutLists gives them their real places. One failure makes the
    // creation of the whole view fail.
    for (int i = 0; i < 3; ++i)
        if (!m_pDecorators[i]->CreateEx(0, pszClass, u"", WS_CHILD | WS_VISIBLE,
                                        CRect(kInitialListSize * i, 0, kInitialListSize * (i + 1), kInitialListSize), this,
                                        IDC_FIRST_LIST + static_cast<UINT>(i)))
            return -1;
    RefreshPatchList();
    return 0;
}

// ---- The patches ----

void CTrackPatchView::LoadRecent()
{
    if (!m_pBrowser)
        return;
    // The map is sorted by its number, so the paths reach the browser in rising order. Without an
    // MRU manager it is handed an empty list.
    std::map<LONG, CString> recent;
    if (CMRUManager* pMru = CMRUManager::GetInstance())
        pMru->GetPatches(&recent);
    std::vector<CString> paths;
    paths.reserve(recent.size());
    for (const auto& [order, path] : recent)
        paths.push_back(path);
    m_pBrowser->SetItems(paths);
}

void CTrackPatchView::RefreshPatchList()
{
    if (!m_pBrowser)
        return;
    LoadRecent();
    m_pBrowser->Refresh();
}

void CTrackPatchView::SetInsertMode(BOOL bInsert)
{
    // Reduced to TRUE or FALSE, so that another nonzero value does not look like a change in the
    // comparison below.
    bInsert = bInsert ? TRUE : FALSE;
    if (bInsert == m_bInsertMode)
        return;
    m_bInsertMode = bInsert;
    // Before the first update only the field changes; FirstUpdate then picks the mode itself from
    // the active track.
    if (m_bInitialised && m_hWnd != nullptr)
    {
        UpdateBrowserState();
        Invalidate();
    }
}

CTrack* CTrackPatchView::ActiveTrack() const
{
    CMidiDoc* pDocument = ModelOf(GetDocument());
    if (pDocument == nullptr)
        return nullptr;
    CTrack* pTrack = nullptr;
    // A failed lookup, for instance with no active track, is reported as null, which callers take
    // as "nothing to change".
    if (FAILED(pDocument->GetTrack(pDocument->GetActiveContainerId(), &pTrack)))
        return nullptr;
    return pTrack;
}

void CTrackPatchView::ShowLists(BOOL bShow)
{
    for (auto& pDecorator : m_pDecorators)
        if (pDecorator && pDecorator->GetSafeHwnd() != nullptr)
            pDecorator->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CTrackPatchView::UpdateBrowserState()
{
    if (!m_pBrowser)
        return;
    // With no track to change and no insert mode, a chosen row could have no effect, so the lists
    // are hidden and the browser is disabled.
    if (!m_bHasActiveTrack && !m_bInsertMode)
    {
        m_pBrowser->Enable(FALSE);
        ShowLists(FALSE);
        return;
    }
    m_pBrowser->Enable(TRUE);
    ShowLists(TRUE);
    CTrack* pTrack = m_bHasActiveTrack ? ActiveTrack() : nullptr;
    // The instrument is looked up on the master track; a track that has none stands for itself.
    CTrack* pMaster = pTrack != nullptr ? pTrack->GetMasterTrack() : nullptr;
    if (pMaster == nullptr)
        pMaster = pTrack;
    // The null synth fills the slot of a track without an instrument, so a synth in slot 0 alone
    // is not enough.
    const bool bHasInstrument = pMaster != nullptr && pMaster->GetSynth(0) != nullptr && !pMaster->HasNullSynth();
    // The track's chain selected when it is listed; otherwise every category shown, no file
    // selected.
    if (!m_bInsertMode && bHasInstrument && SUCCEEDED(m_pBrowser->SelectItem(TrackChainName(pMaster))))
        return;
    m_pBrowser->SelectItem(u"");
}

void CTrackPatchView::OnItemChosen(const CCategoryBrowserItem* pItem)
{
    if (pItem == nullptr || (!m_bHasActiveTrack && !m_bInsertMode))
        return;
    // One row carries a reserved id and stands for "no instrument"; other rows are taken as files.
    if (pItem->id == kBrowserNoInstrumentItem)
        RemoveInstrument();
    else
        ApplyPatch(*pItem);
}

void CTrackPatchView::RemoveInstrument()
{
    CTrack* pTrack = ActiveTrack();
    CTrack* pMaster = pTrack != nullptr ? pTrack->GetMasterTrack() : nullptr;
    if (pMaster == nullptr)
        return;
    ISynthWrap* pSynth = pMaster->GetSynth(0);
    // A track that is empty already is left untouched, so choosing the row twice makes no second
    // change.
    if (pSynth == nullptr || IsEqualGUID(pSynth->GetClassId(), CLSID_NullSynth))
        return;
    const HRESULT hr = pMaster->SetInstrument(CLSID_NullSynth, LoadResString(kIdsNoInstrument));
    if (FAILED(hr))
        AppMessageBox(kIdsErrLoadInstrument, MB_OK | MB_ICONEXCLAMATION, nullptr);
}

void CTrackPatchView::ApplyPatch(const CCategoryBrowserItem& item)
{
    CMidiDoc* pDocument = ModelOf(GetDocument());
    if (pDocument == nullptr)
        return;
    CTrack* pTrack = ActiveTrack();
    CTrack* pMaster = pTrack != nullptr ? pTrack->GetMasterTrack() : nullptr;
    // Choosing the chain the track already has does not load it again. Both names are in lower
    // case and start with a separator when the file lies below the chain folder. Insert mode skips
    // the test, so the same file can be inserted several times.
    if (!m_bInsertMode)
    {
        CString current = TrackChainName(pMaster);
        current.MakeLower();
        if (RelativeChainName(item.path) == current)
            return;
    }
    // A recent patch whose file is gone is ignored.
    if (!PathFileExists(item.path))
        return;
    // Comes before the test of the master track, because inserting needs no active track.
    if (m_bInsertMode)
    {
        // The track count as the position appends the new track: with 5 tracks it gets index 5.
        pDocument->CreateTrackFromFile(pDocument->GetTrackCount(), TRUE, item.path, item.name, nullptr);
        HidePatchBrowser();
        return;
    }
    if (pMaster == nullptr)
        return;
    // The document loads by position, so the master track's id is turned into its index; a
    // negative one means the document does not list it.
    const int nPos = pDocument->IndexOfTrack(pMaster->GetId());
    if (nPos < 0)
        return;
    // The document tells the user of a chain that does not load and leaves the track as it was.
    pDocument->LoadDeviceChain(nPos, TRUE, item.path, item.name, nullptr);
}

void CTrackPatchView::OnListClicked(int)
{
    // A click in a list makes this view the active edit target, for which OnDraw then shows the
    // focus brackets.
    TakeEditFocus();
}

void CTrackPatchView::OnBeginDrag(const CCategoryBrowserItem*) {}

void CTrackPatchView::OnItemDoubleClicked()
{
    // Only hides the browser; no patch is applied here.
    HidePatchBrowser();
}

BOOL CTrackPatchView::IsItemMarked(const CCategoryBrowserItem*)
{
    return FALSE;
}

// ---- Updates ----

void CTrackPatchView::FirstUpdate()
{
    m_bInitialised = TRUE;
    m_bHasActiveTrack = ActiveTrack() != nullptr;
    // One of the two flags is set after this, so the first UpdateBrowserState enables the browser
    // and shows the lists.
    m_bInsertMode = m_bHasActiveTrack ? FALSE : TRUE;
    Invalidate();
    LoadRecent();
    UpdateBrowserState();
}

void CTrackPatchView::OnInitialUpdate()
{
    FirstUpdate();
}

void CTrackPatchView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    // An update may arrive before OnInitialUpdate; it then does the whole first set-up, whatever
    // its hint says.
    if (!m_bInitialised)
    {
        FirstUpdate();
        return;
    }
    if ((lHint & kUpdateHints) == 0)
        return;
    // Only the track's presence is looked up again; the insert mode stays as it was set.
    // UpdateBrowserState comes last, because it needs both this flag and the new recent items.
    m_bHasActiveTrack = ActiveTrack() != nullptr;
    RecalcControls();
    LoadRecent();
    UpdateBrowserState();
    Invalidate();
}

BOOL CTrackPatchView::PreTranslateMessage(MSG* pMsg)
{
    // The range takes in mouse moves and the left, right and middle buttons, but not the wheel.
    // The message goes on to CView afterwards in either case.
    if (pMsg->message >= WM_MOUSEMOVE && pMsg->message <= WM_MBUTTONDBLCLK)
        RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

// ---- The edit focus ----

bool CTrackPatchView::IsActiveEditTarget() const
{
    CEditContext* pContext = GetBrowserEditContext();
    // The cast compares addresses of the same base class, which can differ from the address of the
    // view itself.
    return pContext != nullptr && pContext->GetActiveTarget() == static_cast<const CEditContextTarget*>(this);
}

void CTrackPatchView::TakeEditFocus()
{
    if (CEditContext* pContext = GetBrowserEditContext())
        pContext->SetActiveTarget(this);
}

int CTrackPatchView::OnUpdateEditCommand(UINT, CCmdUI*)
{
    return 0;
}

int CTrackPatchView::FocusedList() const
{
    const HWND hFocus = ::GetFocus();
    if (hFocus == nullptr)
        return -1;
    for (int i = 0; i < static_cast<int>(m_focusOrder.size()); ++i)
        if (m_focusOrder[static_cast<size_t>(i)]->GetSafeHwnd() == hFocus)
            return i;
    return -1;
}

void CTrackPatchView::MoveFocus(int nStep)
{
    if (ListsExist() && m_focusOrder.size() == 3)
    {
        const int nAt = FocusedList();
        // Adding 3 keeps the sum from going negative: a step of -1 from list 0 gives 2, and a step
        // of 1 from list 2 gives 0. When no list has the focus, nothing moves.
        if (nAt >= 0)
            m_focusOrder[static_cast<size_t>((nAt + nStep + 3) % 3)]->SetFocus();
    }
    Invalidate();
}

void CTrackPatchView::FocusNextList()
{
    MoveFocus(1);
}

void CTrackPatchView::FocusPreviousList()
{
    MoveFocus(-1);
}

int CTrackPatchView::OnEditCommand(UINT nID)
{
    switch (nID)
    {
    case kCmdFocusNext: FocusNextList(); return 1;
    case kCmdFocusPrev: FocusPreviousList(); return 1;
    case kCmdEnter: return ForwardKeyDown(kEnterAction);
    case kCmdDown:
    case kCmdUp:
    {
        const int nAt = FocusedList();
        if (nAt >= 0)
        {
            CWnd* pList = m_focusOrder[static_cast<size_t>(nAt)];
            const WPARAM vk = nID == kCmdDown ? VK_DOWN : VK_UP;
            // The list gets the arrow as a key press and release of its own, so the list control's
            // own key handling moves the selection. The command counts as handled even when no
            // list has the focus.
            pList->SendMessage(WM_KEYDOWN, vk, 0);
            pList->SendMessage(WM_KEYUP, vk, 0);
        }
        return 1;
    }
    case kCmdRefresh: RefreshPatchList(); return 1;
    default: return 0;
    }
}

void CTrackPatchView::OnActivateEditTarget()
{
    // OnDraw shows the focus brackets only for the active target, so each change of target needs a
    // repaint.
    Invalidate();
}

void CTrackPatchView::OnDeactivateEditTarget()
{
    UpdateFocusState(0);
    Invalidate();
}

void CTrackPatchView::CloseEditTarget()
{
    // Clears the target only when it is this view, so another view's focus is left alone. The test
    // also proves that the context exists.
    if (IsActiveEditTarget())
        GetBrowserEditContext()->SetActiveTarget(nullptr);
}

int CTrackPatchView::IsEditTargetVisible()
{
    // IsWindowVisible takes the parent windows into account, so the view counts as hidden when the
    // popup around it is.
    return m_hWnd != nullptr && IsWindowVisible() ? 1 : 0;
}

// ---- Layout and drawing ----

void CTrackPatchView::LayoutLists()
{
    if (m_hWnd == nullptr || !ListsExist())
        return;
    GetClientRect(&m_rcContent);
    const CRect& rc = m_rcContent;
    // Each of the first two lists gives up a pixel for the line beside it. A width of 300 gives w
    // = 99: the lists cover 0 to 99, 100 to 199 and 200 to 300. The third takes what the division
    // leaves over, and the lower limit of 0 keeps a very narrow window from giving negative
    // widths.
    const int w = std::max(0, rc.Width() / 3 - 1);
    m_pDecorators[0]->MoveWindow(rc.left, rc.top, w, rc.Height(), TRUE);
    m_pDecorators[1]->MoveWindow(rc.left + w + 1, rc.top, w, rc.Height(), TRUE);
    const int nThird = rc.left + 2 * (w + 1);
    m_pDecorators[2]->MoveWindow(nThird, rc.top, std::max(0, static_cast<int>(rc.right) - nThird), rc.Height(), TRUE);
}

void CTrackPatchView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    LayoutLists();
}

BOOL CTrackPatchView::OnEraseBkgnd(CDC*)
{
    // OnDraw fills the whole client area from its buffer, so erasing first would only add flicker.
    return TRUE;
}

// The proposed rectangle is left unchanged, so the client area covers the whole window and no
// border is set aside.
void CTrackPatchView::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {}

void CTrackPatchView::OnDraw(CDC* pDC)
{
    // Drawn off screen and copied to the clip box as the buffer goes out of scope.
    CMemDC memDC(pDC);
    const CRect& rcClip = memDC.GetClipBox();
    if (rcClip.IsRectEmpty())
        return;
    // Declared after the buffer and so destroyed before it: the DC's state is back before the
    // buffer is copied.
    CAutoDCRestorer restore(&memDC, ADR_BKCOLOR | ADR_TEXTCOLOR | ADR_BKMODE | ADR_PEN | ADR_BRUSH | ADR_BITMAP | ADR_FONT |
                                        ADR_ROP2 | ADR_STRETCHMODE | ADR_MAPMODE);
    CRect rc;
    GetClientRect(&rc);
    memDC.FillSolidRect(&rc, GetSkinColor(182));
    if (m_pDecorators[1] && m_pDecorators[1]->GetSafeHwnd() != nullptr)
    {
        CRect rcList;
        m_pDecorators[1]->GetWindowRect(&rcList);
        CView::ScreenToClient(&rcList);
        // Widened by a pixel, the frame falls into the gaps LayoutLists leaves. With a width of
        // 300 its sides are drawn at x 99 and 199; its top and bottom lie just outside the client
        // area.
        rcList.InflateRect(1, 1);
        memDC.Draw3dRect(&rcList, GetSkinColor(183), GetSkinColor(183));
    }
    if (IsActiveEditTarget())
    {
        CRect rcBrackets = rc;
        rcBrackets.left += kBracketSide;
        rcBrackets.right -= kBracketSide;
        rcBrackets.bottom -= kBracketBottom;
        GetBrowserEditContext()->DrawFocusBrackets(&memDC, rcBrackets);
    }
    // Painted last, so that the windowless controls lie above the background and the brackets.
    Paint(&memDC);
}

// ---- The windowless controls' mouse protocol ----

void CTrackPatchView::OnRButtonUp(UINT nFlags, CPoint point)
{
    // Only a control under the pointer gets the release. The base class is not called, so the
    // default handling that turns a right click into WM_CONTEXTMENU does not run from here.
    if (CNWControl* pControl = ControlFromPoint(point))
        pControl->OnRButtonUp(nFlags, point);
}
