#pragma once

// CTapTempo: turns a series of taps (one call per click or key press) into a tempo in beats
// per minute x 100. The first tap starts a series, the second yields the rate of one interval,
// every further tap the rate of the average of the last two intervals; a pause that would give
// a tempo below the minimum starts a new series. Results are limited to the minimum and maximum.
// Ownership: a plain value, owned by the transport bar. Threads: [ui]. No locks.

class CTapTempo
{
public:
    // Limits in beats per minute x 100.
    CTapTempo(int nMinTempo, int nMaxTempo);
    ~CTapTempo();

    // [ui] never blocks. Records a tap: 1 and *pnTempo written when a tempo could be measured,
    // else 0 and *pnTempo untouched.
    int Tap(int* pnTempo);

    int GetTapCount() const { return m_nTaps; }

    // The rate of one beat every dInterval seconds, in beats per minute x 100 (12000 for an
    // interval of 0 or less).
    static int TempoOfInterval(double dInterval);
    // The performance counter in seconds; 1.0 when it cannot be read.
    static double Now();

private:
    int m_nMinTempo;
    int m_nMaxTempo;
    double m_taps[3] = {0.0, 0.0, 0.0};  // oldest first
    int m_nTaps = 0;                     // 0 to 3
};
