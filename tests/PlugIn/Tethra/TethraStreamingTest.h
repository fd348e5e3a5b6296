#pragma once

// The wrapper tests' fixture: a filter connected to a fake host site with a device open, and
// what the tests wait for.

#include "ManualClock.h"
#include "TethraTestSupport.h"

#include <gtest/gtest.h>

namespace tethratest
{
// Waits until the last instance has closed the ReWire system (the idle thread may hold the last
// reference for a moment and close it itself) and the idle thread has ended.
void WaitForTheSystemToClose(CTestReWire& rewire);

// A filter connected to a host site with device 0 of the test library open, its input connected
// to a stereo source of 441-frame blocks and its outputs ("Left / Right", "Mono") to sinks. The
// platform clock is a manual one: the idle thread stays out of the way unless a test moves it.
class TethraStreamingTest : public ::testing::Test
{
protected:
    // The frames of one block of the source.
    static constexpr LONG kBlock = 441;

    void SetUp() override;
    void TearDown() override;

    // Connects the pins and pauses (streaming starts).
    void ConnectAndPause(bool bDefer = true);
    // Delivers a block of frames to the filter's input.
    HRESULT Push(LONG frames = kBlock, bool discontinuity = false, REFERENCE_TIME start = 0);
    // Hands the events to the synth's OnEvents.
    HRESULT SendEvents(const std::vector<NivoEvent>& events, LONG sourceId = 1);

    // The idle thread waits on this clock: it runs only when a test moves it.
    ManualClock clock;
    CTestReWire rewire;
    CFakeHostSite host;
    FilterRef filter;
    CTestSourceFilter* source = nullptr;
    CTestSinkFilter* stereoSink = nullptr;
    CTestSinkFilter* monoSink = nullptr;
    // What the host was told while the device opened.
    std::vector<std::string> m_openCalls;
};

} // namespace tethratest
