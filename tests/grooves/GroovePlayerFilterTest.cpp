#include "CGPMediaParams.h"
#include "CGroovePlayerFilter.h"
#include "CMetronome.h"
#include "CNivoEventQueue.h"
#include "CTransport.h"
#include "FakeNivoHost.h"
#include "CSoftSynthInputPin.h"
#include "CSoftSynthOutputPin.h"
#include "CTransport.h"
#include "ComStream.h"
#include "EffectTestSamples.h"
#include "FakeNivoHost.h"
#include "GroovePlayerClassIds.h"
#include "HeldElsewhere.h"
#include "RecordingGraph.h"
#include "RenderChecks.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
class GroovePlayerFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        CUnknown* pUnk = CGroovePlayerFilter::CreateInstance(nullptr, &hr);
        ASSERT_EQ(S_OK, hr);
        pUnk->NonDelegatingAddRef();
        filter = static_cast<CGroovePlayerFilter*>(static_cast<CBaseFilter*>(pUnk));
    }
    void TearDown() override
    {
        if (connected)
        {
            filter->Stop();
            source->Out(0)->Disconnect();
            filter->InputPin()->Disconnect();
            filter->OutputPinAt(0)->Disconnect();
            sink->pin->Disconnect();
        }
        if (filter != nullptr)
            static_cast<CBaseFilter*>(filter)->NonDelegatingRelease();
        source->Release();
        sink->Release();
    }
    void Connect(DWORD rate = 44100)
    {
        graphtest::FloatType(&mt, 2, rate);
        ASSERT_EQ(S_OK, source->Out(0)->Connect(filter->InputPin(), &mt));
        ASSERT_EQ(S_OK, filter->OutputPinAt(0)->Connect(sink->pin, nullptr));
        ASSERT_EQ(S_OK, filter->Pause());
        connected = true;
    }

    CMediaType mt;
    graphtest::CPassFilter* source = new graphtest::CPassFilter("source", 0, 1);
    CRecordingSink* sink = new CRecordingSink;
    CGroovePlayerFilter* filter = nullptr;
    bool connected = false;
};

std::u16string PinName(CBasePin* pPin)
{
    return pPin != nullptr ? std::u16string(pPin->Name()) : u"";
}
} // namespace

TEST_F(GroovePlayerFilterTest, ANewFilterHasOneOutputAndFurtherOnesContinueTheNames)
{
    ASSERT_EQ(1, filter->GetOutputPinCount());
    EXPECT_EQ(u"Output 1", PinName(filter->OutputPinAt(0)));
    const LONG firstId = filter->GetOutputPinId(0);
    DWORD id2 = 0, id3 = 0;
    ASSERT_EQ(S_OK, filter->AddOutputPin(nullptr, &id2));
    ASSERT_EQ(S_OK, filter->AddOutputPin(nullptr, &id3));
    EXPECT_EQ(u"Output 2", PinName(filter->OutputPinAt(1)));
    EXPECT_EQ(u"Output 3", PinName(filter->OutputPinAt(2)));
    EXPECT_GT(static_cast<LONG>(id2), firstId);
    EXPECT_EQ(id2 + 1, id3);
    EXPECT_EQ(-1, filter->GetOutputPinId(3));
}

// Adding and removing an output pin tells the graph its topology changed.
TEST_F(GroovePlayerFilterTest, OutputPinChangesTellTheGraph)
{
    testsupport::CRecordingGraph graph;
    ASSERT_EQ(S_OK, filter->JoinFilterGraph(&graph, u"Groove Player"));
    DWORD id = 0;
    ASSERT_EQ(S_OK, filter->AddOutputPin(nullptr, &id));
    ASSERT_EQ(1u, graph.events.size());
    EXPECT_EQ(EC_GRAPH_CHANGED, graph.events.back().code);
    ASSERT_EQ(S_OK, filter->RemoveOutputPin(id));
    ASSERT_EQ(2u, graph.events.size());
    EXPECT_EQ(EC_GRAPH_CHANGED, graph.events.back().code);
    EXPECT_EQ(E_FAIL, filter->RemoveOutputPin(id));
    EXPECT_EQ(2u, graph.events.size());
    filter->JoinFilterGraph(nullptr, nullptr);
}

