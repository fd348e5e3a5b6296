#pragma once

// The fader taper: the linear gain of a normalised fader position from 0 to 1, a fixed
// piecewise-exponential curve with unity gain at position 101 of 127 (a small band around it
// answers exactly 1.0) and +6.02 dB (gain 2.0) at the top. Its segments meet where their
// formulas agree, so it is continuous and never decreases; it rises 6.02 dB per 26 positions
// near unity, per 13.6, 6.3 and 2.4 positions lower down; 0 and below give silence.
// Threads: [any] never blocks; a handful of floating-point operations, no table.

#include "WinTypes.h"

// The position is taken as a single-precision number.
double FaderTaper(double dPosition);

// The level in dB of a linear gain, held within [dMin, dMax] (dMin stands for silence): a gain
// of 0 gives dMin, a gain beyond a limit gives that limit. Answers TRUE when the gain fell within
// the limits (or was 0); a negative or NaN gain answers FALSE and leaves *pdDb unchanged.
BOOL GainToDbInRange(double dGain, double dMin, double dMax, double* pdDb);
