#include "CMediaSample.h"
#include "CVUMeterClient.h"
#include "CVUMeterServer.h"
#include "MeterTestSupport.h"
#include "PlainSample.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

// The client's lock and raw maxima, for the test of a reset that meets the lock held.
class CVUMeterClientTestAccess
{
public:
    static CCritSecPtr& Lock(CVUMeterClient* client) { return client->m_lock; }
    static float MaxPeak(CVUMeterClient* client, int channel) { return client->m_maxRaw[static_cast<size_t>(channel)].peak; }
};

namespace
{
constexpr LONGLONG kPeriod = 400000; // 40 ms
constexpr LONG kFrame = 1764;        // 40 ms at 44100 Hz

class VUMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = new CVUMeterServer(static_cast<DWORD>(kPeriod), 0, &TIME_FORMAT_MEDIA_TIME, nullptr, nullptr);
        server->NonDelegatingAddRef();
        CMediaType mt = MakeAudioType(44100, 2);
        ASSERT_EQ(server->SetFormat(&mt), S_OK);
        ASSERT_EQ(server->SetClock(clock), S_OK);
        ASSERT_EQ(server->CreateClient(&meter), S_OK);
        ASSERT_EQ(meter->SetMode(VU_MODE_PEAK | VU_MODE_RMS), S_OK);
    }
    void TearDown() override
    {
        if (meter != nullptr)
            meter->Release();
        server->NonDelegatingRelease();
        clock->Release();
    }
    CVUMeterClient* Client() { return static_cast<CVUMeterClient*>(meter); }
    // frames of constant amplitude on both channels.
    HRESULT Feed(LONG frames, float amplitude, LONGLONG start = 0)
    {
        std::vector<float> data(static_cast<size_t>(frames) * 2, amplitude);
        return server->MeterBuffer(data.data(), frames, start);
    }

    CTestReferenceClock* clock = new CTestReferenceClock;
    CVUMeterServer* server = nullptr;
    IVUMeter* meter = nullptr;
};
} // namespace

TEST_F(VUMeterTest, FortyMillisecondFramesAtFortyFourOneKiloHertz)
{
    EXPECT_EQ(server->GetFrameLength(), kFrame);
    EXPECT_EQ(server->GetRingCapacity(), 100);
    EXPECT_EQ(server->GetRingReserve(), 200);
    for (int i = 1; i <= 8; ++i)
    {
        ASSERT_EQ(Feed(441, 0.5f), S_OK);
        EXPECT_EQ(server->GetCommitted(), i / 4) << "after buffer " << i;
    }
    EXPECT_EQ(server->GetRingFrame(0).start, 0);
    EXPECT_EQ(server->GetRingFrame(1).start, kPeriod);
    EXPECT_FLOAT_EQ(server->GetRingFrame(0).levels[0].peak, 0.25f);
    EXPECT_NEAR(server->GetRingFrame(0).levels[1].sumsq, 0.25f * kFrame, 0.01f);
}

