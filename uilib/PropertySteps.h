#pragma once

// The step rules the property types share. Each steps a value held by reference for a key:
// "+" adds the small step and "]" the large one, or gives the maximum when the value is above
// the maximum less that step; "-" subtracts the small step and "[" the large one, or gives the
// minimum when the value is below the minimum plus that step; any other key leaves the value.
// So a value equal to the maximum less a step steps to exactly the maximum, and a value outside
// the limits is pulled to the limit in the direction of the key. The comparisons are made
// wide: nothing wraps.
// Threads: [any] never block.

#include "WinTypes.h"

void StepIntValue(int& value, WCHAR key, int nMin, int nMax, int nSmall, int nLarge);
void StepInt64Value(LONGLONG& value, WCHAR key, LONGLONG nMin, LONGLONG nMax, LONGLONG nSmall, LONGLONG nLarge);
void StepDoubleValue(double& value, WCHAR key, double dMin, double dMax, double dSmall, double dLarge);
