#pragma once

// ITimePropertyHost: the conversions between ticks and the musical and absolute time forms
// that time-valued properties of the user interface go through (measure:beat:tick, frames,
// SMPTE). The document is the host for the whole program (CMidiDoc_TimeHost.cpp) and hands
// itself out through ITimePropertyHostProvider. Positions are ticks at the song resolution;
// measure and beat are 1-based.
// Ownership: the host is the document (not counted; it outlives the properties that ask it).
// Threads: [ui] never block.

#include "WinTypes.h"
#include "WinError.h"

struct ITimePropertyHost
{
    // The song tempo map's resolution (960).
    virtual int GetTicksPerQuarter() = 0;
    // The tick of measure, beat and tick (a measure below 1 counts as 1, a beat below 2 as 1;
    // beats and ticks beyond the measure run on into the next ones); stored and returned.
    virtual int MbtToTicks(int* pnTicks, int nMeasure, int nBeat, int nTick) = 0;
    virtual HRESULT TicksToMbt(int nTicks, int* pnMeasure, int* pnBeat, int* pnTick) = 0;
    // "%u:%02u:%03u" when padded, else "%u:%u:%03u"; the buffer holds at least 24 characters.
    virtual HRESULT FormatMbt(int nTicks, WCHAR* pszBuffer, BOOL bPadded) = 0;
    // On a beat, the start of the beat before it (1:01:000 stays); otherwise the start of the
    // beat holding the position. Stored and returned.
    virtual int GetPreviousBeat(int* pnTicks, int nTicks) = 0;
    // The start of the beat after the one holding the position. Stored and returned.
    virtual int GetNextBeat(int* pnTicks, int nTicks) = 0;
    // Frame conversions on the live tempo map, rounding to nearest.
    virtual int FramesToTicks(LONGLONG nFrames) = 0;
    virtual LONGLONG TicksToFrames(LONGLONG* pnFrames, int nTicks) = 0;
    virtual HRESULT FramesToSmpte(LONGLONG nFrames, int* pnHours, int* pnMinutes, int* pnSeconds, int* pnFrames) = 0;
    virtual LONGLONG SmpteToFrames(int nHours, int nMinutes, int nSeconds, int nFrames) = 0;
    // The transport's current sample rate.
    virtual int GetSampleRate() = 0;
    // Splits the text at ":", " ", "|" and "." into measure, beat and tick (defaults 1, 1, 0)
    // and gives them back normalised (an overlong beat rolls into the next measure).
    virtual HRESULT ParseMbt(const WCHAR* pszText, int* pnMeasure, int* pnBeat, int* pnTick) = 0;

protected:
    ~ITimePropertyHost() = default;
};

struct ITimePropertyHostProvider
{
    // The host, or nullptr while there is none (borrowed).
    virtual ITimePropertyHost* GetTimePropertyHost() = 0;

protected:
    ~ITimePropertyHostProvider() = default;
};
