#pragma once

// CShortcutRenameDlg: asks a shortcut's new name (template 17056), filled with its current name.
// Ownership: on its caller's stack. Threads: [ui].

#include "CShortcutNameDlg.h"

class CShortcutRenameDlg : public CShortcutNameDlg
{
public:
    explicit CShortcutRenameDlg(const CString& name, CWnd* pParent = nullptr);
};
