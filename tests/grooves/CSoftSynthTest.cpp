#include "CInstrument.h"
#include "CNivoDataQueue.h"
#include "CNivoEventQueue.h"
#include "CSoftSynth.h"
#include "FakeNivoHost.h"
#include "HeldElsewhere.h"
#include "RenderCheck.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace
{
// A host data queue holding the given short messages, each at tick 0 (one reference).
CNivoDataQueue* MessagesQueue(std::initializer_list<DWORD> messages)
{
    CNivoDataQueue* pQueue = CNivoDataQueue::Create();
    for (DWORD m : messages)
    {
        NivoData record{0, m};
        pQueue->Add(&record);
    }
    return pQueue;
}

// A processing object that keeps every event, and a synth around it with its own IUnknown.
class CTestOrbi : public COrbi
{
public:
    HRESULT Initialize() override { return S_OK; }
    HRESULT IsValidInputFormat(const WAVEFORMATEX*) override { return S_OK; }
    HRESULT IsValidOutputFormat(const WAVEFORMATEX*) override { return S_OK; }
    HRESULT IsValidTransform(const WAVEFORMATEX*, const WAVEFORMATEX*) override { return S_OK; }
    HRESULT SuggestOutputFormat(WAVEFORMATEX*) override { return S_OK; }
    HRESULT Process(LONGLONG, OrbiBuffer*, OrbiBuffer*, LONG, LONGLONG, std::vector<OrbiEvent>* events) override
    {
        eventsProcessed = events != nullptr ? events->size() : 0;
        return S_FALSE;
    }
    HRESULT OnEvent(OrbiEvent*) override { return S_OK; }
    HRESULT AcceptNote(OrbiEvent* pEvent) override
    {
        ++notesAccepted;
        lastNote = *pEvent;
        return S_OK;
    }
    HRESULT ReleaseEvent(OrbiEvent*, BOOL) override { return S_FALSE; }
    HRESULT UpdateSampleRate() override { return S_OK; }
    HRESULT OnStop() override
    {
        ++stops;
        return S_OK;
    }
    int PersistGetSize() override { return 0; }
    HRESULT PersistLoad(IStream*) override { return S_OK; }
    HRESULT PersistSave(IStream*) override { return S_OK; }
    HRESULT RefreshParams() override { return S_OK; }
    HRESULT OnStart(LONGLONG) override { return S_OK; }
    int stops = 0;
    int notesAccepted = 0;
    OrbiEvent lastNote{};
    size_t eventsProcessed = 0; // the active events the last block rendered with
};

class CTestSynth : public CTestOrbi, public CSoftSynth
{
public:
    explicit CTestSynth(const SoftSynthOptions& options) : CSoftSynth(this, options, nullptr)
    {
        WAVEFORMATEX wfx{3, 2, 44100, 44100 * 8, 8, 32, 0};
        m_wfxIn = m_wfxOut = wfx;
        SetSynthContext(this);
    }
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT AddOutputPin(const char*, DWORD*) override { return E_NOTIMPL; }
    HRESULT RemoveOutputPin(DWORD) override { return E_NOTIMPL; }
    HRESULT RemoveAllOutputPins() override { return E_NOTIMPL; }
    void* FindOutputPin(DWORD) override { return nullptr; }
    LONG GetOutputPinCount() override { return 0; }
    LONG GetOutputPinId(LONG) override { return -1; }
};

SoftSynthOptions GrooveOptions()
{
    return SoftSynthOptions{u"GroovePlayer", TRUE, TRUE, 120.0};
}

// The frame connected to a host that gives it a meter map.
void ConnectToMeteredHost(CTestSynth& synth, CFakeNivoHost& host)
{
    host.SetMeterMap(true);
    host.AddRef();
    ASSERT_EQ(S_OK, synth.Connect(host.Unknown()));
}
} // namespace

