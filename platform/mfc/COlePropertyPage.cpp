/*
 * Runs a dialog as a property page: calls on the embedded IPropertyPage come back to the methods
 * here through its m_pThis pointer. The frame normally sets the site and the objects, then calls
 * Activate, which creates the window; Show, Move and Deactivate fail without one. Edits mark the
 * page dirty through SetModifiedFlag, and Apply reads the controls and clears the mark. The
 * reference count decides the page's life, so a page released through it must have been made with
 * new.
 */
#include "COlePropertyPage.h"

#include "ComApi.h"

#include <cstring>

COlePropertyPage::COlePropertyPage(UINT idDlg, UINT idCaption, AFX_MODULE_STATE* pModuleState)
    : m_idDlg(idDlg), m_idCaption(idCaption), m_pModuleState(pModuleState)
{
    // The embedded interface forwards through this pointer without a null check, so it is set
    // before the interface can be handed out.
    m_xPropertyPage.m_pThis = this;
}

COlePropertyPage::~COlePropertyPage()
{
    if (m_hWnd != nullptr)
        DestroyWindow();
    ReleaseObjects();
    if (m_pSite != nullptr)
        m_pSite->Release();
}

HRESULT COlePropertyPage::InternalQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    // Both ids give the same pointer, which keeps the IUnknown identity that COM requires.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPage))
    {
        *ppv = static_cast<IPropertyPage*>(&m_xPropertyPage);
        InternalAddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG COlePropertyPage::InternalAddRef()
{
    return static_cast<ULONG>(++m_dwRef);
}

ULONG COlePropertyPage::InternalRelease()
{
    // The count is kept in a local because the member is gone after delete this.
    LONG n = --m_dwRef;
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

void COlePropertyPage::ReleaseObjects()
{
    for (IUnknown* p : m_objects)
        p->Release();
    m_objects.clear();
}

IUnknown** COlePropertyPage::GetObjectArray(ULONG* pCount)
{
    if (pCount != nullptr)
        *pCount = static_cast<ULONG>(m_objects.size());
    // An empty list gives nullptr, so callers go by the count.
    return m_objects.empty() ? nullptr : m_objects.data();
}

BOOL COlePropertyPage::OnHelp(LPCTSTR)
{
    return FALSE;
}

void COlePropertyPage::SetModifiedFlag(BOOL bModified)
{
    // Stored before the site is told, so a site that calls IsPageDirty from OnStatusChange gets
    // the new value.
    m_bDirty = bModified;
    if (m_pSite != nullptr)
        m_pSite->OnStatusChange(bModified ? (PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE) : PROPPAGESTATUS_CLEAN);
}

HRESULT COlePropertyPage::SetPageSite(IPropertyPageSite* pPageSite)
{
    // The new site is counted before the old one is released, so setting the same site again
    // cannot drop its last reference. Null just lets go of the current site.
    if (pPageSite != nullptr)
        pPageSite->AddRef();
    if (m_pSite != nullptr)
        m_pSite->Release();
    m_pSite = pPageSite;
    return S_OK;
}

HRESULT COlePropertyPage::Activate(HWND hWndParent, LPCRECT pRect, BOOL)
{
    // Makes the page's module current until the function returns, so that the dialog template is
    // looked up in that module's resources.
    AFX_MANAGE_STATE(m_pModuleState);
    if (m_hWnd != nullptr)
        return E_UNEXPECTED;
    CWnd* pParent = CWnd::FromHandle(hWndParent);
    if (!Create(m_idDlg, pParent))
        return E_FAIL;
    // MoveWindow wants a size, not a corner: left 10, top 20, right 210, bottom 120 becomes 200 by
    // 100 at (10, 20).
    if (pRect != nullptr)
        MoveWindow(pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top, FALSE);
    // The objects may have been set before the window existed, so the controls are filled from the
    // members now.
    UpdateData(FALSE);
    return S_OK;
}

HRESULT COlePropertyPage::Deactivate()
{
    AFX_MANAGE_STATE(m_pModuleState);
    if (m_hWnd == nullptr)
        return E_UNEXPECTED;
    DestroyWindow();
    return S_OK;
}

HRESULT COlePropertyPage::GetPageInfo(PROPPAGEINFO* pPageInfo)
{
    AFX_MANAGE_STATE(m_pModuleState);
    if (pPageInfo == nullptr)
        return E_POINTER;
    CString caption;
    caption.LoadString(m_idCaption);
    // Room for the terminator: the caption "Font" has 4 characters, so n is 5 and 10 bytes are
    // allocated. The block comes from CoTaskMemAlloc because the caller frees it with
    // CoTaskMemFree.
    const size_t n = static_cast<size_t>(caption.GetLength()) + 1;
    LPOLESTR title = static_cast<LPOLESTR>(CoTaskMemAlloc(n * sizeof(WCHAR)));
    if (title == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(title, static_cast<LPCTSTR>(caption), n * sizeof(WCHAR));
    pPageInfo->cb = sizeof(PROPPAGEINFO);
    pPageInfo->pszTitle = title;
    // Stays 0 by 0 when the page cannot be created for measuring; the call succeeds all the same.
    pPageInfo->size = SIZE{0, 0};
    pPageInfo->pszDocString = nullptr;
    pPageInfo->pszHelpFile = nullptr;
    pPageInfo->dwHelpContext = 0;
    // The size of the page: its dialog as it stands, else made hidden once (under a hidden window
    // of its own, so that the site sees nothing of it), measured and destroyed again.
    if (m_hWnd != nullptr)
    {
        CRect rc;
        GetWindowRect(&rc);
        pPageInfo->size = SIZE{rc.Width(), rc.Height()};
    }
    else if (HWND hHost = ::CreateWindowEx(0, u"Static", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr))
    {
        if (Create(m_idDlg, CWnd::FromHandle(hHost)))
        {
            CRect rc;
            GetWindowRect(&rc);
            pPageInfo->size = SIZE{rc.Width(), rc.Height()};
            DestroyWindow();
        }
        ::DestroyWindow(hHost);
    }
    return S_OK;
}

HRESULT COlePropertyPage::SetObjects(ULONG cObjects, IUnknown** ppUnk)
{
    AFX_MANAGE_STATE(m_pModuleState);
    if (cObjects > 0 && ppUnk == nullptr)
        return E_POINTER;
    ReleaseObjects();
    for (ULONG i = 0; i < cObjects; ++i)
    {
        // Null entries are skipped, so the list can be shorter than cObjects: {a, null, b} is kept
        // as two objects.
        if (ppUnk[i] == nullptr)
            continue;
        ppUnk[i]->AddRef();
        m_objects.push_back(ppUnk[i]);
    }
    // Also called when cObjects is 0, after the list has been emptied.
    OnObjectsChanged();
    return S_OK;
}

HRESULT COlePropertyPage::Show(UINT nCmdShow)
{
    if (m_hWnd == nullptr)
        return E_UNEXPECTED;
    ShowWindow(static_cast<int>(nCmdShow));
    return S_OK;
}

HRESULT COlePropertyPage::Move(LPCRECT pRect)
{
    if (pRect == nullptr)
        return E_POINTER;
    if (m_hWnd == nullptr)
        return E_UNEXPECTED;
    MoveWindow(pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top, TRUE);
    return S_OK;
}

HRESULT COlePropertyPage::IsPageDirty()
{
    return m_bDirty ? S_OK : S_FALSE;
}

HRESULT COlePropertyPage::Apply()
{
    AFX_MANAGE_STATE(m_pModuleState);
    // UpdateData(TRUE) fails when a control's value does not validate; the page then stays dirty.
    // Without a window there is nothing to read, and the page is just marked clean.
    if (m_hWnd != nullptr && !UpdateData(TRUE))
        return E_FAIL;
    SetModifiedFlag(FALSE);
    return S_OK;
}

HRESULT COlePropertyPage::Help(LPCOLESTR pszHelpDir)
{
    AFX_MANAGE_STATE(m_pModuleState);
    return OnHelp(pszHelpDir) ? S_OK : E_NOTIMPL;
}
