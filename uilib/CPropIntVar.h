#pragma once

// CPropIntVar: a fixed-point number held as a signed 32-bit count of 10^-digits units (the
// tempo field: 2 digits, 8.00 to 1000.00), with its own small and large steps. Text
// "whole.fraction" with exactly the digits ("120.50"; "-0.5" for a negative value above -1);
// typed digits, "-", "+" and "."; travels as VT_I4. Texts are read wide: a number past the
// limits is refused, never wrapped. Ownership and threads: as CProperty.

#include "CProperty.h"

class CPropIntVar : public CProperty
{
public:
    // The value is raised to the minimum, then lowered to the maximum.
    CPropIntVar(int nValue, int nMin, int nMax, int nDigits, int nSmallStep, int nLargeStep);

    CProperty* Clone() const override { return new CPropIntVar(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    // Two CPropIntFix100 holding the minimum and the maximum (full 32-bit limits, steps 1 and
    // 10): they show the limits in hundredths.
    BOOL GetRange(CProperty** ppMin, CProperty** ppMax) const override;
    void GetVariant(COleVariant* pVar) const override;
    BOOL SetVariant(COleVariant* pVar) override;
    BOOL IsValidChar(WCHAR ch) const override;
    void Format(CString* pText) const override;
    BOOL Parse(LPCWSTR pszText) override;
    void KeyStep(WCHAR key) override;

    int m_nValue;  // in units of 10^-digits
    int m_nMin;
    int m_nMax;
    int m_nDigits;
    int m_nSmallStep;
    int m_nLargeStep;

protected:
    // A value stored as given, not brought into the limits.
    enum EAsGiven
    {
        kAsGiven
    };
    CPropIntVar(int nValue, int nMin, int nMax, int nDigits, int nSmallStep, int nLargeStep, EAsGiven)
        : m_nValue(nValue), m_nMin(nMin), m_nMax(nMax), m_nDigits(nDigits), m_nSmallStep(nSmallStep), m_nLargeStep(nLargeStep)
    {
    }
};
