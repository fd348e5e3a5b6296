/*
 * Holds a two-state value: incoming variants are normalised to 0 or 1, and refused text leaves the
 * old value in place.
 */
#include "CPropBool.h"

// Both objects are newly allocated and not kept here, so releasing them falls to the caller.
BOOL CPropBool::GetRange(CProperty** ppMin, CProperty** ppMax) const
{
    *ppMin = new CPropBool(0);
    *ppMax = new CPropBool(1);
    return TRUE;
}

void CPropBool::GetVariant(COleVariant* pVar) const
{
    *pVar = COleVariant(static_cast<short>(m_nValue), VT_BOOL);
}

BOOL CPropBool::SetVariant(COleVariant* pVar)
{
    // Converts in place, so the caller's variant changes too.
    pVar->ChangeType(VT_BOOL);
    m_nValue = pVar->boolVal != VARIANT_FALSE ? 1 : 0;
    return TRUE;
}

void CPropBool::Format(CString* pText) const
{
    pText->Format(u"%d", m_nValue ? 1 : 0);
}

BOOL CPropBool::Parse(LPCWSTR pszText)
{
    if (pszText == nullptr || (pszText[0] != u'0' && pszText[0] != u'1') || pszText[1] != 0)
        return FALSE;
    m_nValue = pszText[0] == u'1' ? 1 : 0;
    return TRUE;
}

void CPropBool::KeyStep(WCHAR key)
{
    if (key == u'+' || key == u']')
        m_nValue = 1;
    else if (key == u'-' || key == u'[')
        m_nValue = 0;
}