TEST_F(GroovePlayerFilterTest, ThePlayersMediaParametersAndStateAreTheFilters)
{
    IMediaParams* pParams = nullptr;
    ASSERT_EQ(S_OK, static_cast<CBaseFilter*>(filter)->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
    EXPECT_EQ(static_cast<IMediaParams*>(filter->GetGPMediaParams()), pParams);
    pParams->Release();
    CLSID clsid{};
    ASSERT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualGUID(CLSID_GroovePlayer, clsid));
    EXPECT_EQ(12, filter->SizeMax());
    ASSERT_NE(nullptr, filter->GetFirstClip());
    ASSERT_NE(nullptr, filter->GetOtherClip());
}

TEST_F(GroovePlayerFilterTest, SixteenBitInputPassesTheFrameButNotThePlayer)
{
    CMediaType pcm;
    graphtest::FloatType(&pcm, 2, 44100);
    WAVEFORMATEX* pwfx = reinterpret_cast<WAVEFORMATEX*>(pcm.Format());
    pwfx->wFormatTag = 1;
    pwfx->wBitsPerSample = 16;
    pwfx->nBlockAlign = 4;
    pwfx->nAvgBytesPerSec = 44100 * 4;
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, filter->CheckType(&pcm));
}

TEST_F(GroovePlayerFilterTest, TheInputPlaysThroughToTheNextFilterAndTheScratchFollowsTheBuffer)
{
    filter->SetMetronomeEnabled(1);
    Connect();
    EXPECT_GT(filter->GetScratchBytes(), 0);
    CTestSample in(441);
    for (LONG i = 0; i < 441; ++i)
    {
        in.Floats()[2 * i] = static_cast<float>(std::sin(0.01 * i));
        in.Floats()[2 * i + 1] = 0.25f;
    }
    ASSERT_EQ(S_OK, filter->InputPin()->Receive(&in));
    ASSERT_EQ(1u, sink->pin->received.size());
    const std::vector<float>& out = sink->pin->received[0];
    ASSERT_EQ(882u, out.size());
    for (LONG i = 0; i < 441; ++i)
    {
        ASSERT_FLOAT_EQ(static_cast<float>(std::sin(0.01 * i)), out[2 * i]) << i;
        ASSERT_FLOAT_EQ(0.25f, out[2 * i + 1]) << i;
    }
}

// While another thread holds the player's lock, an input sample does not wait for it: it goes on
// to the next filter unchanged and the miss is counted; the next sample is processed again and
// the stream continues after the missed one.
TEST_F(GroovePlayerFilterTest, ASampleArrivingWhileTheLockIsHeldElsewhereGoesOnUnprocessedAndIsCounted)
{
    filter->SetMetronomeEnabled(1);
    Connect();
    auto fill = [](CTestSample& sample, float offset) {
        for (LONG i = 0; i < 441; ++i)
        {
            sample.Floats()[2 * i] = offset + 0.001f * static_cast<float>(i);
            sample.Floats()[2 * i + 1] = -offset;
        }
    };
    CTestSample first(441), missed(441), next(441);
    fill(first, 0.1f);
    fill(missed, 0.2f);
    fill(next, 0.3f);
    ASSERT_EQ(S_OK, filter->InputPin()->Receive(&first));
    EXPECT_EQ(441, filter->GetStreamPosition());
    EXPECT_EQ(0, filter->GetLockMisses());

    // The buffer arrives while another thread holds the lock.
    CCritSec* pLock = static_cast<CGroovePlayer*>(filter);
    WhileHeldElsewhere(pLock, [&] { EXPECT_EQ(S_OK, filter->InputPin()->Receive(&missed)); });
    EXPECT_EQ(1, filter->GetLockMisses());
    ASSERT_EQ(2u, sink->pin->received.size());
    const std::vector<float> want(missed.Floats(), missed.Floats() + 882);
    EXPECT_EQ(want, sink->pin->received[1]);

    ASSERT_EQ(S_OK, filter->InputPin()->Receive(&next));
    EXPECT_EQ(1, filter->GetLockMisses());
    EXPECT_EQ(3 * 441, filter->GetStreamPosition());
    ASSERT_EQ(3u, sink->pin->received.size());
    EXPECT_EQ(std::vector<float>(next.Floats(), next.Floats() + 882), sink->pin->received[2]);
}

