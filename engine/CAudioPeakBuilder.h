#pragma once

#include "Win32.h"

#include <memory>

class CAudEvent;

// CAudioPeakBuilder: fills the drawing buffer of a waveform: peak columns (from the event's
// overview data) or the raw frames. Least form until the audio events have overviews and reads
// of their own (issue 21): the buffer and its bound are here, the event gives nothing to draw
// yet (null).
// Ownership: owns its buffer. Threads: [ui].
class CAudioPeakBuilder
{
public:
    explicit CAudioPeakBuilder(LONG lCapacityPairs);
    CAudioPeakBuilder(const CAudioPeakBuilder&) = delete;
    CAudioPeakBuilder& operator=(const CAudioPeakBuilder&) = delete;

    // The buffer filled for [first, end) in the columns, or null (more columns than twice the
    // capacity, a read that fails, an overview that is missing: *ppFileRef names its file).
    const SHORT* FillDrawData(CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llEnd, double dFramesPerColumn, LONG lColumns,
                              void** ppFileRef);
    LONG GetCapacity() const { return m_lCapacity; }

private:
    std::unique_ptr<SHORT[]> m_pBuffer;   // pairs of (low, high)
    LONG m_lCapacity;
};
