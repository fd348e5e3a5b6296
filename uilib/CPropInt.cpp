/*
 * Converts a limited integer to and from text and variants and steps it, handing the limits to
 * shared helpers that do the reading and stepping.
 */
#include "CPropInt.h"

#include "PropertySteps.h"
#include "PropertyText.h"

BOOL CPropInt::GetRange(CProperty** ppMin, CProperty** ppMax) const
{
    *ppMin = new CPropInt(m_nMin);
    *ppMax = new CPropInt(m_nMax);
    return TRUE;
}

void CPropInt::GetVariant(COleVariant* pVar) const
{
    *pVar = static_cast<LONG>(m_nValue);
}

BOOL CPropInt::SetVariant(COleVariant* pVar)
{
    return SetI4Within(pVar, m_nMin, m_nMax, &m_nValue);
}

BOOL CPropInt::IsValidChar(WCHAR ch) const
{
    return (ch >= u'0' && ch <= u'9') || (ch == u'-' && m_nMin < 0);
}

void CPropInt::Format(CString* pText) const
{
    pText->Format(u"%d", m_nValue);
}

BOOL CPropInt::Parse(LPCWSTR pszText)
{
    LONGLONG v = 0;
    // Compared while still 64 bits wide: 4294967297 is refused, where narrowing first would turn
    // it into 1. On failure m_nValue keeps its old number.
    if (!PropLeadingInteger(pszText, &v) || v < m_nMin || v > m_nMax)
        return FALSE;
    m_nValue = static_cast<int>(v);
    return TRUE;
}

void CPropInt::KeyStep(WCHAR key)
{
    StepIntValue(m_nValue, key, m_nMin, m_nMax, 1, 10);
}
