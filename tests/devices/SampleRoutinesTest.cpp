/*
 * Checks the sample layout routines, the peak builder and the broadcast wave record against
 * results worked out by hand. The layout tests compare exact bytes at edge values, then run the
 * routines for small counts inside guarded buffers, so that a wrong byte and a write outside the
 * buffer show separately. The peak tests pass one state structure through successive calls, since
 * the builder carries its position and its unfinished peak from call to call. The last test
 * overwrites a record filled with one letter, which makes each changed field and its limits
 * visible.
 */
#include "CBroadcastWave.h"
#include "SampleRoutines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    constexpr BYTE kGuard = 0x5C;

    // Runs a routine on a buffer of cb bytes with guard bytes on both sides.
    std::vector<BYTE> Guarded(size_t cb, const std::function<void(BYTE*)>& run, bool* pIntact, BYTE fill = 0)
    {
        // Layout: 16 guard bytes, the cb bytes the routine gets, 16 guard bytes.
        std::vector<BYTE> all(cb + 32, kGuard);
        // For a routine that works in place the fill is also its input, so it must be set before
        // the run.
        std::memset(all.data() + 16, fill, cb);
        run(all.data() + 16);
        *pIntact = true;
        for (size_t i = 0; i < 16; ++i)
            *pIntact = *pIntact && all[i] == kGuard && all[16 + cb + i] == kGuard;
        return std::vector<BYTE>(all.begin() + 16, all.begin() + 16 + static_cast<ptrdiff_t>(cb));
    }

    // The largest source here is 2 * 4 * 9 = 72 bytes, so the values 1 to 72 do not repeat and a
    // sample taken from the wrong place differs. From 256 bytes on they would wrap through 0.
    std::vector<BYTE> Counting(size_t n)
    {
        std::vector<BYTE> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = static_cast<BYTE>(i + 1);
        return v;
    }
}

TEST(SampleRoutinesTest, TheEdgeCasesOfTheLayouts)
{
    WORD left = 0x0001, right = 0xFFFF;
    DWORD word = 0;
    InterleavePair16(16, &word, &left, &right, 1);
    EXPECT_EQ(0xFFFF0001u, word);

    // The mean of -1 and 0 rounds down to -1, where a C++ division by 2 would give 0.
    const SHORT pair[2] = {-1, 0};
    SHORT mono = 5;
    MixToMono(16, pair, &mono, 1);
    EXPECT_EQ(-1, mono);
    const INT32 widePair[2] = {0x7FFFFFFF, 0x7FFFFFFF};
    INT32 wideMono = 0;
    MixToMono(32, widePair, &wideMono, 1);
    EXPECT_EQ(0x7FFFFFFF, wideMono);  // no overflow

    // Four 16-bit samples fill the first 8 bytes and grow to 12 in place, each with a zero byte
    // below it. Written front to back, sample 0 would cover byte 2, the 0x78 of sample 1, before
    // it was read.
    BYTE expand[12] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE};
    ExpandPackedSamples(24, expand, 4);
    const BYTE want[12] = {0x00, 0x34, 0x12, 0x00, 0x78, 0x56, 0x00, 0xBC, 0x9A, 0x00, 0xF0, 0xDE};
    EXPECT_EQ(0, std::memcmp(want, expand, 12));

    BYTE to32[8] = {0xFF, 0x7F, 0x00, 0x80};
    ExpandPackedSamples(32, to32, 2);
    INT32 words[2];
    std::memcpy(words, to32, 8);
    EXPECT_EQ(0x7FFF0000, words[0]);
    EXPECT_EQ(static_cast<INT32>(0x80000000u), words[1]);

    // The three bytes become the upper ones of each word: 01 02 83 gives 0x83020100, so the sign
    // bit stays on top.
    BYTE unpack[8] = {0x01, 0x02, 0x83, 0xAA, 0xBB, 0x7F};
    Unpack24To32(unpack, 2);
    std::memcpy(words, unpack, 8);
    EXPECT_EQ(static_cast<INT32>(0x83020100u), words[0]);
    EXPECT_EQ(0x7FBBAA00, words[1]);

    // With the last argument 8, 0x12345678 loses its low byte and is stored as 56 34 12; -256
    // becomes -1, three bytes of FF.
    const INT32 source[2] = {0x12345678, -256};
    BYTE packed[6];
    Pack32To24(packed, source, 2, 8);
    const BYTE packedWant[6] = {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(packedWant, packed, 6));

    // Mono to stereo in place, from the back.
    SHORT buffer[6] = {1, 2, 3};
    MonoToStereo16(16, buffer, buffer, 3);
    EXPECT_EQ((std::vector<SHORT>{1, 1, 2, 2, 3, 3}), std::vector<SHORT>(buffer, buffer + 6));
}

