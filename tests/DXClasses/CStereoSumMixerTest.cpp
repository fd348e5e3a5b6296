// The stereo sum mixer: waiting for the last connected input, silent inputs, discontinuity
// marks, free input pins, end of stream, stop and a full input queue.

#include "CAudioMixerIPin.h"
#include "CAudioMixerOPin.h"
#include "CStereoSumMixer.h"
#include "FilterTestFixture.h"

using namespace graphtest;
using testsupport::CCaptureFilter;

namespace
{
class MixerTest : public FilterTest
{
protected:
    CStereoSumMixer* Mixer()
    {
        CStereoSumMixer* pMixer = nullptr;
        EXPECT_EQ(CStereoSumMixer::Create(m_pGraph.get(), nullptr, u"MainSumMixer", &pMixer), S_OK);
        pMixer->AddRef();
        return Add(pMixer, u"MainSumMixer");
    }
    // n sources, each on a free input of the mixer, and a capture on its output.
    void Wire(int n)
    {
        m_pMixer = Mixer();
        for (int i = 0; i < n; ++i)
        {
            m_sources.push_back(Source());
            // A free pin is asked for anew after each connection, so source i ends up on input i.
            // The tests rely on this when they pair Push(i) with GetInput(i).
            ASSERT_EQ(m_pGraph->ConnectPins(GetOutputPin(m_sources.back(), 0), m_pMixer->GetFreeInputPin()), S_OK);
        }
        m_pCapture = Capture();
        ASSERT_EQ(m_pGraph->ConnectFilters(m_pMixer, 0, m_pCapture, 0), S_OK);
    }
    // The time given is always 0; these tests tell samples apart by their values and by the order
    // of the pushes.
    HRESULT Push(int nSource, float fLeft, float fRight, LONG lFrames = 441, BOOL bDiscontinuity = FALSE)
    {
        std::vector<float> v = Stereo(lFrames, fLeft, fRight);
        return m_sources[nSource]->ProduceBuffer(0, v.data(), lFrames, bDiscontinuity);
    }
    std::vector<testsupport::CapturedSample>& Out() { return m_pCapture->In(0)->samples; }

    CStereoSumMixer* m_pMixer = nullptr;
    std::vector<CCopySource*> m_sources;
    CCaptureFilter* m_pCapture = nullptr;
};
} // namespace

TEST_F(MixerTest, MixesWhenTheLastConnectedInputHasItsSampleAndSumsPlainly)
{
    Wire(3);
    Start();
    EXPECT_EQ(Push(0, 0.25f, 0.5f), S_OK);
    EXPECT_EQ(Push(1, 0.125f, -0.25f), S_OK);
    EXPECT_TRUE(Out().empty());
    // The early sample is held in its input's queue until the last input has one too.
    EXPECT_EQ(m_pMixer->GetInput(0)->Fifo().GetCount(), 1);
    EXPECT_EQ(Push(2, 1.0f, 2.0f), S_OK);
    ASSERT_EQ(Out().size(), 1u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_pMixer->GetInput(i)->Fifo().GetCount(), 0);
    const auto& s = Out()[0];
    // 441 frames of two channels give 882 floats; index 880 below is the left channel of the last
    // frame.
    ASSERT_EQ(s.data.size(), 882u);
    // Left is 0.25 + 0.125 + 1.0 and right is 0.5 - 0.25 + 2.0. Both sums exceed 1 and come out
    // unclipped and unscaled.
    EXPECT_FLOAT_EQ(s.data[0], 1.375f);
    EXPECT_FLOAT_EQ(s.data[1], 2.25f);
    EXPECT_FLOAT_EQ(s.data[880], 1.375f);
}

