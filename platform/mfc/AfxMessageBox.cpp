/*
 * Takes a prompt as text or as a string resource, passes it through the application object when
 * one exists, and ends at the installed hook or the real box. The hook and its context are
 * process-wide and are replaced together.
 */
#include "AfxMessageBox.h"

#include "CWinApp.h"
#include "CWnd.h"

namespace
{
AFX_MSGBOX_HOOK g_pfnHook = nullptr;
void* g_pHookContext = nullptr;

} // namespace

AFX_MSGBOX_HOOK AfxSetMessageBoxHook(AFX_MSGBOX_HOOK pfnHook, void* pContext)
{
    AFX_MSGBOX_HOOK pfnOld = g_pfnHook;
    g_pfnHook = pfnHook;
    g_pHookContext = pContext;
    // The old context is not returned, so a caller that restores the old hook must supply its
    // context itself.
    return pfnOld;
}

int AfxShowMessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType, UINT nIDHelp)
{
    CString strText(lpszText != nullptr ? lpszText : _T(""));
    CString strCaption(lpszCaption != nullptr ? lpszCaption : _T(""));
    // Traced before the hook is asked, so boxes answered by a hook are logged too.
    AfxTrace(_T("Message box \"%s\": %s\n"), strCaption.GetString(), strText.GetString());
    if (g_pfnHook != nullptr)
        return g_pfnHook(strText, strCaption, nType, nIDHelp, g_pHookContext);
    // Owned by the active window of the application, or its main window.
    HWND hWndOwner = ::GetActiveWindow();
    if (hWndOwner == nullptr)
    {
        CWnd* pMainWnd = AfxGetMainWnd();
        hWndOwner = pMainWnd != nullptr ? pMainWnd->m_hWnd : nullptr;
    }
    return ::MessageBox(hWndOwner, strText, strCaption, nType);
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr)
        return pApp->DoMessageBox(lpszText, nType, nIDHelp);
    return AfxShowMessageBox(lpszText, nullptr, nType, nIDHelp);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString strPrompt;
    strPrompt.LoadString(nIDPrompt);
    if (nIDHelp == static_cast<UINT>(-1))
        nIDHelp = nIDPrompt;
    return AfxMessageBox(strPrompt, nType, nIDHelp);
}
