// Rendering audio events: loops fitted to their instances by cross-fades and resampled by their
// rate factor, against references computed here in double precision; silence for a loop whose
// samples are not in memory and for pieces the disk cache does not hold; pan and volume.

#include "AudioEventTestSupport.h"
#include "CFileRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace AudioEventTest;
using namespace WaveTest;

namespace
{
    // A mono 16-bit loop of h frames, resident.
    CAudEvent* ResidentLoop(const std::string& folder, int h)
    {
        const std::string wav = IndexWave(folder, "loop" + std::to_string(h), h, 1, 2);
        CAudEvent* pEvent = MakeEvent({{wav, 0, h}});
        EXPECT_EQ(1, pEvent->GetSegment(0)->pFile->MakeResident(0, h));
        pEvent->GetData()->m_lLoop = 1;
        return pEvent;
    }

    // Renders [0, d) in pieces of `piece` frames into one buffer of the output channels.
    std::vector<float> Render(CAudEvent* pEvent, LONG d, int channels, int key = -1, LONG piece = 4096)
    {
        std::vector<float> out(static_cast<size_t>(d) * channels, 99.0f);
        AudMixContext context{};
        context.nOutputChannels = channels;
        context.fGain = 1.0f;
        for (LONG start = 0; start < d; start += piece)
        {
            const LONG end = std::min(d, start + piece);
            EXPECT_EQ(1, pEvent->GetData()->MixInto(start, end, out.data() + static_cast<size_t>(start) * channels, nullptr,
                                                    0, MixPieceIntoOutput, &context, 0, d, key));
        }
        return out;
    }

    double Src(double frame, int h)
    {
        // Linear interpolation of the index file's samples; frame h repeats frame 0.
        const int i = static_cast<int>(std::floor(frame));
        const double f = frame - i;
        auto at = [h](int k) { return static_cast<double>(IndexSample(k >= h ? k - h : k, 0, 2)); };
        return (at(i) * (1.0 - f) + at(i + 1) * f) / 32768.0;
    }

    // The fitted value at position v of an event of h frames laid out over L frames.
    double Fitted(double v, int h, long L, int rate)
    {
        if (L == h)
            return Src(v, h);
        if (L < h)
        {
            long M = std::min<long>(rate / 4, static_cast<long>(std::floor(0.8 * L)));
            if (static_cast<double>(h) / L < 1.04)
                M = std::min<long>(M, rate / 40);
            const double fade = static_cast<double>(L - M);
            if (v < fade)
                return Src(v, h);
            const double x = (v - fade) / M;
            return Src(v, h) * (1 - x * x) + Src(v + h - L, h) * (1 - (1 - x) * (1 - x));
        }
        const long M = std::min<long>(rate / 5, h / 2);
        const long N = (L - M) / (h - M) + 1;
        const long O = (h * N - L) / (N - 1);
        long e = N > 2 ? std::min<long>(h - O, 2 * O / 3) : std::min<long>(rate / 4, O);
        if (static_cast<double>(L) / h < 1.04)
            e = std::min<long>(e, rate / 40);
        auto start = [&](long i) { return static_cast<double>(L - h - (N - 1 - i) * (h - O)); };
        long i = N - 1;
        while (i > 0 && start(i) > v)
            --i;
        if (i > 0 && v < start(i - 1) + h)
        {
            const double fadeStart = start(i - 1) + h - e;
            if (v < fadeStart)
                return Src(v - start(i - 1), h);
            const double x = (v - fadeStart) / e;
            return Src(v - start(i - 1), h) * (1 - x * x) + Src(v - start(i), h) * (1 - (1 - x) * (1 - x));
        }
        return Src(std::max(v - start(i), 0.0), h);
    }

    void ExpectFitted(const std::vector<float>& out, int h, long d, double r, const char* what)
    {
        const long L = r == 1.0 ? d : std::lround(d * r);
        int failures = 0;
        for (long n = 0; n < d && failures < 5; ++n)
        {
            const double expected = Fitted(n * r, h, L, 44100);
            if (std::fabs(expected - out[static_cast<size_t>(n)]) > 2e-4)
            {
                ADD_FAILURE() << what << ": frame " << n << " is " << out[static_cast<size_t>(n)] << ", expected " << expected;
                ++failures;
            }
        }
    }
}