// Every input sample with a start time re-bases the stream position there, a discontinuity or
// not (also one that went on unprocessed while the lock was held elsewhere); a sample without one
// continues the stream.
TEST_F(GroovePlayerFilterTest, EverySampleWithAStartTimeRebasesTheStream)
{
    filter->SetMetronomeEnabled(1);
    Connect();
    auto at = [](CTestSample& sample, REFERENCE_TIME start) {
        REFERENCE_TIME stop = start + 100000;
        sample.SetTime(&start, &stop);
    };
    CTestSample plain(441), timed(441), missed(441), after(441);
    ASSERT_EQ(S_OK, filter->InputPin()->Receive(&plain));
    EXPECT_EQ(441, filter->GetStreamPosition());
    at(timed, 10000000);   // one second: sample 44,100, not a discontinuity
    ASSERT_EQ(S_OK, timed.IsDiscontinuity() == S_OK ? E_FAIL : S_OK);
    ASSERT_EQ(S_OK, filter->InputPin()->Receive(&timed));
    EXPECT_EQ(44100 + 441, filter->GetStreamPosition());

    at(missed, 20000000);  // two seconds, while the lock is held elsewhere
    CCritSec* pLock = static_cast<CGroovePlayer*>(filter);
    WhileHeldElsewhere(pLock, [&] { EXPECT_EQ(S_OK, filter->InputPin()->Receive(&missed)); });
    ASSERT_EQ(S_OK, filter->InputPin()->Receive(&after));
    EXPECT_EQ(88200 + 441 + 441, filter->GetStreamPosition());
}

namespace
{
// A sink that counts the samples and ends of stream it receives (on any thread); it may hold
// the streaming thread inside one sample until the test lets it go, refuse one sample as a
// filter that flushes does, and let the test wait until a number of samples has come.
class CGateSink : public CBaseFilter
{
public:
    class CPin : public CEasyInputPin
    {
    public:
        CPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr) : CEasyInputPin(u"CGatePin", pFilter, pLock, phr, u"In") {}
        HRESULT CheckMediaType(const CMediaType* pmt) override { return graphtest::ChannelsOf(pmt) == 2 ? S_OK : S_FALSE; }
        HRESULT Receive(IMediaSample*) override
        {
            int n = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                n = ++received;
                changed.notify_all();
            }
            if (n == holdAt)
            {
                reached.set_value();
                released.wait();
            }
            return n == refuseAt ? E_FAIL : S_OK;
        }
        HRESULT EndOfStream() override
        {
            ++endsOfStream;
            return S_OK;
        }
        // False when they never come (a guard: the thread normally delivers at once).
        bool WaitFor(int n)
        {
            std::unique_lock<std::mutex> lock(mutex);
            return changed.wait_for(lock, std::chrono::milliseconds(Waits::kDefaultMs), [&] { return received.load() >= n; });
        }
        DWORD Rate() { return reinterpret_cast<const WAVEFORMATEX*>(m_mt.Format())->nSamplesPerSec; }
        std::atomic<int> received{0};
        std::atomic<int> endsOfStream{0};
        int holdAt = 0;
        std::atomic<int> refuseAt{0};
        std::promise<void> reached;
        std::shared_future<void> released;

    private:
        std::mutex mutex;
        std::condition_variable changed;
    };

    CGateSink() : CBaseFilter(u"CGateSink", nullptr, &m_cs, GUID_NULL)
    {
        HRESULT hr = S_OK;
        pin = new CPin(this, &m_cs, &hr);
        AddRef();
    }
    ~CGateSink() override { delete pin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? pin : nullptr; }

    CCritSec m_cs;
    CPin* pin;
};

