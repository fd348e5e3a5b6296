#include "FloatControl.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>

namespace
{
    // The exception mask bits in the order of both units' mask fields (x87 bits 0-5, MXCSR
    // bits 7-12): invalid, denormal, zero divide, overflow, underflow, inexact.
    constexpr unsigned int kExceptionBits[6] = {_EM_INVALID, _EM_DENORMAL, _EM_ZERODIVIDE,
                                                _EM_OVERFLOW, _EM_UNDERFLOW, _EM_INEXACT};
    constexpr unsigned int kMxcsrDaz = 0x0040;
    constexpr unsigned int kMxcsrFtz = 0x8000;

    unsigned short ReadX87()
    {
        unsigned short cw = 0;
        __asm__ __volatile__("fnstcw %0" : "=m"(cw));
        return cw;
    }

    void WriteX87(unsigned short cw)
    {
        __asm__ __volatile__("fldcw %0" : : "m"(cw));
    }

    // The mask field (bit i = kExceptionBits[i]) of the word's five low mask bits, and the
    // word's mask bits of each field value.
    constexpr auto kFieldOfLowBits = [] {
        struct Table
        {
            unsigned char v[32];
        } t{};
        for (unsigned int w = 0; w < 32; ++w)
            for (unsigned int i = 0; i < 6; ++i)
                if (w & kExceptionBits[i])
                    t.v[w] |= static_cast<unsigned char>(1u << i);
        return t;
    }();
    constexpr auto kWordOfField = [] {
        struct Table
        {
            unsigned int v[64];
        } t{};
        for (unsigned int f = 0; f < 64; ++f)
            for (unsigned int i = 0; i < 6; ++i)
                if (f & (1u << i))
                    t.v[f] |= kExceptionBits[i];
        return t;
    }();

    // The exception mask bits of a word in the units' field order (bit i = kExceptionBits[i]);
    // the denormal mask is the one bit outside the low five.
    unsigned int ExceptionField(unsigned int word)
    {
        return kFieldOfLowBits.v[word & 0x1Fu] | ((word & _EM_DENORMAL) ? 2u : 0u);
    }

    unsigned int FromMxcsr(unsigned int csr, unsigned short x87)
    {
        unsigned int word = kWordOfField.v[(csr >> 7) & 0x3Fu];
        word |= ((csr >> 13) & 3u) << 8;  // same encoding: near, down, up, chop
        switch ((x87 >> 8) & 3u)
        {
        case 0: word |= _PC_24; break;
        case 2: word |= _PC_53; break;
        default: word |= _PC_64; break;
        }
        const bool daz = (csr & kMxcsrDaz) != 0;
        const bool ftz = (csr & kMxcsrFtz) != 0;
        if (daz && ftz)
            word |= _DN_FLUSH;
        else if (daz)
            word |= _DN_FLUSH_OPERANDS_SAVE_RESULTS;
        else if (ftz)
            word |= _DN_SAVE_OPERANDS_FLUSH_RESULTS;
        return word;
    }

    // True when both units already hold every bit that mask selects from newValue and agree on
    // the masks and rounding, so that nothing is to be written. Answers false (the full path
    // decides) for a part of the precision or denormal fields, for units that disagree and for
    // the x87 unit's reserved precision setting: the full path rewrites those.
    bool AlreadySet(unsigned int newValue, unsigned int mask, unsigned short x87, unsigned int csr)
    {
        const unsigned int pcMask = mask & _MCW_PC;
        const unsigned int dnMask = mask & _MCW_DN;
        if ((pcMask != 0 && pcMask != _MCW_PC) || (dnMask != 0 && dnMask != _MCW_DN) || ((x87 >> 8) & 3u) == 1u)
            return false;
        if ((x87 & 0x3Fu) != ((csr >> 7) & 0x3Fu) || ((x87 >> 10) & 3u) != ((csr >> 13) & 3u))
            return false;
        const unsigned int want = newValue & mask;
        const unsigned int emMask = ExceptionField(mask);
        const unsigned int emWant = ExceptionField(want);
        const unsigned int rcMask = (mask & _MCW_RC) >> 8;
        const unsigned int rcWant = (want & _MCW_RC) >> 8;
        unsigned int x87Mask = emMask | (rcMask << 10);
        unsigned int x87Want = emWant | (rcWant << 10);
        unsigned int csrMask = (emMask << 7) | (rcMask << 13);
        unsigned int csrWant = (emWant << 7) | (rcWant << 13);
        if (pcMask != 0)
        {
            x87Mask |= 0x0300u;
            const unsigned int pc = want & _MCW_PC;
            x87Want |= (pc == _PC_24 ? 0u : pc == _PC_53 ? 2u : 3u) << 8;
        }
        if (dnMask != 0)
        {
            csrMask |= kMxcsrDaz | kMxcsrFtz;
            switch (want & _MCW_DN)
            {
            case _DN_FLUSH: csrWant |= kMxcsrDaz | kMxcsrFtz; break;
            case _DN_FLUSH_OPERANDS_SAVE_RESULTS: csrWant |= kMxcsrDaz; break;
            case _DN_SAVE_OPERANDS_FLUSH_RESULTS: csrWant |= kMxcsrFtz; break;
            default: break;
            }
        }
        return (x87 & x87Mask) == x87Want && (csr & csrMask) == csrWant;
    }
}

