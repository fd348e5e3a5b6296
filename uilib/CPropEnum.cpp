/*
 * Turns a value into its label and back, using the plain integer code of CPropInt whenever no
 * label applies.
 */
#include "CPropEnum.h"

void CPropEnum::Format(CString* pText) const
{
    // Widened before subtracting, since the distance from a very low minimum may not fit in an
    // int.
    const LONGLONG index = static_cast<LONGLONG>(m_nValue) - m_nMin;
    if (index >= 0 && index < static_cast<LONGLONG>(m_labels.size()))
        *pText = m_labels[static_cast<size_t>(index)];
    else
        CPropInt::Format(pText);
}

BOOL CPropEnum::Parse(LPCWSTR pszText)
{
    if (!pszText)
        return FALSE;
    CString text(pszText);
    text.Trim();
    for (size_t i = 0; i < m_labels.size(); ++i)
    {
        const LONGLONG value = static_cast<LONGLONG>(m_nMin) + static_cast<LONGLONG>(i);
        // Empty labels never match, and of duplicate labels the first wins.
        if (value <= m_nMax && !m_labels[i].IsEmpty() && m_labels[i].CompareNoCase(text) == 0)
        {
            m_nValue = static_cast<int>(value);
            return TRUE;
        }
    }
    return CPropInt::Parse(pszText);
}
