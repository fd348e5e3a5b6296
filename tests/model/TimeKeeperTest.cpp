/*
 * Checks how a time keeper smooths load, moves and wraps the play position, interpolates between
 * buffers and converts samples to ticks. Time comes from a counter that the tests advance by hand,
 * in units of the platform's performance frequency, so results don't depend on how fast a test
 * runs. The transport is a fake whose answers come from static flags; a test changes a flag and
 * the next call into the keeper sees it. The fixture resets those flags and installs the fake
 * before initialising its keeper.
 */
#include "CTimeKeeper.h"
#include "CStoppedTransport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // A keeper on a performance counter the test moves.
    class CManualKeeper : public CTimeKeeper
    {
    public:
        LONGLONG m_llNow = 0;

    protected:
        LONGLONG CounterNow() override { return m_llNow; }
    };

    // State is static so tests can change it without reaching the one global transport object; it
    // therefore outlives a test and has to be reset in SetUp.
    struct FakeTransport
    {
        static inline BOOL bPlaying = FALSE;
        static inline BOOL bLoop = FALSE;
        static inline BOOL bCountIn = FALSE;
        static inline int nTick = 0;
    };

    class CFakeTransport : public CStoppedTransport
    {
    public:
        BOOL IsPlaying() override { return FakeTransport::bPlaying; }
        BOOL IsCountInPending() override { return FakeTransport::bCountIn; }
        BOOL IsLoopOn(BOOL) override { return FakeTransport::bLoop; }
        // The loop covers samples 0 to 96000, two seconds at 48 kHz; the wrap test's numbers
        // depend on it.
        HRESULT GetLoopSamples(LONGLONG* pS, LONGLONG* pE) override
        {
            *pS = 0;
            *pE = 96000;
            return S_OK;
        }
        LONG GetSampleRate() override { return 48000; }
        LONG GetCurrentTick() override { return FakeTransport::nTick; }
        HRESULT SampleToTick(LONGLONG llSamples, LONG* plTicks) override
        {
            *plTicks = static_cast<LONG>(llSamples / 25);   // 48 kHz at 120 BPM: 25 samples per tick
            return S_OK;
        }
    };
    CFakeTransport g_fakeTransport;

    class TimeKeeperTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            FakeTransport::bPlaying = FALSE;
            FakeTransport::bLoop = FALSE;
            FakeTransport::bCountIn = FALSE;
            FakeTransport::nTick = 0;
            SetAudioTransport(&g_fakeTransport);
            ASSERT_EQ(S_OK, m_keeper.Init());
        }
        // Uninstalls the fake so that it doesn't stay the global transport after the test.
        void TearDown() override { SetAudioTransport(nullptr); }
        CManualKeeper m_keeper;
    };

    LONGLONG Frequency()
    {
        LARGE_INTEGER f = {};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }
}

TEST_F(TimeKeeperTest, SmoothingFactorFollowsThePeriod)
{
    EXPECT_EQ(0.0f, m_keeper.GetSmoothingFactor());
    m_keeper.SetPeriod(10.0f);
    // The expected values fit 0.03^(period / 300): for 10 ms, 0.03^(1/30) = 0.8897, and for 300
    // ms, 0.03 itself.
    EXPECT_NEAR(0.8897, m_keeper.GetSmoothingFactor(), 1e-4);
    m_keeper.SetPeriod(300.0f);
    EXPECT_NEAR(0.03, m_keeper.GetSmoothingFactor(), 1e-6);
    // The same period asked again keeps the factor; a period returned to is computed again.
    m_keeper.SetPeriod(300.0f);
    EXPECT_NEAR(0.03, m_keeper.GetSmoothingFactor(), 1e-6);
    m_keeper.SetPeriod(10.0f);
    EXPECT_NEAR(0.8897, m_keeper.GetSmoothingFactor(), 1e-4);
}

TEST_F(TimeKeeperTest, LoadAfter300MillisecondsWhateverThePeriod)
{
    const LONGLONG f = Frequency();
    for (float fPeriod : {5.0f, 10.0f, 30.0f, 100.0f})
    {
        CManualKeeper keeper;
        ASSERT_EQ(S_OK, keeper.Init());
        keeper.SetPeriod(fPeriod);
        // Buffers that fill 300 ms: 60, 30, 10 and 3 for the four periods.
        const int nBuffers = static_cast<int>(300.0f / fPeriod);
        for (int i = 0; i < nBuffers; ++i)
        {
            keeper.OnBufferStart();
            // The period is in milliseconds, so 0.0005 gives half of it in seconds: at 10 ms the
            // counter moves 5 ms, a load of 0.5.
            keeper.m_llNow += static_cast<LONGLONG>(f * fPeriod * 0.0005);   // half the period
            keeper.OnBufferEnd();
            keeper.SmoothLoad(0.5f);
        }
        // After 300 ms a weight of 0.03 remains on the initial 0, whatever the buffer size: 0.5 *
        // (1 - 0.03) = 0.485.
        EXPECT_NEAR(0.485, keeper.GetLoad(), 1e-3) << fPeriod;
        EXPECT_NEAR(0.485, keeper.GetSecondLoad(), 1e-3) << fPeriod;
    }
}

