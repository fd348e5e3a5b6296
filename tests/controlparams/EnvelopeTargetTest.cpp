// Automation envelopes: points of a window become jump segments in the parameter's units, and
// the plug-in always holds every point not yet played, across windows and jumps back.
#include "CControlParamSet.h"
#include "CEnvelopeTarget.h"
#include "CNivoEvent.h"
#include "IEnvelopeClock.h"
#include "IMediaParamsRoom.h"

#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // 120 BPM at 960 ticks a quarter: 1,920 ticks a second; 48 kHz.
    struct CTestClock : IEnvelopeClock
    {
        HRESULT TicksToSeconds(LONG lTick, double* pdSeconds) override
        {
            *pdSeconds = lTick / 1920.0;
            return S_OK;
        }
        LONG GetPlayPosition() override { return position; }
        LONGLONG GetTwoSampleDuration() override { return (2 * 10000000LL + 24000) / 48000; }
        LONG position = 0;
    };
    constexpr LONGLONG kD = 417;

    LONGLONG At(LONG lTick) { return static_cast<LONGLONG>(lTick / 1920.0 * 10000000.0 + 0.5); }

    // A plug-in with two parameters that records what its envelopes receive and the room it is
    // asked to keep.
    class CFakePlugIn : public IMediaParams, public IMediaParamInfo, public IMediaParamsRoom
    {
    public:
        CFakePlugIn() { sent.reserve(256); }
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaParams))
                *ppv = static_cast<IMediaParams*>(this);
            else if (IsEqualIID(riid, IID_IMediaParamInfo))
                *ppv = static_cast<IMediaParamInfo*>(this);
            else if (IsEqualIID(riid, IID_IMediaParamsRoom))
                *ppv = static_cast<IMediaParamsRoom*>(this);
            else
            {
                *ppv = nullptr;
                return E_NOINTERFACE;
            }
            AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
        HRESULT GetParam(DWORD, MP_DATA*) override { return E_NOTIMPL; }
        HRESULT SetParam(DWORD, MP_DATA) override { return E_NOTIMPL; }
        HRESULT AddEnvelope(DWORD dwIndex, DWORD cSegments, MP_ENVELOPE_SEGMENT* pSegments) override
        {
            ++adds;
            lastIndex = dwIndex;
            sent.assign(pSegments, pSegments + cSegments);
            return S_OK;
        }
        HRESULT FlushEnvelope(DWORD dwIndex, REFERENCE_TIME start, REFERENCE_TIME end) override
        {
            ++flushes;
            flushedIndexes |= 1u << dwIndex;
            EXPECT_EQ(0, start);
            EXPECT_EQ(0x7FFFFFFFFFFFFFFFLL, end);
            return S_OK;
        }
        HRESULT SetTimeFormat(GUID, MP_TIMEDATA) override { return E_NOTIMPL; }
        HRESULT GetParamCount(DWORD* pdw) override
        {
            *pdw = 2;
            return S_OK;
        }
        HRESULT GetParamInfo(DWORD, MP_PARAMINFO*) override { return E_NOTIMPL; }
        HRESULT GetParamText(DWORD, WCHAR**) override { return E_NOTIMPL; }
        HRESULT GetNumTimeFormats(DWORD*) override { return E_NOTIMPL; }
        HRESULT GetSupportedTimeFormat(DWORD, GUID*) override { return E_NOTIMPL; }
        HRESULT GetCurrentTimeFormat(GUID*, MP_TIMEDATA*) override { return E_NOTIMPL; }
        HRESULT ReserveEnvelope(DWORD dwIndex, DWORD cSegments) override
        {
            reservedIndex = dwIndex;
            reserved = cSegments;
            return S_OK;
        }

        ULONG refs = 1;
        int adds = 0;
        int flushes = 0;
        DWORD flushedIndexes = 0;
        DWORD lastIndex = 0;
        DWORD reservedIndex = 0;
        DWORD reserved = 0;
        std::vector<MP_ENVELOPE_SEGMENT> sent;
    };

    const GUID kSource = {0x11111111, 0x2222, 0x3333, {4, 5, 6, 7, 8, 9, 10, 11}};
    const GUID kIdentity = {0x55555555, 0x6666, 0x7777, {1, 2, 3, 4, 5, 6, 7, 8}};

    // Handle first + 0: plug-in parameter 1 (range -12..12); first + 1: a parameter of no
    // plug-in; first + 2: registered in the block but without a record.
    class CTestSet : public CControlParamSet
    {
    public:
        explicit CTestSet(CFakePlugIn* pPlugIn) : m_pPlugIn(pPlugIn)
        {
            EXPECT_EQ(S_OK, GetParamHandle(kSource, kIdentity, 3, &first));
            MP_PARAMINFO info = {};
            info.mpType = MPT_FLOAT;
            info.mpdMinValue = -12.0f;
            info.mpdMaxValue = 12.0f;
            EXPECT_EQ(S_OK, AddParam(first, info, 0.5f, TRUE));
            info.mpdMinValue = 0.0f;
            info.mpdMaxValue = 1.0f;
            EXPECT_EQ(S_OK, AddParam(first + 1, info, 0.0f, TRUE));
        }
        HRESULT FindParamTarget(DWORD dwHandle, DWORD* pdwIndex, IUnknown** ppTarget) override
        {
            *pdwIndex = 0;
            *ppTarget = nullptr;
            if (dwHandle != first)
                return HasParam(dwHandle) ? S_FALSE : E_INVALIDARG;
            *pdwIndex = 1;
            *ppTarget = static_cast<IMediaParams*>(m_pPlugIn);
            m_pPlugIn->AddRef();
            return S_OK;
        }
        DWORD first = 0;

    private:
        CFakePlugIn* m_pPlugIn;
    };

    CNivoEvent Automation(LONG lTick, DWORD dwHandle, float fValue)
    {
        CNivoEvent event(NIVO_AUTOMATION);
        event.SetTime(lTick);
        event.automation.lParam = static_cast<LONG>(dwHandle);
        event.automation.fValue = fValue;
        return event;
    }

    class EnvelopeTargetTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_pPrevious = SetEnvelopeClock(&clock); }
        void TearDown() override { SetEnvelopeClock(m_pPrevious); }

        // One render window as a track renders it: clear, add the window's points, send.
        HRESULT Window(LONG t0, LONG t1, const std::vector<std::pair<LONG, float>>& points, DWORD dwHandle)
        {
            set.ClearEnvelopePoints();
            for (const auto& [lTick, fValue] : points)
                EXPECT_EQ(S_OK, set.AddAutomationPoint(Automation(lTick, dwHandle, fValue)));
            return set.SendEnvelopes(t0, t1);
        }

        CTestClock clock;
        CFakePlugIn plugIn;
        CTestSet set{&plugIn};
        IEnvelopeClock* m_pPrevious = nullptr;
    };
}

