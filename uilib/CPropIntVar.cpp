/*
 * Edits a fixed-point number as a plain integer count; the digit count matters only when text is
 * written or read, while limits, steps and variants all use the raw units.
 */
#include "CPropIntVar.h"

#include "CPropIntFix100.h"
#include "PropertySteps.h"
#include "PropertyText.h"

CPropIntVar::CPropIntVar(int nValue, int nMin, int nMax, int nDigits, int nSmallStep, int nLargeStep)
    : CPropIntVar(nValue, nMin, nMax, nDigits, nSmallStep, nLargeStep, kAsGiven)
{
    // Raising comes before lowering, so the maximum wins if the limits are crossed: 7 with minimum
    // 10 and maximum 5 ends as 5.
    if (m_nValue < m_nMin)
        m_nValue = m_nMin;
    if (m_nValue > m_nMax)
        m_nValue = m_nMax;
}

BOOL CPropIntVar::GetRange(CProperty** ppMin, CProperty** ppMax) const
{
    CPropIntFix100::MakeRange(m_nMin, m_nMax, ppMin, ppMax);
    return TRUE;
}

void CPropIntVar::GetVariant(COleVariant* pVar) const
{
    *pVar = static_cast<LONG>(m_nValue);
}

BOOL CPropIntVar::SetVariant(COleVariant* pVar)
{
    return SetI4Within(pVar, m_nMin, m_nMax, &m_nValue);
}

BOOL CPropIntVar::IsValidChar(WCHAR ch) const
{
    return IsDecimalChar(ch);
}

void CPropIntVar::Format(CString* pText) const
{
    PropFormatDecimal(m_nValue, m_nDigits, pText);
}

BOOL CPropIntVar::Parse(LPCWSTR pszText)
{
    LONGLONG v = 0;
    // The limits are in the same units as v: with 2 digits, "120.50" is compared as 12050.
    if (!PropParseDecimal(pszText, m_nDigits, &v) || v < m_nMin || v > m_nMax)
        return FALSE;
    m_nValue = static_cast<int>(v);
    return TRUE;
}

void CPropIntVar::KeyStep(WCHAR key)
{
    StepIntValue(m_nValue, key, m_nMin, m_nMax, m_nSmallStep, m_nLargeStep);
}