TEST(CInstrument, NameListsAreTitledEmptyAndMadeOnce)
{
    CInstrument* instrument = new CInstrument(u"GroovePlayer");
    instrument->AddRef();
    char name[32];
    ASSERT_EQ(instrument->GetName(name, sizeof(name)), S_OK);
    EXPECT_STREQ(name, "GroovePlayer");
    EXPECT_EQ(instrument->GetName(name, 12), E_POINTER);
    INivoNameList* a = nullptr;
    INivoNameList* b = nullptr;
    ASSERT_EQ(instrument->GetPatchNames(3, &a), S_OK);
    ASSERT_EQ(instrument->GetPatchNames(3, &b), S_OK);
    EXPECT_EQ(a, b);
    char title[300];
    ASSERT_EQ(a->GetTitle(title, sizeof(title)), S_OK);
    EXPECT_STREQ(title, "GroovePlayer Patches");
    LONG size = 0;
    a->GetSize(&size);
    EXPECT_EQ(size, 128);
    for (LONG i = 0; i < 128; ++i)
    {
        char entry[8] = "x";
        ASSERT_EQ(a->GetName(i, entry, sizeof(entry)), S_OK);
        ASSERT_STREQ(entry, "");
    }
    char entry[8];
    EXPECT_EQ(a->GetName(128, entry, sizeof(entry)), E_INVALIDARG);
    a->Release();
    b->Release();
    INivoNameList* notes = nullptr;
    EXPECT_EQ(instrument->GetNoteNames(0, 5, &notes), S_FALSE);
    ASSERT_NE(notes, nullptr);
    notes->Release();
    INivoNameList* rpns = nullptr;
    ASSERT_EQ(instrument->GetRpnNames(&rpns), S_OK);
    rpns->GetSize(&size);
    EXPECT_EQ(size, 16383);
    rpns->Release();
    EXPECT_EQ(instrument->GetPatchNames(16384, &a), E_INVALIDARG);
    EXPECT_EQ(instrument->HasPatch(0, 0), S_FALSE);
    EXPECT_EQ(instrument->IsPatchValid(0, 128), E_INVALIDARG);
    LONG* banks = nullptr;
    LONG count = 0;
    ASSERT_EQ(instrument->GetBanks(&banks, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(banks[0], 0);
    CoTaskMemFree(banks);
    instrument->Release();
}

TEST(CSoftSynth, ShortMessagesBecomeEventsAsTheStandardSays)
{
    CTestSynth synth(GrooveOptions());
    CNivoDataQueue* pSilent = MessagesQueue({0});
    EXPECT_EQ(synth.OnLiveInput(0, pSilent), E_UNEXPECTED); // no tempo map yet
    EXPECT_EQ(synth.OnLiveInput(0, nullptr), E_POINTER);
    pSilent->Release();
    // The groove player's version needs the meter map too: a host with only a tempo map fails.
    CFakeNivoHost host(true, false);
    host.AddRef();
    EXPECT_EQ(synth.Connect(host.Unknown()), E_NOINTERFACE);
    EXPECT_EQ(host.Refs(), 1);

    SoftSynthOptions phaserLike{u"Phaser", FALSE, FALSE, 120.0};
    CTestSynth synth2(phaserLike);
    host.AddRef();
    ASSERT_EQ(synth2.Connect(host.Unknown()), S_OK);
    CNivoDataQueue* pMessages = MessagesQueue({
        0x90 | (60 << 8) | (0 << 16),    // note-on of velocity 0: a note off
        0xE0 | (0x00 << 8) | (0x40 << 16), // wheel centre
        0xE1 | (0x7F << 8) | (0x7F << 16), // wheel top
        0xF8,                              // skipped
    });
    ASSERT_EQ(synth2.OnLiveInput(0, pMessages), S_OK);
    pMessages->Release();
    ASSERT_EQ(synth2.GetPendingCount(), 3u);
    ASSERT_EQ(synth2.PrepareBlock(100), S_OK);
    std::vector<OrbiEvent>& active = *synth2.GetActiveEvents();
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(static_cast<LONG>(active[0].event.lKind), static_cast<LONG>(NIVO_NOTE));
    EXPECT_EQ(static_cast<int>(active[0].event.note.bVelocity), 0);
    EXPECT_EQ(static_cast<int>(active[1].event.wheel.nValue), 0);
    EXPECT_EQ(static_cast<int>(active[2].event.wheel.nValue), 8191);
    EXPECT_EQ(static_cast<int>(active[2].event.bChannel), 1);
    synth2.Disconnect();
    EXPECT_EQ(host.Refs(), 1);
}

TEST(CSoftSynth, ChannelOverrideAndFixedTempoConversions)
{
    SoftSynthOptions options{u"Phaser", FALSE, FALSE, 120.0};
    CTestSynth synth(options);
    // Without a tempo map the fixed-tempo conversions use the default tempo.
    EXPECT_EQ(synth.TicksFixedToSamples(960LL * 65536), 22050);
    EXPECT_EQ(synth.SamplesToTicksFixed(22050), 960LL * 65536);
    EXPECT_EQ(synth.TicksToSamples(960), 0);
    EXPECT_EQ(synth.GetSampleRate(), 44100);

    CFakeNivoHost host(true, false);
    host.AddRef();
    ASSERT_EQ(synth.Connect(host.Unknown()), S_OK);
    NivoNotification override{0, 5, 3, 0};
    ASSERT_EQ(synth.Notify(&override), S_OK);
    CNivoDataQueue* pNote = MessagesQueue({0x95 | (60 << 8) | (100 << 16)});
    ASSERT_EQ(synth.OnLiveInput(0, pNote), S_OK);
    pNote->Release();
    ASSERT_EQ(synth.PrepareBlock(64), S_OK);
    ASSERT_EQ(synth.GetActiveEvents()->size(), 1u);
    EXPECT_EQ(static_cast<int>(synth.GetActiveEvents()->front().event.bChannel), 3);
    // The active event stays until a start or a stop empties the queue.
    synth.AdvanceSynthPosition(64);
    synth.FinishBlock(FALSE);
    EXPECT_EQ(synth.GetActiveEvents()->size(), 1u);
    synth.Stop(0);
    EXPECT_EQ(synth.GetActiveEvents()->size(), 0u);
    EXPECT_EQ(synth.stops, 0); // this version calls no stop hook
    synth.Disconnect();
}

TEST(CSoftSynth, WhileRunningBothFixedConversionsFollowTheHostsConverter)
{
    // A song at 130 BPM: stopped, the fixed tempo is the tempo map's first; running, the host's
    // converter answers both ways (a beat is 20354 samples, not the default tempo's 22050).
    CTestSynth synth(SoftSynthOptions{u"Phaser", FALSE, FALSE, 120.0});
    CFakeNivoHost host(true, true, 13000);
    host.AddRef();
    ASSERT_EQ(synth.Connect(host.Unknown()), S_OK);
    ASSERT_EQ(synth.Start(0), S_OK);
    EXPECT_EQ(synth.TicksFixedToSamples(960LL * 65536), 20354);
    EXPECT_NEAR(static_cast<double>(synth.SamplesToTicksFixed(20354)), 960.0 * 65536, 65536 / 100.0);
    // Half a tick is not lost on the way.
    EXPECT_EQ(synth.TicksFixedToSamples(960LL * 65536 + 32768), std::llround(960.5 * 60 * 44100 / (130.0 * 960)));
    synth.Stop(0);
    synth.Disconnect();
}

namespace
{
// A host event queue holding the events (one reference).
CNivoEventQueue* EventsQueue(const std::vector<NivoEvent>& events)
{
    CNivoEventQueue* pQueue = nullptr;
    EXPECT_EQ(S_OK, CNivoEventQueue::Create(nullptr, static_cast<LONG>(events.size()) + 1, &pQueue));
    for (NivoEvent e : events)
        EXPECT_EQ(S_OK, pQueue->Add(&e));
    return pQueue;
}

NivoEvent TickEvent(LONG kind, LONG tick, DWORD duration = 0)
{
    NivoEvent e{};
    e.lKind = kind;
    e.lTime = tick;
    if (kind == NIVO_NOTE)
    {
        e.note.bKey = 60;
        e.note.bVelocity = 100;
        e.note.dwDuration = duration;
    }
    return e;
}
} // namespace

// A pending event whose block went by unrendered (an input sample went on unprocessed while the
// lock was held elsewhere, and the clock moved on past it) sounds at the start of the next block,
// a note keeping its length; an event still ahead waits for its own block.
TEST(CSoftSynth, AnEventWhoseBlockWentByPlaysAtTheNextBlockKeepingItsLength)
{
    CTestSynth synth(GrooveOptions());
    CFakeNivoHost host(true, true); // 120 BPM: a beat (960 ticks) is 22050 frames
    ASSERT_NO_FATAL_FAILURE(ConnectToMeteredHost(synth, host));
    ASSERT_EQ(S_OK, synth.Start(0));
    CNivoEventQueue* pQueue = EventsQueue({TickEvent(NIVO_NOTE, 26, 480), TickEvent(NIVO_CONTROLLER, 960)});
    ASSERT_EQ(S_OK, synth.OnEvents(0, 0, 0, pQueue));
    pQueue->Release();
    ASSERT_EQ(2u, synth.GetPendingCount());
    const LONGLONG llLength = synth.TicksToSamples(506) - synth.TicksToSamples(26);
    ASSERT_GT(synth.TicksToSamples(26), 441);

    synth.AdvanceSynthPosition(882);
    ASSERT_EQ(S_OK, synth.PrepareBlock(441));
    const std::vector<OrbiEvent>& active = *synth.GetActiveEvents();
    ASSERT_EQ(1u, active.size());
    EXPECT_EQ(static_cast<LONG>(NIVO_NOTE), static_cast<LONG>(active[0].event.lKind));
    EXPECT_EQ(882, active[0].time);
    EXPECT_EQ(882 + llLength, active[0].endTime);
    EXPECT_EQ(1u, synth.GetPendingCount());
    synth.Stop(0);
    synth.Disconnect();
}

// The pending list never grows past the room made at construction, also on the render path: the
// events beyond it are lost and counted, the call answers S_FALSE, and nothing is allocated.
TEST(CSoftSynth, APendingListAtItsRoomDropsAndCountsTheRestWithoutAllocating)
{
    CTestSynth synth(GrooveOptions());
    CFakeNivoHost host(true, true);
    ASSERT_NO_FATAL_FAILURE(ConnectToMeteredHost(synth, host));
    ASSERT_EQ(S_OK, synth.Start(0));
    const size_t nRoom = CSoftSynth::kPendingRoom + CSoftSynth::kDeferredEvents;
    std::vector<NivoEvent> events;
    for (size_t i = 0; i < nRoom + 3; ++i)
        events.push_back(TickEvent(NIVO_CONTROLLER, 960 + static_cast<LONG>(i)));
    CNivoEventQueue* pQueue = EventsQueue(events);
    RenderChecks::Take();
    {
        CRenderScope render;
        EXPECT_EQ(S_FALSE, synth.OnEvents(0, 0, 0, pQueue));
    }
    EXPECT_EQ(0, RenderChecks::Take().llAllocations);
    pQueue->Release();
    EXPECT_EQ(nRoom, synth.GetPendingCount());
    EXPECT_EQ(3, synth.GetPendingOverflows());
    EXPECT_EQ(0, synth.GetBusyMisses());
    synth.Stop(0);
    synth.Disconnect();
}

namespace
{
// One buffer of the frame as its input sample runs it on the render path: the lock tried, what
// was kept aside done, the block's events taken and rendered, and the clock moved on.
void RenderBlock(CTestSynth& synth, LONG frames, HRESULT expected = S_OK)
{
    CRenderScope render;
    COrbi* pLock = &synth;
    ASSERT_TRUE(pLock->TryLock());
    synth.ApplyDeferred();
    EXPECT_EQ(expected, synth.PrepareBlock(frames));
    synth.Process(0, nullptr, nullptr, 0, synth.GetSynthPosition(), synth.GetActiveEvents());
    synth.AdvanceSynthPosition(frames);
    synth.FinishBlock(FALSE);
    pLock->Unlock();
}
} // namespace

// Live messages that arrive on the render path while another thread holds the frame's lock do
// not wait for it and are not lost: they are kept aside, in the order they came, and reach the
// synth in the next buffer, at its start; neither step waits or allocates.
TEST(CSoftSynth, ALiveNoteArrivingWhileTheLockIsHeldReachesTheSynthInTheNextBuffer)
{
    CTestSynth synth(GrooveOptions());
    CFakeNivoHost host(true, true);
    ASSERT_NO_FATAL_FAILURE(ConnectToMeteredHost(synth, host));
    CNivoDataQueue* pLive = MessagesQueue({
        0xB2 | (7 << 8) | (90 << 16),  // volume on channel 3
        0x92 | (64 << 8) | (100 << 16), // a note-on
    });
    RenderBlock(synth, 441);

    RenderChecks::Take();
    WhileHeldElsewhere(static_cast<COrbi*>(&synth), [&] {
        CRenderScope render;
        EXPECT_EQ(S_OK, synth.OnLiveInput(0, pLive));
    });
    RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, synth.notesAccepted);
    EXPECT_EQ(0u, synth.GetActiveEvents()->size());

    RenderBlock(synth, 441);
    counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, synth.GetBusyMisses());
    ASSERT_EQ(1, synth.notesAccepted);
    EXPECT_EQ(64, static_cast<int>(synth.lastNote.event.note.bKey));
    EXPECT_EQ(100, static_cast<int>(synth.lastNote.event.note.bVelocity));
    EXPECT_EQ(2, static_cast<int>(synth.lastNote.event.bChannel));
    EXPECT_EQ(441, synth.lastNote.time);
    const std::vector<OrbiEvent>& active = *synth.GetActiveEvents();
    ASSERT_EQ(2u, active.size());
    EXPECT_EQ(static_cast<LONG>(NIVO_CONTROLLER), static_cast<LONG>(active[0].event.lKind));
    EXPECT_EQ(static_cast<LONG>(NIVO_NOTE), static_cast<LONG>(active[1].event.lKind));
    EXPECT_EQ(0u, synth.GetPendingCount());
    pLive->Release();
    synth.Disconnect();
}

