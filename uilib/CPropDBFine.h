#pragma once

// CPropDBFine: a gain in decibels (double) within limits; the minimum stands for silence
// ("-INF"). Text "%.1f" or "-INF"; typed "-", digits, "." and the letters of "inf"; steps
// 1 and 10 dB; travels as VT_R8. Also used without a dialog to turn a linear gain or a fader
// position into its display text. Ownership and threads: as CProperty.

#include "CProperty.h"

class CPropDBFine : public CProperty
{
public:
    CPropDBFine(double dValue, double dMin, double dMax) : m_dValue(dValue), m_dMin(dMin), m_dMax(dMax) {}

    // Sets the value from a linear gain: 0 gives the minimum; otherwise 20 log10(gain),
    // clamped to the limits. Nonzero when the gain fell within the limits (or was 0); a
    // negative gain leaves the value and gives 0.
    BOOL SetGain(double dGain);
    // SetGain of the fader taper of the position.
    BOOL SetGainFromFader(double dPosition);
    // 0 at the minimum, else 10^(value / 20).
    double GetGain() const;

    CProperty* Clone() const override { return new CPropDBFine(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    // Two CPropDBFine holding the minimum and the maximum, each with limits -144 and 18.
    BOOL GetRange(CProperty** ppMin, CProperty** ppMax) const override;
    void GetVariant(COleVariant* pVar) const override;
    BOOL SetVariant(COleVariant* pVar) override;
    BOOL IsValidChar(WCHAR ch) const override;
    void Format(CString* pText) const override;
    // "-INF" in any case gives the minimum; otherwise the number at the start of the text
    // (0.0 when there is none); refused outside the limits.
    BOOL Parse(LPCWSTR pszText) override;
    void KeyStep(WCHAR key) override;

    double m_dValue;
    double m_dMin;
    double m_dMax;
};
