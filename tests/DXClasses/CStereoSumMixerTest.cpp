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
            ASSERT_EQ(m_pGraph->ConnectPins(GetOutputPin(m_sources.back(), 0), m_pMixer->GetFreeInputPin()), S_OK);
        }
        m_pCapture = Capture();
        ASSERT_EQ(m_pGraph->ConnectFilters(m_pMixer, 0, m_pCapture, 0), S_OK);
    }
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
    EXPECT_EQ(m_pMixer->GetInput(0)->Fifo().GetCount(), 1);
    EXPECT_EQ(Push(2, 1.0f, 2.0f), S_OK);
    ASSERT_EQ(Out().size(), 1u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_pMixer->GetInput(i)->Fifo().GetCount(), 0);
    const auto& s = Out()[0];
    ASSERT_EQ(s.data.size(), 882u);
    EXPECT_FLOAT_EQ(s.data[0], 1.375f);
    EXPECT_FLOAT_EQ(s.data[1], 2.25f);
    EXPECT_FLOAT_EQ(s.data[880], 1.375f);
}

TEST_F(MixerTest, AnUnconnectedInputNeverBlocksTheMix)
{
    Wire(2);
    m_pMixer->AddInputPin(u"Extra", nullptr);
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
    Push(1, 9.0f, 9.0f);
    ASSERT_EQ(Out().size(), 1u);
    EXPECT_FALSE(Out()[0].silent);
    EXPECT_FLOAT_EQ(Out()[0].data[0], 0.5f);
    EXPECT_FLOAT_EQ(Out()[0].data[1], 0.25f);
    m_sources[0]->m_copyMode = 0;
    Push(0, 1.0f, 1.0f);
    Push(1, 1.0f, 1.0f);
    ASSERT_EQ(Out().size(), 2u);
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
    EXPECT_EQ(m_pMixer->GetFreeInputPin(), pThird);
    EXPECT_EQ(m_pMixer->IsPinFree(1), 0);
    EXPECT_EQ(m_pMixer->IsPinFree(2), 1);
    EXPECT_EQ(m_pMixer->IsPinFree(4), E_INVALIDARG);
    ASSERT_EQ(m_pGraph->Disconnect(m_pMixer->GetInput(1)), S_OK);
    EXPECT_EQ(m_pMixer->GetFreeInputPin(), m_pMixer->GetInput(1));
    EXPECT_EQ(m_pMixer->CountConnectedInputs(), 1);
    CAudioMixerIPin* pNamed = nullptr;
    ASSERT_EQ(m_pMixer->AddInputPin(u"AuxSumMixer8000", &pNamed), S_OK);
    EXPECT_EQ(std::u16string(pNamed->Name()), u"AuxSumMixe_IPin3");
}

TEST_F(MixerTest, EndOfStreamIsDeliveredOnceAndAnEndedInputRejectsTheMix)
{
    Wire(2);
    Start();
    EXPECT_EQ(m_pMixer->GetInput(0)->EndOfStream(), S_OK);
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
    EXPECT_EQ(m_pMixer->GetInput(0)->Fifo().GetCount(), 2);
    IMemAllocator* pAllocator = nullptr;
    m_pGraph->GetSourceAllocator(&pAllocator);
    LONG cFreeBefore = 0;
    static_cast<IMemAllocatorCallbackTemp*>(pAllocator)->GetFreeCount(&cFreeBefore);
    ASSERT_EQ(m_pMixer->Stop(), S_OK);
    EXPECT_EQ(m_pMixer->GetInput(0)->Fifo().GetCount(), 0);
    LONG cFreeAfter = 0;
    static_cast<IMemAllocatorCallbackTemp*>(pAllocator)->GetFreeCount(&cFreeAfter);
    EXPECT_EQ(cFreeAfter, cFreeBefore + 2);
    pAllocator->Release();
    EXPECT_EQ(Push(0, 0.5f, 0.5f), S_FALSE);
}

TEST_F(MixerTest, AFullInputQueueRefusesTheNextSampleAndKeepsWhatItHolds)
{
    Wire(2);
    Start();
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
    EXPECT_TRUE(FAILED(m_pGraph->ConnectPins(m_pMixer->GetOutput(), pIn)));
}
