#include "CPropIntFix100.h"

#include "PropertySteps.h"
#include "PropertyText.h"

void CPropIntFix100::MakeRange(int nMin, int nMax, CProperty** ppMin, CProperty** ppMax)
{
    *ppMin = new CPropIntFix100(nMin, INT32_MIN, INT32_MAX, 1, 10);
    *ppMax = new CPropIntFix100(nMax, INT32_MIN, INT32_MAX, 1, 10);
}

BOOL CPropIntFix100::GetRange(CProperty** ppMin, CProperty** ppMax) const
{
    MakeRange(m_nMin, m_nMax, ppMin, ppMax);
    return TRUE;
}

void CPropIntFix100::GetVariant(COleVariant* pVar) const
{
    *pVar = static_cast<LONG>(m_nValue);
}

BOOL CPropIntFix100::SetVariant(COleVariant* pVar)
{
    return SetI4Within(pVar, m_nMin, m_nMax, &m_nValue);
}

BOOL CPropIntFix100::IsValidChar(WCHAR ch) const
{
    return IsDecimalChar(ch);
}

void CPropIntFix100::Format(CString* pText) const
{
    PropFormatDecimal(m_nValue, 2, pText);
}

BOOL CPropIntFix100::Parse(LPCWSTR pszText)
{
    LONGLONG v = 0;
    if (!PropParseDecimal(pszText, 2, &v) || v < m_nMin || v > m_nMax)
        return FALSE;
    m_nValue = static_cast<int>(v);
    return TRUE;
}

void CPropIntFix100::KeyStep(WCHAR key)
{
    StepIntValue(m_nValue, key, m_nMin, m_nMax, m_nSmallStep, m_nLargeStep);
}