TEST(AudioEventRenderTest, LoopsAreFittedByCrossFades)
{
    const std::string folder = Folder();
    const struct
    {
        int h;
        long d;
    } cases[] = {
        {100000, 99000},   // shortened, ratio below 1.04: a 1,102-frame fade from frame 97,898
        {44100, 30000},    // shortened
        {44100, 44100},    // straight through
        {44100, 100000},   // lengthened: 3 passes overlapping by 16,150, fading over 10,766
        {44100, 45000},    // lengthened a little
        {20000, 200000},   // many passes
    };
    for (const auto& c : cases)
    {
        CAudEvent* pEvent = ResidentLoop(folder, c.h);
        const std::vector<float> out = Render(pEvent, c.d, 1);
        ExpectFitted(out, c.h, c.d, 1.0, (std::to_string(c.h) + " to " + std::to_string(c.d)).c_str());
        CAudEvent::Delete(pEvent);
    }
}

TEST(AudioEventRenderTest, AResampledLoopMatchesADoublePrecisionReference)
{
    const std::string folder = Folder();
    CAudEvent* pEvent = ResidentLoop(folder, 44100);
    const struct
    {
        double rateA;
        long d;
    } cases[] = {{1.25, 35280}, {0.5, 50000}, {1.5, 40000}};
    for (const auto& c : cases)
    {
        pEvent->GetData()->m_dRateA = c.rateA;
        const std::vector<float> out = Render(pEvent, c.d, 1, -1, 1000);
        ExpectFitted(out, 44100, c.d, c.rateA, ("rate " + std::to_string(c.rateA)).c_str());
    }
    CAudEvent::Delete(pEvent);
}

TEST(AudioEventRenderTest, PanVolumeAndChannels)
{
    const std::string folder = Folder();
    CAudEvent* pEvent = ResidentLoop(folder, 1000);
    const struct
    {
        float pan;
        float volume;
        double left;
        double right;
    } cases[] = {{0.5f, 1.0f, 1.0, 1.0}, {0.0f, 1.0f, 1.0, 0.0}, {1.0f, 0.5f, 0.0, 0.5}, {0.25f, 1.0f, 1.0, 0.5}};
    for (const auto& c : cases)
    {
        pEvent->GetData()->m_fPan = c.pan;
        pEvent->GetData()->m_fVolume = c.volume;
        const std::vector<float> out = Render(pEvent, 1000, 2);
        EXPECT_NEAR(c.left * 500 / 32768.0, out[1000], 1e-6) << c.pan;
        EXPECT_NEAR(c.right * 500 / 32768.0, out[1001], 1e-6) << c.pan;
    }
    CAudEvent::Delete(pEvent);
}

// A loop is heard only while its samples are resident; a streamed event plays silence for what
// the disk cache does not hold, and counts it.
TEST(AudioEventRenderTest, NothingResidentOrCachedPlaysSilence)
{
    const std::string folder = Folder();
    const std::string wav = IndexWave(folder, "cold", 5000, 2, 2);
    CAudEvent* pLoop = MakeEvent({{wav, 0, 5000}});
    pLoop->GetData()->m_lLoop = 1;
    CAudEvent* pPlain = MakeEvent({{wav, 0, 5000}});
    ResetMissingStreamFrames();
    std::atomic<LONGLONG> trackMissing{0};
    for (CAudEvent* p : {pLoop, pPlain})
    {
        std::vector<float> out(2 * 1000, 5.0f);
        AudMixContext context{};
        context.nOutputChannels = 2;
        context.fGain = 1.0f;
        context.pMissingFrames = &trackMissing;
        ASSERT_EQ(1, p->GetData()->MixInto(100, 1100, out.data(), nullptr, 0, MixPieceIntoOutput, &context, 0, 5000, -1));
        for (float v : out)
            ASSERT_EQ(0.0f, v);
    }
    EXPECT_EQ(1000, GetMissingStreamFrames());  // the loop renders nothing to stream
    EXPECT_EQ(1000, trackMissing.load());

    // Read-ahead names the file regions the range needs.
    std::vector<std::pair<LONG, LONG>> regions;
    AudMixContext context{};
    context.pUser = &regions;
    auto collect = [](StreamReadRequest* pRequest) -> HRESULT {
        auto* r = static_cast<AudMixRequest*>(pRequest);
        auto* list = static_cast<std::vector<std::pair<LONG, LONG>>*>(static_cast<AudMixContext*>(r->pCaller)->pUser);
        list->emplace_back(r->lFilePosition, r->lWanted);
        return S_OK;
    };
    CAudEvent* pTwo = MakeEvent({{wav, 1000, 500}, {"", 0, 100}, {wav, 0, 500}});
    ASSERT_EQ(1, pTwo->GetData()->MixInto(200, 900, nullptr, nullptr, 1, collect, &context, 0, 1100, -1));
    const std::vector<std::pair<LONG, LONG>> expected = {{1200, 300}, {0, 300}};
    EXPECT_EQ(expected, regions);
    for (CAudEvent* p : {pLoop, pPlain, pTwo})
        CAudEvent::Delete(p);
}
