#pragma once

// CPropMBT: a song time in 16.16 fixed-point ticks (the tick count shifted left by 16),
// edited as measure:beat:tick text through the document's time host. The whole tick count is
// read rounded to the nearest tick, a half rounding up. "+" and "-" step one display tick,
// "[" and "]" to the previous and next beat. Without a host a text is refused, keys do
// nothing, and the text shown is the raw tick count. Travels as VT_I4 (whole ticks).
// Ownership and threads: as CPropNeedsTime.

#include "CPropNeedsTime.h"

class CPropMBT : public CPropNeedsTime
{
public:
    // Whole ticks, stored shifted to 16.16.
    CPropMBT(ITimePropertyHostProvider* pProvider, const int* pnValue, const int* pnMin, const int* pnMax);
    // The three 16.16 numbers unchanged.
    CPropMBT(ITimePropertyHostProvider* pProvider, LONGLONG nValue, LONGLONG nMin, LONGLONG nMax)
        : CPropNeedsTime(pProvider), m_nValue(nValue), m_nMin(nMin), m_nMax(nMax)
    {
    }

    // The rounded whole tick count / stores whole ticks as 16.16.
    void GetValue(int* pnTicks) const { *pnTicks = RoundTicks(m_nValue); }
    void SetValue(const int* pnTicks) { m_nValue = ToFixed(*pnTicks); }

    CProperty* Clone() const override { return new CPropMBT(m_pProvider, m_nValue, m_nMin, m_nMax); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    void GetVariant(COleVariant* pVar) const override;
    BOOL SetVariant(COleVariant* pVar) override;
    BOOL IsValidChar(WCHAR ch) const override { return IsMbtChar(ch); }
    void Format(CString* pText) const override;
    BOOL Parse(LPCWSTR pszText) override;
    void KeyStep(WCHAR key) override;
    void FormatRaw(CString* pText) const override;

    // (v >> 16) plus bit 15 of v: the nearest whole tick, a half rounding up.
    static int RoundTicks(LONGLONG nFixed);
    static LONGLONG ToFixed(LONGLONG nTicks) { return nTicks * 65536; }

    LONGLONG m_nValue;  // 16.16 ticks
    LONGLONG m_nMin;
    LONGLONG m_nMax;
};
