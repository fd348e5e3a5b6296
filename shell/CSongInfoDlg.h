#pragma once

// CSongInfoDlg: edits the project's descriptive texts (title, subtitle, author, rights notice,
// notes), which the project model keeps and saves with the project. OK stores every text and
// marks the document modified only when one of them differs (exactly, case included); the
// change is not an undoable command. Cancel changes nothing.
// Ownership: on its caller's stack; the document is borrowed. Threads: [ui].

#include "CMvGenDialog.h"

class CMorvaDoc;

class CSongInfoDlg : public CMvGenDialog
{
public:
    enum
    {
        IDD = 17044,
        IDC_TITLE = 1177,
        IDC_SUBTITLE = 1178,
        IDC_AUTHOR = 1180,
        IDC_COPYRIGHT = 1182,
        IDC_NOTES = 1184,
        // The template's OK button.
        IDC_OK = 3
    };

    explicit CSongInfoDlg(CMorvaDoc* pDocument, CWnd* pParent = nullptr);

    // The base initialisation, then each edit gets its text. 1.
    BOOL OnInitDialog() override;
    // [ui] Stores the texts (see above) and ends with IDOK.
    void OnOK() override;

    CMorvaDoc* m_pDocument;   // borrowed

protected:
    afx_msg void OnOkButton();
    DECLARE_MESSAGE_MAP()
};
