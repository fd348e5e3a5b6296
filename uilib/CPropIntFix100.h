#pragma once

// CPropIntFix100: a number in hundredths (signed 32-bit), shown "%d.%02d" ("-0.50" for -50),
// with its own small and large steps; typed digits, "-", "+" and "."; travels as VT_I4.
// Texts are read wide: a number past the limits is refused, never wrapped.
// Ownership and threads: as CProperty.

#include "CProperty.h"

class CPropIntFix100 : public CProperty
{
public:
    CPropIntFix100(int nValue, int nMin, int nMax, int nSmallStep, int nLargeStep)
        : m_nValue(nValue), m_nMin(nMin), m_nMax(nMax), m_nSmallStep(nSmallStep), m_nLargeStep(nLargeStep)
    {
    }

    CProperty* Clone() const override { return new CPropIntFix100(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    // Two CPropIntFix100 holding the minimum and the maximum (full 32-bit limits, steps 1, 10).
    BOOL GetRange(CProperty** ppMin, CProperty** ppMax) const override;
    void GetVariant(COleVariant* pVar) const override;
    BOOL SetVariant(COleVariant* pVar) override;
    BOOL IsValidChar(WCHAR ch) const override;
    void Format(CString* pText) const override;
    BOOL Parse(LPCWSTR pszText) override;
    void KeyStep(WCHAR key) override;

    // The range of a number property shown in hundredths (GetRange of this type and of
    // CPropIntVar).
    static void MakeRange(int nMin, int nMax, CProperty** ppMin, CProperty** ppMax);

    int m_nValue;  // hundredths
    int m_nMin;
    int m_nMax;
    int m_nSmallStep;
    int m_nLargeStep;
};
