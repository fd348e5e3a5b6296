// The document as the time host of every time-valued property: musical positions through the
// meter/key map, frames and SMPTE through the live tempo map (rounding to nearest).

#include "CMidiDoc.h"

#include "IAudioTransport.h"

namespace
{
    const int kRoundNearest = 1;
}

// The result is returned and also stored if a pointer is given, so callers may pass null. The
// other conversions with an optional first pointer work the same way.
int CMidiDoc::MbtToTicks(int* pnTicks, int nMeasure, int nBeat, int nTick)
{
    const int nTicks = m_meterKeys.MbtToTicks(nMeasure, nBeat, nTick);
    if (pnTicks)
        *pnTicks = nTicks;
    return nTicks;
}

HRESULT CMidiDoc::TicksToMbt(int nTicks, int* pnMeasure, int* pnBeat, int* pnTick)
{
    if (!pnMeasure || !pnBeat || !pnTick)
        return E_POINTER;
    // The map writes beat and tick as short, so they pass through locals. Both outputs are
    // assigned even when the map reports an error; 1 and 0 are what they hold if it wrote nothing.
    short nBeat = 1;
    short nTick = 0;
    HRESULT hr = m_meterKeys.TicksToMbt(nTicks, pnMeasure, &nBeat, &nTick);
    *pnBeat = nBeat;
    *pnTick = nTick;
    return hr;
}

HRESULT CMidiDoc::FormatMbt(int nTicks, WCHAR* pszBuffer, BOOL bPadded)
{
    return m_meterKeys.FormatMbt(nTicks, pszBuffer, bPadded != FALSE);
}

int CMidiDoc::GetPreviousBeat(int* pnTicks, int nTicks)
{
    const int nBeat = m_meterKeys.PreviousBeat(nTicks);
    if (pnTicks)
        *pnTicks = nBeat;
    return nBeat;
}

int CMidiDoc::GetNextBeat(int* pnTicks, int nTicks)
{
    const int nBeat = m_meterKeys.NextBeat(nTicks);
    if (pnTicks)
        *pnTicks = nBeat;
    return nBeat;
}

// Uses the live map and not the song map, so the result follows tempo changes made during
// playback. The same ticks can therefore give different frames before and after such a change.
int CMidiDoc::FramesToTicks(LONGLONG nFrames)
{
    return m_liveTempo.FramesToTicks(nFrames, kRoundNearest);
}

LONGLONG CMidiDoc::TicksToFrames(LONGLONG* pnFrames, int nTicks)
{
    const LONGLONG llFrames = m_liveTempo.TicksToFrames(nTicks, kRoundNearest);
    if (pnFrames)
        *pnFrames = llFrames;
    return llFrames;
}

HRESULT CMidiDoc::FramesToSmpte(LONGLONG nFrames, int* pnHours, int* pnMinutes, int* pnSeconds, int* pnFrames)
{
    return m_liveTempo.FramesToSmpte(nFrames, pnHours, pnMinutes, pnSeconds, pnFrames);
}

LONGLONG CMidiDoc::SmpteToFrames(int nHours, int nMinutes, int nSeconds, int nFrames)
{
    return m_liveTempo.SmpteToFrames(nHours, nMinutes, nSeconds, nFrames);
}

int CMidiDoc::GetSampleRate()
{
    return static_cast<int>(GetAudioTransport()->GetSampleRate());
}

// Goes through ticks instead of returning the typed fields, so the position comes out as
// TicksToMbt would give it. If the text cannot be parsed, the outputs are not touched.
HRESULT CMidiDoc::ParseMbt(const WCHAR* pszText, int* pnMeasure, int* pnBeat, int* pnTick)
{
    int nTicks = 0;
    HRESULT hr = m_meterKeys.ParseMbt(pszText, &nTicks);
    if (FAILED(hr))
        return hr;
    return TicksToMbt(nTicks, pnMeasure, pnBeat, pnTick);
}