// A meter nothing reads keeps no history of frames and meters nothing (a project has several a
// track); its first client makes the history, and reads the level from the next buffer on.
TEST_F(VUMeterTest, AMeterWithoutReaderKeepsNoHistoryUntilItsFirstClient)
{
    CVUMeterServer* unread = new CVUMeterServer(static_cast<DWORD>(kPeriod), 0, &TIME_FORMAT_MEDIA_TIME, nullptr, nullptr);
    unread->NonDelegatingAddRef();
    CMediaType mt = MakeAudioType(44100, 2);
    ASSERT_EQ(unread->SetFormat(&mt), S_OK);
    ASSERT_EQ(unread->SetClock(clock), S_OK);
    EXPECT_FALSE(unread->IsInUse());
    EXPECT_EQ(0, unread->GetRingCapacity());
    EXPECT_EQ(0, unread->GetRingReserve());
    std::vector<float> loud(static_cast<size_t>(kFrame) * 2, 0.5f);
    ASSERT_EQ(S_OK, unread->MeterBuffer(loud.data(), kFrame, 0));
    EXPECT_EQ(0, unread->GetCommitted());
    // A format set again without a reader still makes none.
    CMediaType mono = MakeAudioType(48000, 1);
    ASSERT_EQ(unread->SetFormat(&mono), S_OK);
    EXPECT_EQ(0, unread->GetRingCapacity());
    ASSERT_EQ(unread->SetFormat(&mt), S_OK);

    IVUMeter* first = nullptr;
    ASSERT_EQ(S_OK, unread->CreateClient(&first));
    ASSERT_EQ(S_OK, first->SetMode(VU_MODE_PEAK));
    EXPECT_TRUE(unread->IsInUse());
    EXPECT_EQ(100, unread->GetRingCapacity());
    EXPECT_EQ(200, unread->GetRingReserve());
    clock->Set(200000);
    ASSERT_EQ(S_OK, unread->MeterBuffer(loud.data(), kFrame, 0));
    CVUMeterLevel out[2];
    EXPECT_EQ(S_OK, static_cast<CVUMeterClient*>(first)->GetLevelsAt(1000, 2, out));
    EXPECT_NEAR(out[0].peak, -6.0206f, 1e-3f);
    EXPECT_NEAR(out[1].peak, -6.0206f, 1e-3f);
    first->Release();
    unread->NonDelegatingRelease();
}

TEST_F(VUMeterTest, FrameCasesOfAudioAndSilence)
{
    struct Case
    {
        LONG audio;
        LONG silence;
        LONGLONG committed;
        LONGLONG framesLeft;
    } cases[] = {
        {4000, 0, 2, 1292},
        {1000, 1000, 1, 1528},
        {1000, 500, 0, 264},
        {0, kFrame, 1, kFrame},
        {0, 3 * kFrame + 5, 3, kFrame - 5},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(server->Reset(), S_OK);
        if (c.audio > 0)
        {
            ASSERT_EQ(Feed(c.audio, 0.5f), S_OK);
        }
        if (c.silence > 0)
        {
            ASSERT_EQ(server->MeterBuffer(nullptr, c.silence, 0), S_OK);
        }
        EXPECT_EQ(server->GetCommitted(), c.committed) << c.audio << "+" << c.silence;
        EXPECT_EQ(server->GetFramesLeft(), c.framesLeft) << c.audio << "+" << c.silence;
    }
    // The frame completed by silence keeps the levels of the audio before it.
    ASSERT_EQ(server->Reset(), S_OK);
    ASSERT_EQ(Feed(1000, 0.5f), S_OK);
    ASSERT_EQ(server->MeterBuffer(nullptr, 1000, 0), S_OK);
    EXPECT_FLOAT_EQ(server->GetRingFrame(0).levels[0].peak, 0.25f);
}

TEST_F(VUMeterTest, LookupReturnsTheFrameOfTheTimeAndConsumesEndedFrames)
{
    clock->Set(100000);
    ASSERT_EQ(Feed(kFrame, 0.5f), S_OK);
    CVUMeterLevel out[2];
    ASSERT_TRUE(server->GetFrameLock().TryLock());
    LONGLONG t = 200000;
    EXPECT_EQ(server->LookupFrame(&t, 2, out), S_OK);
    EXPECT_FLOAT_EQ(out[0].peak, 0.25f);
    EXPECT_EQ(server->GetRingCount(), 1);
    clock->Set(500000);
    t = -1;
    EXPECT_EQ(server->LookupFrame(&t, 2, out), S_FALSE);
    EXPECT_EQ(t, 500000);
    EXPECT_EQ(server->GetRingCount(), 0);
    EXPECT_FLOAT_EQ(out[1].peak, 0.25f); // the consumed frame's levels are the last levels
    server->GetFrameLock().Unlock();
}

