/*
 * Hands the creation template to the shared name dialog, which does the rest.
 */
#include "CShortcutCreateDlg.h"

#include "resource.h"

CShortcutCreateDlg::CShortcutCreateDlg(const CString& name, CWnd* pParent) : CShortcutNameDlg(IDD_SHORTCUT_CREATE, name, pParent) {}
