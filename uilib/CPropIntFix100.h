#pragma once

// CPropIntFix100: a number in hundredths (signed 32-bit), shown "%d.%02d" ("-0.50" for -50),
// with its own small and large steps; typed digits, "-", "+" and "."; travels as VT_I4. It is
// the fixed-point number of CPropIntVar with two digits, except that its value is stored as
// given (not brought into the limits). Texts are read wide: a number past the limits is
// refused, never wrapped. Ownership and threads: as CProperty.

#include "CPropIntVar.h"

class CPropIntFix100 : public CPropIntVar
{
public:
    CPropIntFix100(int nValue, int nMin, int nMax, int nSmallStep, int nLargeStep)
        : CPropIntVar(nValue, nMin, nMax, 2, nSmallStep, nLargeStep, kAsGiven)
    {
    }

    CProperty* Clone() const override { return new CPropIntFix100(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }

    // The range of a number shown in hundredths: two CPropIntFix100 holding the limits, with
    // the full 32-bit limits and steps 1 and 10 (GetRange of this type and of CPropIntVar).
    static void MakeRange(int nMin, int nMax, CProperty** ppMin, CProperty** ppMax);
};
