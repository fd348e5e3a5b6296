/*
 * Works out an event's pen and lane lines once, at construction; top 0 and bottom 100 give quarter
 * 24, middle 49 and three-quarter 74.
 */
#include "CAudioEventDrawContext.h"

#include <algorithm>

// The height is declared before the lines computed from it, so it is initialised first.
CAudioEventDrawContext::CAudioEventDrawContext(float fVerticalZoom, COLORREF color, const RECT& rect)
    : m_fVerticalZoom(std::clamp(fVerticalZoom, 1.0f, 128.0f)),
      m_hPen(CreatePen(PS_SOLID, 1, color)),
      m_nHeight(rect.bottom - rect.top),
      m_nMiddle(static_cast<int>(rect.top + m_nHeight * 0.5 - 0.5)),
      m_nQuarter(static_cast<int>(rect.top + m_nHeight * 0.25 - 0.5)),
      m_nThreeQuarter(static_cast<int>(rect.bottom - m_nHeight * 0.25 - 0.5))
{
}

CAudioEventDrawContext::~CAudioEventDrawContext()
{
    if (m_hPen)
        DeleteObject(m_hPen);
}
