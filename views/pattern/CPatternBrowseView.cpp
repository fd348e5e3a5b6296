/*
 * Browses pattern files on disk in three linked list columns, and previews or drags the file
 * picked in them. The lists share one browser instance, which calls back into the view when an
 * item is chosen, clicked or dragged. A preview loads the file's patterns into the pattern cache
 * and toggles their selection there. A drag takes those patterns out of the cache, or reads the
 * file anew, and inserts them into the project under an open command, which is cancelled unless a
 * drop target accepts. The static preview and drag methods take the model as an argument, so they
 * also work without a view.
 */
#include "CPatternBrowseView.h"

#include "AppMessageBox.h"
#include "CAppConfig.h"
#include "CAutoDCRestorer.h"
#include "CCategoryBrowserType.h"
#include "CEditContext.h"
#include "CFilterListCtrl.h"
#include "CFilterListCtrlBorderDecorator.h"
#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternCache.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "CPatternImporter.h"
#include "CTransport.h"
#include "CWaitCursor.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "ViewEditFocus.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "resource.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CPatternBrowseView, CBaseInspectorView)

BEGIN_MESSAGE_MAP(CPatternBrowseView, CBaseInspectorView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_NCCALCSIZE()
    ON_WM_RBUTTONUP()
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(0x365, OnHelpHitTest)
END_MESSAGE_MAP()

namespace
{
// Child, visible, border, vertical scroll bar; a list box with notify, fixed owner draw,
// strings, no integral height, and (the category lists) extended selection.
constexpr DWORD kCategoryListStyle = 0x50A00951;
// The category style without the 0x800 bit, extended selection, so one file is picked at a time.
constexpr DWORD kFileListStyle = 0x50A00151;
// The document hints that make the site recalculate its controls, and the timer's hint.
constexpr LPARAM kRecalcHints = 0x467;
constexpr LPARAM kBrowseTimerHint = 0x800;
// The transport mode bit of the browsers' pattern preview.
constexpr LONG kBrowsePreviewModeBit = 4;
// The undo hint of the drag from disk.
constexpr int kDragHint = 0xED;

// The list levels of the three columns.
constexpr int kLevels[3] = {CCategoryBrowserInstance::kCategoryList, CCategoryBrowserInstance::kSubcategoryList,
                            CCategoryBrowserInstance::kDragItemList};

std::vector<CString> PatternExtensions()
{
    return {LoadResString(IDS_PTN_EXTENSION), LoadResString(IDS_METRONOME_WAVE_EXTENSION), LoadResString(IDS_MID_EXTENSION)};
}

// The node limit comes from the configuration, or is 2500 when there is none.
CCategoryBrowserType BrowseType(LPCWSTR pszFolder)
{
    CAppConfig* pConfig = GetAppConfig();
    const LONG lLimit = pConfig ? pConfig->GetPatternBrowseMaxNodes() : 2500;
    return CCategoryBrowserType(CString(pszFolder ? pszFolder : u""), PatternExtensions(), 0, static_cast<int>(lLimit));
}

bool IsCtrlDown()
{
    return ::GetKeyState(VK_CONTROL) < 0;
}
}  // namespace

CPatternBrowseView::CPatternBrowseView()
{
    // A failed allocation yields null instead of throwing; the view then exists without lists, and
    // the methods below test for that.
    m_pInstance.reset(new (std::nothrow) CCategoryBrowserInstance(this));
    if (!m_pInstance)
        return;
    CAppConfig* pConfig = GetAppConfig();
    m_pInstance->SetType(BrowseType(pConfig ? pConfig->GetBrowserFolder() : u""));
    for (int i = 0; i < 3; ++i)
    {
        m_pLists[i] = new CFilterListCtrl(m_pInstance.get(), kLevels[i]);
        m_pDecorators[i] = std::make_unique<CFilterListCtrlBorderDecorator>(
            m_pLists[i], GetSkinColor(175), GetSkinColor(174), GetSkinColor(176), GetSkinColor(178), GetSkinColor(177),
            GetSkinColor(179), i == 2 ? kFileListStyle : kCategoryListStyle);
        // The ring is filled in column order, so a ring index is also an index into m_pLists.
        // FocusedListIndex relies on this.
        m_ring.push_back(m_pDecorators[i].get());
    }
    m_pLists[2]->SetStateBitmaps(IDB_BROWSER_PLAY, IDB_BROWSER_STOP);
}

CPatternBrowseView::~CPatternBrowseView()
{
    // The decorated lists were given the instance's raw pointer, so the decorators go while the
    // instance is still alive.
    for (auto& pDecorator : m_pDecorators)
        pDecorator.reset();
    m_pInstance.reset();
    m_ring.clear();
    DeleteAllControls();
}

CFilterListCtrl* CPatternBrowseView::GetList(int nColumn) const
{
    return nColumn >= 0 && nColumn < 3 ? m_pLists[nColumn] : nullptr;
}

CFilterListCtrlBorderDecorator* CPatternBrowseView::GetDecorator(int nColumn) const
{
    return nColumn >= 0 && nColumn < 3 ? m_pDecorators[nColumn].get() : nullptr;
}

BOOL CPatternBrowseView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= WS_CLIPCHILDREN;
    return CView::PreCreateWindow(cs);
}