// A note of the given tick and length.
NivoEvent Note(LONG tick, DWORD duration)
{
    NivoEvent note{};
    note.lKind = NIVO_NOTE;
    note.lTime = tick;
    note.note.bKey = 60;
    note.note.bVelocity = 100;
    note.note.dwDuration = duration;
    return note;
}
} // namespace

// The host's calls of the render path (a start, a loop, a window's events, a stop) never wait for
// the frame's lock: while another thread holds it, they are kept aside, then done in order by the
// first render-path call that gets the lock. Off the render path the calls wait as before.
TEST_F(GroovePlayerFilterTest, RenderPathHostCallsNeverWaitForTheLockAndCatchUpAfterIt)
{
    CFakeNivoHost host(true, true);   // 120 BPM: a beat (960 ticks) is 22050 frames
    host.SetMeterMap(true);
    host.AddRef();
    ASSERT_EQ(S_OK, filter->CSoftSynth::Connect(host.Unknown()));
    CNivoEventQueue* pQueue = nullptr;
    ASSERT_EQ(S_OK, CNivoEventQueue::Create(nullptr, 4, &pQueue));
    NivoEvent note = Note(1920, 480);
    ASSERT_EQ(S_OK, pQueue->Add(&note));

    CCritSec* pLock = static_cast<CGroovePlayer*>(filter);
    auto whileHeldElsewhere = [pLock](const std::function<void()>& calls) { WhileHeldElsewhere(pLock, calls); };

    RenderChecks::Take();
    whileHeldElsewhere([&] {
        CRenderScope render;
        EXPECT_EQ(S_OK, filter->CSoftSynth::Start(960));
        EXPECT_EQ(S_OK, filter->CSoftSynth::Loop(3840, 1920));
        EXPECT_EQ(S_OK, filter->OnEvents(0, 0, 0, pQueue));
    });
    EXPECT_EQ(0, RenderChecks::Take().llBlockingWaits);
    EXPECT_EQ(0, filter->GetBusyMisses());
    EXPECT_FALSE(filter->IsRunning());
    EXPECT_EQ(0u, filter->GetPendingCount());

    // The next window's delivery does the start, then the loop, then the event kept aside, then
    // queues its own event.
    {
        CRenderScope render;
        EXPECT_EQ(S_OK, filter->OnEvents(0, 0, 0, pQueue));
    }
    EXPECT_TRUE(filter->IsRunning());
    EXPECT_EQ(22050, filter->GetStartSamples());
    EXPECT_EQ(-44100, filter->GetLoopOffset());
    EXPECT_EQ(2u, filter->GetPendingCount());
    EXPECT_EQ(0, filter->GetBusyMisses());

    // A stop kept aside is done before the next start.
    whileHeldElsewhere([&] {
        CRenderScope render;
        EXPECT_EQ(S_OK, filter->CSoftSynth::Stop(0));
    });
    EXPECT_TRUE(filter->IsRunning());
    {
        CRenderScope render;
        EXPECT_EQ(S_OK, filter->CSoftSynth::Loop(1920, 0));
    }
    EXPECT_FALSE(filter->IsRunning());
    EXPECT_EQ(0u, filter->GetPendingCount());
    EXPECT_EQ(0, RenderChecks::Take().llBlockingWaits);

    pQueue->Release();
    filter->CSoftSynth::Disconnect();
}