TEST_F(EnvelopeTargetTest, PointsAtOneTickBothArriveScaledWithoutLeadInAtTheSongStart)
{
    ASSERT_EQ(S_OK, Window(0, 960, {{0, 0.5f}, {0, 1.0f}, {480, 0.0f}}, set.first));
    EXPECT_EQ(1, plugIn.flushes);
    ASSERT_EQ(1, plugIn.adds);
    EXPECT_EQ(1u, plugIn.lastIndex);
    ASSERT_EQ(3u, plugIn.sent.size());
    // Both points at tick 0, in either order; the first segment ends at D, none lead in.
    EXPECT_EQ(0, plugIn.sent[0].rtStart);
    EXPECT_EQ(0, plugIn.sent[1].rtStart);
    EXPECT_EQ(kD, plugIn.sent[0].rtEnd);
    const float a = plugIn.sent[0].valStart;
    const float b = plugIn.sent[1].valStart;
    EXPECT_TRUE((a == 0.0f && b == 12.0f) || (a == 12.0f && b == 0.0f)) << a << " " << b;
    EXPECT_EQ(At(480), plugIn.sent[2].rtStart);
    EXPECT_EQ(At(480) + kD, plugIn.sent[2].rtEnd);
    EXPECT_EQ(-12.0f, plugIn.sent[2].valStart);
    EXPECT_EQ(-12.0f, plugIn.sent[2].valEnd);
    for (const MP_ENVELOPE_SEGMENT& segment : plugIn.sent)
    {
        EXPECT_EQ(MP_CURVE_JUMP, segment.iCurve);
        EXPECT_EQ(0u, segment.flags);
    }
    EXPECT_EQ(1u, plugIn.refs);
}

TEST_F(EnvelopeTargetTest, EarlierWindowsStayUntilPlayedAndAFirstLaterPointLeadsIn)
{
    ASSERT_EQ(S_OK, Window(0, 960, {{480, 0.25f}}, set.first));
    ASSERT_EQ(2u, plugIn.sent.size());
    EXPECT_EQ(0, plugIn.sent[0].rtStart);                  // lead-in holds the first value
    EXPECT_EQ(kD, plugIn.sent[0].rtEnd);
    EXPECT_EQ(-6.0f, plugIn.sent[0].valStart);
    EXPECT_EQ(At(480), plugIn.sent[1].rtStart);

    // The position is still in the first window: both windows' points are held.
    clock.position = 500;
    ASSERT_EQ(S_OK, Window(960, 1920, {{1200, 1.0f}}, set.first));
    ASSERT_EQ(3u, plugIn.sent.size());
    EXPECT_EQ(At(480), plugIn.sent[1].rtStart);
    EXPECT_EQ(At(1200), plugIn.sent[2].rtStart);
    EXPECT_EQ(12.0f, plugIn.sent[2].valStart);

    // Played past the first window: it is dropped; a window without points resends the rest.
    clock.position = 1000;
    ASSERT_EQ(S_OK, Window(1920, 2880, {}, set.first));
    ASSERT_EQ(2u, plugIn.sent.size());
    EXPECT_EQ(0, plugIn.sent[0].rtStart);
    EXPECT_EQ(At(1200), plugIn.sent[1].rtStart);
    EXPECT_EQ(3, plugIn.flushes);
}