TEST_F(VUMeterTest, RemovingTheLastClientResetsAndStopsMetering)
{
    ASSERT_EQ(Feed(kFrame, 0.5f), S_OK);
    EXPECT_EQ(server->GetCommitted(), 1);
    meter->Release();
    meter = nullptr;
    EXPECT_EQ(server->GetCommitted(), 0);
    EXPECT_EQ(server->GetRingCount(), 0);
    EXPECT_FALSE(server->IsInUse());
    ASSERT_EQ(Feed(kFrame, 0.5f), S_OK);
    EXPECT_EQ(server->GetCommitted(), 0);
}

TEST_F(VUMeterTest, FormatsWithoutARateOrAWholeFrameAreRefused)
{
    CMediaType zeroRate = MakeAudioType(0, 2);
    EXPECT_EQ(server->SetFormat(&zeroRate), E_INVALIDARG);
    CVUMeterServer* tiny = new CVUMeterServer(1, 0, &TIME_FORMAT_MEDIA_TIME, nullptr, nullptr);
    tiny->NonDelegatingAddRef();
    CMediaType mt = MakeAudioType(44100, 2);
    EXPECT_EQ(tiny->SetFormat(&mt), E_INVALIDARG); // 100 ns is no whole frame
    tiny->NonDelegatingRelease();
    CVUMeterServer* samples = new CVUMeterServer(0, 0, &TIME_FORMAT_SAMPLE, nullptr, nullptr);
    samples->NonDelegatingAddRef();
    EXPECT_EQ(samples->SetFormat(&mt), E_INVALIDARG);
    samples->NonDelegatingRelease();
    // The old format stays.
    EXPECT_EQ(server->GetFrameLength(), kFrame);
}

TEST_F(VUMeterTest, ClientWithoutModeReadsNothing)
{
    ASSERT_EQ(meter->SetMode(0), S_OK);
    CVUMeterLevel out[2] = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(meter->GetLevels(2, out), S_FALSE);
    EXPECT_EQ(out[0].peak, 1);
    EXPECT_EQ(out[1].hold, 6);
}

TEST_F(VUMeterTest, ReadingsInDecibelsAndUnchangedPollsAnswerSFalse)
{
    ASSERT_EQ(meter->SetMode(VU_MODE_PEAK), S_OK);
    clock->Set(200000);
    ASSERT_EQ(Feed(kFrame, 0.5f), S_OK);
    CVUMeterLevel out[3];
    EXPECT_EQ(Client()->GetLevelsAt(1000, 3, out), S_OK);
    EXPECT_NEAR(out[0].peak, -6.0206f, 1e-3f);
    EXPECT_EQ(out[2].peak, VU_NO_SIGNAL_DB); // beyond the channels
    EXPECT_EQ(Client()->GetLevelsAt(1030, 3, out), S_FALSE);
    EXPECT_NEAR(out[1].peak, -6.0206f, 1e-3f);
}

TEST_F(VUMeterTest, APeakConsumedBetweenPollsStillShows)
{
    ASSERT_EQ(meter->SetMode(VU_MODE_PEAK), S_OK);
    ASSERT_EQ(Feed(kFrame, 1.0f), S_OK);  // 0 .. 40 ms, full scale
    ASSERT_EQ(Feed(kFrame, 0.25f), S_OK); // 40 .. 80 ms
    clock->Set(600000);
    CVUMeterLevel out[2];
    EXPECT_EQ(Client()->GetLevelsAt(1000, 2, out), S_OK);
    EXPECT_NEAR(out[0].peak, 0.0f, 1e-4f);
}