// The events of windows sent while another thread holds the frame's lock are kept aside, in the
// order they came among the loops kept aside with them, and none is lost while they fit: each
// is converted with the loops that came before it and waits for its block at its own sample
// time. Keeping and catching up allocate nothing and wait for nothing. Only what overflows the
// store is lost, counted, and told (S_FALSE).
TEST_F(GroovePlayerFilterTest, EventsKeptAsideWhileTheLockIsHeldKeepTheirPlaceAndOnlyAnOverflowIsLost)
{
    CFakeNivoHost host(true, true);   // 120 BPM: a beat (960 ticks) is 22050 frames
    host.SetMeterMap(true);
    host.AddRef();
    ASSERT_EQ(S_OK, filter->CSoftSynth::Connect(host.Unknown()));
    CNivoEventQueue *pBefore = nullptr, *pAfter = nullptr, *pEmpty = nullptr, *pMany = nullptr;
    for (CNivoEventQueue** ppQueue : {&pBefore, &pAfter, &pEmpty, &pMany})
        ASSERT_EQ(S_OK, CNivoEventQueue::Create(nullptr, 4, ppQueue));
    // A note before the loop's end, then the wrap to the loop's start, then a note after it.
    NivoEvent before = Note(1440, 240), after = Note(480, 240);
    ASSERT_EQ(S_OK, pBefore->Add(&before));
    ASSERT_EQ(S_OK, pAfter->Add(&after));
    const LONG lMany = static_cast<LONG>(CSoftSynth::kDeferredEvents) + 3;
    for (LONG i = 0; i < lMany; ++i)
    {
        NivoEvent controller{};
        controller.lKind = NIVO_CONTROLLER;
        controller.lTime = 1920 + i;
        ASSERT_EQ(S_OK, pMany->Add(&controller));
    }
    auto samples = [&](LONG tick) { return filter->CSoftSynth::TicksToSamples(tick); };
    {
        CRenderScope render;
        ASSERT_EQ(S_OK, filter->CSoftSynth::Start(0));
        ASSERT_EQ(S_OK, filter->OnEvents(0, 0, 0, pEmpty));
    }
    CCritSec* pLock = static_cast<CGroovePlayer*>(filter);

    RenderChecks::Take();
    WhileHeldElsewhere(pLock, [&] {
        CRenderScope render;
        EXPECT_EQ(S_OK, filter->OnEvents(0, 0, 0, pBefore));
        EXPECT_EQ(S_OK, filter->CSoftSynth::Loop(0, 1920));
        EXPECT_EQ(S_OK, filter->OnEvents(0, 0, 0, pAfter));
    });
    {
        CRenderScope render;
        EXPECT_EQ(S_OK, filter->OnEvents(0, 0, 0, pEmpty));
    }
    RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, filter->GetBusyMisses());
    EXPECT_EQ(samples(1920), filter->GetLoopOffset());
    ASSERT_EQ(2u, filter->GetPendingCount());
    {
        CAutoLock lock(pLock);
        ASSERT_EQ(S_OK, filter->PrepareBlock(static_cast<LONG>(samples(4 * 960))));
        const std::vector<OrbiEvent>& active = *filter->GetActiveEvents();
        ASSERT_EQ(2u, active.size());
        EXPECT_EQ(samples(1440), active[0].time);
        EXPECT_EQ(samples(1680), active[0].endTime);
        EXPECT_EQ(samples(1920) + samples(480), active[1].time);
        EXPECT_EQ(samples(1920) + samples(720), active[1].endTime);
        filter->FinishBlock(TRUE);
    }

    WhileHeldElsewhere(pLock, [&] {
        CRenderScope render;
        EXPECT_EQ(S_FALSE, filter->OnEvents(0, 0, 0, pMany));
    });
    EXPECT_EQ(3, filter->GetBusyMisses());
    {
        CRenderScope render;
        EXPECT_EQ(S_OK, filter->OnEvents(0, 0, 0, pEmpty));
    }
    EXPECT_EQ(CSoftSynth::kDeferredEvents, filter->GetPendingCount());
    EXPECT_EQ(3, filter->GetBusyMisses());
    EXPECT_EQ(0, RenderChecks::Take().llAllocations);

    for (CNivoEventQueue* pQueue : {pBefore, pAfter, pEmpty, pMany})
        pQueue->Release();
    filter->CSoftSynth::Disconnect();
}

