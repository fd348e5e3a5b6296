/*
 * Moves a numeric value by one key press and keeps it at or inside the limit it moves towards; the
 * three functions differ only in the type that the shared template does its sums in.
 */
#include "PropertySteps.h"

namespace
{
template <typename T, typename W>
void Step(T& value, WCHAR key, T nMin, T nMax, T nSmall, T nLarge)
{
    // Sums are done in W because near the ends of T they would wrap: with nMax 2147483647, value +
    // nSmall does not fit an int.
    W v = value;
    switch (key)
    {
    // With nMax 100 and nSmall 10, 95 exceeds 90 and gives 100, while 85 gives 95.
    case u'+': value = v > W(nMax) - W(nSmall) ? nMax : T(v + W(nSmall)); break;
    case u']': value = v > W(nMax) - W(nLarge) ? nMax : T(v + W(nLarge)); break;
    case u'-': value = v < W(nMin) + W(nSmall) ? nMin : T(v - W(nSmall)); break;
    case u'[': value = v < W(nMin) + W(nLarge) ? nMin : T(v - W(nLarge)); break;
    default: break;
    }
}
}  // namespace

void StepIntValue(int& value, WCHAR key, int nMin, int nMax, int nSmall, int nLarge)
{
    Step<int, LONGLONG>(value, key, nMin, nMax, nSmall, nLarge);
}

void StepInt64Value(LONGLONG& value, WCHAR key, LONGLONG nMin, LONGLONG nMax, LONGLONG nSmall, LONGLONG nLarge)
{
    Step<LONGLONG, __int128>(value, key, nMin, nMax, nSmall, nLarge);
}

void StepDoubleValue(double& value, WCHAR key, double dMin, double dMax, double dSmall, double dLarge)
{
    Step<double, double>(value, key, dMin, dMax, dSmall, dLarge);
}