TEST_F(VUMeterTest, PeakHoldStaysThenFallsThenDrops)
{
    ASSERT_EQ(meter->SetMode(VU_MODE_PEAK | VU_MODE_HOLD), S_OK);
    const float amplitude = std::pow(10.0f, -6.0f / 20.0f);
    LONGLONG start = 0;
    auto frameAt = [&](float a) {
        ASSERT_EQ(Feed(kFrame, a), S_OK);
        clock->Set(start + kPeriod / 2);
        start += kPeriod;
    };
    CVUMeterLevel out[2];
    frameAt(amplitude);
    ASSERT_EQ(Client()->GetLevelsAt(10000, 2, out), S_OK);
    EXPECT_NEAR(out[0].hold, -6.0f, 0.03f);
    // The first silent poll still meets the loud frame (consumed since the last reading), so
    // the hold starts there, at +40 ms.
    const float held = out[0].hold;
    struct Step
    {
        DWORD after;
        float hold;
    } steps[] = {{40, held},         {790, held},        {830, held - 1.0f}, {870, held - 2.0f},
                 {2790, held - 50.0f}, {5800, held - 125.25f}, {5801, VU_NO_SIGNAL_DB}};
    int parity = 0;
    for (const Step& s : steps)
    {
        frameAt(++parity % 2 == 0 ? 0.0f : 1e-9f); // silence, changed from the last frame
        Client()->GetLevelsAt(10000 + s.after, 2, out);
        if (s.hold == VU_NO_SIGNAL_DB)
        {
            EXPECT_EQ(out[0].hold, VU_NO_SIGNAL_DB);
        }
        else
        {
            EXPECT_NEAR(out[0].hold, s.hold, 1e-3f) << s.after << " ms";
        }
    }
    // SetFallTime(40) sets the drop time to 96 x 40 + 1 ms.
    ASSERT_EQ(meter->SetFallTime(40), S_OK);
    frameAt(amplitude);
    Client()->GetLevelsAt(20000, 2, out);
    frameAt(0.0f);
    Client()->GetLevelsAt(20001, 2, out); // the hold starts here
    frameAt(1e-9f);
    Client()->GetLevelsAt(20001 + 3841, 2, out);
    EXPECT_GT(out[0].hold, VU_NO_SIGNAL_DB);
    frameAt(0.0f);
    Client()->GetLevelsAt(20001 + 3842, 2, out);
    EXPECT_EQ(out[0].hold, VU_NO_SIGNAL_DB);
}

TEST_F(VUMeterTest, RmsBallisticsCoverNinetyPercentInTheirTime)
{
    ASSERT_EQ(meter->SetMode(VU_MODE_RMS), S_OK);
    ASSERT_EQ(meter->SetRmsBallistics(300, 1500), S_OK);
    CVUMeterClient* client = Client();
    auto poll = [&](DWORD now, float db) {
        CVUMeterLevel r{VU_NO_SIGNAL_DB, db, VU_NO_SIGNAL_DB};
        client->ApplyBallistics(now, r, 0);
        return std::pow(10.0f, r.sumsq / 20.0f);
    };
    DWORD now = 100000;
    poll(now, -60.0f); // settles at -60 dB (a long gap jumps to the target)
    const float low = 0.001f, high = 0.1f;
    float level = 0;
    for (int i = 1; i <= 10; ++i)
    {
        level = poll(now += 30, -20.0f);
        if (i == 9)
        {
            EXPECT_LT((level - low) / (high - low), 0.9f);
        }
    }
    EXPECT_NEAR((level - low) / (high - low), 0.9f, 0.002f);
    now += 100000;
    poll(now, -20.0f);
    for (int i = 1; i <= 50; ++i)
        level = poll(now += 30, -60.0f);
    EXPECT_NEAR((high - level) / (high - low), 0.9f, 0.002f);
}

TEST_F(VUMeterTest, MaxLevelsKeepThePeakAndTheMeanRms)
{
    ASSERT_EQ(Feed(kFrame, 0.5f), S_OK);
    ASSERT_EQ(Feed(kFrame, 0.25f), S_OK);
    CVUMeterLevel out[2];
    ASSERT_EQ(meter->GetMaxLevels(2, out), S_OK);
    EXPECT_NEAR(out[0].peak, -6.0206f, 1e-3f);
    // Mean power (0.25 + 0.0625) / 2.
    EXPECT_NEAR(out[0].sumsq, 10.0f * std::log10(0.15625f), 1e-3f);
    ASSERT_EQ(meter->ResetMaxLevels(), S_OK);
    ASSERT_EQ(meter->GetMaxLevels(2, out), S_OK);
    EXPECT_EQ(out[0].sumsq, VU_NO_SIGNAL_DB); // no frames since the reset
}

