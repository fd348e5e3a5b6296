// The audio side: blocks through the filter to the sinks, the events the device gets, the
// transport it is told, the requests it sends back.

#include "CTethraInstrument.h"
#include "TethraTestQueues.h"
#include "TethraStreamingTest.h"
#include "Waits.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace tethratest;

namespace
{
// Drives the filter block by block and compares what reaches the two sinks, the test library and
// the host. Events are queued with SendEvents, and each Push sends one block of 441 frames through
// the input, which drives the device once unless the filter lock is busy. Requests from the device
// are picked up during a block but carried out only when HandleDeviceRequests runs, so those tests
// push first and handle afterwards. At 120 beats per minute and 44100 frames a second, a quarter
// note is 960 ticks, 22050 frames or 15360 device units, and the expected numbers follow from
// that.
class TethraRenderTest : public TethraStreamingTest
{
protected:
    // The stereo sink's block n: interleaved left and right.
    std::vector<float> Stereo(size_t n) { return stereoSink->Blocks().at(n).data; }
    // Returns a copy with one float per frame, half the length of the stereo block. Both helpers
    // use at(), which throws if block n has not arrived.
    std::vector<float> Mono(size_t n) { return monoSink->Blocks().at(n).data; }
    void RenderWithoutTheMonoChannel(bool defer);
};

// Holds the filter lock on a thread of its own until released.
class CLockHolder
{
public:
    // Returns only once the other thread owns the lock, so the caller can count on it being busy.
    // A separate thread is needed because a critical section lets the thread that owns it enter
    // again.
    explicit CLockHolder(CCritSec* pLock)
        : m_thread([this, pLock] {
              pLock->Lock();
              {
                  std::unique_lock<std::mutex> lock(m_mutex);
                  m_bHeld = true;
                  m_changed.notify_all();
                  // Waiting gives up m_mutex but not pLock, so the destructor can set its flag
                  // while the filter stays locked out.
                  m_changed.wait(lock, [this] { return m_bRelease; });
              }
              pLock->Unlock();
          })
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition also covers a thread that took the lock and notified before this wait
        // began.
        m_changed.wait(lock, [this] { return m_bHeld; });
    }
    ~CLockHolder()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bRelease = true;
        }
        m_changed.notify_all();
        // After the join the filter lock is free again, so the next block can take it.
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bHeld = false;
    bool m_bRelease = false;
    // Declared last because members are initialised in order: the thread uses the mutex, the
    // condition and both flags as soon as it starts.
    std::thread m_thread;
};
} // namespace

TEST_F(TethraRenderTest, ANoteAtTickZeroSoundsAtSampleZeroAndEndsAtSample22050)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    ASSERT_EQ(SendEvents({Note(0, 60, 100, 960)}), S_OK);
    // Blocks 0 to 50: the last one is needed because the note-off falls on its first frame.
    for (int block = 0; block < 51; ++block)
        ASSERT_EQ(Push(kBlock), S_OK);
    const float on = RenderedValue(0x90, 60, 100);
    const float off = RenderedValue(0x80, 60, 100);
    // 22050 = 50 blocks of 441: the note-off is the first sample of block 50.
    const std::vector<float> first = Stereo(0);
    ASSERT_EQ(first.size(), 2u * kBlock);
    EXPECT_EQ(first[0], on);   // left
    EXPECT_EQ(first[1], -on);  // right, interleaved
    EXPECT_EQ(first[2], 0.0f); // silence elsewhere
    // The test library's mono channel carries twice the left value, which tells the outputs apart.
    EXPECT_EQ(Mono(0).at(0), 2 * on);
    EXPECT_EQ(Mono(0).size(), static_cast<size_t>(kBlock));
    for (int block = 1; block < 50; ++block)
        EXPECT_EQ(Stereo(static_cast<size_t>(block))[0], 0.0f) << block;
    EXPECT_EQ(Stereo(50)[0], off);
    EXPECT_EQ(Stereo(50)[1], -off);
    EXPECT_EQ(Mono(50)[0], 2 * off);
}

