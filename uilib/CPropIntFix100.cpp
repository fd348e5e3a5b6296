/*
 * Allocates the two limit properties with new and hands both to the caller.
 */
#include "CPropIntFix100.h"

void CPropIntFix100::MakeRange(int nMin, int nMax, CProperty** ppMin, CProperty** ppMax)
{
    *ppMin = new CPropIntFix100(nMin, INT32_MIN, INT32_MAX, 1, 10);
    *ppMax = new CPropIntFix100(nMax, INT32_MIN, INT32_MAX, 1, 10);
}
