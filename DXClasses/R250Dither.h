#pragma once

// The program's dither noise: one R250 shift-register generator of 250 32-bit words, and the
// rectangular and triangular dither it feeds. The dither form comes from the engine
// (CTransport::GetDitherMode: 0 none, 1 rectangular, 2 triangular) at every call, through the
// source the engine installs (SetDitherModeSource); until then the form is 2.
// Ownership: one process-wide generator, initialised once per run (InitDitherDefault at
// engine start), re-seeded reproducibly by R250Init with a nonzero argument.
// Threads: [audio] [any], never block, never allocate. The generator takes no lock: draws from
// two threads at once interleave its sequence, but its words and read positions always stay
// valid (each is an atomic word).

#include "Win32.h"

typedef LONG (*PFN_GET_DITHER_MODE)();
// [any] never blocks. Installs the function that answers the dither form (null: the form 2).
void SetDitherModeSource(PFN_GET_DITHER_MODE pfnGetDitherMode);

// R250Init(0).
void InitDitherDefault();
// fixedSeed 0: seeds from the millisecond clock unless already initialised. Nonzero: seeds
// with 0 at any time, which makes the word sequence reproducible.
void R250Init(int fixedSeed);
// The next 32-bit word.
DWORD R250Next();

// Adds rectangular noise of bits bits ((word AND mask) - half) to n integer samples; nothing
// when bits is 0 or the dither form is not 1.
void DitherInt32(INT32* samples, int n, int bits);
// Adds noise of bits bits, scaled by 2^-23, to n float samples: rectangular (form 1, one word
// per sample) or triangular (form 2, two words per sample); nothing when bits is 0 or the form
// is neither.
void DitherFloatToInt(float* samples, int n, int bits);