int CPatternBrowseView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // The window is still created when there is no instance; it simply stays without lists.
    if (!m_pInstance)
        return 0;
    const LPCTSTR pszClass = AfxRegisterWndClass(CS_DBLCLKS);
    // The 57-pixel columns are placeholders until LayoutControls sizes them to the client area.
    for (int i = 0; i < 3; ++i)
        if (!m_pDecorators[i]->CreateEx(0, pszClass, u"", WS_CHILD | WS_VISIBLE, CRect(57 * i, 0, 57 * i + 57, 57), this,
                                        IDC_FIRST_LIST + static_cast<UINT>(i)))
            return -1;
    Refresh();
    return 0;
}

void CPatternBrowseView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    RecalcControls();
    LayoutControls();
}

void CPatternBrowseView::SetFolder(LPCWSTR pszFolder)
{
    if (!m_pInstance)
        return;
    // The new type must be in place before the refresh, which reads the folder again. The folder
    // is then stored, and the constructor starts from it next time.
    m_pInstance->SetTypeNoRegister(BrowseType(pszFolder));
    m_pInstance->Refresh();
    if (CAppConfig* pConfig = GetAppConfig())
        pConfig->SetBrowserFolder(pszFolder ? pszFolder : u"");
}

void CPatternBrowseView::Refresh()
{
    if (m_pInstance)
        m_pInstance->Refresh();
}

// True only when all three decorators have a window, so callers can use every column without
// further tests.
bool CPatternBrowseView::ListsExist() const
{
    for (const auto& pDecorator : m_pDecorators)
        if (!pDecorator || pDecorator->GetSafeHwnd() == nullptr)
            return false;
    return true;
}

void CPatternBrowseView::LayoutControls()
{
    if (m_hWnd == nullptr || !ListsExist())
        return;
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(1, 1);
    // Leaves a one-pixel gap after each of the first two columns, and the third takes the rounding
    // remainder. A client width of 302 gives 300 inside the border and w = 99: the columns start
    // at 1, 101 and 201, and the last is 100 wide.
    const int w = rc.Width() / 3 - 1;
    m_pDecorators[0]->MoveWindow(rc.left, rc.top, w, rc.Height(), TRUE);
    m_pDecorators[1]->MoveWindow(rc.left + w + 1, rc.top, w, rc.Height(), TRUE);
    const int nThird = rc.left + 2 * w + 2;
    m_pDecorators[2]->MoveWindow(nThird, rc.top, rc.right - nThird, rc.Height(), TRUE);
}

void CPatternBrowseView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    LayoutControls();
}

BOOL CPatternBrowseView::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CPatternBrowseView::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {}

void CPatternBrowseView::OnContextMenu(CWnd*, CPoint) {}

LRESULT CPatternBrowseView::OnHelpHitTest(WPARAM, LPARAM)
{
    return 0;
}

// ---- Drawing ----

