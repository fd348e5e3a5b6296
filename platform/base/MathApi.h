#pragma once

#include "WinTypes.h"

// MulDiv: number x numerator / denominator through a 64-bit product, rounded to the nearest
// integer (halves away from zero); -1 when the denominator is 0 or the result does not fit in
// 32 bits. [any] never blocks.
inline int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0)
        return -1;
    long long p = static_cast<long long>(nNumber) * nNumerator;
    long long d = nDenominator;
    if (d < 0)
    {
        p = -p;
        d = -d;
    }
    const long long q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
    if (q > 0x7FFFFFFFLL || q < -0x80000000LL)
        return -1;
    return static_cast<int>(q);
}
