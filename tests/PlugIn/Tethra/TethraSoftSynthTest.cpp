// The soft-synth front end: connection, scheduling on the block clock, live input, per-source
// state, start and stop, instruments.

#include "CTethraInstrument.h"
#include "HeldElsewhere.h"
#include "TethraTestQueues.h"
#include "TethraStreamingTest.h"

#include "RenderChecks.h"

#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

using namespace tethratest;

namespace
{
class TethraSoftSynthTest : public TethraStreamingTest
{
protected:
    // The events the device got with the last block.
    std::vector<RWM2Event> LastEvents()
    {
        auto drive = rewire.LastDrive(kTestSynth);
        return std::vector<RWM2Event>(drive->aEvents, drive->aEvents + drive->lEventCount);
    }
};
} // namespace

TEST(TethraSoftSynthConnect, TakesOverTheHostReferenceAndNeedsBothMaps)
{
    CTestReWire rewire;
    ASSERT_TRUE(rewire.Loaded());
    struct Case
    {
        const char* what;
        const GUID* refused;
        HRESULT result;
    };
    const Case cases[] = {
        {"a full host", nullptr, S_OK},
        {"no tempo map", &IID_INivoTempoMap, E_NOINTERFACE},
        {"no meter map", &IID_INivoMeterMap, E_NOINTERFACE},
        {"no transport: optional", &IID_IVirelTransport, S_OK},
        {"no time converter: optional", &IID_INivoTimeConverter, S_OK},
    };
    for (const Case& c : cases)
    {
        FilterRef filter;
        ASSERT_EQ(filter.hr, S_OK);
        CFakeHostSite host;
        if (c.refused != nullptr)
            host.Offer(*c.refused, false);
        host.AddRef(); // handed over with the call
        EXPECT_EQ(filter->Connect(host.Unknown()), c.result) << c.what;
        if (SUCCEEDED(c.result))
        {
            EXPECT_TRUE(filter->IsConnected()) << c.what;
            EXPECT_EQ(filter->GetHostTransport() != nullptr, c.refused != &IID_IVirelTransport) << c.what;
            host.AddRef();
            EXPECT_EQ(filter->Connect(host.Unknown()), E_UNEXPECTED) << c.what;
            EXPECT_EQ(filter->Disconnect(), S_OK);
        }
        EXPECT_EQ(host.Refs(), 1) << c.what << ": every reference given back";
    }
    FilterRef filter;
    EXPECT_EQ(filter->Connect(nullptr), E_POINTER);
}

TEST_F(TethraSoftSynthTest, ConversionsGoThroughTheHost)
{
    EXPECT_EQ(filter->TicksToSamples(960), 22050);
    EXPECT_EQ(filter->SamplesToTicks(22050), 960);
    EXPECT_EQ(filter->SamplesToHostTime(22050), 960LL << 16);
    filter->Disconnect();
    EXPECT_EQ(filter->TicksToSamples(960), 0);
}

TEST_F(TethraSoftSynthTest, LiveInputIsTimedFromItsFirstMessage)
{
    ConnectAndPause();
    // Velocity 0 is a note-off; an unknown status is skipped; the wheel is centred at 0x40 0x00.
    CTestDataQueue queue({Message(1000, 0x91, 60, 100), Message(1000, 0x91, 60, 0), Message(1000, 0xF8, 0, 0),
                          Message(1010, 0xE1, 0x00, 0x40), Message(1010, 0x81, 62, 30)});
    ASSERT_EQ(filter->OnLiveInput(7, &queue), S_OK);
    ASSERT_EQ(Push(kBlock), S_OK);
    const std::vector<RWM2Event> events = LastEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].midi.wStatus, 0x90);
    EXPECT_EQ(events[1].midi.wStatus, 0x80);
    EXPECT_EQ(events[2].midi.wStatus, 0xE0);
    EXPECT_EQ(events[2].midi.wData1, 0x00);
    EXPECT_EQ(events[2].midi.wData2, 0x40);
    EXPECT_EQ(events[2].midi.wChannel, 1);
    EXPECT_EQ(events[2].midi.lFrameOffset, 229); // 10 ticks after the first message
    EXPECT_EQ(events[3].midi.wStatus, 0x80);
    // Live input is taken without a host too.
    filter->Disconnect();
    CTestDataQueue more({Message(0, 0x90, 64, 1)});
    EXPECT_EQ(filter->OnLiveInput(7, &more), S_OK);
    EXPECT_EQ(filter->OnLiveInput(7, nullptr), E_POINTER);
}