TEST_F(TimeKeeperTest, PositionsAndLoopWrap)
{
    ASSERT_EQ(S_OK, m_keeper.InvalidatePosition());
    // An invalidated position can't be advanced: the call fails and the position stays unset until
    // SetPosition.
    EXPECT_EQ(E_FAIL, m_keeper.AdvancePosition(100));
    EXPECT_EQ(CTimeKeeper::kUnset, m_keeper.GetPlayPositionSamples());

    FakeTransport::bPlaying = TRUE;
    FakeTransport::bLoop = TRUE;
    m_keeper.SetPosition(95000);
    ASSERT_EQ(S_OK, m_keeper.AdvancePosition(2000));
    // 95000 + 2000 = 97000 passes the loop end at 96000 by 1000, so play continues 1000 samples
    // after the loop start.
    EXPECT_EQ(1000, m_keeper.GetPlayPositionSamples());
    m_keeper.SetPosition(95000);
    ASSERT_EQ(S_OK, m_keeper.AdvancePosition(1000));
    // Landing exactly on the loop end doesn't wrap; only going past it does.
    EXPECT_EQ(96000, m_keeper.GetPlayPositionSamples());
    // No wrap while a count-in runs.
    FakeTransport::bCountIn = TRUE;
    ASSERT_EQ(S_OK, m_keeper.AdvancePosition(1000));
    EXPECT_EQ(97000, m_keeper.GetPlayPositionSamples());

    // ShiftPosition keeps the distance between the play position and the sample counter.
    m_keeper.SetPosition(1000);
    m_keeper.AddSamples(300);
    m_keeper.ShiftPosition(5000);
    // The play position lies 300 samples behind the counter, so shifting to 5000 gives 5000 - 300
    // = 4700.
    EXPECT_EQ(4700, m_keeper.GetPlayPositionSamples());
}

TEST_F(TimeKeeperTest, InterpolatedPosition)
{
    m_keeper.SetPosition(48000);
    m_keeper.OnBufferStart();
    m_keeper.AdvancePosition(480);
    m_keeper.OnBufferStart();
    // Not precise: the position before, as it is.
    EXPECT_EQ(48000, m_keeper.GetInterpolatedPosition(FALSE));
    // Precise: advanced by the time since the buffer started (10 ms = 480 samples).
    m_keeper.m_llNow += Frequency() / 100;
    EXPECT_EQ(48480, m_keeper.GetInterpolatedPosition(TRUE));

    // Playing, right after play start: the previous position, or the play position.
    FakeTransport::bPlaying = TRUE;
    m_keeper.SetPosition(2000);
    m_keeper.InvalidateSnapshot();
    EXPECT_EQ(2000, m_keeper.GetInterpolatedPosition(FALSE));
    m_keeper.OnBufferStart();   // position before = unset
    m_keeper.AdvancePosition(100);
    // With no earlier position to interpolate from, the result stays at 2000, even though the play
    // position has advanced to 2100.
    EXPECT_EQ(2000, m_keeper.GetInterpolatedPosition(TRUE));

    // A negative position reads as 0.
    m_keeper.SetPosition(-500);
    EXPECT_EQ(0, m_keeper.GetInterpolatedPosition(FALSE));
}

TEST_F(TimeKeeperTest, PlayPositionInTicks)
{
    FakeTransport::nTick = 777;
    m_keeper.SetPosition(2500);
    EXPECT_EQ(777, m_keeper.GetPlayPosition(TRUE));   // stopped: the transport's tick
    FakeTransport::bPlaying = TRUE;
    // Playing, the keeper's own position is converted: 2500 / 25 = 100 ticks. Passing FALSE, or a
    // pending count-in, brings back the transport's tick.
    EXPECT_EQ(100, m_keeper.GetPlayPosition(TRUE));
    EXPECT_EQ(777, m_keeper.GetPlayPosition(FALSE));
    FakeTransport::bCountIn = TRUE;
    EXPECT_EQ(777, m_keeper.GetPlayPosition(TRUE));
}
