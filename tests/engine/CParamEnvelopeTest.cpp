// Envelopes evaluated against hand-worked curves, the value states (set, captured, automated),
// the refused inputs (rate 0, NaN values) and segments of zero length.

#include "CParamEnvelope.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

const LONG kRate = 44100;
const double kFramesPer100ns = kRate * 1e-7;
const REFERENCE_TIME kSecond = 10000000;

MediaParamEntry FloatEntry(float min, float max, float neutral, float imin, float imax)
{
    MediaParamEntry e{};
    e.info.mpType = MPT_FLOAT;
    e.info.mopCaps = 0xF;
    e.info.mpdMinValue = min;
    e.info.mpdMaxValue = max;
    e.info.mpdNeutralValue = neutral;
    e.internalMin = imin;
    e.internalMax = imax;
    return e;
}

MP_ENVELOPE_SEGMENT Segment(REFERENCE_TIME start, REFERENCE_TIME end, float from, float to, MP_CURVE_TYPE curve)
{
    return MP_ENVELOPE_SEGMENT{start, end, from, to, curve, 0};
}

class EnvelopeTest : public ::testing::Test
{
protected:
    void SetUp() override { m_env.InitFromParamInfo(FloatEntry(0.0f, 1.0f, 0.0f, 0.0f, 1.0f)); }

    void Add(const MP_ENVELOPE_SEGMENT& s) { ASSERT_EQ(S_OK, m_env.AddSegments(1, &s, kFramesPer100ns)); }

    CParamEnvelope m_env;
};

TEST_F(EnvelopeTest, LinearSegmentAtItsMiddle)
{
    Add(Segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond / 2, kRate));
    EXPECT_FLOAT_EQ(0.5f, m_env.GetEvaluatedValue());
    EXPECT_DOUBLE_EQ(1.0 / 44100, m_env.GetD1());
    EXPECT_EQ(0.0, m_env.GetD2());
    EXPECT_TRUE(m_env.IsSlopeValid());
}

TEST_F(EnvelopeTest, SquareSegmentIsExactUnderForwardDifferencing)
{
    Add(Segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_SQUARE));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(0, kRate));
    const double c = 44100.0;
    EXPECT_EQ(0.0f, m_env.GetEvaluatedValue());
    EXPECT_DOUBLE_EQ(1.0 / (c * c), m_env.GetD1()); // value + d1 is the value one frame later
    EXPECT_DOUBLE_EQ(2.0 / (c * c), m_env.GetD2());

    // From a quarter of the way, 1000 frames of value += d1, d1 += d2 land on (B + n / C)^2.
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond / 4, kRate));
    double value = m_env.GetEvaluatedValue(), d1 = m_env.GetD1();
    const double d2 = m_env.GetD2();
    for (int n = 0; n < 1000; ++n)
    {
        value += d1;
        d1 += d2;
    }
    const double b = 0.25 + 1000.0 / c;
    EXPECT_NEAR(b * b, value, 1e-7);
}

TEST_F(EnvelopeTest, InverseSquareSineAndJump)
{
    Add(Segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_INVSQUARE));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond / 2, kRate));
    const double c = 44100.0;
    EXPECT_FLOAT_EQ(0.75f, m_env.GetEvaluatedValue()); // e - (e - u)(1 - B)^2
    EXPECT_DOUBLE_EQ((1.0 / c - 1.0) * (-1.0 / c), m_env.GetD1());
    EXPECT_DOUBLE_EQ(-2.0 / (c * c), m_env.GetD2());

    ASSERT_EQ(S_OK, m_env.FlushSegments(0, 2 * kSecond));
    Add(Segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_SINE));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond / 4, kRate));
    EXPECT_NEAR((1.0 - std::sqrt(0.5)) / 2.0, m_env.GetEvaluatedValue(), 1e-6);
    EXPECT_FALSE(m_env.IsSlopeValid());

    ASSERT_EQ(S_OK, m_env.FlushSegments(0, 2 * kSecond));
    Add(Segment(0, kSecond, 0.25f, 1.0f, MP_CURVE_JUMP));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond / 2, kRate));
    EXPECT_EQ(0.25f, m_env.GetEvaluatedValue());
    EXPECT_EQ(0.0, m_env.GetD1());
}

