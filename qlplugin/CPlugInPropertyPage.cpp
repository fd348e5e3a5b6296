/*
 * Adapts a plug-in's page object to the property page calls of a hosting frame. The constructor
 * settles which of two page kinds the object is, and later calls branch on that choice wherever
 * the kinds differ. Activate creates the window, and the dialog procedure finds its way back to
 * the wrapper through the window's user slot. Edits come back through SetDirty, which the site
 * hears of, and Apply clears the mark. Deactivate, or the last release when the frame skipped it,
 * takes the window down.
 */
#include "CPlugInPropertyPage.h"

#include "FactoryTables.h"

#include <cstring>

CPlugInPropertyPage::CPlugInPropertyPage(IPropPageFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr)
    : CUnknown(u"Plug-In Properties", pUnk), m_pFactory(pFactory)
{
    // Counted before anything can fail, because the destructor takes the count back even for a
    // page whose construction failed.
    QlTables::KitServer().ObjectCreated();
    IUnknown* pObject = pFactory != nullptr ? pFactory->CreatePage() : nullptr;
    if (pObject == nullptr)
    {
        *phr = E_OUTOFMEMORY;
        return;
    }
    // The object comes with no reference for the caller: one for the queries, dropped after.
    pObject->AddRef();
    *phr = pObject->QueryInterface(IID_IPlugInPage, reinterpret_cast<void**>(&m_pPage));
    // The second kind is tried only when the first is refused, so at most one of the two page
    // pointers is set. Failed queries reset their pointer to null, which the destructor and Page()
    // rely on.
    if (FAILED(*phr))
    {
        m_pPage = nullptr;
        *phr = pObject->QueryInterface(IID_IPlugInPage2, reinterpret_cast<void**>(&m_pPage2));
        if (FAILED(*phr))
            m_pPage2 = nullptr;
        else if (FAILED(m_pPage2->QueryInterface(IID_IPlugInPageWindow, reinterpret_cast<void**>(&m_pPageWindow))))
            m_pPageWindow = nullptr;
    }
    pObject->Release();
}

CPlugInPropertyPage::~CPlugInPropertyPage()
{
    if (m_pPage2 != nullptr)
        m_pPage2->Release();
    if (m_pPage != nullptr)
        m_pPage->Release();
    if (m_pPageWindow != nullptr)
        m_pPageWindow->Release();
    QlTables::KitServer().ObjectDestroyed();
}

HRESULT CPlugInPropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IPropertyPage)
        return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// At zero the count is set back to 1, so that a paired AddRef and Release made during the cleanup
// goes 1, 2, 1 and does not start a second destruction. The site goes first, then the edited
// object, then a window still open, and all of it while the page object is still held.
ULONG CPlugInPropertyPage::NonDelegatingRelease()
{
    LONG cRef = --m_cRef;
    if (cRef != 0)
        return static_cast<ULONG>(cRef > 0 ? cRef : 1);
    // Held up while the page lets go of what it was given.
    m_cRef = 1;
    SetPageSite(nullptr);
    if (Page() != nullptr)
        SetObjects(0, nullptr);
    // A frame that let go of an active page: its window goes too, and never calls back.
    if (m_hWnd != nullptr)
        DestroyPageWindow(true);
    delete this;
    return 0;
}

// Null only when construction found neither kind; callers other than the last release use the
// result unchecked.
IPlugInPageCommon* CPlugInPropertyPage::Page() const
{
    if (m_pPage != nullptr)
        return m_pPage;
    return m_pPage2;
}

// A site can be set only when none is held and cleared only when one is. Changing sites therefore
// takes a call with null in between; a second set or a second clear gives E_UNEXPECTED.
HRESULT CPlugInPropertyPage::SetPageSite(IPropertyPageSite* pPageSite)
{
    if (pPageSite != nullptr && m_pPageSite == nullptr)
    {
        m_pPageSite = pPageSite;
        m_pPageSite->AddRef();
        return S_OK;
    }
    if (pPageSite == nullptr && m_pPageSite != nullptr)
    {
        m_pPageSite->Release();
        m_pPageSite = nullptr;
        return S_OK;
    }
    return E_UNEXPECTED;
}