// A window's event pending for a block that an input sample carried while another thread held
// the lock: the sample went on unprocessed and the clock moved on past the event, which the next
// processed sample plays at its block's start instead of keeping it pending for ever.
TEST_F(GroovePlayerFilterTest, AnEventPendingForABlockThatWentOnUnprocessedPlaysWithTheNextSample)
{
    Connect();
    CFakeNivoHost host(true, true);   // 120 BPM: tick 26 is frame 597, inside the second sample
    host.SetMeterMap(true);
    host.AddRef();
    ASSERT_EQ(S_OK, filter->CSoftSynth::Connect(host.Unknown()));
    ASSERT_EQ(S_OK, filter->CSoftSynth::Start(0));
    CTestSample first(441), missed(441), next(441);
    ASSERT_EQ(S_OK, filter->InputPin()->Receive(&first));
    CNivoEventQueue* pQueue = nullptr;
    ASSERT_EQ(S_OK, CNivoEventQueue::Create(nullptr, 4, &pQueue));
    NivoEvent note = Note(26, 480);
    ASSERT_EQ(S_OK, pQueue->Add(&note));
    {
        CRenderScope render;
        ASSERT_EQ(S_OK, filter->OnEvents(0, 0, 0, pQueue));
    }
    ASSERT_EQ(1u, filter->GetPendingCount());
    WhileHeldElsewhere(static_cast<CGroovePlayer*>(filter), [&] {
        CRenderScope render;
        EXPECT_EQ(S_OK, filter->InputPin()->Receive(&missed));
    });
    EXPECT_EQ(1, filter->GetLockMisses());
    EXPECT_EQ(1u, filter->GetPendingCount());
    ASSERT_EQ(S_OK, filter->InputPin()->Receive(&next));
    EXPECT_EQ(3 * 441, filter->GetSynthPosition());
    EXPECT_EQ(0u, filter->GetPendingCount());
    pQueue->Release();
    filter->CSoftSynth::Stop(0);
    filter->CSoftSynth::Disconnect();
}

// Without a connected input the player renders on its own streaming thread: Pause returns at
// once, blocks keep coming while the filter is paused, the lock is free between blocks, and Stop
// ends the thread; no block comes after it.
TEST_F(GroovePlayerFilterTest, WithoutAnInputThePlayerRendersBlockByBlockOnItsOwnThreadUntilStop)
{
    CGateSink* gate = new CGateSink;
    std::promise<void> release;
    gate->pin->holdAt = 3;
    gate->pin->released = release.get_future().share();
    // The output is connected while the input is; then the input is taken away.
    graphtest::FloatType(&mt, 2, 44100);
    ASSERT_EQ(S_OK, source->Out(0)->Connect(filter->InputPin(), &mt));
    ASSERT_EQ(S_OK, filter->OutputPinAt(0)->Connect(gate->pin, nullptr));
    ASSERT_EQ(S_OK, source->Out(0)->Disconnect());
    ASSERT_EQ(S_OK, filter->InputPin()->Disconnect());
    ASSERT_EQ(S_OK, filter->Pause());
    gate->pin->reached.get_future().wait();
    EXPECT_EQ(3, gate->pin->received.load());
    release.set_value();
    // Between blocks a caller on another thread gets the lock.
    CCritSec* pLock = static_cast<CGroovePlayer*>(filter);
    pLock->Lock();
    const int nHeld = gate->pin->received.load();
    EXPECT_EQ(nHeld, gate->pin->received.load());
    pLock->Unlock();
    ASSERT_EQ(S_OK, filter->Stop());
    const int nStopped = gate->pin->received.load();
    EXPECT_GE(nStopped, 3);
    EXPECT_GT(filter->GetStreamPosition(), 0);
    EXPECT_EQ(nStopped, gate->pin->received.load());
    EXPECT_EQ(0, gate->pin->endsOfStream.load());
    filter->OutputPinAt(0)->Disconnect();
    gate->pin->Disconnect();
    gate->Release();
}

