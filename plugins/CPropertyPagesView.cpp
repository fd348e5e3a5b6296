/*
 * Hosts a plug-in's COM property pages in one popup window, with a tab control for two or more
 * pages and a preset bar when the plug-in can stream its state. Create makes the bare window; Init
 * then collects the pages, lays out tab and bar around the largest page, activates the first page
 * and sizes the window to fit. Pages call back through the site interface and the preset manager
 * through the listener interface, both implemented by the view itself. Destruction undoes this in
 * a fixed order: the page is applied and deactivated, sites and pages are released, then the
 * presets and the plug-in, and last the manager's entry. The object deletes itself after its final
 * window message, so it must live on the heap.
 */
#include "CPropertyPagesView.h"

#include "CCommandHistory.h"
#include "CEditContext.h"
#include "CFilterWrap.h"
#include "CPresetMgr.h"
#include "CPropertyPageManager.h"
#include "ComApi.h"
#include "CoreShellHooks.h"
#include "PatchBrowserHooks.h"
#include "PlugInExceptionGuard.h"
#include "RegApi.h"
#include "ResStrings.h"
#include "StrmIf.h"
#include "TabCtrlApi.h"
#include "OwnerDrawnBitmap.h"
#include "UiFonts.h"
#include "UiResources.h"
#include "UxTheme.h"
#include "WindowProcGuard.h"

#include <algorithm>

namespace
{
const UINT kPageInfoSize = 28;
const int kPresetBoxChars = 30;
// The window layer's combo box is as high as its field (its list sizes itself from its rows):
// the field is the text line and its frame.
const int kFieldMargin = 8;
// The user's locale as the pages ask for it (there is one here: English, United States).
const LCID kUserLocale = 0x0409;

// Counts raises, not just windows: one from WM_CREATE to WM_DESTROY, one for the length of Init,
// and one between OnActivateEditTarget and OnDeactivateEditTarget. It can therefore exceed the
// number of open windows.
LONG g_nWindows = 0;

// The window class: double clicks, no cursor, the button face behind, the program's icon.
LPCTSTR ViewClassName()
{
    static LPCTSTR s_pszClass = AfxRegisterWndClass(CS_DBLCLKS, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)),
                                                    LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(128)));
    return s_pszClass;
}

void RaiseWindowCount()
{
    ++g_nWindows;
    BeginGuardedCreation();
}

void LowerWindowCount()
{
    // A lowering without a matching raise is ignored, so EndGuardedCreation is not called more
    // often than BeginGuardedCreation was.
    if (g_nWindows > 0)
    {
        --g_nWindows;
        EndGuardedCreation();
    }
}

// The folder of a page's server: the default value of its InProcServer32 key up to the last
// separator (a backslash, or the slash of this system's paths); empty when it is not registered.
CString PageServerFolder(REFCLSID clsid)
{
    WCHAR szClsid[40] = {};
    StringFromGUID2(clsid, szClsid, 40);
    CString key = u"CLSID\\";
    key += szClsid;
    key += u"\\InProcServer32";
    WCHAR path[260] = {};
    LONG cb = sizeof(path);
    if (RegQueryValue(HKEY_CLASSES_ROOT, key, path, &cb) != ERROR_SUCCESS)
        return CString();
    // Guarantees a terminator even when the value fills the buffer. A value of C:\Pages\page.dll
    // then yields C:\Pages; one without a separator yields an empty folder.
    path[259] = 0;
    CString folder(path);
    const int nSlash = std::max(folder.ReverseFind(u'\\'), folder.ReverseFind(u'/'));
    return nSlash >= 0 ? folder.Left(nSlash) : CString();
}

void FreePageInfo(PROPPAGEINFO* pInfo)
{
    // The page allocated these strings and the caller of GetPageInfo owns them. Clearing the
    // structure afterwards makes a second call harmless, as CoTaskMemFree accepts null.
    CoTaskMemFree(pInfo->pszTitle);
    CoTaskMemFree(pInfo->pszDocString);
    CoTaskMemFree(pInfo->pszHelpFile);
    *pInfo = {};
}

BOOL CALLBACK ThemeOff(HWND hWnd, LPARAM)
{
    // A blank theme name turns visual styles off for the control, so it is drawn in the classic
    // way and matches the view's plain background.
    SetWindowTheme(hWnd, u" ", u" ");
    return TRUE;
}
} // namespace