TEST_F(EnvelopeTest, AfterTheLastSegmentTheEndValueWithZeroSlopes)
{
    Add(Segment(0, kSecond, 0.0f, 0.8f, MP_CURVE_LINEAR));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond / 2, kRate));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(3 * kSecond, kRate));
    EXPECT_FLOAT_EQ(0.8f, m_env.GetEvaluatedValue());
    EXPECT_EQ(0.0, m_env.GetD1());
    EXPECT_EQ(0.0, m_env.GetD2());
    EXPECT_FLOAT_EQ(0.8f, m_env.GetCurrentValue());
}

TEST_F(EnvelopeTest, ZeroLengthSegmentIsAJumpWithoutNan)
{
    Add(Segment(kSecond, kSecond, 0.3f, 0.9f, MP_CURVE_LINEAR));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond, kRate));
    EXPECT_FLOAT_EQ(0.3f, m_env.GetEvaluatedValue());
    EXPECT_EQ(0.0, m_env.GetD1());
    EXPECT_EQ(0.0, m_env.GetD2());
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond + 1000, kRate));
    EXPECT_FLOAT_EQ(0.9f, m_env.GetEvaluatedValue());
}

TEST_F(EnvelopeTest, RefusesRateZeroAndValuesThatAreNotNumbers)
{
    Add(Segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR));
    EXPECT_EQ(E_INVALIDARG, m_env.UpdateValueAt(kSecond / 2, 0));
    const MP_ENVELOPE_SEGMENT bad[2] = {Segment(2 * kSecond, 3 * kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR),
                                        Segment(3 * kSecond, 4 * kSecond, std::nanf(""), 1.0f, MP_CURVE_LINEAR)};
    EXPECT_EQ(E_INVALIDARG, m_env.AddSegments(2, bad, kFramesPer100ns));
    EXPECT_EQ(E_INVALIDARG, m_env.AddSegments(1, bad, 0.0));
    EXPECT_EQ(1u, m_env.GetSegments().size()); // nothing of a refused call is kept
    EXPECT_EQ(E_INVALIDARG, m_env.SetValue(INFINITY));
    EXPECT_EQ(S_FALSE, m_env.AddSegments(0, bad, kFramesPer100ns));
}

TEST_F(EnvelopeTest, WithoutSegmentsNothingChanges)
{
    EXPECT_EQ(S_FALSE, m_env.UpdateValueAt(kSecond, kRate));
    EXPECT_TRUE(m_env.IsSet()); // a fresh envelope holds its neutral value as a set value
    EXPECT_EQ(0.0f, m_env.GetCurrentValue());
}

TEST_F(EnvelopeTest, BeforeTheFirstSegmentTheValueStays)
{
    ASSERT_EQ(S_OK, m_env.SetValue(0.4f));
    Add(Segment(kSecond, 2 * kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond / 2, kRate));
    EXPECT_FLOAT_EQ(0.4f, m_env.GetCurrentValue());
    EXPECT_TRUE(m_env.IsSet());
}

TEST_F(EnvelopeTest, EvaluatingInsideASegmentLeavesTheSetStateAndFlushingReturnsToIt)
{
    ASSERT_EQ(S_OK, m_env.SetValue(0.9f));
    Add(Segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond / 4, kRate));
    EXPECT_FALSE(m_env.IsSet());
    EXPECT_FLOAT_EQ(0.25f, m_env.GetCurrentValue());
    ASSERT_EQ(S_OK, m_env.FlushSegments(0, 10 * kSecond));
    EXPECT_TRUE(m_env.GetSegments().empty());
    EXPECT_TRUE(m_env.IsSet());
    EXPECT_FLOAT_EQ(0.25f, m_env.GetCurrentValue()); // the last evaluated value, kept as a set value
    EXPECT_EQ(0, m_env.GetLastTime());
}

TEST_F(EnvelopeTest, CaptureHoldsTheCapturedValue)
{
    Add(Segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR));
    m_env.SetCapture(TRUE);
    ASSERT_EQ(S_OK, m_env.SetValue(0.6f));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(kSecond / 2, kRate));
    EXPECT_TRUE(m_env.IsCaptured());
    EXPECT_FLOAT_EQ(0.6f, m_env.GetCurrentValue()); // the captured value wins over automation
    m_env.SetCapture(FALSE);
    EXPECT_FLOAT_EQ(0.5f, m_env.GetCurrentValue());
}

