/*
 * Carries text between an edit control and its property, leaving all parsing and formatting to the
 * property. Validate tries the text on a clone, so a refused entry leaves the bound property as it
 * was; Exchange with bSave set parses into the property itself.
 */
#include "CDlgItemEdit.h"

#include "CProperty.h"
#include <memory>

namespace
{
// "Please enter a value from %s through %s" in the resource module.
constexpr UINT kIdsRangePrompt = 16204;
}  // namespace

void CDlgItemEdit::Attach(int nID, CWnd* pDialog)
{
    if (!m_edit.SubclassDlgItem(static_cast<UINT>(nID), pDialog))
        return;
    if (m_pProperty->CanStep())
        m_edit.AttachSpin(TRUE);
}

BOOL CDlgItemEdit::Validate(int nID, CWnd* pDialog)
{
    CString text;
    pDialog->GetDlgItemText(nID, text);
    std::unique_ptr<CProperty> clone(m_pProperty->Clone());
    if (clone->Parse(text))
        return TRUE;
    CProperty* pMin = nullptr;
    CProperty* pMax = nullptr;
    // A property without a range gives no limits to quote, so the text is refused with no message
    // from here.
    if (!m_pProperty->GetRange(&pMin, &pMax))
        return FALSE;
    // The two limits are the caller's to free; the unique_ptrs do so on return.
    std::unique_ptr<CProperty> minimum(pMin), maximum(pMax);
    CString strMin, strMax, format, message;
    minimum->Format(&strMin);
    maximum->Format(&strMax);
    if (!format.LoadString(kIdsRangePrompt))
        format = u"Please enter a value from %s through %s";
    message.Format(format.GetString(), strMin, strMax);
    AfxMessageBox(message, MB_ICONWARNING);
    return FALSE;
}

void CDlgItemEdit::Exchange(BOOL bSave, int nID, CWnd* pDialog)
{
    if (bSave)
    {
        CString text;
        pDialog->GetDlgItemText(nID, text);
        m_pProperty->Parse(text);
        return;
    }
    CString text;
    m_pProperty->Format(&text);
    pDialog->SetDlgItemText(nID, text);
}
