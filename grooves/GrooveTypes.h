#pragma once

// Positions of groove clips and their events. Every position is held twice: in ticks x 65536
// (a 16.16 fixed-point count of ticks at 960 per quarter note, in 64 bits) and in sample frames
// of the clip's audio. Operations take a unit code.

#include "Win32.h"

#include <memory>
#include <new>

enum EGrooveUnit : LONG
{
    GROOVE_UNIT_TICKS = 0,  // whole ticks: the fixed-point value shifted right by 16
    GROOVE_UNIT_FIXED = 1,  // ticks x 65536
    GROOVE_UNIT_FRAMES = 3, // sample frames
};

// One beat (a quarter note) in ticks x 65536.
constexpr LONGLONG kGrooveBeatUnits = 960LL * 65536;
// The infinite position, in any unit.
constexpr LONGLONG kGrooveInfinite = 0x7FFFFFFFFFFFFFFFLL;
// The limit of the hosts' scratch buffers, in floats.
constexpr LONG kGrooveMaxScratchFloats = 67200;

// Half-away-from-zero rounding to a 64-bit integer (the positions' rounding everywhere);
// values beyond the 64-bit range saturate, NaN gives 0.
inline LONGLONG GrooveRound(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 9223372036854775807.0)
        return kGrooveInfinite;
    if (v <= -9223372036854775808.0)
        return -kGrooveInfinite - 1;
    return static_cast<LONGLONG>(v < 0 ? v - 0.5 : v + 0.5);
}

// a + b, saturating at the infinite value on overflow (and at its negative, less one, below).
inline LONGLONG GrooveAddSaturating(LONGLONG a, LONGLONG b)
{
    LONGLONG sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return a > 0 ? kGrooveInfinite : -kGrooveInfinite - 1;
    return sum;
}

// Replaces a clip host's scratch block with n floats and 32 bytes of room, its size kept in
// bytes: E_INVALIDARG outside 1..kGrooveMaxScratchFloats (the block is then gone), E_OUTOFMEMORY.
inline HRESULT GrooveResetScratch(std::unique_ptr<float[]>& block, LONG& cbBlock, LONG n)
{
    block.reset();
    cbBlock = 0;
    if (n < 1 || n > kGrooveMaxScratchFloats)
        return E_INVALIDARG;
    block.reset(new (std::nothrow) float[static_cast<size_t>(n) + 8]);
    if (!block)
        return E_OUTOFMEMORY;
    cbBlock = n * 4;
    return S_OK;
}
