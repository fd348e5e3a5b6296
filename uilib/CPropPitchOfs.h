#pragma once

// CPropPitchOfs: a transposition in semitones within limits: as CPropInt, but "+" may be
// typed too and the steps are 1 and 12 (an octave). Ownership and threads: as CProperty.

#include "CPropInt.h"

class CPropPitchOfs : public CPropInt
{
public:
    CPropPitchOfs(int nValue = 0, int nMin = -127, int nMax = 127) : CPropInt(nValue, nMin, nMax) {}

    CProperty* Clone() const override { return new CPropPitchOfs(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    // Two CPropPitchOfs holding the minimum and the maximum, each with limits -127 and 127.
    BOOL GetRange(CProperty** ppMin, CProperty** ppMax) const override;
    BOOL IsValidChar(WCHAR ch) const override { return (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'+'; }
    void KeyStep(WCHAR key) override;
};