// Exactly the count, for counts 1 to 9, nothing outside; the 24-bit routines included.
TEST(SampleRoutinesTest, CountsOneToNineStayInsideTheirBuffers)
{
    for (int n = 1; n <= 9; ++n)
    {
        for (int bits : {16, 24, 32})
        {
            const size_t w = static_cast<size_t>(bits / 8);
            const std::vector<BYTE> src = Counting(2 * w * n);
            bool ok = false;
            std::vector<BYTE> left = Guarded(w * n, [&](BYTE* l) {
                std::vector<BYTE> right(w * n);
                DeinterleaveSamples(bits, src.data(), l, right.data(), n);
            }, &ok);
            EXPECT_TRUE(ok) << "DeinterleaveSamples " << bits << " n=" << n;
            for (int f = 0; f < n; ++f)
                EXPECT_EQ(0, std::memcmp(left.data() + w * f, src.data() + 2 * w * f, w));

            // One destination: right channel n elements on (2 bytes at 16 bits, else 4).
            const size_t element = bits == 16 ? 2 : 4;
            // At 24 bits the right channel starts at 4n although the left one takes only 3n. For n
            // = 2 the left is in bytes 0 to 5, the right in 8 to 13, and the buffer ends at 14.
            std::vector<BYTE> both = Guarded(element * n + w * n, [&](BYTE* d) { DeinterleaveToStereo(bits, src.data(), d, n, n); }, &ok);
            EXPECT_TRUE(ok) << "DeinterleaveToStereo " << bits << " n=" << n;
            for (int f = 0; f < n; ++f)
            {
                EXPECT_EQ(0, std::memcmp(both.data() + w * f, src.data() + 2 * w * f, w));
                EXPECT_EQ(0, std::memcmp(both.data() + element * n + w * f, src.data() + 2 * w * f + w, w));
            }
        }
        bool ok = false;
        std::vector<INT32> words(n, 0x11223344);
        Guarded(3 * n, [&](BYTE* d) { Pack32To24(d, words.data(), n, 0); }, &ok);
        EXPECT_TRUE(ok) << "Pack32To24 n=" << n;
        // The buffer has the output's size, 4n; the packed input is its first 3n bytes.
        std::vector<BYTE> unpacked = Guarded(4 * n, [&](BYTE* b) { Unpack24To32(b, n); }, &ok, 0x01);
        EXPECT_TRUE(ok) << "Unpack24To32 n=" << n;
        std::vector<BYTE> expanded = Guarded(3 * n, [&](BYTE* b) { ExpandPackedSamples(24, b, n); }, &ok, 0x01);
        EXPECT_TRUE(ok) << "ExpandPackedSamples n=" << n;
        std::vector<BYTE> mixed = Guarded(2 * n, [&](BYTE* d) {
            std::vector<SHORT> src(2 * n, 100);
            MixToMono(16, src.data(), d, n);
        }, &ok);
        EXPECT_TRUE(ok) << "MixToMono n=" << n;
        std::vector<BYTE> inter = Guarded(4 * n, [&](BYTE* d) {
            std::vector<SHORT> l(n, 1), r(n, 2);
            InterleavePair16(16, d, l.data(), r.data(), n);
        }, &ok);
        EXPECT_TRUE(ok) << "InterleavePair16 n=" << n;
    }
}