LONG CPropertyPagesView::GetWindowCount()
{
    return g_nWindows;
}

CPropertyPagesView::CPropertyPagesView() : m_background(GetSysColor(COLOR_BTNFACE))
{
}

CPropertyPagesView::~CPropertyPagesView()
{
    if (m_hBrush != nullptr)
        DeleteObject(m_hBrush);
}

BOOL CPropertyPagesView::Create(const RECT& rect, DWORD dwStyle, CWnd* pParent, BOOL bPresetBar)
{
    // The flag outlives creation: it decides whether the bar's controls are visible and take up
    // room, and whether the window can become the edit target.
    m_bPresetBar = bPresetBar;
    return CreateEx(WS_EX_CONTROLPARENT, ViewClassName(), u"", dwStyle, rect, pParent, 0);
}

BOOL CPropertyPagesView::PreCreateWindow(CREATESTRUCT& cs)
{
    // One of the three bits is enough, so a popup, bordered or system-menu window becomes
    // resizable.
    if ((cs.style & (WS_POPUP | WS_BORDER | WS_SYSMENU)) != 0)
        cs.style |= WS_THICKFRAME;
    return CWnd::PreCreateWindow(cs);
}

void CPropertyPagesView::SetBackgroundColor(COLORREF color)
{
    m_background = color;
    // The view owns the brush: the old one is deleted here and the last one in the destructor.
    // WM_CREATE calls this first, so painting finds a brush.
    if (m_hBrush != nullptr)
        DeleteObject(m_hBrush);
    m_hBrush = CreateSolidBrush(color);
}

// ---- Building the content.

HRESULT CPropertyPagesView::Init(LPCWSTR pszTitle, CFilterWrap* pWrap, CPropertyPageManager* pManager)
{
    // Init works once per object. After a failure past this point m_pObject may stay set, so a
    // retry is refused; destroying the window is what releases what was gathered.
    if (m_bInitialised || m_pObject != nullptr || pWrap == nullptr)
        return E_FAIL;
    // Windows the pages make while they are built run inside the guard too.
    RaiseWindowCount();
    // Lowers the count on each return path below, including the failures.
    struct CLower
    {
        ~CLower() { LowerWindowCount(); }
    } lower;

    m_pManager = pManager;
    m_pWrap = pWrap;
    m_pObject = pWrap->GetPlugInObject();
    if (m_pObject == nullptr)
        return E_FAIL;
    // The view holds its own reference until OnDestroy, so the pages' object outlives a change in
    // the wrapper.
    m_pObject->AddRef();
    m_clsid = pWrap->GetClassId();

    HRESULT hr = BuildPages();
    if (FAILED(hr))
        return hr;

    // The page area: the widest and the highest page.
    m_rcPages = {0, 0, 0, 0};
    for (const Page& page : m_pages)
    {
        // Width and height are taken separately: pages of 300 x 200 and 250 x 260 give an area of
        // 300 x 260.
        m_rcPages.right = std::max(m_rcPages.right, page.info.size.cx);
        m_rcPages.bottom = std::max(m_rcPages.bottom, page.info.size.cy);
    }
    SIZE client = {m_rcPages.right, m_rcPages.bottom};
    RECT rcTab = m_rcPages;
    if (m_pages.size() >= 2)
    {
        m_hTab = CreateWindowEx(0, WC_TABCONTROL, u"", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, 0, 0, 0, 0,
                                m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTabId)), AfxGetInstanceHandle(), nullptr);
        if (m_hTab == nullptr)
            return E_FAIL;
        ::SendMessage(m_hTab, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        for (size_t i = 0; i < m_pages.size(); ++i)
        {
            WCHAR text[256] = {};
            if (m_pages[i].info.pszTitle != nullptr)
            {
                const std::u16string title(m_pages[i].info.pszTitle);
                // At most 255 characters are copied into a zero-filled array of 256, so a long
                // title is cut and stays terminated.
                title.copy(text, std::min<size_t>(title.size(), 255));
            }
            TCITEM item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.iImage = -1;
            ::SendMessage(m_hTab, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item));
        }
        // The window around the display area, moved to (0, 0); the pages inside it.
        ::SendMessage(m_hTab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&rcTab));
        // If the control needs 4 units at the sides and bottom and 24 above, a 300 x 260 page area
        // has become (-4, -24, 304, 264). Shifting gives (0, 0, 308, 288), hence a client area of
        // 308 x 288, and the reverse adjustment puts the pages at (4, 24, 304, 284).
        OffsetRect(&rcTab, -rcTab.left, -rcTab.top);
        client = {rcTab.right, rcTab.bottom};
        m_rcPages = rcTab;
        ::SendMessage(m_hTab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&m_rcPages));
    }

    // Without IPersistStream there is no state to store, so no preset bar is built. The reference
    // is kept until OnDestroy.
    if (m_pObject->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&m_pPersist)) != S_OK)
        m_pPersist = nullptr;
    int nBarHeight = 0;
    if (m_pPersist != nullptr)
    {
        const int nTop = m_rcPages.top;
        hr = BuildPresetBar(&client);
        if (FAILED(hr))
            return hr;
        // The bar's height is read from how far BuildPresetBar moved the page area; it is 0 when
        // the bar is hidden, and the tab then stays at the top.
        nBarHeight = m_rcPages.top - nTop;
    }
    if (m_hTab != nullptr)
        ::MoveWindow(m_hTab, rcTab.left, rcTab.top + nBarHeight, rcTab.right - rcTab.left, rcTab.bottom - rcTab.top, FALSE);

    // This must follow the tab and bar layout, because the page is given m_rcPages as its final
    // place.
    if (FAILED(ActivatePage(0, "Activate prop page")))
        return E_FAIL;

    RECT rcWindow = {0, 0, client.cx, client.cy};
    // Turns the client size into an outer size, with no menu. The window keeps its position, and
    // the page is shown only once there is room for it.
    AdjustWindowRectEx(&rcWindow, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, rcWindow.right - rcWindow.left, rcWindow.bottom - rcWindow.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowText(pszTitle != nullptr ? pszTitle : u"");
    m_pages[static_cast<size_t>(m_nCurrent)].pPage->Show(SW_SHOW);
    // Runs after the page was activated, so the enumeration reaches the controls the page created
    // as well as the view's own.
    EnumChildWindows(m_hWnd, ThemeOff, 0);
    m_bInitialised = TRUE;
    return S_OK;
}