// The transport's start asks for the reset from inside the render pass: asking never waits,
// and the clients' maximum levels start over with the next frame measured.
TEST_F(VUMeterTest, ARequestedMaxLevelsResetNeverWaitsAndTakesEffectAtTheNextFrame)
{
    ASSERT_EQ(Feed(kFrame, 0.5f), S_OK);
    RenderChecks::Take();
    {
        CRenderScope scope;
        server->RequestClientMaxLevelsReset();
        ASSERT_EQ(Feed(kFrame, 0.25f), S_OK);
    }
    EXPECT_EQ(0, RenderChecks::Take().llBlockingWaits);
    EXPECT_FALSE(server->IsClientMaxLevelsResetPending());
    CVUMeterLevel out[2];
    ASSERT_EQ(meter->GetMaxLevels(2, out), S_OK);
    EXPECT_NEAR(out[0].peak, -12.0412f, 1e-3f);
    EXPECT_NEAR(out[0].sumsq, 10.0f * std::log10(0.0625f), 1e-3f);
}

// The resets never wait for the client's lock (the render thread resets too). One that meets
// the lock held leaves the levels alone under the holder's feet and is done by the next holder.
TEST_F(VUMeterTest, AResetMeetingTheLockHeldIsDoneByItsNextHolder)
{
    ASSERT_EQ(Feed(kFrame, 0.5f), S_OK);
    CCritSecPtr& lock = CVUMeterClientTestAccess::Lock(Client());
    std::promise<void> held, asked;
    float peakUnderTheLock = 0.0f;
    std::thread holder([&] {
        lock.Lock();
        held.set_value();
        asked.get_future().wait();
        peakUnderTheLock = CVUMeterClientTestAccess::MaxPeak(Client(), 0);
        lock.Unlock();
    });
    held.get_future().wait();
    EXPECT_EQ(meter->ResetMaxLevels(), S_OK);
    EXPECT_EQ(meter->ResetLevels(), S_OK);
    asked.set_value();
    holder.join();
    EXPECT_FLOAT_EQ(peakUnderTheLock, 0.25f); // kept as power: 0.5 squared
    CVUMeterLevel out[2];
    ASSERT_EQ(meter->GetMaxLevels(2, out), S_OK);
    EXPECT_EQ(out[0].sumsq, VU_NO_SIGNAL_DB);
    EXPECT_LT(out[0].peak, -100.0f);
    ASSERT_EQ(Feed(kFrame, 0.25f), S_OK);
    ASSERT_EQ(meter->GetMaxLevels(2, out), S_OK);
    EXPECT_NEAR(out[0].peak, -12.0412f, 1e-3f);
}

TEST_F(VUMeterTest, AFullRingCommittedIntoWhileTheUiPollsStaysConsistent)
{
    for (BOOL active : {TRUE, FALSE})
    {
        ASSERT_EQ(server->Reset(), S_OK);
        ASSERT_EQ(server->SetActive(active), S_OK);
        std::atomic<bool> done{false};
        std::atomic<LONGLONG> written{0};
        std::thread writer([&] {
            std::vector<float> block(441 * 2, 0.5f);
            for (int i = 0; i < 4000; ++i)
            {
                server->MeterBuffer(block.data(), 441, 0);
                written += 441;
                // The clock lags the render by a second, so frames pile up to the ring's end.
                clock->Set(written * 10000000 / 44100 - 10000000);
            }
            done = true;
        });
        CVUMeterLevel out[2];
        DWORD tick = 0;
        while (!done)
        {
            Client()->GetLevelsAt(tick += 30, 2, out);
            EXPECT_LE(server->GetRingCount(), server->GetRingCapacity());
        }
        writer.join();
        EXPECT_EQ(server->GetCommitted(), 4000 * 441 / kFrame);
        EXPECT_LE(server->GetRingCapacity(), server->GetRingReserve());
        if (active)
        {
            EXPECT_EQ(server->GetRingCapacity(), 100);
        }
        // The frames left are in time order from the head.
        int n = server->GetRingCount();
        int cap = server->GetRingCapacity();
        for (int k = 1; k < n; ++k)
        {
            LONGLONG a = server->GetRingFrame((server->GetRingHead() + k - 1) % cap).start;
            LONGLONG b = server->GetRingFrame((server->GetRingHead() + k) % cap).start;
            EXPECT_GT(b, a);
        }
    }
}