TEST_F(EnvelopeTest, SegmentsAreSortedSnappedToFramesStoredOnceAndPrunedWhenPast)
{
    const MP_ENVELOPE_SEGMENT s1 = Segment(2 * kSecond, 3 * kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR);
    const MP_ENVELOPE_SEGMENT s0 = Segment(0, kSecond + 100, 0.0f, 1.0f, MP_CURVE_LINEAR);
    Add(s1);
    Add(s0);
    Add(s1); // the same segment twice is stored once
    auto segs = m_env.GetSegments();
    ASSERT_EQ(2u, segs.size());
    EXPECT_EQ(0, segs[0].rtStart);
    EXPECT_EQ(kSecond, segs[0].rtEnd); // moved down to a frame boundary (44100.441 frames -> 44100)
    EXPECT_EQ(2 * kSecond, segs[1].rtStart);
    EXPECT_EQ(0, m_env.FindSegment(kSecond));
    EXPECT_EQ(-1, m_env.FindSegment(-1));
    EXPECT_EQ(1, m_env.FindSegment(5 * kSecond));

    Add(Segment(4 * kSecond, 5 * kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR));
    ASSERT_EQ(S_OK, m_env.UpdateValueAt(4 * kSecond + kSecond / 2, kRate));
    // New segments after the last evaluated time drop what lies wholly in the past.
    Add(Segment(6 * kSecond, 7 * kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR));
    segs = m_env.GetSegments();
    ASSERT_EQ(3u, segs.size());
    EXPECT_EQ(2 * kSecond, segs[0].rtStart);
}

// The streaming thread's calls on an envelope without segments (evaluation, change points, the
// value) wait on no lock; segments added later are evaluated at the next call, and flushing them
// all goes back to the lock-free answers.
TEST_F(EnvelopeTest, WithoutSegmentsTheStreamingCallsTakeNoLock)
{
    auto streamingPass = [this](REFERENCE_TIME t, HRESULT expected, float value) {
        std::vector<LONGLONG> points;
        RenderChecks::Take();
        {
            CRenderScope render;
            EXPECT_EQ(expected, m_env.UpdateValueAt(t, kRate)) << t;
            EXPECT_EQ(expected == S_OK, m_env.AppendChangePoints(0, kRate, kFramesPer100ns, &points) != FALSE);
            EXPECT_FLOAT_EQ(value, m_env.ReadCurrentValue()) << t;
        }
        return RenderChecks::Take().llBlockingWaits;
    };
    ASSERT_EQ(S_OK, m_env.SetValue(0.3f));
    EXPECT_EQ(0, streamingPass(kSecond / 2, S_FALSE, 0.3f));
    Add(Segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR));
    streamingPass(kSecond / 2, S_OK, 0.5f);
    EXPECT_TRUE(m_env.HasSegments());
    ASSERT_EQ(S_OK, m_env.FlushSegments(0, 10 * kSecond));
    EXPECT_FALSE(m_env.HasSegments());
    EXPECT_EQ(0, streamingPass(kSecond / 4, S_FALSE, 0.5f));
}

// On the render path an automated parameter's calls (the window's flush and add, evaluation,
// change points, a set value, reads) only try the envelope's locks: none of them waits, and each
// does its work while nobody else holds them.
TEST_F(EnvelopeTest, WithSegmentsTheRenderPathTakesNoLockThatWaits)
{
    std::vector<LONGLONG> points;
    points.reserve(16);
    ASSERT_EQ(S_OK, m_env.Reserve(4));
    RenderChecks::Take();
    {
        CRenderScope render;
        const MP_ENVELOPE_SEGMENT s = Segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR);
        EXPECT_EQ(S_OK, m_env.FlushSegments(0, 10 * kSecond));
        EXPECT_EQ(S_OK, m_env.AddSegments(1, &s, kFramesPer100ns));
        EXPECT_TRUE(m_env.HasSegments());
        EXPECT_EQ(S_OK, m_env.UpdateValueAt(kSecond / 2, kRate));
        EXPECT_FLOAT_EQ(0.5f, m_env.GetCurrentValue());
        EXPECT_TRUE(m_env.AppendChangePoints(0, 2 * kRate, kFramesPer100ns, &points));
        EXPECT_EQ(S_OK, m_env.SetValue(0.25f));
        float value = 0.0f;
        EXPECT_EQ(S_OK, m_env.GetValue(&value));
        EXPECT_FLOAT_EQ(0.25f, value);
    }
    EXPECT_EQ(0, RenderChecks::Take().llBlockingWaits);
    EXPECT_EQ((std::vector<LONGLONG>{0, kRate}), points);
}