HWND CPlugInPropertyPage::CreatePageDialog(HWND hWndParent, LPARAM lParam)
{
    // MAKEINTRESOURCE carries a 16-bit resource number, so only the low word of the id is used.
    const WORD wTemplate = LOWORD(m_pFactory->GetDialogId());
    return CreateDialogParam(m_pFactory->GetResourceInstance(), MAKEINTRESOURCE(wTemplate), hWndParent, PlugInDialogProc,
                             lParam);
}

HRESULT CPlugInPropertyPage::Activate(HWND hWndParent, LPCRECT pRect, BOOL /*bModal*/)
{
    if (pRect == nullptr)
        return E_POINTER;
    if (m_hWnd != nullptr)
        return E_UNEXPECTED;
    // CreateDialogParam sends WM_INITDIALOG before it returns, so the page object's DialogProc
    // already runs while m_hWnd is still null and before SetHost and Activate are called.
    if (m_pPageWindow != nullptr)
        m_hWnd = m_pPageWindow->CreatePageWindow(hWndParent);
    else
        m_hWnd = CreatePageDialog(hWndParent, reinterpret_cast<LPARAM>(this));
    if (m_hWnd == nullptr)
        return E_OUTOFMEMORY;
    // The frame's dialog navigation enters the page.
    SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, GetWindowLongPtr(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    if (m_pPage == nullptr && m_pPage2 != nullptr)
        m_pPage2->SetHost(static_cast<IPlugInPageHost*>(this));
    Page()->Activate();
    Move(pRect);
    return Show(SW_SHOWNORMAL);
}

void CPlugInPropertyPage::DestroyPageWindow(bool bDetach)
{
    SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, GetWindowLongPtr(m_hWnd, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTROLPARENT));
    if (m_pPageWindow != nullptr)
    {
        m_pPageWindow->DestroyPageWindow();
    }
    else
    {
        // No message of the dying dialog reaches a page that is going.
        if (bDetach)
            SetWindowLongPtr(m_hWnd, DWLP_USER, 0);
        // DestroyWindow sends its last messages before returning. After a normal Deactivate the
        // user slot still holds the wrapper, so the page object sees WM_DESTROY; with the slot
        // cleared, the dialog procedure answers by itself.
        DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
}

HRESULT CPlugInPropertyPage::Deactivate()
{
    if (m_hWnd == nullptr)
        return E_UNEXPECTED;
    // A page that refuses to deactivate keeps its window and its host, and the frame gets E_FAIL.
    if (!Page()->Deactivate())
        return E_FAIL;
    if (m_pPage == nullptr && m_pPage2 != nullptr)
        m_pPage2->SetHost(nullptr);
    DestroyPageWindow(false);
    return S_OK;
}

HRESULT CPlugInPropertyPage::GetPageInfo(PROPPAGEINFO* pPageInfo)
{
    if (pPageInfo == nullptr)
        return E_POINTER;
    LPCWSTR pszName = m_pFactory->GetName();
    if (pszName == nullptr)
        return E_UNEXPECTED;
    // The size counts the terminating null: a name of 4 characters takes (4 + 1) * 2 = 10 bytes.
    // The copy is made with CoTaskMemAlloc because the caller frees the title.
    const size_t cb = (std::char_traits<char16_t>::length(pszName) + 1) * sizeof(WCHAR);
    auto* pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(cb));
    if (pszTitle == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(pszTitle, pszName, cb);
    pPageInfo->cb = sizeof(PROPPAGEINFO);
    pPageInfo->pszTitle = pszTitle;
    // These values stand when the dialog cannot be created for measuring.
    pPageInfo->size.cx = 100;
    pPageInfo->size.cy = 100;
    pPageInfo->pszDocString = nullptr;
    pPageInfo->pszHelpFile = nullptr;
    pPageInfo->dwHelpContext = 0;
    // The dialog's size: made once, without a page behind it, measured and destroyed.
    if (HWND hDialog = CreatePageDialog(GetDesktopWindow(), 0))
    {
        RECT rc{};
        GetWindowRect(hDialog, &rc);
        pPageInfo->size.cx = rc.right - rc.left;
        pPageInfo->size.cy = rc.bottom - rc.top;
        DestroyWindow(hDialog);
    }
    return S_OK;
}

// One object is handed to the page and its values are read at once; a count of zero releases the
// object. Larger counts are refused, so a page edits a single object at a time.
HRESULT CPlugInPropertyPage::SetObjects(ULONG cObjects, IUnknown** ppUnk)
{
    if (cObjects == 1)
    {
        if (ppUnk == nullptr || ppUnk[0] == nullptr)
            return E_POINTER;
        if (!Page()->SetObject(ppUnk[0]))
            return E_FAIL;
        const BOOL bUpdated = m_pPage != nullptr ? m_pPage->UpdateFromObject() : m_pPage2->UpdateFromObject();
        return bUpdated ? S_OK : E_FAIL;
    }
    if (cObjects == 0)
        return Page()->ReleaseObject() ? S_OK : E_FAIL;
    return E_UNEXPECTED;
}

HRESULT CPlugInPropertyPage::Show(UINT nCmdShow)
{
    if (m_hWnd == nullptr)
        return E_UNEXPECTED;
    if (nCmdShow != SW_HIDE && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_SHOW)
        return E_INVALIDARG;
    ShowWindow(m_hWnd, static_cast<int>(nCmdShow));
    InvalidateRect(m_hWnd, nullptr, TRUE);
    // A page of the first kind has no show operation: the window's showing is the answer.
    if (m_pPage == nullptr && m_pPage2 != nullptr)
        return m_pPage2->Show(nCmdShow) ? S_OK : E_FAIL;
    return S_OK;
}

HRESULT CPlugInPropertyPage::Move(LPCRECT pRect)
{
    if (pRect == nullptr)
        return E_POINTER;
    if (m_hWnd == nullptr)
        return E_UNEXPECTED;
    // MoveWindow wants a width and a height, not the far corner: a rectangle of 10, 20, 210, 120
    // becomes 200 by 100 at 10, 20.
    MoveWindow(m_hWnd, pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top, TRUE);
    return S_OK;
}

HRESULT CPlugInPropertyPage::IsPageDirty()
{
    // The mark starts out set, so a new page reports itself dirty until the first successful
    // Apply.
    return m_bDirty ? S_OK : S_FALSE;
}

HRESULT CPlugInPropertyPage::Apply()
{
    // Without a window or a site nothing is applied. When the page object refuses, the dirty mark
    // stays, so the frame can try again.
    if (m_hWnd == nullptr || m_pPageSite == nullptr)
        return E_UNEXPECTED;
    const BOOL bApplied = m_pPage != nullptr ? m_pPage->Apply() : m_pPage2->Apply();
    if (!bApplied)
        return E_FAIL;
    m_bDirty = 0;
    return S_OK;
}

HRESULT CPlugInPropertyPage::Help(LPCOLESTR)
{
    return E_NOTIMPL;
}

HRESULT CPlugInPropertyPage::TranslateAccelerator(MSG*)
{
    return E_NOTIMPL;
}

HRESULT CPlugInPropertyPage::SetDirty()
{
    // Set before the site is told, so that a site calling IsPageDirty from within OnStatusChange
    // already gets S_OK.
    m_bDirty = 1;
    return m_pPageSite != nullptr ? m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY) : S_OK;
}

INT_PTR CALLBACK CPlugInPropertyPage::PlugInDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
    {
        SetWindowLongPtr(hWnd, DWLP_USER, lParam);
        // GetPageInfo passes 0 for the dialog it only measures, so no page object is involved.
        if (lParam == 0)
            return TRUE;
    }
    auto* pThis = reinterpret_cast<CPlugInPropertyPage*>(GetWindowLongPtr(hWnd, DWLP_USER));
    // Reached by messages that come before WM_INITDIALOG, such as WM_SETFONT, and by dialogs that
    // are measured or detached.
    if (pThis == nullptr)
        return TRUE;
    return pThis->Page()->DialogProc(hWnd, uMsg, wParam, lParam);
}
