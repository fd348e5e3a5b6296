#pragma once

// CGrooveBrowseDlg: the open dialog "Open Groove File" for one groove file (*.grv), opening in
// the groove folder, with a panel (template 247) below the file list: "&Set Default" makes the
// folder the dialog shows the stored groove folder; "Go to &Default" ends the dialog as OK
// with the go-to-default flag set (back to the stored folder).
// Ownership: a stack object of the groove quantize page. Threads: [ui].

#include "COurFileDialog.h"

class CGrooveBrowseDlg : public COurFileDialog
{
    DECLARE_DYNAMIC(CGrooveBrowseDlg)
public:
    explicit CGrooveBrowseDlg(CWnd* pParent = nullptr);
    ~CGrooveBrowseDlg() override;

    // [ui] may block. IDOK when a file was chosen or "Go to &Default" pressed.
    INT_PTR DoModal() override;
    BOOL GetGoToDefault() const { return m_bGoToDefault; }

protected:
    void OnHookInitDone() override { TakeHookWindow(); }
    afx_msg void OnSetDefault();
    afx_msg void OnGoToDefault();
    DECLARE_MESSAGE_MAP()

    BOOL m_bGoToDefault = FALSE;
    CString m_strInitialDir;
};
