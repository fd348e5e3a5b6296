#include "CAudioPeakBuilder.h"

#include <new>

CAudioPeakBuilder::CAudioPeakBuilder(LONG lCapacityPairs)
    : m_pBuffer(new (std::nothrow) SHORT[2 * static_cast<size_t>(lCapacityPairs > 0 ? lCapacityPairs : 1)]()),
      m_lCapacity(m_pBuffer ? lCapacityPairs : 0)
{
}

const SHORT* CAudioPeakBuilder::FillDrawData(CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llEnd, double dFramesPerColumn,
                                            LONG lColumns, void** ppFileRef)
{
    UNREFERENCED_PARAMETER(llFirst);
    UNREFERENCED_PARAMETER(llEnd);
    UNREFERENCED_PARAMETER(dFramesPerColumn);
    if (ppFileRef)
        *ppFileRef = nullptr;
    if (!pEvent || !m_pBuffer || lColumns > 2 * m_lCapacity)
        return nullptr;
    // The overview columns and the event's reads wait for the audio events (issue 21).
    return nullptr;
}
