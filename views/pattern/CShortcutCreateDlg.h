#pragma once

// CShortcutCreateDlg: asks the name of a new shortcut to the explorer's current folder (template
// 17055), proposed by the caller.
// Ownership: on its caller's stack. Threads: [ui].

#include "CShortcutNameDlg.h"

class CShortcutCreateDlg : public CShortcutNameDlg
{
public:
    explicit CShortcutCreateDlg(const CString& name, CWnd* pParent = nullptr);
};
