#include "AfxMessageBox.h"

#include "CWinApp.h"

namespace
{
AFX_MSGBOX_HOOK g_pfnHook = nullptr;
void* g_pHookContext = nullptr;

// The button a box of this kind answers with when nobody chooses: its default button.
int DefaultAnswer(UINT nType)
{
    // Buttons of each kind (MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO,
    // MB_RETRYCANCEL, MB_CANCELTRYCONTINUE) in order; MB_DEFBUTTONn (0x100 steps) picks one.
    static const int s_buttons[7][3] = {{1, 0, 0}, {1, 2, 0}, {3, 4, 5}, {6, 7, 2}, {6, 7, 0}, {4, 2, 0}, {2, 10, 11}};
    UINT nKind = nType & 0x0F;
    if (nKind > 6)
        nKind = 0;
    UINT nDefault = (nType & 0x0F00) >> 8;
    if (nDefault > 2 || s_buttons[nKind][nDefault] == 0)
        nDefault = 0;
    return s_buttons[nKind][nDefault];
}
} // namespace

AFX_MSGBOX_HOOK AfxSetMessageBoxHook(AFX_MSGBOX_HOOK pfnHook, void* pContext)
{
    AFX_MSGBOX_HOOK pfnOld = g_pfnHook;
    g_pfnHook = pfnHook;
    g_pHookContext = pContext;
    return pfnOld;
}

int AfxShowMessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType, UINT nIDHelp)
{
    CString strText(lpszText != nullptr ? lpszText : _T(""));
    CString strCaption(lpszCaption != nullptr ? lpszCaption : _T(""));
    AfxTrace(_T("Message box \"%s\": %s\n"), strCaption.GetString(), strText.GetString());
    if (g_pfnHook != nullptr)
        return g_pfnHook(strText, strCaption, nType, nIDHelp, g_pHookContext);
    return DefaultAnswer(nType);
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