void CPatternBrowseView::OnDraw(CDC* pDC)
{
    // Drawn off screen and copied to the clip box as the buffer goes out of scope.
    CMemDC memDC(pDC);
    const CRect& rcClip = memDC.GetClipBox();
    if (rcClip.IsRectEmpty())
        return;
    {
        // The inner block ends before the buffer does, so the context's original objects and modes
        // are back before the copy to the screen.
        CAutoDCRestorer restore(&memDC, ADR_BKCOLOR | ADR_TEXTCOLOR | ADR_BKMODE | ADR_PEN | ADR_BRUSH | ADR_BITMAP |
                                            ADR_FONT | ADR_ROP2 | ADR_STRETCHMODE | ADR_MAPMODE);
        CRect rc;
        GetClientRect(&rc);
        memDC.FillSolidRect(&rc, GetSkinColor(168));
        memDC.Draw3dRect(&rc, GetSkinColor(169), GetSkinColor(169));
        if (m_pDecorators[1] && m_pDecorators[1]->GetSafeHwnd() != nullptr)
        {
            CRect rcList;
            m_pDecorators[1]->GetWindowRect(&rcList);
            CView::ScreenToClient(&rcList);
            // Widening by one pixel on each side puts the vertical lines into the gaps between the
            // columns. A middle list from 101 to 200 gets its lines at x = 100 and x = 200.
            rcList.InflateRect(1, 0);
            memDC.Draw3dRect(&rcList, GetSkinColor(169), GetSkinColor(169));
        }
        if (IsActiveEditTarget())
            GetViewEditContext(GetDocument())->DrawFocusBrackets(&memDC, rc);
        Paint(&memDC);
    }
}

void CPatternBrowseView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (ModelOf(GetDocument()) == nullptr)
        return;
    if (lHint & kRecalcHints)
        RecalcControls();
    if (lHint & kBrowseTimerHint)
    {
        CTransport* pTransport = GetTransport();
        const int bRunning = pTransport && pTransport->IsPlaying() ? 1 : 0;
        // The file list is repainted only when playing starts or stops, not at each timer hint.
        if (bRunning != m_bTransportRunning)
        {
            m_bTransportRunning = bRunning;
            InvalidateFileList();
        }
    }
}

void CPatternBrowseView::InvalidateFileList()
{
    if (m_pLists[2] && m_pLists[2]->GetSafeHwnd() != nullptr)
        m_pLists[2]->Invalidate();
}