// A track hands its server every sample it plays: a discontinuity resets the server on the
// render thread without waiting. Meeting the frame lock held (a view polling), the reset stays
// owed and nothing is metered until it is done; without a history or a clock nothing happens.
TEST_F(VUMeterTest, APlayedSampleResetsAtADiscontinuityWithoutEverWaiting)
{
    std::vector<float> loud(static_cast<size_t>(kFrame) * 2, 0.5f);
    std::vector<float> soft(static_cast<size_t>(kFrame) * 2, 0.25f);
    auto sample = [](std::vector<float>& data, BOOL bDiscontinuity) {
        auto* p = new CPlainSample(reinterpret_cast<BYTE*>(data.data()), static_cast<LONG>(data.size() * sizeof(float)));
        p->SetActualDataLength(static_cast<LONG>(data.size() * sizeof(float)));
        p->SetDiscontinuity(bDiscontinuity);
        return std::unique_ptr<CPlainSample>(p);
    };
    ASSERT_EQ(server->AddPlayedSample(sample(loud, FALSE).get()), S_OK);
    ASSERT_EQ(server->AddPlayedSample(sample(loud, FALSE).get()), S_OK);
    EXPECT_EQ(server->GetCommitted(), 2);

    auto softJump = sample(soft, TRUE);
    RenderChecks::Take();
    {
        CRenderScope scope;
        ASSERT_EQ(server->AddPlayedSample(softJump.get()), S_OK);
    }
    RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(server->GetCommitted(), 1);
    EXPECT_FLOAT_EQ(server->GetRingFrame(server->GetRingHead()).levels[0].peak, 0.0625f);

    // The frame lock held by another thread: the reset is owed, nothing is metered.
    std::promise<void> held, release;
    std::thread holder([&] {
        server->GetFrameLock().Lock();
        held.set_value();
        release.get_future().wait();
        server->GetFrameLock().Unlock();
    });
    held.get_future().wait();
    auto loudJump = sample(loud, TRUE);
    auto loudOn = sample(loud, FALSE);
    RenderChecks::Take();
    {
        CRenderScope scope;
        EXPECT_EQ(server->AddPlayedSample(loudJump.get()), S_FALSE);
        EXPECT_EQ(server->AddPlayedSample(loudOn.get()), S_FALSE);
    }
    counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_TRUE(server->IsResetPending());
    EXPECT_EQ(server->GetCommitted(), 1);
    release.set_value();
    holder.join();
    ASSERT_EQ(server->AddPlayedSample(sample(loud, FALSE).get()), S_OK);
    EXPECT_FALSE(server->IsResetPending());
    EXPECT_EQ(server->GetCommitted(), 1);
    EXPECT_FLOAT_EQ(server->GetRingFrame(server->GetRingHead()).levels[0].peak, 0.25f);

    // Without a clock, or before a format gave it a history: nothing, and no reset owed.
    for (BOOL bFormat : {FALSE, TRUE})
    {
        auto* bare = new CVUMeterServer(static_cast<DWORD>(kPeriod), 0, &TIME_FORMAT_MEDIA_TIME, nullptr, nullptr);
        bare->NonDelegatingAddRef();
        CMediaType mt = MakeAudioType(44100, 2);
        if (bFormat)
            ASSERT_EQ(bare->SetFormat(&mt), S_OK);
        else
            ASSERT_EQ(bare->SetClock(clock), S_OK);
        EXPECT_EQ(bare->AddPlayedSample(sample(loud, TRUE).get()), S_FALSE) << bFormat;
        EXPECT_FALSE(bare->IsResetPending()) << bFormat;
        bare->NonDelegatingRelease();
    }
}