TEST_F(TethraSoftSynthTest, AFailedReadKeepsWhatWasScheduled)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    CTestEventQueue queue({Controller(0, 1, 1), Controller(0, 2, 2), Controller(0, 3, 3)});
    queue.failAt = 2;
    EXPECT_EQ(filter->OnEvents(0, 0, 1, &queue), E_ACCESSDENIED);
    ASSERT_EQ(Push(kBlock), S_OK);
    EXPECT_EQ(LastEvents().size(), 2u);
    CTestDataQueue live({Message(0, 0xB0, 4, 4), Message(0, 0xB0, 5, 5)});
    live.failAt = 1;
    EXPECT_EQ(filter->OnLiveInput(1, &live), E_ACCESSDENIED);
    ASSERT_EQ(Push(kBlock), S_OK);
    EXPECT_EQ(LastEvents().size(), 1u);
}

TEST_F(TethraSoftSynthTest, StopReleasesHeldNotesAndStartDiscardsWhatWasPending)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    ASSERT_EQ(SendEvents({Note(0, 60, 100, 9600), Controller(960, 7, 1)}), S_OK);
    ASSERT_EQ(Push(kBlock), S_OK);
    ASSERT_EQ(LastEvents().size(), 1u); // the note-on
    ASSERT_EQ(filter->Stop(0), S_OK);
    EXPECT_FALSE(filter->IsStarted());
    ASSERT_EQ(Push(kBlock), S_OK);
    std::vector<RWM2Event> events = LastEvents();
    ASSERT_EQ(events.size(), 1u); // its note-off at once; the controller is dropped
    EXPECT_EQ(events[0].midi.wStatus, 0x80);
    EXPECT_EQ(events[0].midi.lFrameOffset, 0);
    // A new start empties the pending set.
    ASSERT_EQ(SendEvents({Note(960, 61, 100, 960)}), S_OK);
    ASSERT_EQ(filter->Start(0), S_OK);
    EXPECT_EQ(filter->GetPendingCount(), 0u);
}

TEST_F(TethraSoftSynthTest, LateEventsPlayAtTheStartOfTheNextBlock)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Push(kBlock), S_OK);
    ASSERT_EQ(SendEvents({Controller(0, 7, 99)}), S_OK); // due long ago
    ASSERT_EQ(Push(kBlock), S_OK);
    const std::vector<RWM2Event> events = LastEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].midi.lFrameOffset, 0);
}

TEST_F(TethraSoftSynthTest, LoopsShiftTheEventClock)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    // The loop moves the clock by the difference of its two ticks: tick 960 comes at sample 0.
    ASSERT_EQ(filter->Loop(960, 0), S_OK);
    ASSERT_EQ(SendEvents({Controller(960, 7, 1)}), S_OK);
    ASSERT_EQ(Push(kBlock), S_OK);
    ASSERT_EQ(LastEvents().size(), 1u);
}

