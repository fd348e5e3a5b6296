/*
 * Builds the limit pair of a transposition and steps its value by one semitone or an octave.
 */
#include "CPropPitchOfs.h"

#include "PropertySteps.h"

BOOL CPropPitchOfs::GetRange(CProperty** ppMin, CProperty** ppMax) const
{
    *ppMin = new CPropPitchOfs(m_nMin, -127, 127);
    *ppMax = new CPropPitchOfs(m_nMax, -127, 127);
    return TRUE;
}

void CPropPitchOfs::KeyStep(WCHAR key)
{
    StepIntValue(m_nValue, key, m_nMin, m_nMax, 1, 12);
}
