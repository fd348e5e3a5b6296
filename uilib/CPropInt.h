#pragma once

// CPropInt: a signed 32-bit count within limits. Text "%d"; typed digits, and "-" when the
// minimum is negative; steps 1 and 10; travels as VT_I4. A text is read by its leading integer
// (spaces, a sign, digits, the rest ignored), computed wide: a number past the limits is
// refused, never wrapped. Ownership and threads: as CProperty.

#include "CProperty.h"

class CPropInt : public CProperty
{
public:
    CPropInt(int nValue = 0, int nMin = INT32_MIN, int nMax = INT32_MAX) : m_nValue(nValue), m_nMin(nMin), m_nMax(nMax) {}

    void SetRange(int nMin, int nMax)
    {
        m_nMin = nMin;
        m_nMax = nMax;
    }

    CProperty* Clone() const override { return new CPropInt(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    // Two CPropInt holding the minimum and the maximum, each with the full 32-bit limits.
    BOOL GetRange(CProperty** ppMin, CProperty** ppMax) const override;
    void GetVariant(COleVariant* pVar) const override;
    BOOL SetVariant(COleVariant* pVar) override;
    BOOL IsValidChar(WCHAR ch) const override;
    void Format(CString* pText) const override;
    BOOL Parse(LPCWSTR pszText) override;
    void KeyStep(WCHAR key) override;

    int m_nValue;
    int m_nMin;
    int m_nMax;
};