// The render pass hands an automated parameter its segments window by window, evaluates it and
// flushes it at each wrap of a loop: once the list has the size the points need, adding a
// segment allocates nothing (no sort's scratch buffer, no growth by one).
TEST_F(EnvelopeTest, SegmentsAddedWindowByWindowAllocateNothingOnceWarm)
{
    const REFERENCE_TIME kWindow = kSecond / 100;
    auto playLoop = [this, kWindow] {
        for (int w = 0; w < 200; ++w)
        {
            const REFERENCE_TIME t = w * kWindow;
            const MP_ENVELOPE_SEGMENT two[2] = {Segment(t, t + kWindow / 2, 0.0f, 1.0f, MP_CURVE_LINEAR),
                                                Segment(t + kWindow / 2, t + kWindow, 1.0f, 0.0f, MP_CURVE_LINEAR)};
            EXPECT_EQ(S_OK, m_env.AddSegments(2, two, kFramesPer100ns));
            EXPECT_EQ(S_OK, m_env.UpdateValueAt(t + kWindow / 4, kRate));
        }
        EXPECT_EQ(S_OK, m_env.FlushSegments(0, 200 * kWindow));
    };
    playLoop();
    RenderChecks::Take();
    {
        CRenderScope render;
        playLoop();
        playLoop();
    }
    EXPECT_EQ(0, RenderChecks::Take().llAllocations);
    // Still sorted by start, the last window's two in order.
    const MP_ENVELOPE_SEGMENT late[2] = {Segment(3 * kSecond, 4 * kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR),
                                         Segment(kSecond, 2 * kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR)};
    ASSERT_EQ(S_OK, m_env.AddSegments(2, late, kFramesPer100ns));
    Add(Segment(kSecond, 3 * kSecond, 0.5f, 1.0f, MP_CURVE_JUMP));
    const std::vector<MP_ENVELOPE_SEGMENT> segs = m_env.GetSegments();
    ASSERT_EQ(3u, segs.size());
    EXPECT_EQ(kSecond, segs[0].rtStart);
    EXPECT_EQ(2 * kSecond, segs[0].rtEnd);
    EXPECT_EQ(kSecond, segs[1].rtStart);
    EXPECT_EQ(3 * kSecond, segs[1].rtEnd);   // after the one of the same start that came first
    EXPECT_EQ(3 * kSecond, segs[2].rtStart);
}

// Edits on one thread, evaluation and lock-free reads on another: every read is a value the
// parameter had (0.25 set, or the segment's 0.5 .. 0.75).
TEST_F(EnvelopeTest, LockFreeReadsSeeOnlyValuesTheParameterHad)
{
    ASSERT_EQ(S_OK, m_env.SetValue(0.25f));
    std::atomic<bool> done{false};
    std::thread streaming([&] {
        int n = 0;
        while (!done.load())
        {
            const HRESULT hr = m_env.UpdateValueAt(kSecond / 2 + (n++ % 100) * 1000, kRate);
            ASSERT_TRUE(hr == S_OK || hr == S_FALSE);
            const float v = m_env.ReadCurrentValue();
            ASSERT_TRUE(v == 0.25f || (v >= 0.5f && v <= 0.75f)) << v;
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        EXPECT_EQ(S_OK, m_env.SetValue(0.25f));
        Add(Segment(0, kSecond, 0.0f, 1.0f, MP_CURVE_LINEAR));
        m_env.SetCapture(i % 2 == 0);
        m_env.SetCapture(FALSE);
        EXPECT_EQ(S_OK, m_env.FlushSegments(0, 10 * kSecond));
    }
    done.store(true);
    streaming.join();
}

TEST(EnvelopeMapping, DegenerateRangesNeverDivideByZero)
{
    CParamEnvelope env;
    MediaParamEntry empty{}; // the closing entry of a table: type INT, everything zero
    env.InitFromParamInfo(empty);
    EXPECT_EQ(0.0f, env.GetCurrentValue());
    ASSERT_EQ(S_OK, env.SetValue(5.0f));
    float v = -1.0f;
    ASSERT_EQ(S_OK, env.GetValue(&v));
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(E_POINTER, env.GetValue(nullptr));
}

} // namespace
