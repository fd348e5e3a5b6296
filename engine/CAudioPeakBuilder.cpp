/*
 * Fills one reusable buffer with the data for drawing a stretch of waveform, read through the
 * functions that SetSource installs. FillDrawData takes peak columns when there are more frames
 * than columns, else the frames themselves. Its result points into the builder's own buffer, so
 * the next call overwrites it.
 */
#include "CAudioPeakBuilder.h"

#include <climits>
#include <new>

namespace
{
    AudioPeakSource g_source{};
    bool g_bSource = false;
}

// A capacity of 1000 allocates 4002 words: 2000 columns of two words and the spare column the
// source may write. A refused or failed allocation leaves capacity 0, and FillDrawData then
// returns null. m_pBuffer must stay declared before m_lCapacity, which is set from it.
CAudioPeakBuilder::CAudioPeakBuilder(LONG lCapacityPairs)
    : m_pBuffer(lCapacityPairs > 0 && lCapacityPairs < (LONG_MAX - 2) / 4
                    ? new (std::nothrow) DWORD[4 * static_cast<size_t>(lCapacityPairs) + 2]()
                    : nullptr),
      m_lCapacity(m_pBuffer ? lCapacityPairs : 0)
{
}

void CAudioPeakBuilder::SetSource(const AudioPeakSource* pSource)
{
    // A source lacking any function counts as none, so FillDrawData need not test them singly.
    g_bSource = pSource && pSource->pfnGetChannelCount && pSource->pfnGetPeakColumns && pSource->pfnReadFramesInt32 &&
                pSource->pfnReadFrames16;
    g_source = g_bSource ? *pSource : AudioPeakSource{};
}

const SHORT* CAudioPeakBuilder::FillDrawData(CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llEnd, double dFramesPerColumn,
                                            LONG lColumns, void** ppFileRef)
{
    if (ppFileRef)
        *ppFileRef = nullptr;
    if (!pEvent || !m_pBuffer || !g_bSource || lColumns < 0 || lColumns > 2 * m_lCapacity || llFirst < 0 ||
        llEnd < llFirst || llEnd > LONG_MAX)
        return nullptr;
    const LONG lFirst = static_cast<LONG>(llFirst);
    const LONG lEnd = static_cast<LONG>(llEnd);
    const SHORT* pAnswer = reinterpret_cast<const SHORT*>(m_pBuffer.get());
    // 44100 frames in 800 columns take peaks; 500 frames in 800 columns are read as they are.
    if (lColumns < lEnd - lFirst && dFramesPerColumn >= 1.0)
    {
        void* pNotReady = nullptr;
        if (!g_source.pfnGetPeakColumns(pEvent, lFirst, lEnd, dFramesPerColumn, static_cast<int>(lColumns), m_pBuffer.get(),
                                        &pNotReady))
            return nullptr;
        if (pNotReady)
        {
            if (ppFileRef)
                *ppFileRef = pNotReady;
            return nullptr;
        }
        return pAnswer;
    }
    // Zoomed in: the frames themselves, at most one a column.
    if (lEnd - lFirst > 2 * m_lCapacity)
        return nullptr;
    switch (g_source.pfnGetChannelCount(pEvent))
    {
    case 1:
        return g_source.pfnReadFramesInt32(pEvent, lFirst, lEnd, m_pBuffer.get()) ? pAnswer : nullptr;
    case 2:
        return g_source.pfnReadFrames16(pEvent, lFirst, lEnd, reinterpret_cast<SHORT*>(m_pBuffer.get())) ? pAnswer
                                                                                                         : nullptr;
    default:
        return pAnswer;
    }
}