TEST_F(TethraRenderTest, EventsBecomeMidiOnTheFirstEventBusAtTheirFrames)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    NivoEvent keyAft{}, patch{}, chanAft{}, wheelLow{}, wheelMid{}, wheelHigh{}, wheelMinus{};
    // The fields left at zero put these events at time 0, on channel 0 unless one is set.
    keyAft.lKind = NIVO_KEYAFTERTOUCH, keyAft.keyAft.bKey = 61, keyAft.keyAft.bAmount = 70, keyAft.bChannel = 3;
    patch.lKind = NIVO_PATCH, patch.patch.bPatch = 5, patch.patch.bSecond = 9;
    chanAft.lKind = NIVO_CHANAFTERTOUCH, chanAft.chanAft.bAmount = 33;
    wheelLow.lKind = wheelMid.lKind = wheelHigh.lKind = wheelMinus.lKind = NIVO_WHEEL;
    wheelLow.wheel.nValue = -8192, wheelMid.wheel.nValue = 0, wheelHigh.wheel.nValue = 8191, wheelMinus.wheel.nValue = -1;
    // 10 ticks = 229 samples (22050 / 96 rounded down).
    std::vector<NivoEvent> events = {Note(10, 64, 90, 960), keyAft, Controller(0, 7, 100, 2), patch, chanAft, wheelLow, wheelMid, wheelHigh, wheelMinus};
    ASSERT_EQ(SendEvents(events), S_OK);
    ASSERT_EQ(Push(kBlock), S_OK);
    auto drive = rewire.LastDrive(kTestSynth);
    // Wheel values are shifted by 8192 and split into two 7-bit halves, the low one first: -8192
    // gives 0, 0; 0 gives 0, 64; 8191 gives 127, 127; and -1 becomes 8191, which gives 127, 63.
    // The note was sent first but is due at tick 10, so it comes last.
    struct Expected
    {
        int status, data1, data2, channel, offset;
    };
    const Expected expected[] = {
        {0xA0, 61, 70, 3, 0},     {0xB0, 7, 100, 2, 0},  {0xC0, 5, 9, 0, 0},   {0xD0, 33, 0, 0, 0},
        {0xE0, 0, 0, 0, 0},       {0xE0, 0, 64, 0, 0},   {0xE0, 127, 127, 0, 0}, {0xE0, 127, 63, 0, 0},
        {0x90, 64, 90, 0, 229},
    };
    ASSERT_EQ(drive->lEventCount, 9);
    for (int i = 0; i < 9; ++i)
    {
        const RWM2Event& e = drive->aEvents[i];
        EXPECT_EQ(e.wKind, RWM2_EVENT_MIDI);
        EXPECT_EQ(e.midi.wBus, 2) << i; // the device's first event bus
        EXPECT_EQ(e.midi.wStatus, expected[i].status) << i;
        EXPECT_EQ(e.midi.wData1, expected[i].data1) << i;
        EXPECT_EQ(e.midi.wData2, expected[i].data2) << i;
        EXPECT_EQ(e.midi.wChannel, expected[i].channel) << i;
        EXPECT_EQ(e.midi.lFrameOffset, expected[i].offset) << i;
    }
    EXPECT_EQ(Stereo(0)[2 * 229], RenderedValue(0x90, 64, 90));
}

TEST_F(TethraRenderTest, TheModeFollowsTheTransportAndTheHoldValue)
{
    ConnectAndPause();
    // Times carry 16 fraction bits, so this is tick 960. A tick is 16 device units, which gives
    // the 15360 expected while stopped.
    host.PutTime(0, 960LL << 16); // the host's now position while stopped
    struct Step
    {
        const char* what;
        int start;              // -1: no Start call before the block
        int hold;
        bool discontinuity;
        REFERENCE_TIME at;      // the block's start when discontinuous
        LONG mode;
        LONG position;          // 15360 per quarter note
    };
    // The steps build on each other. A playing block moves the position by 441 * 15360 / 22050 =
    // 307.2, cut to 307. The held block counts as well: after the release the position is that of
    // the fourth block, 921, and the mode is a jump because the device was stopped in between.
    const Step steps[] = {
        {"stopped: the host's position", -1, 0, false, 0, RWM2_MODE_STOPPED, 15360},
        {"the first block after the start", 0, 0, true, 0, RWM2_MODE_JUMPED, 0},
        {"playing on", -1, 0, false, 0, RWM2_MODE_PLAYING, 441 * 15360 / 22050},
        {"held: stopped, the host's position", -1, 1, false, 0, RWM2_MODE_STOPPED, 15360},
        {"released again: a jump", -1, 0, false, 0, RWM2_MODE_JUMPED, 3 * 441 * 15360 / 22050},
        {"backwards: a jump", -1, 0, true, 0, RWM2_MODE_JUMPED, 0},
        {"on from there", -1, 0, false, 0, RWM2_MODE_PLAYING, 441 * 15360 / 22050},
    };
    for (const Step& step : steps)
    {
        if (step.start >= 0)
        {
            ASSERT_EQ(filter->Start(step.start), S_OK);
        }
        // Set before each block, since the hold value stays in force until it is changed.
        filter->SetHostPlayState(step.hold);
        ASSERT_EQ(Push(kBlock, step.discontinuity, step.at), S_OK) << step.what;
        auto drive = rewire.LastDrive(kTestSynth);
        EXPECT_EQ(drive->lMode, step.mode) << step.what;
        EXPECT_EQ(drive->lPlayPosition, step.position) << step.what;
        EXPECT_EQ(drive->lFrames, kBlock) << step.what;
        // The host's maps: 120 beats per minute, 3/4.
        EXPECT_EQ(drive->lTempo, 120000) << step.what;
        EXPECT_EQ(drive->lSignatureNumerator, 3) << step.what;
        EXPECT_EQ(drive->lSignatureDenominator, 4) << step.what;
    }
}

