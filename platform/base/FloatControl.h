#pragma once

// The floating-point control word of the calling thread, in the Windows encoding of
// _controlfp: exception masks, rounding, x87 precision and denormal handling. A change is
// made on both units: the x87 control word and the SSE control/status register (MXCSR).
// [any] never blocks, never allocates; the word belongs to the calling thread.

#include "WinTypes.h"

// Exception masks (a set bit masks the exception).
#define _EM_INEXACT 0x00000001
#define _EM_UNDERFLOW 0x00000002
#define _EM_OVERFLOW 0x00000004
#define _EM_ZERODIVIDE 0x00000008
#define _EM_INVALID 0x00000010
#define _EM_DENORMAL 0x00080000
#define _MCW_EM 0x0008001F

// Rounding.
#define _RC_NEAR 0x00000000
#define _RC_DOWN 0x00000100
#define _RC_UP 0x00000200
#define _RC_CHOP 0x00000300
#define _MCW_RC 0x00000300

// x87 precision.
#define _PC_64 0x00000000
#define _PC_53 0x00010000
#define _PC_24 0x00020000
#define _MCW_PC 0x00030000

// Denormal handling (SSE): flush operands and results to zero, or keep them.
#define _DN_SAVE 0x00000000
#define _DN_FLUSH 0x01000000
#define _DN_FLUSH_OPERANDS_SAVE_RESULTS 0x02000000
#define _DN_SAVE_OPERANDS_FLUSH_RESULTS 0x03000000
#define _MCW_DN 0x03000000

// Sets the bits of newValue that mask selects (mask 0 only reads) and returns the control
// word as it is afterwards. Exceptions, rounding and denormal handling are reported from the
// SSE unit, precision from the x87 unit.
unsigned int _controlfp(unsigned int newValue, unsigned int mask);

// Masks every exception and rounds to nearest on both units, precision and denormal handling
// left as they are: the same as _controlfp(_MCW_EM | _RC_NEAR, _MCW_EM | _MCW_RC) without the
// word it returns. Both units are read on every call (code run since the last call may have
// changed them) and written only when one differs; the renderer calls it around every block.
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>

inline void MaskFloatUnitRoundNearest()
{
    unsigned short x87 = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(x87));
    // x87: the six masks set, rounding to nearest, not the reserved precision setting; SSE:
    // the six masks set, rounding to nearest.
    if ((x87 & 0x0C3Fu) == 0x003Fu && (x87 & 0x0300u) != 0x0100u && (_mm_getcsr() & 0x7F80u) == 0x1F80u)
        return;
    _controlfp(_MCW_EM | _RC_NEAR, _MCW_EM | _MCW_RC);
}
#else
inline void MaskFloatUnitRoundNearest()
{
    _controlfp(_MCW_EM | _RC_NEAR, _MCW_EM | _MCW_RC);
}
#endif