// The input's end of stream hands the rest of the stream to the filter's own thread: the call
// returns while blocks keep coming, the lock is free between them, and Stop ends the stream;
// a flush of the input and a new stream take the input back.
TEST_F(GroovePlayerFilterTest, TheInputsEndOfStreamRendersOnTheStreamingThreadUntilStop)
{
    CGateSink* gate = new CGateSink;
    std::promise<void> release;
    gate->pin->holdAt = 3;
    gate->pin->released = release.get_future().share();
    graphtest::FloatType(&mt, 2, 44100);
    ASSERT_EQ(S_OK, source->Out(0)->Connect(filter->InputPin(), &mt));
    ASSERT_EQ(S_OK, filter->OutputPinAt(0)->Connect(gate->pin, nullptr));
    ASSERT_EQ(S_OK, filter->Pause());
    EXPECT_EQ(0, gate->pin->received.load());
    auto ended = std::async(std::launch::async, [&] { return filter->InputPin()->EndOfStream(); });
    // The third block waits at the next filter: the call has returned all the same.
    gate->pin->reached.get_future().wait();
    ASSERT_EQ(std::future_status::ready, ended.wait_for(std::chrono::milliseconds(Waits::kDefaultMs)));
    EXPECT_EQ(S_OK, ended.get());
    release.set_value();
    ASSERT_TRUE(gate->pin->WaitFor(6));
    CCritSec* pLock = static_cast<CGroovePlayer*>(filter);
    pLock->Lock();
    const int nHeld = gate->pin->received.load();
    EXPECT_EQ(nHeld, gate->pin->received.load());
    pLock->Unlock();
    ASSERT_EQ(S_OK, filter->Stop());
    const int nStopped = gate->pin->received.load();
    EXPECT_EQ(nStopped, gate->pin->received.load());
    // Started again with the input connected: the input drives the stream, nothing comes alone.
    ASSERT_EQ(S_OK, filter->Pause());
    ASSERT_EQ(S_OK, filter->Stop());
    EXPECT_EQ(nStopped, gate->pin->received.load());
    source->Out(0)->Disconnect();
    filter->InputPin()->Disconnect();
    filter->OutputPinAt(0)->Disconnect();
    gate->pin->Disconnect();
    gate->Release();
}

// The streaming thread comes back whenever the engine starts the filter again: after a restart
// (stop and run) and after a device change (the output now goes to another filter at another
// rate); a block the next filter refuses does not end it, nor does going from pause to run.
// Stop always ends it: no block after Stop returns.
TEST_F(GroovePlayerFilterTest, TheStreamingThreadComesBackAfterARestartAndADeviceChange)
{
    auto attach = [&](CGateSink* pSink, DWORD rate) {
        graphtest::FloatType(&mt, 2, rate);
        ASSERT_EQ(S_OK, source->Out(0)->Connect(filter->InputPin(), &mt));
        ASSERT_EQ(S_OK, filter->OutputPinAt(0)->Connect(pSink->pin, nullptr));
        ASSERT_EQ(S_OK, source->Out(0)->Disconnect());
        ASSERT_EQ(S_OK, filter->InputPin()->Disconnect());
    };
    CGateSink* first = new CGateSink;
    CGateSink* second = new CGateSink;
    attach(first, 44100);

    // Running, then a restart.
    ASSERT_EQ(S_OK, filter->Run(0));
    ASSERT_TRUE(first->pin->WaitFor(3));
    ASSERT_EQ(S_OK, filter->Stop());
    int n = first->pin->received.load();
    EXPECT_EQ(n, first->pin->received.load());
    ASSERT_EQ(S_OK, filter->Run(0));
    ASSERT_TRUE(first->pin->WaitFor(n + 3));
    ASSERT_EQ(S_OK, filter->Stop());

    // A device change: the output goes to another filter at 48 kHz.
    n = first->pin->received.load();
    ASSERT_EQ(S_OK, filter->OutputPinAt(0)->Disconnect());
    ASSERT_EQ(S_OK, first->pin->Disconnect());
    attach(second, 48000);
    EXPECT_EQ(48000u, second->pin->Rate());
    ASSERT_EQ(S_OK, filter->Pause());
    ASSERT_TRUE(second->pin->WaitFor(3));
    EXPECT_EQ(n, first->pin->received.load());

    // The next filter refuses a block (as one that flushes does): the stream goes on.
    const int refused = second->pin->received.load() + 2;
    second->pin->refuseAt = refused;
    ASSERT_TRUE(second->pin->WaitFor(refused + 3));
    ASSERT_EQ(S_OK, filter->Run(0));
    ASSERT_TRUE(second->pin->WaitFor(refused + 6));
    ASSERT_EQ(S_OK, filter->Stop());
    n = second->pin->received.load();
    EXPECT_EQ(n, second->pin->received.load());
    EXPECT_GT(filter->GetStreamPosition(), 0);

    ASSERT_EQ(S_OK, filter->OutputPinAt(0)->Disconnect());
    ASSERT_EQ(S_OK, second->pin->Disconnect());
    first->Release();
    second->Release();
}