HRESULT CPropertyPagesView::BuildPages()
{
    ISpecifyPropertyPages* pSpecify = nullptr;
    HRESULT hr = m_pObject->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pSpecify));
    if (FAILED(hr) || pSpecify == nullptr)
        return FAILED(hr) ? hr : E_FAIL;
    SaveExceptionContext(m_clsid);
    CAUUID* pIds = &m_pageIds;
    hr = PlugInGuardedCall("Get prop pages", pSpecify, [pSpecify, pIds]() -> HRESULT { return pSpecify->GetPages(pIds); });
    pSpecify->Release();
    if (FAILED(hr))
        return hr;
    // A plug-in that reports success but names no page is treated as a failure, so a finished
    // window has at least one page.
    if (m_pageIds.cElems == 0 || m_pageIds.pElems == nullptr)
        return E_FAIL;

    IPropertyPageSite* pSite = this;
    for (ULONG i = 0; i < m_pageIds.cElems && SUCCEEDED(hr); ++i)
    {
        Page page;
        // Each step below runs only while hr is a success, and the first failure also ends the
        // loop. The site is set before the object, and the size is asked for last.
        hr = CoCreateInstance(m_pageIds.pElems[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                              reinterpret_cast<void**>(&page.pPage));
        if (SUCCEEDED(hr) && page.pPage == nullptr)
            hr = E_FAIL;
        if (SUCCEEDED(hr))
            hr = PlugInGuardedCall("Prop page SetPageSite", page.pPage, [&] { return page.pPage->SetPageSite(pSite); });
        if (SUCCEEDED(hr))
            hr = PlugInGuardedCall("Prop page SetObjects", page.pPage, [&] { return page.pPage->SetObjects(1, &m_pObject); });
        if (SUCCEEDED(hr))
        {
            page.info.cb = kPageInfoSize;
            hr = PlugInGuardedCall("Prop page GetPageInfo", page.pPage, [&] { return page.pPage->GetPageInfo(&page.info); });
        }
        if (SUCCEEDED(hr))
            page.helpFolder = PageServerFolder(m_pageIds.pElems[i]);
        // A page that was created but failed a later step is still entered, so that FreePages
        // releases it together with its strings.
        if (page.pPage != nullptr || SUCCEEDED(hr))
            m_pages.push_back(page);
    }
    if (FAILED(hr))
        FreePages();
    return hr;
}

