/*
 * Shows a message box that remembers in the registry that the user does not want it again. The
 * constructor reads the stored answer, ShowOptionalMessage opens the dialog only if that answer
 * allows it, and OnOK stores a new one.
 */
#include "COptionalMsg.h"

#include "CMorvaRegKey.h"

COptionalMsg::COptionalMsg(const CString& strCaption, const CString& strText, const CString& strCheckText,
                           const CString& strValueName, CWnd* pParent)
    : CDialog(static_cast<UINT>(IDD), pParent)
    , m_strCaption(strCaption)
    , m_strText(strText)
    , m_strCheckText(strCheckText)
    , m_strValueName(strValueName)
{
    CMorvaRegKey key(KeyName(), FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
    CString strValue;
    key.ReadString(m_strValueName, u"", strValue);
    m_bSuppressed = strValue.CompareNoCase(u"No") == 0;
}

void COptionalMsg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CHECK, m_check);
    DDX_Control(pDX, IDC_TEXT, m_text);
}

BOOL COptionalMsg::OnInitDialog()
{
    // Has to come first: the base call runs DoDataExchange, which attaches m_text and m_check to
    // their windows.
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption);
    m_text.SetWindowText(m_strText);
    m_check.SetWindowText(m_strCheckText);
    return TRUE;
}

void COptionalMsg::OnOK()
{
    // The box is read before the base call ends the dialog. Left unticked, it writes nothing, and
    // leaving by Cancel does not get here.
    if (m_check.SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED)
    {
        CMorvaRegKey key(KeyName(), TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
        key.WriteString(m_strValueName, u"No");
    }
    CDialog::OnOK();
}

void ShowOptionalMessage(UINT nCaptionId, UINT nTextId, UINT nCheckTextId, LPCWSTR pszValueName, CWnd* pParent)
{
    CString strCaption, strText, strCheckText;
    strCaption.LoadString(nCaptionId);
    strText.LoadString(nTextId);
    strCheckText.LoadString(nCheckTextId);
    COptionalMsg dlg(strCaption, strText, strCheckText, pszValueName, pParent);
    if (!dlg.IsSuppressed())
        dlg.DoModal();
}