TEST(GroovePlayerWraps, TheMainBusMakesItsMetronomeAndPreviewPlayerThroughTheEngine)
{
    CMetronome metronome;
    CGroovePlayerFilter::InstallEngineCreator(FALSE);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, metronome.CreateFilter());
    CGroovePlayerFilter::InstallEngineCreator();
    CFakeNivoHost host(true, false);
    GetTransport()->SetNivoHostSite(host.Unknown());
    // The player's soft synth needs the host's meter map: without it the start-up fails and no
    // setting is applied.
    EXPECT_EQ(E_NOINTERFACE, metronome.CreateFilter());
    EXPECT_EQ(nullptr, metronome.GetPlayer());
    host.SetMeterMap(true);

    ASSERT_EQ(S_OK, metronome.CreateFilter());
    CLSID clsid{};
    ASSERT_EQ(S_OK, metronome.GetFilter()->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualGUID(CLSID_GroovePlayer, clsid));
    IGroovePlayer* player = metronome.GetPlayer();
    ASSERT_NE(nullptr, player);
    INT32 value = -1;
    // Inline mode, not clicking, and the metronome's settings: wave files for both beats (so
    // no tones), pitches 96 and 92, velocities 100, 60 ticks, volume 0.5.
    EXPECT_EQ(S_OK, player->GetMetronomeEnabled(&value));
    EXPECT_EQ(1, value);
    EXPECT_EQ(S_OK, player->GetMetronomeRunning(&value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(0, metronome.GetClickMode());
    for (auto [get, expected] : {std::pair{&IGroovePlayer::GetFirstBeatTone, 0}, {&IGroovePlayer::GetOtherBeatTone, 0},
                                 {&IGroovePlayer::GetFirstPitch, 96}, {&IGroovePlayer::GetOtherPitch, 92},
                                 {&IGroovePlayer::GetFirstVelocity, 100}, {&IGroovePlayer::GetOtherVelocity, 100}})
    {
        EXPECT_EQ(S_OK, (player->*get)(&value));
        EXPECT_EQ(expected, value);
    }
    LONG ticks = 0;
    EXPECT_EQ(S_OK, player->GetToneDuration(&ticks));
    EXPECT_EQ(60, ticks);
    float volume = 0;
    EXPECT_EQ(S_OK, player->GetVolume(&volume));
    EXPECT_FLOAT_EQ(0.5f, volume);

    metronome.SetFirstBeatPitch(200);
    metronome.SetFirstBeatUseWave(0);
    EXPECT_EQ(S_OK, player->GetFirstPitch(&value));
    EXPECT_EQ(127, value);
    EXPECT_EQ(S_OK, player->GetFirstBeatTone(&value));
    EXPECT_EQ(1, value);
    EXPECT_EQ(S_OK, metronome.SetClickMode(1));
    EXPECT_EQ(1, metronome.GetClickMode());
    EXPECT_GT(host.Refs(), 1);
    EXPECT_EQ(S_OK, metronome.ReleaseFilter());
    EXPECT_EQ(nullptr, metronome.GetPlayer());
    EXPECT_EQ(nullptr, metronome.GetFilter());

    // The preview player: the previews are the player's (no clip manager here: E_FAIL).
    CGroovePlayerWrap preview;
    ASSERT_EQ(S_OK, preview.CreateFilter());
    EXPECT_EQ(S_OK, preview.GetPlayer()->SetPreviewEnabled(1));
    EXPECT_EQ(E_FAIL, preview.AddPreviewClip(1));
    EXPECT_EQ(S_OK, preview.ResetPlayer());
    preview.ReleaseFilter();

    GetTransport()->SetNivoHostSite(nullptr);
    CGroovePlayerFilter::InstallEngineCreator(FALSE);
    EXPECT_EQ(1, host.Refs());
}
