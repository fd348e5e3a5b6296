/*
 * Recognises a double click by notification code and window class together, then finds the OK
 * button to press.
 */
#include "GenDialogCommon.h"

BOOL GenDialogDoubleClickToOK(CWnd* pDialog, WPARAM wParam, LPARAM lParam)
{
    HWND hCtrl = reinterpret_cast<HWND>(lParam);
    // Code 2 means a double click for list and combo boxes but something else for a button, so the
    // class decides below.
    WORD code = HIWORD(wParam);
    if (hCtrl == nullptr || pDialog == nullptr || pDialog->GetSafeHwnd() == nullptr || (code != 2 && code != BN_DOUBLECLICKED))
        return FALSE;
    WCHAR className[16] = {};
    ::GetClassName(hCtrl, className, 16);
    CString name(className);
    bool doubleClick = false;
    if (code == 2)
        doubleClick = name.CompareNoCase(u"LISTBOX") == 0 || name.CompareNoCase(u"COMBOBOX") == 0;
    else if (name.CompareNoCase(u"BUTTON") == 0)
    {
        LONG_PTR type = ::GetWindowLongPtr(hCtrl, GWL_STYLE) & 0x0F;
        doubleClick = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    }
    if (!doubleClick)
        return FALSE;
    HWND hDialog = pDialog->GetSafeHwnd();
    HWND hOK = ::GetDlgItem(hDialog, IDOK);
    // A property page is a child window without its own OK; the button sits on its parent sheet.
    if (hOK == nullptr && (::GetWindowLongPtr(hDialog, GWL_STYLE) & WS_CHILD))
        hOK = ::GetDlgItem(::GetParent(hDialog), IDOK);
    if (hOK == nullptr || !::IsWindowEnabled(hOK))
        return FALSE;
    // Posted, so the current WM_COMMAND finishes before OK is handled.
    return ::PostMessage(hOK, BM_CLICK, 0, 0);
}