TEST(SampleRoutinesTest, PeakBuilderEmitsOnTheAccumulatorAndKeepsTheOpenPeak)
{
    // 10 samples, step 4, decrement 1, accumulator 1: peaks end at the 1st, 5th and 9th.
    const SHORT samples[10] = {10, -20, 30, 5, 6, -7, 8, 100, -100, 42};
    // The caller seeds the first pair with the largest minimum and the smallest maximum, so the
    // first sample replaces both.
    SHORT peaks[8] = {0x7FFF, static_cast<SHORT>(0x8000)};
    PeakBuildState s{4, samples, 10, peaks, 1, 1, 2, 0};
    BuildPeaks(&s);
    EXPECT_EQ(peaks + 6, s.pOutput);
    // The 9th sample brings the accumulator to 0 and the step makes it 4; the 10th leaves 3. That
    // sample's pair, 42 and 42, is already in the output at pOutput, so the buffer needs room for
    // the open pair too.
    EXPECT_EQ(3, s.lAccumulator);
    EXPECT_EQ((std::vector<SHORT>{10, 10, -20, 30, -100, 100, 42, 42}), std::vector<SHORT>(peaks, peaks + 8));

    // The open peak continues in the next call.
    const SHORT more[1] = {-500};
    // Only the source and the count are renewed; the output position, the accumulator and the open
    // pair must stay as the last call left them.
    s.pSource = more;
    s.lSamples = 1;
    BuildPeaks(&s);
    EXPECT_EQ(peaks + 6, s.pOutput);
    EXPECT_EQ(-500, peaks[6]);
    EXPECT_EQ(42, peaks[7]);

    // 32-bit peaks from 24-bit samples, and the stereo form.
    const BYTE s24[6] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F};
    INT32 wide[4] = {0x7FFFFFFF, static_cast<INT32>(0x80000000u)};
    // Here the accumulator starts at 2, so both samples fall into one pair, which closes on the
    // second.
    PeakBuildState w{2, s24, 2, wide, 1, 2, 3, 1};
    BuildPeaks(&w);
    EXPECT_EQ(static_cast<INT32>(0x80000000u), wide[0]);
    EXPECT_EQ(0x7FFFFF00, wide[1]);

    const SHORT stereo[4] = {1, -1, 5, -5};
    SHORT quad[8] = {0x7FFF, 0x7FFF, static_cast<SHORT>(0x8000), static_cast<SHORT>(0x8000)};
    PeakBuildState st{2, stereo, 2, quad, 1, 2, 2, 0};
    BuildPeaksInterleaved(&st);
    EXPECT_EQ(quad + 4, st.pOutput);
    // A stereo peak is four values: both minimums, left then right, then both maximums.
    EXPECT_EQ((std::vector<SHORT>{1, -5, 5, -1}), std::vector<SHORT>(quad, quad + 4));
}

TEST(BroadcastWaveTest, KeepsTheChunkAndRefreshesHistoryAndOrigination)
{
    std::vector<BYTE> chunk(1200, 'x');
    CBroadcastWave bw;
    bw.SetRawChunk(chunk.data(), 1200);
    EXPECT_EQ('x', bw.GetRecord()[CBroadcastWave::kSize - 1]);  // cut at 858

    CBroadcastWave shortOne;
    std::vector<BYTE> early(602, 'd');
    shortOne.SetRawChunk(early.data(), 602);
    // The 602 bytes end where the coding history begins, so the history must read as empty.
    EXPECT_EQ(0, shortOne.GetRecord()[602]);
    EXPECT_EQ(S_OK, shortOne.SetCodingHistory(44100, 16, 2));
    EXPECT_STREQ("A=PCM,F=44100,W=16,M=stereo,T=", reinterpret_cast<const char*>(shortOne.GetRecord() + 602));
    shortOne.SetCodingHistory(48000, 24, 6);
    // This text is two characters shorter than the one before, so it matches only if its own
    // terminator is written.
    EXPECT_STREQ("A=PCM,F=48000,W=24,M=mono,T=", reinterpret_cast<const char*>(shortOne.GetRecord() + 602));

    SYSTEMTIME st{};
    st.wYear = 2004;
    st.wMonth = 3;
    st.wDay = 5;
    st.wHour = 9;
    st.wMinute = 7;
    st.wSecond = 3;
    CBroadcastWave dated(bw);
    EXPECT_EQ(S_OK, dated.SetOrigination(st));
    const char* r = reinterpret_cast<const char*>(dated.GetRecord());
    EXPECT_EQ("2004-03-05", std::string(r + 320, 10));
    EXPECT_EQ("09:07:03", std::string(r + 330, 8));
    EXPECT_EQ("090703", std::string(r + 305, 6));
    EXPECT_EQ('x', r[338]);  // no terminator written over the next field
    EXPECT_EQ(S_OK, dated.SetOriginationNow());

    // A null pointer or a zero size leaves the record as it was; the 'd' of the other chunk would
    // show otherwise.
    bw.SetRawChunk(nullptr, 5);
    bw.SetRawChunk(early.data(), 0);
    EXPECT_EQ('x', bw.GetRecord()[0]);
}
