#pragma once

// COptionalMsg: a message the user may ask not to see again. A small dialog (template 16112 of
// the resource library: the text, a check box, OK) whose check box, ticked and confirmed with
// OK, writes "No" under the message's value name in the key "Show Optional Message" below the
// application key (HKEY_CURRENT_USER); a value "No" (in any case) keeps the message from
// showing again. ShowOptionalMessage builds and shows one.
// Ownership: a stack object of ShowOptionalMessage. Threads: [ui]; the registry calls may block.

#include "AfxWin.h"

class COptionalMsg : public CDialog
{
public:
    enum
    {
        IDD = 16112,
        IDC_CHECK = 16113,
        IDC_TEXT = 16114
    };

    // [ui] may block (reads the registry). Copies the strings and reads whether the message is
    // suppressed.
    COptionalMsg(const CString& strCaption, const CString& strText, const CString& strCheckText,
                 const CString& strValueName, CWnd* pParent);

    BOOL IsSuppressed() const { return m_bSuppressed; }

    // The key below the application key holding the answers.
    static LPCWSTR KeyName() { return u"Show Optional Message"; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    CButton m_check;
    CStatic m_text;
    CString m_strCaption;
    CString m_strText;
    CString m_strCheckText;
    CString m_strValueName;
    BOOL m_bSuppressed = FALSE;
};

// [ui] may block (a modal dialog). Loads the three strings and shows the message modally unless
// the user asked not to see it again.
void ShowOptionalMessage(UINT nCaptionId, UINT nTextId, UINT nCheckTextId, LPCWSTR pszValueName, CWnd* pParent);
