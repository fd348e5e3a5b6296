/*
 * Edits a tick count as measure:beat:tick text by handing the value and limits to a short-lived
 * CPropMBT and reading the result back.
 */
#include "CPropTime.h"

#include "CPropMBT.h"

#include <climits>

void CPropTime::GetVariant(COleVariant* pVar) const
{
    *pVar = static_cast<LONG>(m_nValue);
}

BOOL CPropTime::SetVariant(COleVariant* pVar)
{
    return SetI4Within(pVar, m_nMin, m_nMax, &m_nValue);
}

void CPropTime::Format(CString* pText) const
{
    int nMin = 0, nMax = INT_MAX;
    CPropMBT(m_pProvider, &m_nValue, &nMin, &nMax).Format(pText);
}

void CPropTime::FormatRaw(CString* pText) const
{
    pText->Format(u"%d", m_nValue);
}

BOOL CPropTime::Parse(LPCWSTR pszText)
{
    CPropMBT mbt(m_pProvider, &m_nValue, &m_nMin, &m_nMax);
    if (!mbt.Parse(pszText))
        return FALSE;
    // Reached only when the text was accepted, so the refused case never assigns m_nValue here.
    mbt.GetValue(&m_nValue);
    return TRUE;
}

void CPropTime::KeyStep(WCHAR key)
{
    CPropMBT mbt(m_pProvider, &m_nValue, &m_nMin, &m_nMax);
    mbt.KeyStep(key);
    mbt.GetValue(&m_nValue);
}