HRESULT CPropertyPagesView::BuildPresetBar(SIZE* pClient)
{
    // The controls are created even when the bar is hidden, so the preset code can use them
    // without asking; they merely lack WS_VISIBLE.
    const DWORD dwShow = m_bPresetBar ? WS_VISIBLE : 0;
    // The application's UI font and its metrics; a program that made no UI fonts (a plug-in
    // window shown without the application's start-up) measures the system's GUI font.
    int h = g_nLineHeight;
    int w = g_nAveCharWidth;
    m_hFont = static_cast<HFONT>(g_fontNormal.GetSafeHandle());
    if (m_hFont == nullptr)
    {
        m_hFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRIC tm = {};
        HDC hdc = ::GetDC(m_hWnd);
        // The previous font goes back into the device context before it is released. The fonts
        // used here are borrowed or stock objects, so the view does not delete m_hFont.
        HGDIOBJ hOld = SelectObject(hdc, m_hFont);
        GetTextMetrics(hdc, &tm);
        SelectObject(hdc, hOld);
        ::ReleaseDC(m_hWnd, hdc);
        h = tm.tmHeight;
        w = tm.tmAveCharWidth;
    }

    const CString label = LoadResText(16496, u"Presets:");
    const int n = label.GetLength();
    // With a label of 8 characters and a width of 6, x is 7 * 6 + 4 = 46. The box then spans 46 to
    // 226, the save button 228 to 246 and the delete button 246 to 266, and the client area
    // becomes at least 286 wide.
    const int x = (n - 1) * w + 4;
    const HINSTANCE hInstance = AfxGetInstanceHandle();
    m_hLabel = CreateWindowEx(0, u"Static", label, WS_CHILD | dwShow, 4, 0, x - 4, h, m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabelId)), hInstance, nullptr);
    m_hPresetBox = CreateWindowEx(0, u"ComboBox", u"", WS_CHILD | dwShow | WS_VSCROLL | WS_GROUP | WS_TABSTOP | CBS_DROPDOWN,
                                  x, 0, kPresetBoxChars * w, h + kFieldMargin, m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPresetBoxId)), hInstance, nullptr);
    if (m_hLabel == nullptr || m_hPresetBox == nullptr)
        return E_FAIL;
    ::SendMessage(m_hLabel, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
    ::SendMessage(m_hPresetBox, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
    RECT rcBox = {};
    ::GetWindowRect(m_hPresetBox, &rcBox);
    // The box's height is read back because a combo box may adjust the height it was asked for.
    // The label is centred on it and the buttons take it over: text 16 high in a box of 24 starts
    // at 4.
    const int nBoxHeight = rcBox.bottom - rcBox.top;
    ::MoveWindow(m_hLabel, 4, (nBoxHeight - h) / 2, x - 4, h, FALSE);
    const int nRight = x + kPresetBoxChars * w;
    m_hSave = CreateWindowEx(0, u"Button", u"", WS_CHILD | dwShow | WS_GROUP | WS_TABSTOP | BS_OWNERDRAW, nRight + 2, 0, 18,
                             nBoxHeight, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSaveId)), hInstance, nullptr);
    m_hDelete = CreateWindowEx(0, u"Button", u"", WS_CHILD | dwShow | WS_GROUP | WS_TABSTOP | BS_OWNERDRAW, nRight + 20, 0, 20,
                               nBoxHeight, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDeleteId)), hInstance, nullptr);
    if (m_hSave == nullptr || m_hDelete == nullptr)
        return E_FAIL;
    // Only a visible bar claims space: two text lines are added to the client height and the page
    // area moves down by as much.
    if (m_bPresetBar)
    {
        pClient->cx = std::max<LONG>(pClient->cx, nRight + 60);
        pClient->cy += 2 * h;
        OffsetRect(&m_rcPages, 0, 2 * h);
    }

    // S_FALSE comes with no manager and is not an error: the window still opens and the box shows
    // a notice instead of a list.
    const HRESULT hr = GetPresetMgr(this, m_pWrap, &m_pPresets);
    if (FAILED(hr))
        return hr;
    if (m_pPresets != nullptr)
        FillPresetBox();
    else
        ::SetWindowText(m_hPresetBox, LoadResText(16499, u"Presets Unavailable"));
    return S_OK;
}

