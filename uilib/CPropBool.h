#pragma once

// CPropBool: a flag, 0 or 1. Text "0" or "1"; "+" and "]" set it, "-" and "[" clear it;
// travels as VT_BOOL. Ownership and threads: as CProperty.

#include "CProperty.h"

class CPropBool : public CProperty
{
public:
    explicit CPropBool(int nValue = 0) : m_nValue(nValue) {}

    CProperty* Clone() const override { return new CPropBool(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    // Two CPropBool holding 0 and 1.
    BOOL GetRange(CProperty** ppMin, CProperty** ppMax) const override;
    void GetVariant(COleVariant* pVar) const override;
    // Always taken: nonzero becomes 1.
    BOOL SetVariant(COleVariant* pVar) override;
    BOOL IsValidChar(WCHAR ch) const override { return ch == u'0' || ch == u'1'; }
    void Format(CString* pText) const override;
    // Exactly "1" or "0"; anything else is refused.
    BOOL Parse(LPCWSTR pszText) override;
    void KeyStep(WCHAR key) override;

    int m_nValue;  // 0 or 1
};