unsigned int _controlfp(unsigned int newValue, unsigned int mask)
{
    const unsigned short x87Was = ReadX87();
    const unsigned int csrWas = _mm_getcsr();
    // The renderer asks for the same word before every block of every filter: when both units
    // hold it already, the answer comes from the bits read.
    if (mask == 0 || AlreadySet(newValue, mask, x87Was, csrWas))
        return FromMxcsr(csrWas, x87Was);
    unsigned short x87 = x87Was;
    unsigned int csr = csrWas;
    const unsigned int word = (FromMxcsr(csr, x87) & ~mask) | (newValue & mask);
    if (mask != 0)
    {
        for (int i = 0; i < 6; ++i)
        {
            const bool masked = (word & kExceptionBits[i]) != 0;
            x87 = static_cast<unsigned short>(masked ? (x87 | (1u << i)) : (x87 & ~(1u << i)));
            csr = masked ? (csr | (1u << (7 + i))) : (csr & ~(1u << (7 + i)));
        }
        const unsigned int rc = (word & _MCW_RC) >> 8;
        x87 = static_cast<unsigned short>((x87 & ~0x0C00u) | (rc << 10));
        csr = (csr & ~0x6000u) | (rc << 13);
        unsigned int pc = 3;
        if ((word & _MCW_PC) == _PC_24)
            pc = 0;
        else if ((word & _MCW_PC) == _PC_53)
            pc = 2;
        x87 = static_cast<unsigned short>((x87 & ~0x0300u) | (pc << 8));
        csr &= ~(kMxcsrDaz | kMxcsrFtz);
        switch (word & _MCW_DN)
        {
        case _DN_FLUSH: csr |= kMxcsrDaz | kMxcsrFtz; break;
        case _DN_FLUSH_OPERANDS_SAVE_RESULTS: csr |= kMxcsrDaz; break;
        case _DN_SAVE_OPERANDS_FLUSH_RESULTS: csr |= kMxcsrFtz; break;
        default: break;
        }
        // Nothing to write when both units already hold the word.
        if (x87 == x87Was && csr == csrWas)
            return FromMxcsr(csr, x87);
        // The x87 unit raises an unmasked exception whose flag is pending at its next
        // instruction: its flags are cleared first. The SSE flags stay as they are.
        __asm__ __volatile__("fnclex");
        WriteX87(x87);
        _mm_setcsr(csr);
    }
    return FromMxcsr(_mm_getcsr(), ReadX87());
}

#else
#include <cfenv>

// Other processors: rounding and the exception masks through the C library where it can.
unsigned int _controlfp(unsigned int newValue, unsigned int mask)
{
    unsigned int word = _MCW_EM | _PC_64;
    switch (std::fegetround())
    {
    case FE_DOWNWARD: word |= _RC_DOWN; break;
    case FE_UPWARD: word |= _RC_UP; break;
    case FE_TOWARDZERO: word |= _RC_CHOP; break;
    default: break;
    }
    if (mask & _MCW_RC)
    {
        static const int kModes[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
        std::fesetround(kModes[(newValue & _MCW_RC) >> 8]);
        word = (word & ~_MCW_RC) | (newValue & _MCW_RC);
    }
    return word;
}
#endif
