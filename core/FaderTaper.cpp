/*
 * Turns a fader position into a gain through exponential segments tested from the top down, and a
 * gain into decibels held within limits.
 */
#include "FaderTaper.h"

#include <cmath>

double FaderTaper(double dPosition)
{
    float x = static_cast<float>(dPosition);
    double xd = x;
    double d = 127.0 * xd;
    if (xd >= 0.7951756119728088 && xd <= 0.7953755855560303)
        return 1.0;
    if (d > 56.96774194)
        return std::exp2((d - 101.0) * 0.038461538461538464);
    if (d > 35.28767123)
        return std::exp2((d - 80.0) * 0.07352941176470588);
    if (d > 14.0)
        return std::exp2((d - 56.0) * 0.15873015873015872);
    // NaN fails each comparison above, so it arrives here and becomes silence.
    if (xd <= 0.0 || std::isnan(xd))
        return 0.0;
    return std::exp2((d - 30.0) * 0.4166666666666667);
}

BOOL GainToDbInRange(double dGain, double dMin, double dMax, double* pdDb)
{
    // The logarithm of 0 is minus infinity, which would take the FALSE path below dMin, so 0 is
    // settled first.
    if (dGain == 0.0)
    {
        *pdDb = dMin;
        return TRUE;
    }
    const double a = 20.0 * std::log10(dGain);
    if (std::isnan(a))
        return FALSE;
    if (a > dMax)
    {
        *pdDb = dMax;
        return FALSE;
    }
    if (a < dMin)
    {
        *pdDb = dMin;
        return FALSE;
    }
    *pdDb = a;
    return TRUE;
}
