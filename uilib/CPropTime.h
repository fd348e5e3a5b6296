#pragma once

// CPropTime: a song time in whole ticks (signed 32-bit), edited as measure:beat:tick text
// through a temporary CPropMBT on the same provider. The flag is kept and copied; nothing
// here reads it. Travels as VT_I4. Ownership and threads: as CPropNeedsTime.

#include "CPropNeedsTime.h"

class CPropMBT;

class CPropTime : public CPropNeedsTime
{
public:
    CPropTime(ITimePropertyHostProvider* pProvider, int nValue, int nMin, int nMax, int nFlag)
        : CPropNeedsTime(pProvider), m_nValue(nValue), m_nMin(nMin), m_nMax(nMax), m_nFlag(nFlag)
    {
    }

    CProperty* Clone() const override { return new CPropTime(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    void GetVariant(COleVariant* pVar) const override;
    BOOL SetVariant(COleVariant* pVar) override;
    BOOL IsValidChar(WCHAR ch) const override { return IsMbtChar(ch); }
    // Formatted by a CPropMBT with limits 0 and 2147483647, whatever this property's limits.
    void Format(CString* pText) const override;
    BOOL Parse(LPCWSTR pszText) override;
    void KeyStep(WCHAR key) override;
    void FormatRaw(CString* pText) const override;

    int m_nValue;  // ticks
    int m_nMin;
    int m_nMax;
    int m_nFlag;
};