// Whatever order the inputs' samples come in, round after round, the mix comes with the last
// one and not before: an input that got two samples early is counted once per round.
TEST_F(MixerTest, EachRoundMixesAtItsLastSampleWhateverTheInputsOrder)
{
    Wire(5);
    Start();
    const std::vector<std::vector<int>> rounds = {
        {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 1, 3, 0, 4}, {1, 3, 0, 4, 2}, {0, 2, 4, 1, 3},
    };
    size_t nMixes = 0;
    for (size_t r = 0; r < rounds.size(); ++r)
    {
        for (size_t k = 0; k < rounds[r].size(); ++k)
        {
            const int n = rounds[r][k];
            // Input n carries (n + 1) / 16, a different level for each, so an input left out or
            // taken in place of another changes the sum.
            ASSERT_EQ(S_OK, Push(n, 0.0625f * static_cast<float>(n + 1), 0.0f)) << r << " " << n;
            // The count may rise only at the fifth push of a round, whichever input that is.
            EXPECT_EQ(nMixes + (k + 1 == rounds[r].size() ? 1 : 0), Out().size()) << "round " << r << ", input " << n;
        }
        nMixes = Out().size();
        EXPECT_FLOAT_EQ(0.9375f, Out().back().data[0]) << r; // (1 + 2 + 3 + 4 + 5) / 16
    }
    // Input 3 twice ahead of the round: its second sample waits for the next round.
    for (int n : {3, 3, 0, 1, 2})
        ASSERT_EQ(S_OK, Push(n, 0.5f, 0.0f));
    // Five samples have come in, but input 4 has none yet. A mixer that counted samples instead of
    // inputs would have mixed here.
    EXPECT_EQ(nMixes, Out().size());
    ASSERT_EQ(S_OK, Push(4, 0.5f, 0.0f));
    EXPECT_EQ(nMixes + 1, Out().size());
    EXPECT_EQ(1, m_pMixer->GetInput(3)->Fifo().GetCount());
    for (int n : {0, 1, 2})
        ASSERT_EQ(S_OK, Push(n, 0.25f, 0.0f));
    EXPECT_EQ(nMixes + 1, Out().size());
    ASSERT_EQ(S_OK, Push(4, 0.25f, 0.0f));
    ASSERT_EQ(nMixes + 2, Out().size());
    EXPECT_FLOAT_EQ(1.5f, Out().back().data[0]); // four at 0.25 and the kept 0.5
}

TEST_F(MixerTest, AnUnconnectedInputNeverBlocksTheMix)
{
    Wire(2);
    m_pMixer->AddInputPin(u"Extra", nullptr);
    // The third pin exists but has no connection, so two samples are enough to complete the round.
    EXPECT_EQ(m_pMixer->GetInputCount(), 3);
    Start();
    Push(0, 0.5f, 0.5f);
    Push(1, 0.25f, 0.25f);
    ASSERT_EQ(Out().size(), 1u);
    EXPECT_FLOAT_EQ(Out()[0].data[0], 0.75f);
}

TEST_F(MixerTest, SilentInputsCostNothingAndAllSilenceStaysPending)
{
    Wire(2);
    Start();
    m_sources[1]->m_copyMode = 0; // silence, pending
    Push(0, 0.5f, 0.25f);
    // The source of input 1 sends silence, so the value 9.0 must not show up in the sum.
    Push(1, 9.0f, 9.0f);
    ASSERT_EQ(Out().size(), 1u);
    EXPECT_FALSE(Out()[0].silent);
    EXPECT_FLOAT_EQ(Out()[0].data[0], 0.5f);
    EXPECT_FLOAT_EQ(Out()[0].data[1], 0.25f);
    m_sources[0]->m_copyMode = 0;
    Push(0, 1.0f, 1.0f);
    Push(1, 1.0f, 1.0f);
    ASSERT_EQ(Out().size(), 2u);
    // With both inputs silent the output is marked silent instead of being filled with zeros, and
    // it keeps the full length of 3528 bytes.
    EXPECT_TRUE(Out()[1].silent);
    EXPECT_EQ(Out()[1].length, 441 * 8);
}

TEST_F(MixerTest, TheFirstSampleAfterStartAndAfterAFlushIsADiscontinuity)
{
    Wire(1);
    Start();
    Push(0, 0.1f, 0.1f);
    Push(0, 0.1f, 0.1f);
    Push(0, 0.1f, 0.1f, 441, TRUE);
    ASSERT_EQ(Out().size(), 3u);
    EXPECT_TRUE(Out()[0].discontinuity);
    EXPECT_FALSE(Out()[1].discontinuity);
    EXPECT_TRUE(Out()[2].discontinuity);
    ASSERT_EQ(m_pMixer->GetInput(0)->BeginFlush(), S_OK);
    ASSERT_EQ(m_pMixer->GetInput(0)->EndFlush(), S_OK);
    // No discontinuity is asked for here, unlike in the third push; the mark on this buffer comes
    // from the flush alone.
    Push(0, 0.1f, 0.1f);
    ASSERT_EQ(Out().size(), 4u);
    EXPECT_TRUE(Out()[3].discontinuity);
}