// Leaves one output unrendered and checks both ways of passing on silence. With defer set the
// block is flagged silent; without it the samples themselves must be zero. The stereo output has
// to carry the note in both cases.
void TethraRenderTest::RenderWithoutTheMonoChannel(bool defer)
{
    rewire.SetUnrendered(kTestSynth, 1u << 2); // the mono channel
    ConnectAndPause(defer);
    ASSERT_EQ(filter->Start(0), S_OK);
    ASSERT_EQ(SendEvents({Note(0, 60, 100, 960)}), S_OK);
    ASSERT_EQ(Push(kBlock), S_OK);
    const auto block = monoSink->Blocks().back();
    // Even a silent block keeps its full length of 441 frames.
    ASSERT_EQ(block.data.size(), static_cast<size_t>(kBlock));
    if (defer)
        EXPECT_TRUE(block.flaggedSilent);
    else
        EXPECT_EQ(block.data[0], 0.0f) << "cleared over all it carries";
    EXPECT_FALSE(stereoSink->Blocks().back().flaggedSilent);
    EXPECT_EQ(Stereo(0)[0], RenderedValue(0x90, 60, 100));
}

TEST_F(TethraRenderTest, AChannelTheDeviceDoesNotRenderGoesOutFlaggedSilent)
{
    RenderWithoutTheMonoChannel(true);
}

TEST_F(TethraRenderTest, AChannelTheDeviceDoesNotRenderGoesOutCleared)
{
    RenderWithoutTheMonoChannel(false);
}

TEST_F(TethraRenderTest, A1500EventBlockSendsTheFirst1024AndTheRestNextBlock)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    std::vector<NivoEvent> events;
    for (int i = 0; i < 1500; ++i)
        events.push_back(Controller(0, i % 120, i % 128));
    ASSERT_EQ(SendEvents(events), S_OK);
    ASSERT_EQ(Push(kBlock), S_OK);
    auto first = rewire.LastDrive(kTestSynth);
    // A block carries at most 1024 events, so 1500 - 1024 = 476 are left for the next one.
    ASSERT_EQ(first->lEventCount, 1024);
    EXPECT_EQ(first->aEvents[1023].midi.wData1, 1023 % 120);
    ASSERT_EQ(Push(kBlock), S_OK);
    auto second = rewire.LastDrive(kTestSynth);
    ASSERT_EQ(second->lEventCount, 476);
    // Controllers count up modulo 120, so the last one sent is 63 and the first held back is 64; a
    // lost or reordered event would break the sequence.
    EXPECT_EQ(second->aEvents[0].midi.wData1, 1024 % 120); // in order, at the block's start
    EXPECT_EQ(second->aEvents[0].midi.lFrameOffset, 0);
}