void CPropertyPagesView::FillPresetBox()
{
    if (m_hPresetBox == nullptr || m_pPresets == nullptr)
        return;
    ::SendMessage(m_hPresetBox, CB_RESETCONTENT, 0, 0);
    // The rows are appended in the manager's order and the box does not sort, so row i is entry i.
    // OnPresetCommand passes the selected row straight to LoadPreset and depends on this.
    const int nCount = m_pPresets->GetPresetCount();
    for (int i = 0; i < nCount; ++i)
    {
        CString name;
        LONG lId = 0;
        if (m_pPresets->GetPresetName(i, &name, &lId))
            ::SendMessage(m_hPresetBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(name)));
    }
    // The field is set last, since emptying the box clears its text too. The current name need not
    // be one of the rows.
    CString current;
    m_pPresets->GetCurrentPresetName(&current);
    ::SetWindowText(m_hPresetBox, current);
}

void CPropertyPagesView::FreePages()
{
    for (Page& page : m_pages)
    {
        // Used after a failed build and again at destruction. List and ids are left empty, so a
        // second call finds nothing to free.
        FreePageInfo(&page.info);
        if (page.pPage != nullptr)
            page.pPage->Release();
    }
    m_pages.clear();
    CoTaskMemFree(m_pageIds.pElems);
    m_pageIds = {};
}

HRESULT CPropertyPagesView::ActivatePage(int nPage, const char* pszContext)
{
    IPropertyPage* pPage = m_pages[static_cast<size_t>(nPage)].pPage;
    // Set before the call, so messages that arrive while the page activates already refer to the
    // new page. The caller must pass a valid index.
    m_nCurrent = nPage;
    SaveExceptionContext(m_clsid);
    const HWND hWnd = m_hWnd;
    const RECT rc = m_rcPages;
    return PlugInGuardedCall(pszContext, pPage, [&] { return pPage->Activate(hWnd, &rc, FALSE); });
}

// ---- The site and the preset listener.