// The active list holds far more events than a block of a double-ended queue, all made room for
// before the render path runs: a block with a full pending list's worth makes them all active and
// renders with every one, in order, without allocating. Past its room (notes still sounding,
// other events the synth keeps) a block's further events are lost and counted, and the block
// answers S_FALSE; once the notes end there is room again.
TEST(CSoftSynth, ManyActiveEventsReachTheSynthWithoutAllocatingAndOnlyAnOverflowIsLost)
{
    CTestSynth synth(GrooveOptions());
    CFakeNivoHost host(true, true);
    ASSERT_NO_FATAL_FAILURE(ConnectToMeteredHost(synth, host));
    ASSERT_EQ(S_OK, synth.Start(0));
    const size_t nRoom = CSoftSynth::kActiveRoom;
    const LONG lNoteTicks = 4 * 960;
    std::vector<NivoEvent> events;
    for (size_t i = 0; i < nRoom; ++i) // one a tick: notes four beats long, and controllers
    {
        const LONG tick = static_cast<LONG>(i);
        events.push_back(i % 2 == 0 ? TickEvent(NIVO_NOTE, tick, lNoteTicks) : TickEvent(NIVO_CONTROLLER, tick));
    }
    CNivoEventQueue* pQueue = EventsQueue(events);
    ASSERT_EQ(S_OK, synth.OnEvents(0, 0, 0, pQueue));
    pQueue->Release();
    ASSERT_EQ(nRoom, synth.GetPendingCount());
    const LONG lFirstBlock = static_cast<LONG>(synth.TicksToSamples(static_cast<LONG>(nRoom)));

    RenderChecks::Take();
    RenderBlock(synth, lFirstBlock);
    EXPECT_EQ(0, RenderChecks::Take().llAllocations);
    EXPECT_EQ(nRoom, synth.eventsProcessed);
    EXPECT_EQ(static_cast<int>(nRoom / 2), synth.notesAccepted);
    const std::vector<OrbiEvent>& active = *synth.GetActiveEvents();
    ASSERT_EQ(nRoom, active.size());
    for (size_t i = 0; i < nRoom; ++i)
        ASSERT_EQ(static_cast<LONG>(i), active[i].event.lTime) << "active event " << i;
    EXPECT_EQ(0u, synth.GetPendingCount());

    // Full: the next block's three events are lost and counted, nothing allocated.
    const LONG lNext = static_cast<LONG>(nRoom) + 10;
    pQueue = EventsQueue({TickEvent(NIVO_CONTROLLER, lNext), TickEvent(NIVO_NOTE, lNext, 10), TickEvent(NIVO_CONTROLLER, lNext + 1)});
    ASSERT_EQ(S_OK, synth.OnEvents(0, 0, 0, pQueue));
    pQueue->Release();
    const LONG lSecondBlock = static_cast<LONG>(synth.TicksToSamples(lNoteTicks / 2)) - lFirstBlock;
    RenderChecks::Take();
    RenderBlock(synth, lSecondBlock, S_FALSE);
    EXPECT_EQ(0, RenderChecks::Take().llAllocations);
    EXPECT_EQ(3, synth.GetPendingOverflows());
    EXPECT_EQ(nRoom, synth.eventsProcessed);
    EXPECT_EQ(nRoom, active.size());

    // Past the notes' ends only the kept controllers stay, and a new event has its room.
    const LONG lAfterNotes = static_cast<LONG>(nRoom) + lNoteTicks;
    RenderBlock(synth, static_cast<LONG>(synth.TicksToSamples(lAfterNotes)) - lFirstBlock - lSecondBlock);
    EXPECT_EQ(nRoom / 2, active.size());
    pQueue = EventsQueue({TickEvent(NIVO_NOTE, lAfterNotes + 10, 10)});
    ASSERT_EQ(S_OK, synth.OnEvents(0, 0, 0, pQueue));
    pQueue->Release();
    RenderBlock(synth, static_cast<LONG>(synth.TicksToSamples(960)));
    EXPECT_EQ(nRoom / 2 + 1, synth.eventsProcessed);
    EXPECT_EQ(3, synth.GetPendingOverflows());
    synth.Stop(0);
    synth.Disconnect();
}