BOOL CPatternBrowseView::PreTranslateMessage(MSG* pMsg)
{
    // The range ends at the middle button's double click, so wheel messages are not relayed to the
    // tool tip.
    if (pMsg->message >= WM_MOUSEMOVE && pMsg->message <= 0x209)
        RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

// ---- The edit focus ----

bool CPatternBrowseView::IsActiveEditTarget()
{
    return IsViewEditTarget(GetDocument(), this) != FALSE;
}

void CPatternBrowseView::TakeEditFocus()
{
    TakeViewEditFocus(GetDocument(), this);
}

int CPatternBrowseView::OnUpdateEditCommand(UINT, CCmdUI*)
{
    return 0;
}

// Either window of a column counts, the decorator or the list inside it. Gives -1 when the focus
// is elsewhere, which callers take as nothing to do.
int CPatternBrowseView::FocusedListIndex() const
{
    const HWND hFocus = ::GetFocus();
    if (hFocus == nullptr)
        return -1;
    for (int i = 0; i < static_cast<int>(m_ring.size()); ++i)
    {
        CFilterListCtrlBorderDecorator* pDecorator = m_ring[static_cast<size_t>(i)];
        if (pDecorator->GetSafeHwnd() == nullptr)
            continue;
        if (pDecorator->m_hWnd == hFocus || (m_pLists[i]->GetSafeHwnd() != nullptr && m_pLists[i]->m_hWnd == hFocus))
            return i;
    }
    return -1;
}

void CPatternBrowseView::MoveFocus(int nStep)
{
    if (!ListsExist())
        return;
    const int nAt = FocusedListIndex();
    if (nAt < 0)
        return;
    // Adding 3 keeps the dividend from going negative: from column 0 a step of -1 gives 2, and
    // from column 2 a step of 1 gives 0.
    const int nNext = (nAt + nStep + 3) % 3;
    m_pLists[nNext]->SetFocus();
}

void CPatternBrowseView::FocusNext()
{
    MoveFocus(1);
}

void CPatternBrowseView::FocusPrev()
{
    MoveFocus(-1);
}

int CPatternBrowseView::OnEditCommand(UINT nID)
{
    switch (nID)
    {
    case kCmdFocusNext:
    case kCmdFocusPrev:
        MoveFocus(nID == kCmdFocusNext ? 1 : -1);
        Invalidate();
        return 1;
    case kCmdEnter:
        return ForwardKeyDown(7) ? 1 : 0;
    case kCmdDown:
    case kCmdUp:
    {
        const int nAt = ListsExist() ? FocusedListIndex() : -1;
        if (nAt >= 0)
        {
            const WPARAM vk = nID == kCmdDown ? VK_DOWN : VK_UP;
            // The command is replayed as a key press and release, so the list moves its selection
            // by its own keyboard handling.
            m_pLists[nAt]->SendMessage(WM_KEYDOWN, vk, 0);
            m_pLists[nAt]->SendMessage(WM_KEYUP, vk, 0);
        }
        // Reported as handled even when no list has the focus, so the command goes no further.
        return 1;
    }
    case kCmdRefresh:
        Refresh();
        return 1;
    default:
        return 0;
    }
}

void CPatternBrowseView::OnActivateEditTarget()
{
    Invalidate();
}

void CPatternBrowseView::OnDeactivateEditTarget()
{
    UpdateFocusState(0);
    Invalidate();
}

void CPatternBrowseView::CloseEditTarget()
{
    DropViewEditFocus(GetDocument(), this);
}

int CPatternBrowseView::IsEditTargetVisible()
{
    return m_hWnd != nullptr && IsWindowVisible() ? 1 : 0;
}

// ---- Mouse routing to the windowless controls ----

void CPatternBrowseView::OnRButtonUp(UINT, CPoint point)
{
    FocusControlAt(point);
}

// ---- The category browser's client ----

void CPatternBrowseView::OnItemChosen(const CCategoryBrowserItem* pItem)
{
    if (pItem && !pItem->path.IsEmpty())
        PreviewFile(pItem->path);
}

void CPatternBrowseView::OnListClicked(int)
{
    TakeEditFocus();
}

void CPatternBrowseView::OnBeginDrag(const CCategoryBrowserItem* pItem)
{
    if (pItem && !pItem->path.IsEmpty())
        DragFile(pItem->path);
}

BOOL CPatternBrowseView::IsItemMarked(const CCategoryBrowserItem* pItem)
{
    CPatternCache* pCache = CPatternCache::GetInstance();
    return pItem && pCache && pCache->IsSelectedByName(pItem->path) ? TRUE : FALSE;
}

// Toggles the transport's preview unless it is already on and some pattern is selected. Selecting
// a first pattern with preview off toggles it; selecting a second leaves it running; deselecting
// the last toggles it again. The selection must be up to date before the call.
void CPatternBrowseView::ApplyPreviewRule(CMidiDoc* pModel)
{
    CTransport* pTransport = GetTransport();
    if (!pModel || !pTransport)
        return;
    std::vector<short> selected;
    pModel->GetSelectedPatternIds(&selected);
    if ((pTransport->GetPlayMode() & kBrowsePreviewModeBit) == 0 || selected.empty())
        pTransport->TogglePreview();
}

void CPatternBrowseView::PreviewFile(const CString& path)
{
    PreviewPatternFile(ModelOf(GetDocument()), path);
    InvalidateFileList();
}

// Finds the file's patterns in the cache, or imports and caches them, then toggles their selection
// and applies the preview rule. A failed import shows a message and leaves the selection as it
// was.
void CPatternBrowseView::PreviewPatternFile(CMidiDoc* pModel, const CString& path)
{
    CPatternCache* pCache = CPatternCache::Get();
    if (!pCache)
        return;
    std::vector<CPattern*> patterns;
    // Patterns cached by an earlier preview are reused, which saves reading the file again.
    pCache->LoadByName(path, &patterns);
    if (patterns.empty())
    {
        CWaitCursor wait;
        std::vector<CPattern*> imported;
        HRESULT hr = CPatternImporter::ImportFile(path.GetString(), &imported, nullptr, TRUE, FALSE);
        // A file that reads without error but holds no pattern counts as a failure, so the user
        // gets the message.
        if (SUCCEEDED(hr) && imported.empty())
            hr = E_FAIL;
        size_t nAdded = 0;
        for (; SUCCEEDED(hr) && nAdded < imported.size(); ++nAdded)
            hr = pCache->AddNamed(imported[nAdded], path);
        if (FAILED(hr))
        {
            // Nothing of a file that could not be previewed stays in the cache.
            for (size_t i = 0; i < nAdded; ++i)
            {
                CPattern* pTaken = nullptr;
                if (SUCCEEDED(pCache->Remove(imported[i]->GetId(), &pTaken)) && pTaken)
                    CPattern::Destroy(pTaken);
            }
            // These were not yet offered to the cache, so they are still owned here and are
            // destroyed directly.
            for (size_t i = nAdded; i < imported.size(); ++i)
                CPattern::Destroy(imported[i]);
            AppMessageBox(IDS_PREVIEW_FAILED, MB_OK, nullptr);
            return;
        }
        patterns = imported;
    }
    // Without a model the patterns are cached but nothing is selected or played.
    if (!pModel)
        return;
    // Read before any toggling, as it tells a first click from a second. A plain click on an
    // unselected file clears the other selections and selects this one; a click on a selected file
    // just toggles its own patterns; with Ctrl the others stay selected.
    const bool bAnySelected = std::any_of(patterns.begin(), patterns.end(), [](CPattern* p) { return p->IsSelected(); });
    if (!IsCtrlDown() && !bAnySelected)
        pModel->SelectAllCachedPatterns(FALSE);
    for (CPattern* pPattern : patterns)
        pModel->ToggleCachedPatternSelection(pPattern->GetId());
    ApplyPreviewRule(pModel);
}

void CPatternBrowseView::DragFile(const CString& path)
{
    DragFileInto(ModelOf(GetDocument()), this, path, FALSE);
    InvalidateFileList();
}

// Opens a command, runs the drag inside it and cancels it for any result but S_OK. The command
// must be open first, because RunDrag inserts the patterns into the project before the user has
// dropped anything.
void CPatternBrowseView::DragFileInto(CMidiDoc* pModel, CWnd* pSource, const CString& path, BOOL bAllPatterns)
{
    if (!pModel)
        return;
    CMvCommand* pCommand = nullptr;
    if (FAILED(CMvCommand::Open(&pCommand, pModel, LoadResString(IDS_DRAG_PATTERN_FROM_DISK), kDragHint, 1, 1, 0, 0)) ||
        !pCommand)
        return;
    HRESULT hr = E_UNEXPECTED;
    // An exception becomes a failure code, so the clean-up below runs for it too and the command
    // is not left open.
    try
    {
        hr = RunDrag(pSource, pModel, path, pCommand, bAllPatterns);
    }
    catch (...)
    {
        hr = E_UNEXPECTED;
    }
    // Compared with S_OK rather than tested for failure, because S_FALSE, a drag without a drop,
    // must also undo the insertion.
    if (hr != S_OK)
    {
        // The payload forgets the command before it goes, so no later drop reads it.
        if (CTransport* pTransport = GetTransport())
            if (CPatternDragData* pPayload = pTransport->GetDragPayload())
            {
                pPayload->Clear();
                pPayload->SetCommand(nullptr);
            }
        // The pointer is only compared until it proves to be the open command, as the command may
        // have ended during the drag.
        if (CMvCommand::GetOpenCommand() == pCommand)
            pCommand->CancelAndDelete();
    }
    CTransport* pTransport = GetTransport();
    std::vector<short> selected;
    pModel->GetSelectedPatternIds(&selected);
    // Runs after every outcome. RunDrag takes the file's patterns out of the cache and deselects
    // those it inserts, so the preview may be left on with nothing selected.
    if (pTransport && (pTransport->GetPlayMode() & kBrowsePreviewModeBit) && selected.empty())
        pTransport->TogglePreview();
}

// S_OK when the drop target took the command; S_FALSE when nothing was dropped; a failure when
// the file could not be put into the command. One pattern of the file, or all of them, each
// inserted and dragged.
HRESULT CPatternBrowseView::RunDrag(CWnd* pSource, CMidiDoc* pModel, const CString& path, CMvCommand* pCommand,
                                    BOOL bAllPatterns)
{
    // The type and loop value are read from the file before the cache is touched, so an unreadable
    // file leaves its cached patterns in place.
    LONG lType = 0;
    LONGLONG llLoop = 0;
    HRESULT hr = CPatternImporter::GetPatternFileType(path.GetString(), &lType, &llLoop);
    if (FAILED(hr))
        return hr;
    std::vector<CPattern*> patterns;
    std::vector<CPattern*> cached;
    if (CPatternCache* pCache = CPatternCache::GetInstance())
        pCache->LoadByName(path, &cached);
    if (!cached.empty())
    {
        CPatternCache* pCache = CPatternCache::GetInstance();
        std::vector<CPattern*> taken;
        // Removal runs from the back, and inserting at the front restores the order: A, B, C leave
        // as C, B, A and end up in taken as A, B, C.
        for (size_t i = cached.size(); i-- > 0;)
        {
            CPattern* pTaken = nullptr;
            if (FAILED(pCache->Remove(cached[i]->GetId(), &pTaken)) || !pTaken)
            {
                // Patterns already removed have no other owner and are destroyed; those not yet
                // reached stay in the cache.
                for (CPattern* p : taken)
                    CPattern::Destroy(p);
                return E_FAIL;
            }
            taken.insert(taken.begin(), pTaken);
        }
        if (lType == 3)
        {
            // A plain wave previews as a groove pattern; the project gets a fresh audio pattern.
            for (CPattern* p : taken)
                CPattern::Destroy(p);
        }
        else if (bAllPatterns)
        {
            patterns = taken;
        }
        else
        {
            // Just the first pattern is dragged. The rest have left the cache, so they must be
            // destroyed here.
            patterns.push_back(taken.front());
            for (size_t i = 1; i < taken.size(); ++i)
                CPattern::Destroy(taken[i]);
        }
    }
    // Reached with nothing when the file was not cached or is of type 3; it is then opened from
    // disk under the command.
    if (patterns.empty())
    {
        std::vector<CPattern*> opened;
        hr = CPatternImporter::OpenPatternFileByType(path.GetString(), lType, llLoop, &opened, pCommand);
        // A drag of a single pattern needs a file that gives exactly one: two opened patterns fail
        // here unless all were asked for.
        if (SUCCEEDED(hr) && (opened.empty() || (!bAllPatterns && opened.size() != 1)))
            hr = E_FAIL;
        if (FAILED(hr))
        {
            for (CPattern* p : opened)
                CPattern::Destroy(p);
            return hr;
        }
        patterns = opened;
    }
    std::vector<CPatternDragDrop> items;
    for (size_t i = 0; i < patterns.size(); ++i)
    {
        CPattern* pPattern = patterns[i];
        // A pattern from the cache may still be selected from its preview, and it must not enter
        // the project that way.
        pPattern->SetSelected(FALSE);
        // The insertion owns the pattern from here on, and destroys it itself when it fails.
        hr = pModel->InsertPattern(pPattern, TRUE, pCommand);
        if (FAILED(hr))
        {
            // Those after the failed one are still owned here. Those before it already belong to
            // the model, and the caller's cancelling of the command deals with them.
            for (size_t j = i + 1; j < patterns.size(); ++j)
                CPattern::Destroy(patterns[j]);
            return hr;
        }
        // The 64-bit loop value travels as its low and high halves: 0x200000005 becomes 5 and 2.
        // The unsigned cast makes the shift fill with zeros.
        items.emplace_back(pPattern->GetId(), path.GetString(), static_cast<DWORD>(llLoop),
                           static_cast<DWORD>(static_cast<ULONGLONG>(llLoop) >> 32), -1);
    }
    CTransport* pTransport = GetTransport();
    CPatternDragData* pPayload = pTransport ? pTransport->GetDragPayload() : nullptr;
    if (!pPayload)
        return E_UNEXPECTED;
    CPatternDataSource source;
    source.SetWord3(1);
    hr = source.Offer(pPayload, items, pSource);
    if (FAILED(hr))
        return hr;
    // Attached only once the offer has succeeded, and before the drag starts, so the drop target
    // can find the command in the payload.
    pPayload->SetCommand(pCommand);
    pPayload->SetDragInProgress(TRUE);
    const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    pPayload->SetDragInProgress(FALSE);
    // No effect means that nothing accepted the drop; the caller then takes the inserted patterns
    // out again by cancelling.
    return effect == DROPEFFECT_NONE ? S_FALSE : S_OK;
}
