#pragma once

// CPropPan: a pan position (double) between a left and a right limit (the left is the
// smaller number), shown as "C" near the centre, else "%d%% L" or "%d%% R". A typed text ends
// in "l", "c" or "r" (a percentage towards that side), or is a bare position on a 0 to 127
// scale. Typed "-", digits and the three letters; steps 0.5 % and 5 % of the span; travels as
// VT_R8. Ownership and threads: as CProperty.

#include "CProperty.h"

class CPropPan : public CProperty
{
public:
    // The centre is (left + right) / 2.
    CPropPan(double dValue, double dLeft, double dRight) : m_dValue(dValue), m_dLeft(dLeft), m_dRight(dRight), m_dCentre((dLeft + dRight) / 2) {}

    CProperty* Clone() const override { return new CPropPan(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    // Two CPropPan holding the left and the right limit, each with limits -100 and 100.
    BOOL GetRange(CProperty** ppMin, CProperty** ppMax) const override;
    void GetVariant(COleVariant* pVar) const override;
    BOOL SetVariant(COleVariant* pVar) override;
    BOOL IsValidChar(WCHAR ch) const override;
    void Format(CString* pText) const override;
    BOOL Parse(LPCWSTR pszText) override;
    void KeyStep(WCHAR key) override;

    double m_dValue;
    double m_dLeft;
    double m_dRight;
    double m_dCentre;
};
