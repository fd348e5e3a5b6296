#pragma once

// CShortcutNameDlg: the name dialogs of the shortcut bar: one edit (1186) holding the name, at
// most 100 characters, focused with the caret after the last character. OK closes only with a
// name that is not empty; with an empty name the dialog stays open, without a message.
// CShortcutCreateDlg and CShortcutRenameDlg give it their templates.
// Ownership: on its caller's stack. Threads: [ui].

#include "AfxCtrls.h"
#include "CMvGenDialog.h"

class CShortcutNameDlg : public CMvGenDialog
{
public:
    static constexpr int kMaxName = 100;

    CShortcutNameDlg(UINT nIDTemplate, const CString& name, CWnd* pParent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    const CString& GetName() const { return m_strName; }

protected:
    CEdit m_edit;
    CString m_strName;
};