TEST_F(MixerTest, FreeInputPinsAreNamedAndReused)
{
    Wire(2);
    CAudioMixerIPin* pThird = m_pMixer->GetFreeInputPin();
    ASSERT_NE(pThird, nullptr);
    EXPECT_EQ(std::u16string(pThird->Name()), u"MainMixIn_IPin2");
    // Asking for a free pin does not reserve it: the same pin comes back until it is connected.
    EXPECT_EQ(m_pMixer->GetFreeInputPin(), pThird);
    // The answer has three values, 0 for taken, 1 for free and an error code for a bad index, so
    // it must not be used as a plain true or false.
    EXPECT_EQ(m_pMixer->IsPinFree(1), 0);
    EXPECT_EQ(m_pMixer->IsPinFree(2), 1);
    EXPECT_EQ(m_pMixer->IsPinFree(4), E_INVALIDARG);
    ASSERT_EQ(m_pGraph->Disconnect(m_pMixer->GetInput(1)), S_OK);
    // Inputs 1 and 2 are both free now, and the one with the lower index is given out.
    EXPECT_EQ(m_pMixer->GetFreeInputPin(), m_pMixer->GetInput(1));
    EXPECT_EQ(m_pMixer->CountConnectedInputs(), 1);
    CAudioMixerIPin* pNamed = nullptr;
    ASSERT_EQ(m_pMixer->AddInputPin(u"AuxSumMixer8000", &pNamed), S_OK);
    // Only the first ten characters of the given name are used, followed by the pin's index:
    // AuxSumMixer8000 becomes AuxSumMixe, then _IPin3.
    EXPECT_EQ(std::u16string(pNamed->Name()), u"AuxSumMixe_IPin3");
}

TEST_F(MixerTest, EndOfStreamIsDeliveredOnceAndAnEndedInputRejectsTheMix)
{
    Wire(2);
    Start();
    EXPECT_EQ(m_pMixer->GetInput(0)->EndOfStream(), S_OK);
    // The first input to end sends the end of stream on at once, without waiting for the other;
    // the second adds nothing.
    EXPECT_EQ(m_pCapture->In(0)->endOfStreams, 1);
    EXPECT_EQ(m_pMixer->GetInput(1)->EndOfStream(), S_OK);
    EXPECT_EQ(m_pCapture->In(0)->endOfStreams, 1);
    // An ended input refuses samples; the other's sample cannot be mixed without it.
    EXPECT_EQ(Push(0, 0.5f, 0.5f), S_FALSE);
}

TEST_F(MixerTest, StopReleasesQueuedSamplesAndRefusesWhatFollows)
{
    Wire(2);
    Start();
    Push(0, 0.5f, 0.5f);
    Push(0, 0.5f, 0.5f);
    // Input 1 gets no sample, so both of these stay queued and still hold their buffers when Stop
    // is called.
    EXPECT_EQ(m_pMixer->GetInput(0)->Fifo().GetCount(), 2);
    IMemAllocator* pAllocator = nullptr;
    m_pGraph->GetSourceAllocator(&pAllocator);
    LONG cFreeBefore = 0;
    static_cast<IMemAllocatorCallbackTemp*>(pAllocator)->GetFreeCount(&cFreeBefore);
    ASSERT_EQ(m_pMixer->Stop(), S_OK);
    EXPECT_EQ(m_pMixer->GetInput(0)->Fifo().GetCount(), 0);
    LONG cFreeAfter = 0;
    static_cast<IMemAllocatorCallbackTemp*>(pAllocator)->GetFreeCount(&cFreeAfter);
    // The two buffers are back in the allocator, so Stop has released the samples and not merely
    // emptied the queue.
    EXPECT_EQ(cFreeAfter, cFreeBefore + 2);
    pAllocator->Release();
    EXPECT_EQ(Push(0, 0.5f, 0.5f), S_FALSE);
}

TEST_F(MixerTest, AFullInputQueueRefusesTheNextSampleAndKeepsWhatItHolds)
{
    Wire(2);
    Start();
    // Input 1 stays empty, so nothing is mixed and the queue fills to its limit of 64. Each sample
    // carries its own number, which later shows the order in which they are taken.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(Push(0, static_cast<float>(i), 0.0f, 8), S_OK);
    EXPECT_EQ(Push(0, 99.0f, 0.0f, 8), S_FALSE);
    EXPECT_EQ(m_pMixer->GetInput(0)->Fifo().GetCount(), 64);
    // The oldest sample is still the first mixed.
    Push(1, 0.0f, 0.0f, 8);
    ASSERT_EQ(Out().size(), 1u);
    EXPECT_FLOAT_EQ(Out()[0].data[0], 0.0f);
    Push(1, 0.0f, 0.0f, 8);
    EXPECT_FLOAT_EQ(Out()[1].data[0], 1.0f);
}

TEST_F(MixerTest, InputsTakeStereoFloatOnlyAndNeverTheMixersOwnOutput)
{
    m_pMixer = Mixer();
    CAudioMixerIPin* pIn = m_pMixer->GetFreeInputPin();
    CMediaType mono;
    FloatType(&mono, 1);
    EXPECT_NE(pIn->CheckMediaType(&mono), S_OK);
    CMediaType stereo;
    FloatType(&stereo, 2);
    EXPECT_EQ(pIn->CheckMediaType(&stereo), S_OK);
    // Connecting the mixer to itself would have it wait for its own output, so the connection must
    // fail although the pin takes stereo float.
    EXPECT_TRUE(FAILED(m_pGraph->ConnectPins(m_pMixer->GetOutput(), pIn)));
}
