// CWaveformOutline: the min/max outline of a groove clip's events, one polyline per channel.

#include "CWaveformOutline.h"

#include "CGrooveClip.h"
#include "CGrooveEvent.h"
#include "GrooveTypes.h"
#include "SysMetrics.h"

#include <algorithm>
#include <climits>
#include <vector>

// Overview points of all events are first mapped to pixel columns and collected in one buffer per
// channel. Drawing starts only after the loop, so a return from inside it leaves the strip
// untouched.
void CWaveformOutline::DrawWaveformLines(CDC* pDC, const RECT& rcStrip, const RECT& rcClip, CGrooveClip* pClip,
                                         LONG lTickOffset, float fTicksPerPixel, COLORREF cr)
{
    if (!pDC || !pClip || fTicksPerPixel == 0.0f)
        return;
    const WAVEFORMATEX* pFormat = pClip->GetWaveFormat(FALSE);
    const int nChannels = (pFormat && pFormat->nChannels == 1) ? 1 : 2;
    // g is half a band's height, and y1 and y2 are the bands' zero lines. A strip 80 pixels high
    // gives g = 40 for mono, with y1 in the middle. For stereo g = 20, with y1 20 below the top
    // and y2 20 above the bottom.
    const int g = (rcStrip.bottom - rcStrip.top) / (2 * nChannels);
    const int y1 = rcStrip.top + g;
    const int y2 = rcStrip.bottom - g;

    // At most two points per column of the visible part, and never more than the virtual screen.
    const int nScreen = std::max(1, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    const int n = std::clamp(static_cast<int>(rcClip.right - rcClip.left), 1, nScreen);
    const size_t nCapacity = static_cast<size_t>(n) * 2;
    std::vector<POINT> channel1;
    std::vector<POINT> channel2;
    channel1.reserve(nCapacity);
    if (nChannels == 2)
        channel2.reserve(nCapacity);

    const float s = 1.0f / fTicksPerPixel;
    // The strip's left edge in pixels of clip time. At 4 ticks per pixel, an offset of 480 gives
    // 120, and an event starting at tick 600 gets X0 = 150 - 120 = 30.
    const int o = static_cast<int>(static_cast<float>(lTickOffset) * s);
    const int nStripWidth = rcStrip.right - rcStrip.left;
    LONGLONG llLastColumn = LLONG_MIN;
    const size_t nGroup = static_cast<size_t>(2 * nChannels);
    bool bFull = false;

    for (int e = 0; e < pClip->GetEventCount() && !bFull; ++e)
    {
        const CGrooveEvent* pEvent = pClip->GetEvent(e);
        if (!pEvent)
            continue;
        const float* pPeaks = pEvent->GetPeakData();
        if (!pPeaks)
            return;  // an event without its audio's overview: nothing at all is drawn
        const double L = static_cast<double>(static_cast<int>(
            static_cast<float>(pEvent->GetLength(GROOVE_UNIT_TICKS, TRUE)) * s));
        const int X0 = static_cast<int>(static_cast<float>(pEvent->GetStart(GROOVE_UNIT_TICKS)) * s) - o;
        const double H = pEvent->GetOverviewLength();
        // The points the event really has: never read past the wave's overview.
        const LONGLONG llReadable = static_cast<LONGLONG>(pEvent->GetPeakValueCount()) / static_cast<LONGLONG>(nGroup);
        for (LONGLONG k = 0; static_cast<double>(k) < H; ++k)
        {
            // Rounds point k of H to its column within L pixels. With H = 100 and L = 50, points 1
            // and 2 both give column 1; the first one supplies the stroke and the second is
            // dropped, not merged.
            const LONGLONG x = static_cast<LONGLONG>(static_cast<double>(k) * L / H + 0.5) + X0;
            if (x >= nStripWidth || rcStrip.left + x >= rcClip.right)
                break;
            if (x < 0 || rcStrip.left + x < rcClip.left || x <= llLastColumn)
                continue;
            if (k >= llReadable)
                break;
            llLastColumn = x;
            const float* pValues = pPeaks + static_cast<size_t>(k) * nGroup;
            const int px = static_cast<int>(rcStrip.left + x);
            // Device y grows downwards, so a positive peak is subtracted to rise above the zero
            // line.
            channel1.push_back({px, y1 - static_cast<int>(pValues[0] * g)});
            channel1.push_back({px, y1 - static_cast<int>(pValues[1] * g)});
            if (nChannels == 2)
            {
                channel2.push_back({px, y2 - static_cast<int>(g * pValues[2])});
                channel2.push_back({px, y2 - static_cast<int>(g * pValues[3])});
            }
            // Points are added in pairs and the capacity is even, so stopping here means the
            // vectors never grow past their reservation.
            if (channel1.size() >= nCapacity || (nChannels == 2 && channel2.size() >= nCapacity))
            {
                bFull = true;
                break;
            }
        }
    }

    CPen pen(PS_SOLID, 1, cr);
    CPen* pOld = pDC->SelectObject(&pen);
    if (!channel1.empty())
        pDC->Polyline(channel1.data(), static_cast<int>(channel1.size()));
    if (!channel2.empty())
        pDC->Polyline(channel2.data(), static_cast<int>(channel2.size()));
    // The old pen must go back before the local pen is destroyed, since GDI objects should not be
    // deleted while selected.
    pDC->SelectObject(pOld);
}
