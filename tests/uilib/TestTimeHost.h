/*
 * Answers the song-time questions of a property from a real meter map at 960 ticks per quarter, so
 * a test can work out each expected tick by hand. One object plays both roles: a property asks it
 * as provider for the host and gets the same object back, or null while it is hidden. The frame
 * and SMPTE conversions are only stubs.
 */
#pragma once

// A time host for the property tests: the document's conversions over a meter map of its
// own, 4/4 from measure 1 and, when asked, 3/4 from measure 3.

#include "CMeterKeySigMap.h"
#include "ITimePropertyHost.h"

class CTestTimeHost : public ITimePropertyHost, public ITimePropertyHostProvider
{
public:
    explicit CTestTimeHost(bool bThreeFourFromMeasure3 = false)
    {
        // Two 4/4 measures of 3840 ticks come first, so the 3/4 meter starts at tick 7680.
        if (bThreeFourFromMeasure3)
            m_map.Insert(1, CMeterKey(3, 3, 2, 0));
    }
    virtual ~CTestTimeHost() = default;

    ITimePropertyHost* GetTimePropertyHost() override { return m_bHidden ? nullptr : this; }
    void Hide(bool bHidden) { m_bHidden = bHidden; }

    int GetTicksPerQuarter() override { return 960; }
    int MbtToTicks(int* pnTicks, int nMeasure, int nBeat, int nTick) override
    {
        return *pnTicks = m_map.MbtToTicks(nMeasure, nBeat, nTick);
    }
    HRESULT TicksToMbt(int nTicks, int* pnMeasure, int* pnBeat, int* pnTick) override
    {
        // The map writes beat and tick as shorts and the interface wants ints, hence the locals.
        // Both outputs are written even when the map reports a failure.
        short beat = 0, tick = 0;
        HRESULT hr = m_map.TicksToMbt(nTicks, pnMeasure, &beat, &tick);
        *pnBeat = beat;
        *pnTick = tick;
        return hr;
    }
    HRESULT FormatMbt(int nTicks, WCHAR* pszBuffer, BOOL bPadded) override { return m_map.FormatMbt(nTicks, pszBuffer, bPadded != 0); }
    int GetPreviousBeat(int* pnTicks, int nTicks) override { return *pnTicks = m_map.PreviousBeat(nTicks); }
    int GetNextBeat(int* pnTicks, int nTicks) override { return *pnTicks = m_map.NextBeat(nTicks); }
    int FramesToTicks(LONGLONG) override { return 0; }
    LONGLONG TicksToFrames(LONGLONG* pnFrames, int) override { return *pnFrames = 0; }
    HRESULT FramesToSmpte(LONGLONG, int*, int*, int*, int*) override { return E_NOTIMPL; }
    LONGLONG SmpteToFrames(int, int, int, int) override { return 0; }
    int GetSampleRate() override { return 44100; }
    HRESULT ParseMbt(const WCHAR* pszText, int* pnMeasure, int* pnBeat, int* pnTick) override
    {
        // The text becomes ticks first and is then split again, which normalizes it: in 3/4, 3:4:0
        // is tick 10560 and comes back as 4:1:0.
        int ticks = 0;
        HRESULT hr = m_map.ParseMbt(pszText, &ticks);
        if (FAILED(hr))
            return hr;
        return TicksToMbt(ticks, pnMeasure, pnBeat, pnTick);
    }

    CMeterKeySigMap m_map;

private:
    bool m_bHidden = false;
};