// The transport's notifications reach the synth on the render path and never wait for the
// filter lock there: while another thread holds it, a loop, a start or a stop is kept aside and
// done by the next render-path call that gets the lock, before that call's own work.
TEST_F(TethraSoftSynthTest, StartLoopAndStopOnTheRenderPathNeverWaitForTheLock)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    CCritSec* pLock = static_cast<Tethra::COrbi*>(filter.get());
    auto whileHeldElsewhere = [pLock](const std::function<void()>& calls) {
        WhileHeldElsewhere(pLock, [&] {
            CRenderScope render;
            calls();
        });
    };
    auto sendInRender = [this](const std::vector<NivoEvent>& events) {
        CRenderScope render;
        return SendEvents(events);
    };

    RenderChecks::Take();
    // A loop kept aside shifts the clock before the next window's events: tick 960 at sample 0.
    whileHeldElsewhere([&] { EXPECT_EQ(filter->Loop(960, 0), S_OK); });
    ASSERT_EQ(sendInRender({Controller(960, 7, 1)}), S_OK);
    ASSERT_EQ(Push(kBlock), S_OK);
    ASSERT_EQ(LastEvents().size(), 1u);
    EXPECT_EQ(LastEvents()[0].midi.lFrameOffset, 0);

    // A start kept aside empties the pending set and voids the loops kept before it; the events
    // deferred after it belong to it.
    ASSERT_EQ(sendInRender({Note(3840, 61, 100, 960)}), S_OK);
    ASSERT_EQ(filter->GetPendingCount(), 2u);
    whileHeldElsewhere([&] {
        EXPECT_EQ(filter->Loop(0, 3840), S_OK);
        EXPECT_EQ(filter->Start(0), S_OK);
        EXPECT_EQ(filter->OnEvents(0, 0, 1, nullptr), E_POINTER);
    });
    EXPECT_EQ(filter->GetPendingCount(), 2u);
    ASSERT_EQ(sendInRender({Controller(0, 7, 2)}), S_OK);
    EXPECT_EQ(filter->GetPendingCount(), 1u);
    ASSERT_EQ(Push(kBlock), S_OK);
    ASSERT_EQ(LastEvents().size(), 1u);
    EXPECT_EQ(LastEvents()[0].midi.lFrameOffset, 0);

    // A stop kept aside is done by the next block.
    whileHeldElsewhere([&] { EXPECT_EQ(filter->Stop(0), S_OK); });
    EXPECT_TRUE(filter->IsStarted());
    {
        CRenderScope render;
        ASSERT_EQ(Push(kBlock), S_OK);
    }
    EXPECT_FALSE(filter->IsStarted());
    EXPECT_EQ(0, RenderChecks::Take().llBlockingWaits);
}

// Events that wait in the inbox while another thread holds the lock keep their place among the
// loops kept aside or done beside them: an event sent before a loop is timed before the loop
// shifts the clock, one sent after it with the shift, whether the loop itself was kept aside or
// got the lock. The device hears each at its own frame (controller value: 1 before, 2 after).
TEST_F(TethraSoftSynthTest, EventsWaitingForTheLockKeepTheirPlaceAmongTheLoops)
{
    ConnectAndPause();
    CCritSec* pLock = static_cast<Tethra::COrbi*>(filter.get());
    auto whileHeldElsewhere = [pLock](const std::function<void()>& calls) { WhileHeldElsewhere(pLock, calls); };
    // Tick 96 is frame 2205; the loop (960 to 0) moves tick 1152 to frame 4410.
    for (const bool bLoopKeptAside : {true, false})
    {
        SCOPED_TRACE(bLoopKeptAside ? "the loop kept aside" : "the loop gets the lock");
        ASSERT_EQ(filter->Start(0), S_OK);
        RenderChecks::Take();
        whileHeldElsewhere([&] {
            CRenderScope render;
            EXPECT_EQ(SendEvents({Controller(96, 7, 1)}), S_OK);
            if (bLoopKeptAside)
            {
                EXPECT_EQ(filter->Loop(960, 0), S_OK);
            }
        });
        if (!bLoopKeptAside)
        {
            CRenderScope render;
            EXPECT_EQ(filter->Loop(960, 0), S_OK);
        }
        whileHeldElsewhere([&] {
            CRenderScope render;
            EXPECT_EQ(SendEvents({Controller(1152, 7, 2)}), S_OK);
        });
        std::vector<std::pair<LONG, WORD>> heard; // frame, controller value
        for (LONG block = 0; block < 12; ++block)
        {
            {
                CRenderScope render;
                ASSERT_EQ(Push(kBlock), S_OK);
            }
            for (const RWM2Event& e : LastEvents())
                heard.emplace_back(block * kBlock + e.midi.lFrameOffset, e.midi.wData2);
        }
        EXPECT_EQ(0, RenderChecks::Take().llBlockingWaits);
        const std::vector<std::pair<LONG, WORD>> expected = {{2205, 1}, {4410, 2}};
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(filter->GetDroppedEvents(), 0);
    }
}

