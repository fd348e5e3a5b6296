/*
 * Brings a filter up to streaming for a test and takes it down again. SetUp connects the host and
 * opens the device, ConnectAndPause joins a source and two sinks to the pins, and then Push and
 * SendEvents feed the filter on the test's own thread. TearDown also serves tests that never
 * called ConnectAndPause.
 */
#include "TethraStreamingTest.h"

#include "CReWireSystem.h"
#include "TethraTestQueues.h"
#include "Waits.h"

namespace tethratest
{
void WaitForTheSystemToClose(CTestReWire& rewire)
{
    Waits::Until([&] { return !rewire.IsOpen(); });
    Tethra::CReWireSystem::Instance().JoinDetachedIdleThread();
}

// ---- the streaming fixture ------------------------------------------------------------------

void TethraStreamingTest::SetUp()
{
    ASSERT_TRUE(rewire.Loaded());
    ASSERT_EQ(filter.hr, S_OK);
    // Connect takes over one reference, so it is added here and the fixture's own stays.
    host.AddRef();
    ASSERT_EQ(filter->Connect(host.Unknown()), S_OK);
    ASSERT_EQ(filter->SelectDevice("Tethra Test Synth"), S_OK);
    ASSERT_EQ(filter->OpenDevice(), S_OK);
    ASSERT_EQ(filter->GetPinCount(), 3);
    m_openCalls = host.Calls();
    host.ClearCalls();
}

void TethraStreamingTest::ConnectAndPause(bool bDefer)
{
    source = new CTestSourceFilter(2, kBlock);
    stereoSink = new CTestSinkFilter(bDefer);
    monoSink = new CTestSinkFilter(bDefer);
    CMediaType mt;
    FloatType(&mt, 2);
    ASSERT_EQ(source->Out()->Connect(filter->InputPin(), &mt), S_OK);
    ASSERT_EQ(OutputPin(filter.get(), 0)->Connect(stereoSink->In(), nullptr), S_OK);
    ASSERT_EQ(OutputPin(filter.get(), 1)->Connect(monoSink->In(), nullptr), S_OK);
    // Has to follow the connections: a deferring sink creates its allocator when it is asked for
    // one.
    stereoSink->CommitAllocator();
    monoSink->CommitAllocator();
    ASSERT_EQ(filter->Pause(), S_OK);
}

HRESULT TethraStreamingTest::Push(LONG frames, bool discontinuity, REFERENCE_TIME start)
{
    return filter->InputPin()->Receive(source->Block(frames, discontinuity, start));
}

HRESULT TethraStreamingTest::SendEvents(const std::vector<NivoEvent>& events, LONG sourceId)
{
    // The queue ends with this call and counts no references, so OnEvents must finish reading
    // before it returns.
    CTestEventQueue queue(events);
    return filter->OnEvents(0, 0, sourceId, &queue);
}

void TethraStreamingTest::TearDown()
{
    if (filter.get() != nullptr)
    {
        filter->Stop();
        if (source != nullptr)
        {
            source->Out()->Disconnect();
            filter->InputPin()->Disconnect();
            // Pin 0 is the input, so a count of 3 gives outputs 0 and 1.
            for (int i = 0; i + 1 < filter->GetPinCount(); ++i)
                OutputPin(filter.get(), i)->Disconnect();
            stereoSink->In()->Disconnect();
            monoSink->In()->Disconnect();
        }
        filter->CloseDevice(0);
        filter->Disconnect();
    }
    filter.Reset();
    // The system closes with the last instance, so the filter has to go first.
    WaitForTheSystemToClose(rewire);
    if (source != nullptr)
    {
        source->Release();
        stereoSink->Release();
        monoSink->Release();
    }
}
} // namespace tethratest