HRESULT CPropertyPagesView::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite))
    {
        *ppv = static_cast<IPropertyPageSite*>(this);
        // The static cast selects the site's base within an object of several bases; a pointer to
        // the object as a whole would not do as the interface pointer.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CPropertyPagesView::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CPropertyPagesView::Release()
{
    // Reaching 0 deletes nothing: the window's life decides the object's, which is why OnDestroy
    // takes the site away from the pages.
    return static_cast<ULONG>(--m_cRef);
}

HRESULT CPropertyPagesView::OnStatusChange(DWORD dwFlags)
{
    if ((dwFlags & PROPPAGESTATUS_DIRTY) != 0)
        PostMessage(kModifiedMessage, 0, 0);
    return S_OK;
}

HRESULT CPropertyPagesView::GetLocaleID(LCID* pLocaleID)
{
    if (pLocaleID == nullptr)
        return E_INVALIDARG;
    *pLocaleID = kUserLocale;
    return S_OK;
}

HRESULT CPropertyPagesView::GetPageContainer(IUnknown**)
{
    return E_NOTIMPL;
}

HRESULT CPropertyPagesView::TranslateAccelerator(MSG*)
{
    return E_NOTIMPL;
}

HRESULT CPropertyPagesView::OnNewPreset()
{
    if (!m_pages.empty())
    {
        IPropertyPage* pPage = m_pages[static_cast<size_t>(m_nCurrent)].pPage;
        // Handing the same object over again makes the current page read the new values. If it
        // fails, the box text and the document's modified flag stay as they were.
        const HRESULT hr = pPage->SetObjects(1, &m_pObject);
        if (FAILED(hr))
            return hr;
    }
    if (m_hPresetBox != nullptr && m_pPresets != nullptr)
    {
        CString current;
        m_pPresets->GetCurrentPresetName(&current);
        ::SetWindowText(m_hPresetBox, current);
    }
    MarkModified();
    return S_OK;
}

HRESULT CPropertyPagesView::OnPresetsChanged()
{
    FillPresetBox();
    return S_OK;
}

void CPropertyPagesView::MarkModified()
{
    const CoreShellHooks& hooks = GetCoreShellHooks();
    CCommandHistory* pHistory = GetCommandHistory();
    // Without a hook nothing is marked; without a command history the hook is given a null
    // document.
    if (hooks.pfnSetModifiedFlag != nullptr)
        hooks.pfnSetModifiedFlag(pHistory != nullptr ? pHistory->GetDocument() : nullptr, TRUE);
}

// ---- The edit focus.

int CPropertyPagesView::OnUpdateEditCommand(UINT, CCmdUI*)
{
    return 0;
}

int CPropertyPagesView::OnEditCommand(UINT)
{
    return 0;
}

void CPropertyPagesView::OnActivateEditTarget()
{
    // Balanced by the lowering in OnDeactivateEditTarget, so the two must be called in pairs.
    RaiseWindowCount();
    // The window normally exists by now, so the empty caption goes unused and the call brings it
    // forward with the focus. A minimized window stays minimized.
    if (m_pManager != nullptr && m_pWrap != nullptr)
        m_pManager->ShowPropertyPage(u"", m_pWrap, FALSE, FALSE);
}

void CPropertyPagesView::OnDeactivateEditTarget()
{
    // The focus leaves with the edit focus, unless another window took it already.
    CWnd* pMain = AfxGetMainWnd();
    const HWND hFocus = ::GetFocus();
    const bool bFocusHere = hFocus != nullptr && m_hWnd != nullptr && (hFocus == m_hWnd || ::IsChild(m_hWnd, hFocus));
    // m_bActivating is set while WM_SETFOCUS makes this window the target; handing the focus to
    // the main window then would lose the focus just received.
    if (!m_bActivating && bFocusHere && pMain != nullptr && pMain->m_hWnd != nullptr)
        pMain->SetFocus();
    LowerWindowCount();
}

void CPropertyPagesView::CloseEditTarget()
{
    // The object has been deleted when this returns, so no member may be used after it.
    SendMessage(WM_CLOSE, 0, 0);
}

int CPropertyPagesView::IsEditTargetVisible()
{
    // A window without a preset bar, hidden or minimized does not count as visible, and
    // WM_SETFOCUS then leaves the edit target alone.
    return m_bPresetBar && m_hWnd != nullptr && ::IsWindow(m_hWnd) && IsWindowVisible() && !IsIconic() ? 1 : 0;
}

bool CPropertyPagesView::IsActiveEditTarget() const
{
    CEditContext* pContext = GetBrowserEditContext();
    return pContext != nullptr && pContext->GetActiveTarget() == static_cast<const CEditContextTarget*>(this);
}

// ---- Messages.

BOOL CPropertyPagesView::PreTranslateMessage(MSG* pMsg)
{
    const UINT message = pMsg->message;
    if (message == WM_GETDLGCODE || message == WM_USER || message == WM_USER + 1)
        return FALSE;
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
    {
        // These keys skip the dialog handling below and are dispatched normally, so Tab does not
        // move between the controls here.
        if (pMsg->wParam == VK_TAB || pMsg->wParam == VK_F4 || pMsg->wParam == VK_F6)
            return FALSE;
    }
    // Only key presses without Ctrl get dialog handling. IsDialogMessage has already dispatched
    // what it answers TRUE for, and that answer keeps the message loop from dispatching it again.
    if (message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000) == 0)
        return IsDialogMessage(m_hWnd, pMsg);
    return FALSE;
}