TEST_F(TethraRenderTest, BeyondTheLimitNoteOffsOfSoundingNotesGoFirst)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    // 64 notes sound from the first block; they end in block 5 (100 ticks = sample 2296, frame
    // 91), after 1100 controllers at its start (96 ticks = sample 2205).
    std::vector<NivoEvent> notes;
    for (int key = 0; key < 64; ++key)
        notes.push_back(Note(0, key, 100, 100));
    ASSERT_EQ(SendEvents(notes), S_OK);
    std::vector<NivoEvent> flood;
    // The values count up modulo 128 and later show which controller was the first to be held
    // back.
    for (int i = 0; i < 1100; ++i)
        flood.push_back(Controller(96, 1, i % 128));
    ASSERT_EQ(SendEvents(flood), S_OK);
    for (int block = 0; block < 6; ++block)
        ASSERT_EQ(Push(kBlock), S_OK);
    // The note-offs take their places first; 960 controllers fill the block, in time order.
    auto drive = rewire.LastDrive(kTestSynth);
    // Places are given out by importance but the block is still sorted by time: 1024 - 64 = 960
    // controllers at frame 0, then the 64 note-offs at frame 91. Leaving out a note-off would let
    // its note sound on.
    ASSERT_EQ(drive->lEventCount, 1024);
    for (int i = 0; i < 960; ++i)
        ASSERT_EQ(drive->aEvents[i].midi.wStatus, 0xB0) << i;
    for (int i = 960; i < 1024; ++i)
    {
        EXPECT_EQ(drive->aEvents[i].midi.wStatus, 0x80) << i;
        EXPECT_EQ(drive->aEvents[i].midi.lFrameOffset, 91) << i;
    }
    // The other 140 controllers open the next block.
    ASSERT_EQ(Push(kBlock), S_OK);
    drive = rewire.LastDrive(kTestSynth);
    ASSERT_EQ(drive->lEventCount, 140);
    // Controllers 0 to 959 went out, so the next one is number 960, with the value 960 % 128 = 64.
    EXPECT_EQ(drive->aEvents[0].midi.wData2, 960 % 128);
    EXPECT_EQ(drive->aEvents[0].midi.lFrameOffset, 0);
}

TEST_F(TethraRenderTest, ABusyLockSendsASilentBlockAndTheEventsComeNextBlock)
{
    ConnectAndPause();
    ASSERT_EQ(filter->Start(0), S_OK);
    ASSERT_EQ(Push(kBlock), S_OK);
    {
        // The filter's COrbi part is the lock that the render path needs. The holder lives until
        // the end of this scope, so the lock is free again for the push after it.
        CLockHolder holder(static_cast<Tethra::COrbi*>(filter.get()));
        // The events wait in the inbox, the block goes out silent and flagged.
        ASSERT_EQ(SendEvents({Note(30, 62, 80, 960)}), S_OK); // 30 ticks = sample 689: block 1
        EXPECT_EQ(filter->GetDeferredEvents(), 2 - 1); // one event in the inbox (its note-off comes later)
        ASSERT_EQ(Push(kBlock), S_OK);
        EXPECT_TRUE(stereoSink->Blocks().back().flaggedSilent);
        EXPECT_TRUE(monoSink->Blocks().back().flaggedSilent);
        EXPECT_EQ(filter->GetMissedBlocks(), 1);
    }
    ASSERT_EQ(Push(kBlock), S_OK);
    auto drive = rewire.LastDrive(kTestSynth);
    ASSERT_EQ(drive->lEventCount, 1);
    EXPECT_EQ(drive->aEvents[0].midi.wStatus, 0x90);
    EXPECT_EQ(drive->aEvents[0].midi.lFrameOffset, 0); // due in the missed block: at once
    // Two blocks have passed, 614 units after cutting, although the device was driven for only one
    // of them.
    EXPECT_EQ(drive->lPlayPosition, 2 * 441 * 15360 / 22050); // the stream went on through the miss
}

TEST_F(TethraRenderTest, TheEndOfTheStreamEndsEveryOutput)
{
    ConnectAndPause();
    ASSERT_EQ(filter->InputPin()->EndOfStream(), S_OK);
    EXPECT_EQ(stereoSink->EndsOfStream(), 1);
    EXPECT_EQ(monoSink->EndsOfStream(), 1);
}

// ---- requests ---------------------------------------------------------------------------------

TEST_F(TethraRenderTest, ARepositionTo14745600MovesTheHostToTick921600)
{
    ConnectAndPause();
    // The request counts in device units, 16 to a tick: 14745600 / 16 = 921600.
    rewire.QueueRequest(kTestSynth, RWM2_REQUEST_REPOSITION, 14745600, 0, 0);
    ASSERT_EQ(Push(kBlock), S_OK);
    EXPECT_TRUE(host.Calls().empty()); // nothing happens on the render path
    // The host is written to only here, outside the delivery of the block.
    filter->HandleDeviceRequests();
    EXPECT_EQ(host.Time(0) >> 16, 921600);
}

