/*
 * Moves free text in and out of a variant and refuses typed text that is too long.
 */
#include "CPropText.h"

void CPropText::GetVariant(COleVariant* pVar) const
{
    *pVar = m_strText;
}

BOOL CPropText::SetVariant(COleVariant* pVar)
{
    pVar->ChangeType(VT_BSTR);
    // The length comes from SysStringLen, which gives 0 for a null BSTR.
    m_strText = CString(pVar->bstrVal, static_cast<int>(SysStringLen(pVar->bstrVal)));
    return TRUE;
}

BOOL CPropText::Parse(LPCWSTR pszText)
{
    CString text(pszText);
    if (static_cast<UINT>(text.GetLength()) > m_nMaxLength)
        return FALSE;
    m_strText = text;
    return TRUE;
}
