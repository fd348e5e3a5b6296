// The overviews' peak fold: the pairs of the run-by-run fold against a frame-by-frame countdown
// fold written here, byte for byte, over sample widths, channel counts, pair counts and the
// ways a source arrives in pieces.

#include "SPeakFold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    // A sample of bytes (1 unsigned, 2 to 4 signed little-endian) left-justified to 32 bits.
    INT32 Wide(const BYTE* p, int bytes)
    {
        UINT32 u = 0;
        for (int b = 0; b < bytes; ++b)
            u |= static_cast<UINT32>(p[b]) << (8 * (4 - bytes + b));
        if (bytes == 1)
            u ^= 0x80000000u;
        return static_cast<INT32>(u);
    }

    void Put(BYTE* p, int bytes, INT32 wide)
    {
        UINT32 u = static_cast<UINT32>(wide);
        if (bytes == 1)
            u ^= 0x80000000u;
        for (int b = 0; b < bytes; ++b)
            p[b] = static_cast<BYTE>(u >> (8 * (4 - bytes + b)));
    }

    void Encode(std::vector<BYTE>* pOut, EPairKind kind, const INT32* mn, const INT32* mx)
    {
        auto put16 = [&](INT32 v) {
            const auto h = static_cast<UINT16>(static_cast<UINT32>(v) >> 16);
            pOut->push_back(static_cast<BYTE>(h & 0xFF));
            pOut->push_back(static_cast<BYTE>(h >> 8));
        };
        auto put32 = [&](INT32 v) {
            for (int b = 0; b < 4; ++b)
                pOut->push_back(static_cast<BYTE>(static_cast<UINT32>(v) >> (8 * b)));
        };
        if (kind == kMono16)
        {
            put16(mn[0]);
            put16(mx[0]);
        }
        else if (kind == kMono32)
        {
            put32(mn[0]);
            put32(mx[0]);
        }
        else
        {
            put16(mn[0]);
            put16(mn[1]);
            put16(mx[0]);
            put16(mx[1]);
        }
    }

    // Frame by frame: every frame folded into the open pair, then the countdown compared with
    // P; a pair is closed (again for each further pair the frame ends) and N added while it is P
    // or less; P subtracted for every frame.
    std::vector<BYTE> ReferencePairs(const std::vector<BYTE>& source, int bytes, int samplesPerFrame, int channels, long long N,
                                     long long P, EPairKind kind)
    {
        std::vector<BYTE> out;
        long long countdown = N;
        INT32 mn[2] = {INT_MAX, INT_MAX};
        INT32 mx[2] = {INT_MIN, INT_MIN};
        for (long long f = 0; f < N; ++f)
        {
            for (int c = 0; c < channels; ++c)
            {
                const INT32 v = Wide(source.data() + (f * samplesPerFrame + c) * bytes, bytes);
                mn[c] = std::min(mn[c], v);
                mx[c] = std::max(mx[c], v);
            }
            if (countdown <= P)
            {
                do
                {
                    Encode(&out, kind, mn, mx);
                    countdown += N;
                } while (countdown <= P);
                mn[0] = mn[1] = INT_MAX;
                mx[0] = mx[1] = INT_MIN;
            }
            countdown -= P;
        }
        return out;
    }

    // The frames that end a pair, and the first frame of each pair.
    std::vector<bool> PairEdges(long long N, long long P)
    {
        std::vector<bool> edge(static_cast<size_t>(N), false);
        long long countdown = N;
        bool first = true;
        for (long long f = 0; f < N; ++f)
        {
            if (first)
                edge[static_cast<size_t>(f)] = true;
            first = false;
            if (countdown <= P)
            {
                edge[static_cast<size_t>(f)] = true;
                first = true;
                while (countdown <= P)
                    countdown += N;
            }
            countdown -= P;
        }
        return edge;
    }

    struct SFoldCase
    {
        const char* name;
        int bytes;
        int samplesPerFrame;
        long long N;
        long long P;
        std::vector<long long> pieces;  // frames per call, repeated to the end
    };
}

