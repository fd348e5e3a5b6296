/*
 * Produces pseudo-random words by XORing two positions of a 250-word ring, and adds them as dither
 * noise to integer or float samples. R250Init fills the ring and must run before the first draw,
 * since an unfilled ring yields only zeros. Each draw through R250Next overwrites one word, and
 * all callers share this one generator. The dither routines ask a replaceable callback for the
 * mode once per call, then draw one word per sample for rectangular noise or two for triangular.
 */
#include "R250Dither.h"

#include "MMSystem.h"

#include <atomic>
#include <cstdlib>

namespace
{
    constexpr int kWords = 250;

    // The generator. Relaxed atomics: any interleaving of two drawing threads leaves every
    // position in 0..249 and every word a word of the generator.
    struct SR250
    {
        std::atomic<DWORD> words[kWords];
        std::atomic<int> next[kWords];  // the successor of each index
        std::atomic<int> p1{0};
        std::atomic<int> p2{103};
        std::atomic<bool> initialised{false};
    };

    SR250& Generator()
    {
        static SR250 s_generator;
        return s_generator;
    }

    // One word of rectangular noise: (word AND mask) - half.
    LONG Rectangular(DWORD mask, LONG half)
    {
        // With 8 bits the mask is 255 and half is 128, so the result lies in -128..127.
        return static_cast<LONG>(R250Next() & mask) - half;
    }

    LONG TriangularForm()
    {
        return 2;
    }

    // Never holds null, because SetDitherModeSource puts TriangularForm back when given null;
    // DitherMode can therefore call it unchecked.
    std::atomic<PFN_GET_DITHER_MODE> g_pfnDitherMode{TriangularForm};

    LONG DitherMode()
    {
        return g_pfnDitherMode.load(std::memory_order_acquire)();
    }
}

void SetDitherModeSource(PFN_GET_DITHER_MODE pfnGetDitherMode)
{
    g_pfnDitherMode.store(pfnGetDitherMode ? pfnGetDitherMode : TriangularForm, std::memory_order_release);
}

void InitDitherDefault()
{
    R250Init(0);
}

// Zero seeds from the system timer and does nothing once the generator is initialised. Any other
// value refills the ring from seed 0 on every call, so the noise sequence restarts identically.
void R250Init(int fixedSeed)
{
    SR250& g = Generator();
    unsigned seed = 0;
    if (fixedSeed == 0)
    {
        if (g.initialised.load(std::memory_order_acquire))
            return;
        seed = timeGetTime();
    }
    std::srand(seed);
    for (int i = 0; i < kWords; ++i)
        g.next[i].store(i + 1 < kWords ? i + 1 : 0, std::memory_order_relaxed);
    g.p1.store(0, std::memory_order_relaxed);
    g.p2.store(103, std::memory_order_relaxed);
    for (int i = kWords - 1; i >= 0; --i)
    {
        // rand() guarantees only 15 random bits, so each word is assembled from four separate
        // bytes.
        DWORD w = (static_cast<DWORD>(std::rand()) & 0xFF) << 24;
        w |= (static_cast<DWORD>(std::rand()) & 0xFF) << 16;
        w |= (static_cast<DWORD>(std::rand()) & 0xFF) << 8;
        w |= static_cast<DWORD>(std::rand()) & 0xFF;
        g.words[i].store(w, std::memory_order_relaxed);
    }
    // Linear independence: word 3 + 7k gets bit 31 - k set and the bits above it cleared.
    for (int k = 0; k < 32; ++k)
    {
        // k = 0 sets bit 31 of word 3, k = 1 sets bit 30 of word 10 and clears bit 31, and k = 31
        // leaves word 220 equal to 1. No XOR of these 32 words can cancel to zero.
        int i = 3 + 7 * k;
        DWORD w = g.words[i].load(std::memory_order_relaxed);
        g.words[i].store((w & (0xFFFFFFFFu >> k)) | (0x80000000u >> k), std::memory_order_relaxed);
    }
    g.initialised.store(true, std::memory_order_release);
}

DWORD R250Next()
{
    SR250& g = Generator();
    // Both indexes step before use: the first draw after R250Init combines words 1 and 104 and
    // stores into word 1. That slot holds the oldest word of the ring, so replacing it keeps the
    // last 250 results.
    int p1 = g.next[g.p1.load(std::memory_order_relaxed)].load(std::memory_order_relaxed);
    int p2 = g.next[g.p2.load(std::memory_order_relaxed)].load(std::memory_order_relaxed);
    g.p1.store(p1, std::memory_order_relaxed);
    g.p2.store(p2, std::memory_order_relaxed);
    DWORD r = g.words[p1].load(std::memory_order_relaxed) ^ g.words[p2].load(std::memory_order_relaxed);
    g.words[p1].store(r, std::memory_order_relaxed);
    return r;
}

void DitherInt32(INT32* samples, int n, int bits)
{
    // Integer samples get noise only in mode 1; the default mode 2 leaves them unchanged. The
    // limit on bits keeps the shifts below within 32 bits.
    if (bits <= 0 || bits > 31 || DitherMode() != 1)
        return;
    const DWORD mask = (1u << bits) - 1;
    const LONG half = static_cast<LONG>(1u << (bits - 1));
    // The sum is formed unsigned because signed overflow would be undefined.
    for (int i = 0; i < n; ++i)
        samples[i] = static_cast<INT32>(static_cast<UINT32>(samples[i]) + static_cast<UINT32>(Rectangular(mask, half)));
}

void DitherFloatToInt(float* samples, int n, int bits)
{
    if (bits <= 0 || bits > 31)
        return;
    const LONG mode = DitherMode();
    const DWORD mask = (1u << bits) - 1;
    const LONG half = static_cast<LONG>(1u << (bits - 1));
    // Noise is counted in steps of 2^-23, a 24-bit step at full scale 1.0. With 8 bits,
    // rectangular noise spans 256 such steps, which is one 16-bit step.
    const double scale = 1.0 / 8388608.0;
    if (mode == 1)
    {
        for (int i = 0; i < n; ++i)
            samples[i] = static_cast<float>(samples[i] + Rectangular(mask, half) * scale);
    }
    else if (mode == 2)
    {
        for (int i = 0; i < n; ++i)
        {
            // Two independent draws are summed, which makes values near the middle likeliest. With
            // 8 bits the sum less 256 lies in -256..254, twice the rectangular width.
            LONG r1 = static_cast<LONG>(R250Next() & mask);
            LONG r2 = static_cast<LONG>(R250Next() & mask);
            samples[i] = static_cast<float>(samples[i] + (r1 + r2 - 2 * half) * scale);
        }
    }
}
