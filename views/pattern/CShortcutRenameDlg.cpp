/*
 * Hands the rename template to the shared name dialog, which does the rest.
 */
#include "CShortcutRenameDlg.h"

#include "resource.h"

CShortcutRenameDlg::CShortcutRenameDlg(const CString& name, CWnd* pParent) : CShortcutNameDlg(IDD_SHORTCUT_RENAME, name, pParent) {}
