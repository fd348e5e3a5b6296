// The wrapper's threads together: the UI thread opens, closes and quits devices in a loop while
// a render thread streams and the idle thread runs. The render thread never waits for a lock and
// never allocates (the render checks count both), no block is withheld (a busy lock gives a
// silent block, counted as a miss), nothing deadlocks, and no call reaches the library after
// the system closed.

#include "TethraTestQueues.h"
#include "TethraStreamingTest.h"
#include "Waits.h"

#include "RenderChecks.h"

#include <atomic>
#include <thread>

using namespace tethratest;

// Two wrapper instances share one test device. The first streams from the render thread
// throughout, while this thread uses the second to open and close the device and the first to quit
// the panel. Counters filled on the render thread are judged only after it has been joined.
TEST(TethraThreads, TheUiOpensClosesAndQuitsWhileARenderThreadStreams)
{
    CTestReWire rewire;
    ASSERT_TRUE(rewire.Loaded());
    CFakeHostSite host;
    host.SetReadBackLag(0);
    // Both instances live on the heap so that their destruction can run inside a timed wait at the
    // end.
    auto* pStreaming = new FilterRef;
    auto* pOther = new FilterRef;
    Tethra::CTethraFilter* pFilter = pStreaming->get();
    host.AddRef();
    ASSERT_EQ(pFilter->Connect(host.Unknown()), S_OK);
    ASSERT_EQ(pFilter->SelectDevice("Tethra Test Synth"), S_OK);
    ASSERT_EQ(pFilter->OpenDevice(), S_OK);
    ASSERT_EQ((*pOther)->SelectDevice("Tethra Test Synth"), S_OK);

    auto* source = new CTestSourceFilter(2, 441);
    // The sinks defer their zero fill and only count blocks, so recording adds no allocations to
    // the render thread.
    auto* stereoSink = new CTestSinkFilter(true, false);
    auto* monoSink = new CTestSinkFilter(true, false);
    CMediaType mt;
    FloatType(&mt, 2);
    ASSERT_EQ(source->Out()->Connect(pFilter->InputPin(), &mt), S_OK);
    ASSERT_EQ(OutputPin(pFilter, 0)->Connect(stereoSink->In(), nullptr), S_OK);
    ASSERT_EQ(OutputPin(pFilter, 1)->Connect(monoSink->In(), nullptr), S_OK);
    stereoSink->CommitAllocator();
    monoSink->CommitAllocator();
    ASSERT_EQ(pFilter->Run(0), S_OK);
    ASSERT_EQ(pFilter->Start(0), S_OK);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, delivered{0}, failures{0};
    RenderChecks::Take();
    std::thread render([&] {
        // The events, the queue and the reused block are made before the checked scope opens, so
        // their own allocations are not held against the wrapper.
        std::vector<NivoEvent> events = {Note(0, 60, 100, 48), Controller(0, 7, 100)};
        CTestEventQueue queue(events);
        IMediaSample* pBlock = source->ReusedBlock(441);
        while (!stop)
        {
            const LONG before = stereoSink->BlockCount();
            {
                // The scope covers just the event and audio calls; it ends before the bookkeeping
                // and the queued request below.
                CRenderScope scope;
                pFilter->OnEvents(0, 0, 1, &queue);
                if (pFilter->InputPin()->Receive(pBlock) != S_OK)
                    ++failures;
            }
            ++blocks;
            if (stereoSink->BlockCount() > before)
                ++delivered;
            // The running block count serves as the position, so each request differs from the
            // last.
            rewire.QueueRequest(kTestSynth, RWM2_REQUEST_REPOSITION, static_cast<LONG>(blocks.load()), 0, 0);
        }
    });

    const bool finished = Waits::FinishesWithin(
        [&] {
            for (int i = 0; i < 40; ++i)
            {
                EXPECT_EQ((*pOther)->OpenDevice(), S_OK);
                int count = 0;
                EXPECT_EQ(pFilter->GetDeviceOpenCount(nullptr, &count), S_OK);
                EXPECT_GE(count, 1);
                // This is true for i = 0, 8, 16, 24 and 32, so the panel quits five times in 40
                // rounds, each time while the second instance also has the device open.
                if (i % 8 == 0)
                {
                    // The streaming instance quits the panel it shares; the other closes last.
                    rewire.SetPanelRunning(kTestSynth, TRUE, 1);
                    EXPECT_EQ(pFilter->QuitPanelApp(1000), S_OK);
                }
                pFilter->IsPanelAppLaunched();
                EXPECT_EQ((*pOther)->CloseDevice(200), S_OK);
                pFilter->SetIdleDrive(TRUE);
            }
        },
        60000, "the UI loop");
    ASSERT_TRUE(finished);
    stop = true;
    // Joining first makes the counts below final.
    render.join();

    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(counts.llBlockingWaits, 0) << "the render thread waited for a lock";
    EXPECT_EQ(counts.llAllocations, 0) << "the render thread allocated";
    EXPECT_EQ(failures.load(), 0);
    // A block rendered silent for a busy lock must still reach the stereo sink, so both totals
    // have to match exactly.
    EXPECT_EQ(delivered.load(), blocks.load()) << "a block was withheld";
    // Misses depend on thread timing, so they are printed and not asserted.
    std::printf("blocks %ld, silent for a busy lock %ld\n", blocks.load(), static_cast<long>(pFilter->GetMissedBlocks()));

    pFilter->Stop();
    source->Out()->Disconnect();
    pFilter->InputPin()->Disconnect();
    OutputPin(pFilter, 0)->Disconnect();
    OutputPin(pFilter, 1)->Disconnect();
    stereoSink->In()->Disconnect();
    monoSink->In()->Disconnect();
    EXPECT_EQ(pFilter->CloseDevice(1000), S_OK);
    pFilter->Disconnect();
    // A deadlock during release then shows up as a failed expectation.
    EXPECT_TRUE(Waits::FinishesWithin([&] {
        delete pOther;
        delete pStreaming;
    }, Waits::kDefaultMs, "releasing the instances"));
    WaitForTheSystemToClose(rewire);
    source->Release();
    stereoSink->Release();
    monoSink->Release();
    EXPECT_FALSE(rewire.IsOpen());
    // Read last, so that calls made during the whole teardown are included.
    EXPECT_EQ(rewire.CallsAfterClose(), 0);
}