LRESULT CPropertyPagesView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE:
    {
        SetBackgroundColor(m_background);
        RaiseWindowCount();
        // Remembers that this window raised the count and was subclassed, so OnDestroy undoes both
        // exactly once.
        m_bCountRaised = TRUE;
        m_bHookUser = AddGuardHookUser();
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        SubclassWindowProcGuarded(m_hWnd);
        return result;
    }
    case WM_ERASEBKGND:
    {
        RECT rc = {};
        GetClientRect(&rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, m_hBrush);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        SetBkColor(reinterpret_cast<HDC>(wParam), m_background);
        // The control paints its background with this brush but does not own it; it stays valid
        // because the view keeps it until its destructor or the next colour change.
        return reinterpret_cast<LRESULT>(m_hBrush);
    case WM_DRAWITEM:
        DrawButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_NOTIFY:
    {
        const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
        // Only the view's own tab control switches pages; other notifications go on to the base
        // class.
        if (pHeader != nullptr && pHeader->hwndFrom == m_hTab && pHeader->code == TCN_SELCHANGE)
        {
            OnSelChange();
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        // With no preset manager the box and the buttons have no effect, and OnPresetCommand can
        // use the pointer unchecked.
        if (m_pPresets != nullptr)
        {
            const int nId = LOWORD(wParam);
            if (nId == kPresetBoxId || nId == kSaveId || nId == kDeleteId)
            {
                OnPresetCommand(nId, HIWORD(wParam));
                return 0;
            }
        }
        break;
    case kModifiedMessage:
        MarkModified();
        return 0;
    case WM_SETFOCUS:
        if (!m_pages.empty())
            m_pages[static_cast<size_t>(m_nCurrent)].pPage->Show(SW_SHOW);
        if (IsEditTargetVisible() && !IsActiveEditTarget())
        {
            if (CEditContext* pContext = GetBrowserEditContext())
            {
                m_bActivating = TRUE;
                pContext->SetActiveTarget(this);
                m_bActivating = FALSE;
            }
        }
        break;
    case WM_SHOWWINDOW:
        if (!m_pages.empty())
            m_pages[static_cast<size_t>(m_nCurrent)].pPage->Show(wParam ? SW_SHOW : SW_HIDE);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE)
        {
            // Activated by the keyboard or a program from outside the application: the main
            // window takes the activation.
            CWnd* pMain = AfxGetMainWnd();
            const HWND hOther = reinterpret_cast<HWND>(lParam);
            // The root owner is found through parents and owners, so a dialog owned by the main
            // window counts as inside the application. A null other window counts as outside. A
            // mouse click arrives as WA_CLICKACTIVE and keeps its activation here.
            const HWND hOwner = hOther != nullptr ? GetAncestor(hOther, GA_ROOTOWNER) : nullptr;
            if (pMain != nullptr && pMain->m_hWnd != nullptr && hOwner != pMain->m_hWnd)
            {
                ::SetActiveWindow(pMain->m_hWnd);
                return 0;
            }
        }
        break;
    case WM_HELP:
        if (!m_pages.empty())
        {
            Page& page = m_pages[static_cast<size_t>(m_nCurrent)];
            // Any answer but E_NOTIMPL, failures included, counts as handled. A page whose server
            // folder is unknown gets a null path.
            if (page.pPage->Help(page.helpFolder.IsEmpty() ? nullptr : static_cast<LPCWSTR>(page.helpFolder)) != E_NOTIMPL)
                return TRUE;
        }
        break;
    case WM_CLOSE:
        OnClose();
        // Returns at once because OnClose has deleted the object; passing the message on to the
        // base class would use freed memory.
        return 0;
    case WM_DESTROY:
        OnDestroy();
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CPropertyPagesView::OnSelChange()
{
    const int nSelected = static_cast<int>(::SendMessage(m_hTab, TCM_GETCURSEL, 0, 0));
    if (nSelected == m_nCurrent || nSelected < 0 || nSelected >= GetPageCount())
        return;
    IPropertyPage* pCurrent = m_pages[static_cast<size_t>(m_nCurrent)].pPage;
    SaveExceptionContext(m_clsid);
    // The tab control has already switched when this runs. Any result but S_OK counts as a
    // refusal, and TCM_SETCURSEL puts the old tab back without sending TCN_SELCHANGE, so this
    // method is not entered again.
    if (PlugInGuardedCall("Property Page Deactivate", pCurrent, [&] { return pCurrent->Deactivate(); }) != S_OK)
    {
        // The page keeps the focus: its tab stays selected.
        ::SendMessage(m_hTab, TCM_SETCURSEL, static_cast<WPARAM>(m_nCurrent), 0);
        return;
    }
    if (SUCCEEDED(ActivatePage(nSelected, "Activate prop page")))
        m_pages[static_cast<size_t>(nSelected)].pPage->Show(SW_SHOW);
}

void CPropertyPagesView::OnPresetCommand(int nId, int nCode)
{
    if (nId == kPresetBoxId)
    {
        if (nCode == CBN_SELCHANGE)
        {
            const int nSelected = static_cast<int>(::SendMessage(m_hPresetBox, CB_GETCURSEL, 0, 0));
            // An empty selection is -1, which LoadPreset takes as a reset to no preset.
            m_pPresets->LoadPreset(nSelected >= 0 ? nSelected : -1);
            PostMessage(kModifiedMessage, 0, 0);
        }
        return;
    }
    if (nCode != BN_CLICKED)
        return;
    const int nLength = ::GetWindowTextLength(m_hPresetBox);
    // One extra character holds the terminator, so an empty field gives a buffer of one and an
    // empty name. Both buttons act on this text, which may be typed and match no row.
    std::u16string text(static_cast<size_t>(nLength) + 1, u'\0');
    ::GetWindowText(m_hPresetBox, text.data(), nLength + 1);
    const CString name(text.c_str());
    if (nId == kSaveId)
    {
        // Only what the page has applied is saved.
        IPropertyPage* pPage = m_pages[static_cast<size_t>(m_nCurrent)].pPage;
        SaveExceptionContext(m_clsid);
        // Anything but S_OK from Apply, S_FALSE included, stops the saving, so a state the page
        // has not fully handed over is not stored.
        if (PlugInGuardedCall("Property Page Apply", pPage, [&] { return pPage->Apply(); }) == S_OK)
            m_pPresets->SavePreset(name);
    }
    else
    {
        m_pPresets->DeletePreset(name);
    }
}

void CPropertyPagesView::DrawButton(const DRAWITEMSTRUCT* pItem)
{
    if (pItem == nullptr)
        return;
    RECT rc = pItem->rcItem;
    // The background is filled first because DrawFocusRect inverts pixels: drawn over an old focus
    // frame it would erase it.
    FillRect(pItem->hDC, &rc, m_hBrush);
    DrawOwnerDrawnMenuBitmap(AfxGetResourceHandle(), pItem->CtlID == static_cast<UINT>(kSaveId) ? 149 : 148, pItem, TRUE);
    if ((pItem->itemState & ODS_FOCUS) != 0)
    {
        InflateRect(&rc, -1, -1);
        DrawFocusRect(pItem->hDC, &rc);
    }
}

void CPropertyPagesView::OnClose()
{
    CFilterWrap* pWrap = m_pWrap;
    // The window deletes itself with its destruction: nothing of it is touched afterwards.
    DestroyWindow();
    // The wrapper was copied before the window went. The views are updated only if it still holds
    // a plug-in.
    if (pWrap != nullptr && pWrap->GetPlugInObject() != nullptr)
    {
        const CoreShellHooks& hooks = GetCoreShellHooks();
        CCommandHistory* pHistory = GetCommandHistory();
        if (hooks.pfnUpdateAllViews != nullptr)
            hooks.pfnUpdateAllViews(pHistory != nullptr ? pHistory->GetDocument() : nullptr, 0x8000);
    }
}

void CPropertyPagesView::OnDestroy()
{
    // Done first, so the edit context does not keep a pointer to an object about to be deleted.
    if (IsActiveEditTarget())
        GetBrowserEditContext()->SetActiveTarget(nullptr);
    if (!m_pages.empty())
    {
        IPropertyPage* pPage = m_pages[static_cast<size_t>(m_nCurrent)].pPage;
        SaveExceptionContext(m_clsid);
        // Pending edits reach the plug-in while the page still has its window and its object. The
        // results are ignored, since the destruction cannot be stopped any more.
        PlugInGuardedCall("Property Page Apply", pPage, [&] { return pPage->Apply(); });
        PlugInGuardedCall("Property Page Deactivate", pPage, [&] { return pPage->Deactivate(); });
    }
    for (Page& page : m_pages)
    {
        if (page.pPage != nullptr)
            page.pPage->SetPageSite(nullptr);
    }
    FreePages();
    if (m_hTab != nullptr)
        ::DestroyWindow(m_hTab);
    m_hTab = nullptr;
    m_bInitialised = FALSE;
    if (m_pPresets != nullptr)
        ReleasePresetMgr(m_pPresets, this);
    m_pPresets = nullptr;
    if (m_pPersist != nullptr)
        m_pPersist->Release();
    m_pPersist = nullptr;
    if (m_pObject != nullptr)
        m_pObject->Release();
    m_pObject = nullptr;
    if (m_bCountRaised)
    {
        LowerWindowCount();
        m_bCountRaised = FALSE;
        UnsubclassWindowProcGuarded(m_hWnd);
        if (m_bHookUser)
            ReleaseGuardHookUser();
        m_bHookUser = FALSE;
    }
    // Both pointers are set by Init, so a window that was only created skips this. After a failed
    // Init the map has no entry for this window to erase.
    if (m_pManager != nullptr && m_pWrap != nullptr)
        m_pManager->OnWindowDestroyed(m_pWrap);
}

void CPropertyPagesView::PostNcDestroy()
{
    // The last message of the window has been handled, so nothing refers to the handle any more.
    // Code that destroys the window must not touch the object afterwards.
    delete this;
}
