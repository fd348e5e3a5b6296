/*
 * Keeps a map from wrapper to property window, in which a null window marks a device whose
 * interface is its own panel application. Showing a wrapper launches that application, or finds or
 * builds a window and enters it once its Init has succeeded. Closing runs the other way: the
 * window is told to go and, while it is destroyed, calls OnWindowDestroyed, which erases its
 * entry. Code that closes windows must therefore expect the map to change beneath it. The single
 * manager is made on demand and serves as the engine's page host until it is destroyed.
 */
#include "CPropertyPageManager.h"

#include "AfxWin.h"
#include "CFilterWrap.h"
#include "CPropertyPagesView.h"
#include "CSynthPlugInManager.h"
#include "ITethraDevice.h"
#include "PlugInManagers.h"
#include "TextApi.h"

#include <new>
#include <string>

namespace
{
CPropertyPageManager* g_pPageManager = nullptr;
const unsigned int kPanelQuitTimeoutMs = 5000;

// The wrapper's plug-in as a ReWire device (one reference), or null.
ITethraDevice* TethraOf(CFilterWrap* pWrap)
{
    IUnknown* pObject = pWrap->GetPlugInObject();
    ITethraDevice* pDevice = nullptr;
    if (pObject == nullptr || pObject->QueryInterface(IID_ITethraDevice, reinterpret_cast<void**>(&pDevice)) != S_OK)
        return nullptr;
    return pDevice;
}
} // namespace

CPropertyPageManager* GetPropertyPageManager()
{
    if (g_pPageManager == nullptr)
    {
        g_pPageManager = new (std::nothrow) CPropertyPageManager();
        if (g_pPageManager != nullptr)
            SetPlugInPageHost(g_pPageManager);
    }
    return g_pPageManager;
}

CPropertyPageManager* PeekPropertyPageManager()
{
    return g_pPageManager;
}

void DestroyPropertyPageManager()
{
    if (g_pPageManager == nullptr)
        return;
    // The host is taken out before the delete, so the engine has no page host while the windows
    // close. Another host installed meanwhile is left in place.
    if (GetPlugInPageHost() == g_pPageManager)
        SetPlugInPageHost(nullptr);
    delete g_pPageManager;
    g_pPageManager = nullptr;
}

CPropertyPageManager::~CPropertyPageManager()
{
    // No window may call back into a manager that is gone.
    CloseAll();
}

HRESULT CPropertyPageManager::CheckHosted(CFilterWrap* pWrap)
{
    if (pWrap == nullptr)
        return E_POINTER;
    // Only synths are checked against the list; a wrapper of another kind passes at once. With no
    // synth manager, a synth is refused just like one outside the list.
    if (pWrap->GetKind() == PlugInKind::Synth)
    {
        CSynthPlugInManager* pSynths = GetSynthPlugInManager();
        if (pSynths == nullptr || !pSynths->IsNonHostedUI(pWrap->GetClassId()))
            return E_NOTIMPL;
    }
    return S_OK;
}

HRESULT CPropertyPageManager::ShowPropertyPage(LPCWSTR pszTitle, CFilterWrap* pWrap, BOOL bSkipHostedCheck, BOOL bRestoreIfMinimized)
{
    if (pWrap == nullptr)
        return E_POINTER;
    if (ITethraDevice* pDevice = TethraOf(pWrap))
    {
        pDevice->LaunchPanelApp();
        pDevice->Release();
        // The null entry is what later tells ClosePropertyPage and CloseAll to quit an application
        // instead of closing a window. emplace keeps an existing entry, so launching twice still
        // leaves one.
        m_windows.emplace(pWrap, nullptr);
        return S_OK;
    }
    auto it = m_windows.find(pWrap);
    CPropertyPagesView* pView = it != m_windows.end() ? it->second : nullptr;
    if (pView == nullptr)
    {
        CWaitCursor wait;
        if (!bSkipHostedCheck)
        {
            const HRESULT hr = CheckHosted(pWrap);
            if (FAILED(hr))
                return hr;
        }
        pView = new (std::nothrow) CPropertyPagesView();
        if (pView == nullptr)
            return S_FALSE;
        // An empty rectangle at (50, 50) only places the window; Init sizes it once the pages have
        // reported theirs.
        const RECT rc = {50, 50, 50, 50};
        if (!pView->Create(rc, WS_POPUPWINDOW | WS_DLGFRAME | WS_MINIMIZEBOX, AfxGetMainWnd(), TRUE))
        {
            // No window: the object was never attached to one.
            delete pView;
            return S_FALSE;
        }
        if (FAILED(pView->Init(pszTitle, pWrap, this)))
        {
            // The window deletes its object as it goes.
            pView->DestroyWindow();
            return S_FALSE;
        }
        pView->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
        // Entered only after Init succeeded, so a window that failed to build is not found by a
        // later call.
        m_windows[pWrap] = pView;
    }
    if (pView->IsIconic())
    {
        // A window that stays minimized counts as shown: S_OK, without restoring it or giving it
        // the focus.
        if (!bRestoreIfMinimized)
            return S_OK;
        pView->ShowWindow(SW_RESTORE);
    }
    else
    {
        pView->ShowWindow(SW_SHOW);
    }
    pView->SetFocus();
    return S_OK;
}

void CPropertyPageManager::QuitPanelApp(CFilterWrap* pWrap)
{
    ITethraDevice* pDevice = TethraOf(pWrap);
    if (pDevice == nullptr)
        return;
    const CString name = pWrap->GetName();
    const std::string device = ToUtf8(name, static_cast<size_t>(name.GetLength()));
    int nOpen = 0;
    // The application is asked to quit only when the device reports a nonzero open count and S_OK
    // for a launched panel; a failed query leaves it running.
    if (SUCCEEDED(pDevice->GetDeviceOpenCount(device.c_str(), &nOpen)) && nOpen != 0 && pDevice->IsPanelAppLaunched() == S_OK)
        pDevice->QuitPanelApp(kPanelQuitTimeoutMs);
    pDevice->Release();
}

HRESULT CPropertyPageManager::ClosePropertyPage(CFilterWrap* pWrap)
{
    auto it = m_windows.find(pWrap);
    if (it == m_windows.end())
        return S_OK;
    if (it->second != nullptr)
    {
        // The window takes its own entry out while it is destroyed.
        it->second->SendMessage(WM_CLOSE, 0, 0);
        return S_OK;
    }
    QuitPanelApp(pWrap);
    return S_OK;
}

HRESULT CPropertyPageManager::CloseAll()
{
    for (auto it = m_windows.begin(); it != m_windows.end();)
    {
        // DestroyWindow erases the current entry through OnWindowDestroyed, which invalidates its
        // iterator. The successor is taken first, and a map keeps it valid across that erase.
        auto next = std::next(it);
        if (it->second != nullptr)
            it->second->DestroyWindow();
        else
            QuitPanelApp(it->first);
        it = next;
    }
    // Removes the null entries, which have no window to erase them.
    m_windows.clear();
    return S_OK;
}

CPropertyPagesView* CPropertyPageManager::FindPageWindow(CFilterWrap* pWrap) const
{
    auto it = m_windows.find(pWrap);
    return it != m_windows.end() ? it->second : nullptr;
}

void CPropertyPageManager::OnWindowDestroyed(CFilterWrap* pWrap)
{
    m_windows.erase(pWrap);
}
