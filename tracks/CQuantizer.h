#pragma once

#include "CTimeGrid.h"

class CNivoEvent;
struct ITimePropertyHost;

// CQuantizer: moves event times, and optionally note ends, toward a rhythmic grid of a
// resolution in ticks, with strength, randomisation, swing and a capture window. Measures come
// from the time host (the document). Its settings are the values of the quantize page; each
// keeps to its range (a value outside is brought to the nearer bound), except the resolution,
// which the page keeps at 1 or more and QuantizeTime refuses below 1.
// Ownership: the document owns its one quantizer; the host is borrowed.
// Threads: [ui] never blocks. The random offsets come from the C library's generator.
class CQuantizer : public CTimeGrid
{
public:
    explicit CQuantizer(ITimePropertyHost* pHost);

    // Quantizes one event in place: 1 when it is left alone (not a note while non-note events
    // are excluded), 0 when done, else a failure.
    HRESULT QuantizeEvent(CNivoEvent& event);
    // Quantizes one time: E_INVALIDARG for a null time or a resolution below 1; 1 when it lies
    // outside the window (unchanged), 0 when moved (by 0 or more). pnNext (optional) receives the
    // grid point after the chosen target.
    HRESULT QuantizeTime(LONG* plTime, LONG* plNext);

    LONG GetResolution() const { return m_lResolution; }
    void SetResolution(LONG lTicks) { m_lResolution = lTicks; }
    int GetStrength() const { return m_nStrength; }
    void SetStrength(int n) { m_nStrength = Clamp(n, 1, 100); }
    BOOL GetStartTimes() const { return m_bStartTimes; }
    void SetStartTimes(BOOL b) { m_bStartTimes = b ? TRUE : FALSE; }
    BOOL GetNoteDurations() const { return m_bDurations; }
    void SetNoteDurations(BOOL b) { m_bDurations = b ? TRUE : FALSE; }
    int GetRandomize() const { return m_nRandomize; }
    void SetRandomize(int n) { m_nRandomize = Clamp(n, 0, 100); }
    BOOL GetIncludeNonNotes() const { return m_bNonNotes; }
    void SetIncludeNonNotes(BOOL b) { m_bNonNotes = b ? TRUE : FALSE; }
    int GetSwing() const { return m_nSwing; }
    void SetSwing(int n) { m_nSwing = Clamp(n, 1, 99); }
    int GetWindow() const { return m_nWindow; }
    void SetWindow(int n) { m_nWindow = Clamp(n, 1, 100); }
    ITimePropertyHost* GetHost() const { return m_pHost; }

private:
    static int Clamp(int n, int nMin, int nMax) { return n < nMin ? nMin : (n > nMax ? nMax : n); }
    // new := t + delta x strength / 100 (strength 0 keeps t, 100 adds all), in 64 bits.
    static long long ApplyStrength(long long t, long long delta, int nStrength);

    LONG m_lResolution = 0;   // 0: the page shows the Sixteenth Note
    int m_nStrength = 100;
    BOOL m_bStartTimes = TRUE;
    BOOL m_bDurations = TRUE;
    int m_nRandomize = 0;
    BOOL m_bNonNotes = TRUE;
    int m_nSwing = 50;
    int m_nWindow = 100;
    ITimePropertyHost* m_pHost;   // borrowed
};