TEST_F(TethraRenderTest, PlayAndStopRequestsSetTheTransport)
{
    ConnectAndPause();
    rewire.QueueRequest(kTestSynth, RWM2_REQUEST_PLAY, 0, 0, 0);
    ASSERT_EQ(Push(kBlock), S_OK);
    filter->HandleDeviceRequests();
    EXPECT_EQ(host.State(1), 1);
    rewire.QueueRequest(kTestSynth, RWM2_REQUEST_STOP, 0, 0, 0);
    ASSERT_EQ(Push(kBlock), S_OK);
    filter->HandleDeviceRequests();
    EXPECT_EQ(host.State(1), 0);
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"state 1=1", "state 1=0"}));
}

TEST_F(TethraRenderTest, ALoopRequestNeverLeavesTheHostWithAnEndBeforeItsStart)
{
    ConnectAndPause();
    // With no lag the host reads back each write at once, so the handling does not have to wait
    // for the clock.
    host.SetReadBackLag(0);
    struct Case
    {
        const char* what;
        LONGLONG currentStart, currentEnd;
        LONG newStart, newEnd; // device units
        bool startFirst;
    };
    // In the first row the new start, tick 7680, lies beyond the current end at 960, so the end
    // has to move first. In the second the new end, tick 3840, lies before the current start at
    // 15360, so the start has to move first. The other order would leave the end before the start
    // for a moment.
    const Case cases[] = {
        {"a later loop: the end first", 0, 960LL << 16, 15360 * 8, 15360 * 16, false},
        {"an earlier loop: the start first", (960LL * 16) << 16, (960LL * 32) << 16, 15360 * 2, 15360 * 4, true},
    };
    for (const Case& c : cases)
    {
        host.PutTime(1, c.currentStart);
        host.PutTime(2, c.currentEnd);
        host.PutState(1, 1); // playing: stopped for the writes, then started again
        host.ClearCalls();
        rewire.QueueRequest(kTestSynth, RWM2_REQUEST_LOOP, c.newStart, c.newEnd, 1);
        ASSERT_EQ(Push(kBlock), S_OK);
        filter->HandleDeviceRequests();
        // A device unit is a sixteenth of a tick and host times have 16 fraction bits, so the
        // shift is 16 - 4 = 12.
        const std::string start = "time 1=" + std::to_string(static_cast<LONGLONG>(c.newStart) << 12);
        const std::string end = "time 2=" + std::to_string(static_cast<LONGLONG>(c.newEnd) << 12);
        const std::vector<std::string> expected = {"state 1=0", c.startFirst ? start : end, c.startFirst ? end : start, "state 5=1",
                                                   "state 1=1"};
        EXPECT_EQ(host.Calls(), expected) << c.what;
    }
    // While the host records the loop is only kept for the device.
    host.PutState(3, 1);
    host.ClearCalls();
    rewire.QueueRequest(kTestSynth, RWM2_REQUEST_LOOP, 0, 15360, 1);
    ASSERT_EQ(Push(kBlock), S_OK);
    filter->HandleDeviceRequests();
    EXPECT_TRUE(host.Calls().empty());
    // The first block only brought the request in; it takes another one to show the device the
    // loop that was kept.
    ASSERT_EQ(Push(kBlock), S_OK);
    EXPECT_EQ(rewire.LastDrive(kTestSynth)->lLoopEnd, 15360);
}

TEST_F(TethraRenderTest, TransportWritesWaitForTheLaggingReadBack)
{
    ConnectAndPause();
    // Writes show up late when the host is read back, so each step must wait until the one before
    // it has taken effect.
    host.SetReadBackLag(3);
    host.PutState(1, 1);
    rewire.QueueRequest(kTestSynth, RWM2_REQUEST_LOOP, 15360, 15360 * 4, 0);
    ASSERT_EQ(Push(kBlock), S_OK);
    // The waits follow the platform clock: the requests are handled on a thread of their own
    // (or by the idle thread, which the moving clock wakes too) while the test moves the clock.
    std::atomic<bool> done{false};
    std::thread idle([&] {
        filter->HandleDeviceRequests();
        done = true;
    });
    EXPECT_TRUE(Waits::Until([&] {
        // The clock moves only when something is waiting on it, so each step ends a wait that has
        // really begun.
        if (clock.PendingWaits() > 0)
            clock.AdvanceBy(std::chrono::milliseconds(100));
        // The flag alone is not enough: if the idle thread took the request, the call above can
        // return before all five writes are made.
        return done && host.Calls().size() >= 5;
    }));
    idle.join();
    // The stop was waited for: the times came after it, and were taken.
    const std::vector<std::string> calls = host.Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "state 1=0");
    EXPECT_EQ(calls[1], "time 2=" + std::to_string(15360LL * 4 << 12));
    EXPECT_EQ(calls[2], "time 1=" + std::to_string(15360LL << 12));
    EXPECT_EQ(calls[3], "state 5=0");
    EXPECT_EQ(calls[4], "state 1=1");
}