TEST(SPeakFoldTest, RunsFoldIntoThePairsOfTheFrameByFrameFold)
{
    const std::vector<SFoldCase> cases = {
        {"16-bit stereo, 128 frames a pair, pieces ending on pair ends", 2, 2, 128 * 64, 64, {128, 256, 128 * 5}},
        {"16-bit stereo, N not a multiple of P, odd pieces", 2, 2, 100003, 781, {21845, 37, 1}},
        {"16-bit mono, N not a multiple of P", 2, 1, 50021, 390, {32768, 9}},
        {"16-bit mono, one pair", 2, 1, 4099, 1, {1000}},
        {"16-bit stereo, one pair, one piece", 2, 2, 7, 1, {7}},
        {"24-bit stereo, pieces of a 128 KB read", 3, 2, 100000, 781, {21845}},
        {"24-bit stereo, runs shorter than a vector", 3, 2, 3001, 1000, {5, 3}},
        {"24-bit mono, N not a multiple of P", 3, 1, 70001, 546, {43690, 13}},
        {"24-bit mono, one pair, single frames", 3, 1, 300, 1, {1}},
        {"32-bit mono", 4, 1, 40000, 312, {32768, 3}},
        {"32-bit stereo, pieces ending on pair ends", 4, 2, 1280, 10, {128}},
        {"8-bit stereo", 1, 2, 9000, 70, {4096, 1}},
        {"16-bit, four samples a frame, the first two kept", 2, 4, 6001, 46, {16384, 2}},
        {"24-bit, three samples a frame, the first two kept", 3, 3, 5003, 39, {7281}},
        {"16-bit stereo, fewer frames than pairs", 2, 2, 5, 12, {2, 1}},
        {"16-bit stereo, one frame a pair", 2, 2, 300, 300, {17}},
    };
    std::mt19937 random(20261214);
    struct SVectorPathsBack
    {
        ~SVectorPathsBack() { SPeakFold::SetVectorPaths(true); }
    } back;
    for (const bool bVector : {true, false})
    {
        for (const SFoldCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (bVector ? "" : ", portable loops"));
            SPeakFold::SetVectorPaths(bVector);
            const int channels = std::min(c.samplesPerFrame, 2);
            const EPairKind kind = channels > 1 ? kStereo16 : (c.bytes == 2 ? kMono16 : kMono32);
            const size_t stride = static_cast<size_t>(c.bytes) * static_cast<size_t>(c.samplesPerFrame);
            // Quiet noise, with the width's extremes at each pair's first and last frames: the
            // largest on one channel and the smallest on the other, swapped from pair to pair, so
            // that a frame counted in the wrong pair shows.
            std::vector<BYTE> source(static_cast<size_t>(c.N) * stride);
            const INT32 top = static_cast<INT32>(0x7FFFFFFFu >> (32 - 8 * c.bytes) << (32 - 8 * c.bytes));
            const INT32 bottom = INT_MIN;
            const std::vector<bool> edges = PairEdges(c.N, c.P);
            bool swap = false;
            for (long long f = 0; f < c.N; ++f)
            {
                BYTE* frame = source.data() + static_cast<size_t>(f) * stride;
                for (int s = 0; s < c.samplesPerFrame; ++s)
                {
                    const auto noise = static_cast<INT32>(random() % 0x01000000u) - 0x00800000;
                    Put(frame + s * c.bytes, c.bytes, noise * 16);
                }
                if (edges[static_cast<size_t>(f)])
                {
                    swap = !swap;
                    Put(frame, c.bytes, swap ? top : bottom);
                    if (c.samplesPerFrame > 1)
                        Put(frame + c.bytes, c.bytes, swap ? bottom : top);
                    // An extreme on a channel the overview does not keep must not count.
                    if (c.samplesPerFrame > 2)
                        Put(frame + 2 * c.bytes, c.bytes, swap ? top : bottom);
                }
            }
            const std::vector<BYTE> expected = ReferencePairs(source, c.bytes, c.samplesPerFrame, channels, c.N, c.P, kind);
            ASSERT_EQ(static_cast<size_t>(std::max(c.P, 1LL)) * static_cast<size_t>(PairBytes(kind)), expected.size());

            // The output ends where the last pair does; every piece is a heap block of its own, so
            // a read past a run's end is an error under the address sanitizer.
            std::vector<BYTE> out(expected.size());
            SPeakFold fold;
            fold.Start(c.N, c.P, channels, kind, out.data(), out.data() + out.size());
            long long done = 0;
            for (size_t k = 0; done < c.N; ++k)
            {
                const long long n = std::min(c.pieces[k % c.pieces.size()], c.N - done);
                std::vector<BYTE> piece(source.begin() + static_cast<ptrdiff_t>(done * static_cast<long long>(stride)),
                                        source.begin() + static_cast<ptrdiff_t>((done + n) * static_cast<long long>(stride)));
                fold.Frames(piece.data(), static_cast<LONG>(n), c.bytes, c.samplesPerFrame);
                done += n;
            }
            EXPECT_FALSE(fold.overflow);
            EXPECT_EQ(out.data() + out.size(), fold.out);
            for (size_t i = 0; i < out.size(); i += static_cast<size_t>(PairBytes(kind)))
            {
                ASSERT_TRUE(std::equal(expected.begin() + static_cast<ptrdiff_t>(i),
                                       expected.begin() + static_cast<ptrdiff_t>(i) + PairBytes(kind), out.begin() + static_cast<ptrdiff_t>(i)))
                    << "pair " << i / static_cast<size_t>(PairBytes(kind));
            }
        }
    }
}

// A fold whose output has room for fewer pairs than it closes stops at the end, flags the
// overflow and writes nothing past it.
TEST(SPeakFoldTest, AFoldStopsAtTheEndOfItsOutput)
{
    std::vector<BYTE> source(static_cast<size_t>(1000) * 4, 0x11);
    std::vector<BYTE> out(8 * 4 + 8, 0xEE);
    SPeakFold fold;
    fold.Start(1000, 10, 2, kStereo16, out.data(), out.data() + 8 * 4);
    fold.Frames(source.data(), 1000, 2, 2);
    EXPECT_TRUE(fold.overflow);
    EXPECT_EQ(out.data() + 8 * 4, fold.out);
    for (size_t i = 8 * 4; i < out.size(); ++i)
        EXPECT_EQ(0xEE, out[i]) << i;
}