TEST_F(TethraSoftSynthTest, SourceStateChangesChannelsNotesAndMutes)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    struct Case
    {
        const char* what;
        std::vector<NivoNotification> notifications;
        std::vector<NivoEvent> events;
        LONG origin; // 2 sequenced, 1 live
        std::vector<std::array<int, 3>> expected; // status, key or number, channel
    };
    const Case cases[] = {
        {"override channel", {{0, 11, 3, 0}}, {Note(0, 60, 100, 960, 5)}, 2, {{0x90, 60, 3}}},
        {"key and velocity offsets, clamped", {{4, 12, 100, 0}, {5, 12, 20, 0}}, {Note(0, 60, 100, 960)}, 2, {{0x90, 127, 0}}},
        {"muted: notes dropped, controllers pass", {{1, 13, 1, 0xFF}}, {Note(0, 60, 100, 960), Controller(0, 7, 1)}, 2, {{0xB0, 7, 0}}},
    };
    for (const Case& c : cases)
    {
        const LONG source = c.notifications.front().source;
        for (const NivoNotification& n : c.notifications)
            ASSERT_EQ(filter->Notify(&n), S_OK);
        ASSERT_EQ(SendEvents(c.events, source), S_OK);
        ASSERT_EQ(Push(kBlock), S_OK);
        const std::vector<RWM2Event> events = LastEvents();
        ASSERT_EQ(events.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ(events[i].midi.wStatus, c.expected[i][0]) << c.what;
            EXPECT_EQ(events[i].midi.wData1, c.expected[i][1]) << c.what;
            EXPECT_EQ(events[i].midi.wChannel, c.expected[i][2]) << c.what;
        }
        ASSERT_EQ(filter->Start(0), S_OK);
    }
    // A muted source's live notes pass with flag 0x08.
    NivoNotification flags{1, 14, 0x09, 0xFF};
    ASSERT_EQ(filter->Notify(&flags), S_OK);
    CTestDataQueue live({Message(0, 0x90, 50, 60)});
    ASSERT_EQ(filter->OnLiveInput(14, &live), S_OK);
    ASSERT_EQ(Push(kBlock), S_OK);
    EXPECT_EQ(LastEvents().size(), 1u);
    EXPECT_EQ(filter->Notify(nullptr), E_POINTER);
}

TEST_F(TethraSoftSynthTest, InstrumentsByChannel)
{
    INivoInstrument* pInstrument = nullptr;
    EXPECT_EQ(filter->GetInstrument(-1, &pInstrument), E_INVALIDARG);
    EXPECT_EQ(pInstrument, nullptr);
    EXPECT_EQ(filter->GetInstrument(0, nullptr), E_POINTER);
    ASSERT_EQ(filter->GetInstrument(17, &pInstrument), S_OK);
    EXPECT_EQ(pInstrument, static_cast<INivoInstrument*>(filter->GetInstrument(1)));
    char name[64];
    ASSERT_EQ(pInstrument->GetName(name, 64), S_OK);
    EXPECT_STREQ(name, "Bass"); // bus 2, channel 1 of the open device
    pInstrument->Release();
}

TEST_F(TethraSoftSynthTest, TheInputPortKeepsOneCallback)
{
    INivoInputCallback* pCallback = nullptr;
    EXPECT_EQ(filter->GetInputCallback(&pCallback), S_FALSE);
    EXPECT_EQ(pCallback, nullptr);
    EXPECT_EQ(filter->GetInputCallback(nullptr), E_POINTER);
    CFakeHostSite other;
    ASSERT_EQ(filter->SetInputCallback(&other), S_OK);
    EXPECT_EQ(other.Refs(), 2);
    ASSERT_EQ(filter->GetInputCallback(&pCallback), S_OK);
    EXPECT_EQ(pCallback, static_cast<INivoInputCallback*>(&other));
    pCallback->Release();
    ASSERT_EQ(filter->SetInputCallback(nullptr), S_OK);
    EXPECT_EQ(other.Refs(), 1);
}