TEST_F(TethraRenderTest, The129thRequestIsDroppedWhileTheAudioIsDelivered)
{
    ConnectAndPause();
    // The queue holds 128 requests, positions 0 to 127; the last one, position 128, is the one
    // dropped.
    for (int i = 0; i < 129; ++i)
        rewire.QueueRequest(kTestSynth, RWM2_REQUEST_REPOSITION, i, 0, 0);
    ASSERT_EQ(Push(kBlock), S_OK);
    EXPECT_EQ(stereoSink->Blocks().size(), 1u);
    EXPECT_EQ(monoSink->Blocks().size(), 1u);
    EXPECT_EQ(filter->GetDroppedRequests(), 1);
    host.SetReadBackLag(0);
    filter->HandleDeviceRequests();
    // Position 0 needs no write because the host is already there, which leaves 127 writes, and
    // the last of them is position 127.
    EXPECT_EQ(host.Calls().size(), 127u); // the first one finds the host there already
    EXPECT_EQ(host.Time(0), 127LL << 12);
}

TEST_F(TethraRenderTest, EventInformationRequestRereadsEveryInstanceOnTheDevice)
{
    // A second filter on the same device. It gets no blocks of its own, so its bus can change only
    // through the request that the first one receives.
    FilterRef second;
    ASSERT_EQ(second->SelectDevice("Tethra Test Synth"), S_OK);
    ASSERT_EQ(second->OpenDevice(), S_OK);
    ConnectAndPause();
    EXPECT_EQ(filter->GetEventBus(), 2);
    EXPECT_EQ(second->GetEventBus(), 2);
    // The mask now has bit 5 alone, so both filters have to move from bus 2 to bus 5 and take
    // their channel names from there.
    rewire.SetEventBuses(kTestSynth, 1u << 5);
    rewire.QueueRequest(kTestSynth, RWM2_REQUEST_EVENT_INFO, 0, 0, 0);
    rewire.QueueRequest(kTestSynth, RWM2_REQUEST_EVENT_INFO, 0, 0, 0);
    ASSERT_EQ(Push(kBlock), S_OK);
    filter->HandleDeviceRequests();
    EXPECT_EQ(filter->GetEventBus(), 5);
    EXPECT_EQ(second->GetEventBus(), 5);
    EXPECT_EQ(filter->GetInstrument(0)->GetNameText(), "Events");
    EXPECT_EQ(second->CloseDevice(0), S_OK);
}

// Counts drives against the number at the start, so each step shows whether the idle pass reached
// the device.
TEST_F(TethraRenderTest, TheIdleThreadDrivesAStoppedDeviceAndTheIdleDriveOnce)
{
    // Not streaming: the idle pass drives the device with an empty block.
    const LONG before = rewire.LastDrive(kTestSynth)->lDrives;
    filter->IdleDevice();
    auto drive = rewire.LastDrive(kTestSynth);
    EXPECT_EQ(drive->lDrives, before + 1);
    // An empty block has no frames to render but still counts as a drive, with the transport
    // reported as stopped.
    EXPECT_EQ(drive->lFrames, 0);
    EXPECT_EQ(drive->lMode, RWM2_MODE_STOPPED);
    // Streaming: only when asked, and the next block takes the request back.
    ConnectAndPause();
    filter->IdleDevice();
    // While streaming, the blocks drive the device, so an idle pass that was not asked for leaves
    // the count alone.
    EXPECT_EQ(rewire.LastDrive(kTestSynth)->lDrives, before + 1);
    filter->SetIdleDrive(TRUE);
    filter->IdleDevice();
    EXPECT_EQ(rewire.LastDrive(kTestSynth)->lDrives, before + 2);
    ASSERT_EQ(Push(kBlock), S_OK);
    filter->IdleDevice();
    // The push accounts for the third drive. Had the request survived the block, the idle pass
    // after it would have made a fourth.
    EXPECT_EQ(rewire.LastDrive(kTestSynth)->lDrives, before + 3); // the block's drive only
}