TEST_F(EnvelopeTargetTest, AJumpBackDropsTheWindowsAfterTheNewStart)
{
    ASSERT_EQ(S_OK, Window(0, 960, {{100, 0.5f}}, set.first));
    ASSERT_EQ(S_OK, Window(960, 1920, {{1000, 0.5f}}, set.first));
    ASSERT_EQ(3u, plugIn.sent.size());

    // The position jumps back to 0 and rendering starts there again.
    clock.position = 0;
    ASSERT_EQ(S_OK, Window(0, 960, {{200, 1.0f}}, set.first));
    ASSERT_EQ(2u, plugIn.sent.size());
    EXPECT_EQ(0, plugIn.sent[0].rtStart);
    EXPECT_EQ(At(200), plugIn.sent[1].rtStart);
    EXPECT_EQ(12.0f, plugIn.sent[1].valStart);
}

TEST_F(EnvelopeTargetTest, NothingHeldStillFlushesAndSendsNothing)
{
    CEnvelopeTarget target;
    EXPECT_EQ(S_OK, target.SendEnvelope(&set, set.first, 0, 960));
    EXPECT_EQ(1, plugIn.flushes);
    EXPECT_EQ(0, plugIn.adds);
    EXPECT_EQ(0u, target.GetChunkCount());
}

TEST_F(EnvelopeTargetTest, HandlesWithoutRecordOrPlugIn)
{
    // No record: refused, the points wait for the next clear.
    CEnvelopeTarget missing;
    MP_ENVELOPE_SEGMENT point = {0, 1, 0.5f, 0.5f, MP_CURVE_JUMP, 0};
    missing.AddPoint(point);
    EXPECT_EQ(E_INVALIDARG, missing.SendEnvelope(&set, set.first + 2, 0, 960));
    EXPECT_EQ(1u, missing.GetPoints().size());
    EXPECT_EQ(S_OK, missing.ClearPoints());
    EXPECT_TRUE(missing.GetPoints().empty());

    // A parameter of no plug-in: nothing is sent and the points are spent.
    ASSERT_EQ(S_OK, Window(0, 960, {{10, 0.5f}}, set.first + 1));
    EXPECT_EQ(0, plugIn.flushes);
    EXPECT_EQ(0, plugIn.adds);
    EXPECT_TRUE(set.GetEnvelopeTargets().at(set.first + 1)->GetPoints().empty());

    // Without a clock nothing can be timed.
    SetEnvelopeClock(nullptr);
    EXPECT_EQ(E_UNEXPECTED, set.AddAutomationPoint(Automation(0, set.first, 0.5f)));
    SetEnvelopeClock(&clock);
}

TEST_F(EnvelopeTargetTest, FlushPlugInEnvelopesFlushesEveryParameter)
{
    EXPECT_EQ(E_INVALIDARG, CControlParamSet::FlushPlugInEnvelopes(nullptr));
    struct CPlain : IUnknown
    {
        HRESULT QueryInterface(REFIID, void** ppv) override
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
    } plain;
    EXPECT_EQ(S_FALSE, CControlParamSet::FlushPlugInEnvelopes(&plain));
    EXPECT_EQ(S_OK, CControlParamSet::FlushPlugInEnvelopes(static_cast<IMediaParams*>(&plugIn)));
    EXPECT_EQ(2, plugIn.flushes);
    EXPECT_EQ(3u, plugIn.flushedIndexes);
    EXPECT_EQ(1u, plugIn.refs);
}

TEST_F(EnvelopeTargetTest, WarmWindowsAllocateNothing)
{
    // Warm up: a handle's target, a few chunks and their segment storage.
    LONG t = 0;
    for (int i = 0; i < 4; ++i, t += 960)
    {
        clock.position = t - 960;
        ASSERT_EQ(S_OK, Window(t, t + 960, {{t + 10, 0.1f}, {t + 20, 0.9f}}, set.first));
    }
    RenderChecks::Take();
    {
        CRenderScope render;
        for (int i = 0; i < 64; ++i, t += 960)
        {
            clock.position = t - 960;
            set.ClearEnvelopePoints();
            set.AddAutomationPoint(Automation(t + 10, set.first, 0.1f));
            set.AddAutomationPoint(Automation(t + 20, set.first, 0.9f));
            set.SendEnvelopes(t, t + 960);
        }
    }
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, counts.llBlockingWaits);
    // The last window's points, the window the position is in and the one that ends right at
    // the position (its tag is not below it), behind the lead-in.
    EXPECT_EQ(7u, plugIn.sent.size());
}

// The render path never makes a target or grows one: a point whose handle has no target yet, or
// that finds its window full, is dropped, counted and asked for. The preparation on the UI thread
// makes the missed handle's target with the least room, asks the plug-in parameter for room for
// its sends, and gives a target that ran short twice its room; a handle whose automation holds
// more points gets room for them.
TEST_F(EnvelopeTargetTest, TargetsAreMadeOffTheRenderPathAndWhatFindsNoRoomThereIsAskedFor)
{
    CControlParamSet::TakeEnvelopeRoomDue();
    auto window = [&](LONG t0, int nPoints) {
        CRenderScope render;
        set.ClearEnvelopePoints();
        for (int i = 0; i < nPoints; ++i)
            set.AddAutomationPoint(Automation(t0 + i, set.first, 0.5f));
        return set.SendEnvelopes(t0, t0 + 960);
    };
    RenderChecks::Take();
    EXPECT_EQ(S_OK, window(0, 1));
    EXPECT_EQ(0, RenderChecks::Take().llAllocations);
    EXPECT_TRUE(set.GetEnvelopeTargets().empty());
    EXPECT_EQ(1, set.GetMissedPointCount());
    EXPECT_TRUE(CControlParamSet::TakeEnvelopeRoomDue());

    ASSERT_EQ(S_OK, set.PrepareEnvelopeTargets({}));
    ASSERT_EQ(1u, set.GetEnvelopeTargets().count(set.first));
    CEnvelopeTarget& target = *set.GetEnvelopeTargets().at(set.first);
    EXPECT_EQ(CEnvelopeTarget::kMinWindowPoints, target.GetWindowRoom());
    EXPECT_EQ(1u, plugIn.reservedIndex);
    EXPECT_EQ(target.GetSendRoom(), plugIn.reserved);

    // 30 points in a window of room for 16: the first 16 go, behind the lead-in.
    RenderChecks::Take();
    EXPECT_EQ(S_OK, window(960, 30));
    EXPECT_EQ(0, RenderChecks::Take().llAllocations);
    EXPECT_EQ(17u, plugIn.sent.size());
    EXPECT_EQ(14, target.GetDroppedCount());
    EXPECT_TRUE(target.IsRoomDue());
    EXPECT_TRUE(CControlParamSet::TakeEnvelopeRoomDue());
    ASSERT_EQ(S_OK, set.PrepareEnvelopeTargets({}));
    EXPECT_EQ(32u, target.GetWindowRoom());
    EXPECT_FALSE(target.IsRoomDue());
    clock.position = 1930;   // the last window has played
    EXPECT_EQ(S_OK, window(1920, 30));
    EXPECT_EQ(31u, plugIn.sent.size());
    EXPECT_EQ(14, target.GetDroppedCount());

    // Automation of 100 points in the owner's patterns: room for them in one window.
    ASSERT_EQ(S_OK, set.PrepareEnvelopeTargets({{set.first, 100}, {set.first + 2, 5}}));
    EXPECT_EQ(100u, target.GetWindowRoom());
    EXPECT_EQ(target.GetSendRoom(), plugIn.reserved);
    EXPECT_EQ(0u, set.GetEnvelopeTargets().count(set.first + 2)) << "a handle without record gets no target";
}

TEST(TransportEnvelopeClock, IsInstalledAndTimesThroughTheTransport)
{
    // The stopped transport: 120 BPM at 960 ticks a quarter, 44,100 Hz.
    IEnvelopeClock* pClock = GetEnvelopeClock();
    ASSERT_NE(nullptr, pClock) << "the model installs it with the transport's route";
    double dSeconds = 0.0;
    ASSERT_EQ(S_OK, pClock->TicksToSeconds(960, &dSeconds));
    EXPECT_NEAR(0.5, dSeconds, 1.0 / 44100);
    EXPECT_EQ(E_POINTER, pClock->TicksToSeconds(960, nullptr));
    EXPECT_EQ((2 * 10000000LL + 22050) / 44100, pClock->GetTwoSampleDuration());
    EXPECT_EQ(0, pClock->GetPlayPosition());
}
