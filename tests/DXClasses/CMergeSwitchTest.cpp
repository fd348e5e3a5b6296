// The merge switch: pass-through pads, re-timing by a main switch's partner, channel
// conversion on routing, the flush output of a bypassed path and the catch-up of a partner.

#include "CMergeSwitch.h"
#include "CMergeSwitchInputPin.h"
#include "CMergeSwitchOutputPin.h"
#include "FilterTestFixture.h"

using namespace graphtest;
using testsupport::CCaptureFilter;

namespace
{
// An effect that scales its input and stamps nonsense times on it, as plug-ins that keep no
// times do.
class CMessyEffect : public CPassFilter
{
public:
    CMessyEffect() : CPassFilter("effect", 1, 1) {}
};

// The pointers start null and Push and Out dereference m_pSource and m_pCapture directly, so a
// test must set both, by WirePath or by hand, before it calls either.
class SwitchTest : public FilterTest
{
protected:
    // EXPECT is used here because the ASSERT macros need a function that returns void. A failed
    // Create is therefore recorded, but the helper still runs on to Add.
    CMergeSwitch* Switch(int nIn, int nOut, LPCWSTR pName)
    {
        CMergeSwitch* pSwitch = nullptr;
        EXPECT_EQ(CMergeSwitch::Create(m_pGraph.get(), nIn, nOut, &pSwitch), S_OK);
        return Add(pSwitch, pName);
    }
    // source -> main (1 in, 2 out) -> [output 0: effect -> final input 0; output 1 -> final
    // input 1] -> final (2 in, 1 out) -> capture.
    void WirePath()
    {
        // The ASSERT lines below leave only this helper when they fail; the calling test carries
        // on with whatever was wired up to that point.
        m_pSource = Source();
        m_pMain = Switch(1, 2, u"MSMain");
        m_pFinal = Switch(2, 1, u"MSFinal");
        // The partner link is separate from the pin connections: it lets the main switch reach the
        // final one directly, for positions, flush countdown and catch-up, whatever filters sit
        // between them.
        m_pMain->SetPartner(m_pFinal);
        m_pEffect = Add(new CMessyEffect(), u"Effect");
        m_pCapture = Capture();
        ASSERT_EQ(m_pGraph->ConnectFilters(m_pSource, 0, m_pMain, 0), S_OK);
        ASSERT_EQ(m_pGraph->ConnectPins(m_pMain->GetOutputPin(0), m_pEffect->In(0)), S_OK);
        ASSERT_EQ(m_pGraph->ConnectPins(m_pEffect->Out(0), m_pFinal->GetInputPin(0)), S_OK);
        ASSERT_EQ(m_pGraph->ConnectPins(m_pMain->GetOutputPin(1), m_pFinal->GetInputPin(1)), S_OK);
        ASSERT_EQ(m_pGraph->ConnectPins(m_pFinal->GetOutputPin(0), m_pCapture->In(0)), S_OK);
    }
    // Both channels carry the same value, and the default of 441 frames is 10 ms at 44100 Hz. The
    // result is the source's own, so a test can check it or ignore it.
    HRESULT Push(REFERENCE_TIME t, float fValue, LONG lFrames = 441, BOOL bDiscontinuity = FALSE)
    {
        std::vector<float> v = Stereo(lFrames, fValue, fValue);
        return m_pSource->ProduceBuffer(t, v.data(), lFrames, bDiscontinuity);
    }
    // This is a live reference to the capture's list, so a test can also clear it between cases.
    std::vector<testsupport::CapturedSample>& Out() { return m_pCapture->In(0)->samples; }

    CCopySource* m_pSource = nullptr;
    CMergeSwitch* m_pMain = nullptr;
    CMergeSwitch* m_pFinal = nullptr;
    CMessyEffect* m_pEffect = nullptr;
    CCaptureFilter* m_pCapture = nullptr;
};
} // namespace

// Sync mode is switched on as well, to show that pass-through wins over it: no time is rewritten
// and no position is counted.
TEST_F(SwitchTest, APassThroughPadLeavesSamplesAndTimesAlone)
{
    m_pSource = Source();
    CMergeSwitch* pPad = Switch(1, 1, u"Pad");
    pPad->SetPassThrough(TRUE);
    pPad->SetSyncMode(TRUE);
    m_pCapture = Capture();
    ASSERT_EQ(m_pGraph->ConnectFilters(m_pSource, 0, pPad, 0), S_OK);
    ASSERT_EQ(m_pGraph->ConnectFilters(pPad, 0, m_pCapture, 0), S_OK);
    Start();
    ASSERT_EQ(Push(123456, 0.5f), S_OK);
    // Time 7 lies before the 123456 already sent. A switch that counted on from the first sample
    // would have replaced it.
    ASSERT_EQ(Push(7, 0.25f, 441, TRUE), S_OK);
    ASSERT_EQ(Out().size(), 2u);
    EXPECT_EQ(Out()[0].start, 123456);
    EXPECT_FALSE(Out()[0].discontinuity);
    EXPECT_FLOAT_EQ(Out()[0].data[5], 0.5f);
    EXPECT_EQ(Out()[1].start, 7);
    EXPECT_TRUE(Out()[1].discontinuity);
    // The position is still -1 after two samples, so a pass-through switch has not begun to count
    // frames.
    EXPECT_EQ(pPad->GetPosition(), -1);

    // A discontinuity asked for marks the next sample alone, its time left as it came.
    ASSERT_EQ(pPad->SetDiscontinuityPending(), S_OK);
    ASSERT_EQ(Push(1000, 0.5f), S_OK);
    ASSERT_EQ(Push(2000, 0.5f), S_OK);
    ASSERT_EQ(Out().size(), 4u);
    EXPECT_TRUE(Out()[2].discontinuity);
    EXPECT_EQ(Out()[2].start, 1000);
    EXPECT_FALSE(Out()[3].discontinuity);
    EXPECT_EQ(pPad->GetPosition(), -1);
}

// The first sample fixes the starting frame, and after that only frame counts matter. The three
// buffers must start at frames 4410, 4851 and 5292, although the later two claim the times 999 and
// 5.
TEST_F(SwitchTest, TheFinalSwitchContinuesTheTimesOfTheMainSwitchesFirstSample)
{
    WirePath();
    Start();
    const REFERENCE_TIME tFirst = TimeOf(4410);
    ASSERT_EQ(Push(tFirst, 0.5f), S_OK);
    // Later samples claim any time: the final switch counts on from the first.
    ASSERT_EQ(Push(999, 0.5f), S_OK);
    ASSERT_EQ(Push(5, 0.5f), S_OK);
    ASSERT_EQ(Out().size(), 3u);
    for (size_t i = 0; i < Out().size(); ++i)
        EXPECT_EQ(Out()[i].start, TimeOf(4410 + 441 * static_cast<LONGLONG>(i))) << i;
    // The position is the frame after the last one delivered: 4410 + 1323 = 5733.
    EXPECT_EQ(m_pFinal->GetPosition(), 4410 + 3 * 441);
}

// Stereo to mono is the mean of the two channels, not their sum: (0.5 + 0.25) / 2 = 0.375.
TEST_F(SwitchTest, RoutingConvertsBetweenMonoAndStereo)
{
    m_pSource = Source();
    CMergeSwitch* pPad = Switch(1, 1, u"Pad");
    m_pCapture = Capture();
    // This has to be set before the pins are connected, because the channel count is agreed while
    // connecting.
    m_pCapture->monoOnly = 1;
    ASSERT_EQ(m_pGraph->ConnectFilters(m_pSource, 0, pPad, 0), S_OK);
    ASSERT_EQ(m_pGraph->ConnectFilters(pPad, 0, m_pCapture, 0), S_OK);
    EXPECT_EQ(m_pCapture->In(0)->channels, 1);
    Start();
    std::vector<float> v = Stereo(441, 0.5f, 0.25f);
    ASSERT_EQ(m_pSource->ProduceBuffer(0, v.data(), 441, FALSE), S_OK);
    ASSERT_EQ(Out().size(), 1u);
    // One float a frame is left: 441 x 4 = 1764 bytes, where the stereo input had 3528.
    EXPECT_EQ(Out()[0].length, 441 * 4);
    EXPECT_FLOAT_EQ(Out()[0].data[0], 0.375f);
    // Index 440 is the last mono frame, so the conversion has run to the end of the buffer.
    EXPECT_FLOAT_EQ(Out()[0].data[440], 0.375f);
}

TEST_F(SwitchTest, AMonoInputReachesAStereoOutputAsTwoEqualChannels)
{
    // A mono producer: a pass filter that takes mono only feeds the switch.
    m_pSource = Source();
    CPassFilter* pMono = Add(new CPassFilter("mono", 1, 1), u"mono");
    pMono->m_monoOnly = 1;
    CMergeSwitch* pPad = Switch(1, 1, u"Pad");
    m_pCapture = Capture();
    CMediaType mono;
    m_pGraph->BuildFloatMediaType(&mono, 1);
    // The output is connected first and settles on two channels; the input is then joined with an
    // explicit mono type. The two sides of the switch thus hold different formats, which the
    // checks below confirm.
    ASSERT_EQ(m_pGraph->ConnectPins(GetOutputPin(pPad, 0), m_pCapture->In(0)), S_OK);
    ASSERT_EQ(m_pGraph->ConnectPins(pMono->Out(0), pPad->GetInputPin(0), &mono), S_OK);
    EXPECT_EQ(pPad->GetInputPin(0)->GetChannels(), 1);
    EXPECT_EQ(pPad->GetOutputPin(0)->GetChannels(), 2);
    Start();
    IMemAllocator* pAllocator = nullptr;
    m_pGraph->GetSourceAllocator(&pAllocator);
    IMediaSample* pSample = nullptr;
    // The mono filter only serves as the peer that agrees the type. The sample itself is filled by
    // hand and given straight to the switch's input pin.
    ASSERT_EQ(pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
    pAllocator->Release();
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    // Each frame holds its own index, so a shifted or interleaved copy would show up as a wrong
    // number.
    for (int i = 0; i < 100; ++i)
        reinterpret_cast<float*>(pData)[i] = static_cast<float>(i);
    // 100 mono frames are 400 bytes; as stereo they must come out as 800.
    pSample->SetActualDataLength(100 * 4);
    REFERENCE_TIME t = 0;
    pSample->SetTime(&t, nullptr);
    ASSERT_EQ(pPad->GetInputPin(0)->Receive(pSample), S_OK);
    pSample->Release();
    ASSERT_EQ(Out().size(), 1u);
    EXPECT_EQ(Out()[0].length, 100 * 8);
    // Mono frame 37 becomes the floats at 74 (left) and 75 (right).
    EXPECT_FLOAT_EQ(Out()[0].data[2 * 37], 37.0f);
    EXPECT_FLOAT_EQ(Out()[0].data[2 * 37 + 1], 37.0f);
}

TEST_F(SwitchTest, AFlushOutputEndsAfterOneQuietSecondAndALoudBufferRestartsIt)
{
    WirePath();
    Start();
    Push(0, 0.5f);
    // The signal is moved to the direct path first. Output 0 then becomes the flush output, so the
    // effect goes on being fed while its result no longer makes up the sound.
    ASSERT_EQ(m_pMain->SelectOutput(1), S_OK);
    ASSERT_EQ(m_pMain->SetFlushOutput(0), S_OK);
    // The countdown is in frames and is kept by the partner's input pin that the flushed path ends
    // in, set to one full second as the flush begins.
    EXPECT_EQ(m_pFinal->GetInputPin(0)->GetSilenceCountdown(), 44100);
    // The effect passes the silence it is fed: its output stays quiet. The frame count is the
    // clock: 100 buffers of 441 frames are one second.
    LONG lBuffers = 0;
    // GetFlushOutput gives -1 once the flush has ended. The limit of 1000 keeps the test from
    // hanging if it never does.
    while (m_pMain->GetFlushOutput() != -1 && lBuffers < 1000)
    {
        Push(0, 0.5f);
        ++lBuffers;
        if (lBuffers == 50)
        {
            // A loud tail from the effect: the measured second starts again.
            m_pEffect->m_cReceived = 0;
            // The mode is on only for the one buffer handed in here and off again straight after,
            // so the pushes that follow meet the pin as it was before.
            m_pFinal->GetInputPin(0)->SetSilenceMode(TRUE);
            std::vector<float> loud = Stereo(441, 0.5f, 0.5f);
            IMemAllocator* pAllocator = nullptr;
            m_pGraph->GetSourceAllocator(&pAllocator);
            IMediaSample* pSample = nullptr;
            pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0);
            pAllocator->Release();
            BYTE* pData = nullptr;
            pSample->GetPointer(&pData);
            std::memcpy(pData, loud.data(), loud.size() * 4);
            pSample->SetActualDataLength(441 * 8);
            REFERENCE_TIME t = 0;
            pSample->SetTime(&t, nullptr);
            m_pFinal->GetInputPin(0)->Receive(pSample);
            pSample->Release();
            m_pFinal->GetInputPin(0)->SetSilenceMode(FALSE);
            // Fifty pushes have used up 50 x 441 = 22050 frames of the countdown. The loud buffer
            // puts it back to 44100, so a further 100 pushes are needed and not just 50.
            EXPECT_EQ(m_pFinal->GetInputPin(0)->GetSilenceCountdown(), 44100);
        }
    }
    // 49 quiet buffers, the loud one, then 100 quiet buffers (100 x 441 = 44100 frames).
    EXPECT_EQ(lBuffers, 150);
    // Through the bypass every buffer reached the output; the effect's silence never did.
    EXPECT_EQ(Out().size(), 151u);
    // The 151 buffers are the one pushed before the flush and the 150 of the loop; the loud buffer
    // given to the flushed input is not among them.
    EXPECT_FLOAT_EQ(Out().back().data[0], 0.5f);
}

TEST_F(SwitchTest, CatchUpPadsThePartnerWithSilenceInGraphSizedBuffers)
{
    // Each case names how many frames the main switch is ahead and the buffer lengths, in frames,
    // that must fill the gap. For 1000 that is 441 + 441 + 118, with the remainder last; for 0
    // nothing is sent.
    struct Case
    {
        LONGLONG ahead;
        std::vector<LONG> lengths;
    } cases[] = {{441, {441}}, {1000, {441, 441, 118}}, {0, {}}};
    WirePath();
    Start();
    Push(0, 0.5f); // gives the final switch its allocator and positions
    for (const Case& c : cases)
    {
        Out().clear();
        // Both positions are set afresh, so the gap is exactly the case's own and owes nothing to
        // the case before.
        m_pFinal->SetPositionRaw(2000);
        m_pMain->SetPositionRaw(2000 + c.ahead);
        EXPECT_EQ(m_pMain->CatchUp(), c.ahead == 0 ? S_FALSE : S_OK);
        ASSERT_EQ(Out().size(), c.lengths.size()) << c.ahead;
        LONGLONG llAt = 2000;
        for (size_t i = 0; i < c.lengths.size(); ++i)
        {
            EXPECT_EQ(Out()[i].length, c.lengths[i] * 8);
            EXPECT_TRUE(Out()[i].silent);
            // The silent buffers join without a gap: for 1000 frames they start at 2000, 2441 and
            // 2882, and the position ends at 3000.
            EXPECT_EQ(Out()[i].start, TimeOf(llAt));
            EXPECT_FALSE(Out()[i].discontinuity);
            llAt += c.lengths[i];
        }
        EXPECT_EQ(m_pFinal->GetPosition(), 2000 + c.ahead);
    }
    // With a position of -1 there is no frame to catch up to, which is an error and not the
    // S_FALSE of an empty gap.
    m_pMain->SetPositionRaw(-1);
    EXPECT_EQ(m_pMain->CatchUp(), E_UNEXPECTED);
}

TEST_F(SwitchTest, OutputsAndFlushOutputsAreChecked)
{
    CMergeSwitch* pSwitch = Switch(1, 2, u"S");
    EXPECT_EQ(pSwitch->SelectOutput(2), E_INVALIDARG);
    EXPECT_EQ(pSwitch->SelectOutput(-1), E_INVALIDARG);
    EXPECT_EQ(pSwitch->SelectOutput(1), S_OK);
    // For the flush output -1 is a valid value meaning none, whereas SelectOutput refuses it
    // because some output must be selected.
    EXPECT_EQ(pSwitch->SetFlushOutput(-1), S_OK);
    EXPECT_EQ(pSwitch->SetFlushOutput(2), E_INVALIDARG);
    EXPECT_EQ(pSwitch->AddListener(nullptr), E_INVALIDARG);
    CMergeSwitch* pOther = Switch(1, 1, u"O");
    EXPECT_EQ(pSwitch->AddListener(pOther), S_OK);
    // A listener can be added once; the second attempt is refused with a different code from the
    // one for null.
    EXPECT_EQ(pSwitch->AddListener(pOther), E_UNEXPECTED);
    // One input and two outputs.
    EXPECT_EQ(pSwitch->GetPinCount(), 3);
    EXPECT_EQ(std::u16string(pSwitch->GetInputPin(0)->Name()), u"MergeSwitchIPin");
    EXPECT_EQ(std::u16string(pSwitch->GetOutputPin(1)->Name()), u"MergeSwitchOPin");
    EXPECT_EQ(pSwitch->GetOutputPin(2), nullptr);
}

TEST_F(SwitchTest, APadWithListenersDrivesTheirPositionsAndDueDiscontinuities)
{
    m_pSource = Source();
    CMergeSwitch* pInputPad = Switch(1, 1, u"InputPad");
    CMergeSwitch* pOutputPad = Switch(1, 1, u"OutputPad");
    pInputPad->SetSyncMode(TRUE);
    pOutputPad->SetSyncMode(TRUE);
    // The link goes from the input pad to the output pad, across the synth between them, so the
    // output pad learns positions and discontinuities without relying on what the synth passes on.
    ASSERT_EQ(pInputPad->AddListener(pOutputPad), S_OK);
    CPassFilter* pSynth = Add(new CPassFilter("synth", 1, 1), u"Synth");
    m_pCapture = Capture();
    ASSERT_EQ(m_pGraph->ConnectFilters(m_pSource, 0, pInputPad, 0), S_OK);
    ASSERT_EQ(m_pGraph->ConnectPins(pInputPad->GetOutputPin(0), pSynth->In(0)), S_OK);
    ASSERT_EQ(m_pGraph->ConnectPins(pSynth->Out(0), pOutputPad->GetInputPin(0)), S_OK);
    ASSERT_EQ(m_pGraph->ConnectFilters(pOutputPad, 0, m_pCapture, 0), S_OK);
    Start();
    ASSERT_EQ(Push(TimeOf(882), 0.5f), S_OK);
    // This buffer follows the first without a gap (882 + 441 = 1323), so the mark at the output
    // can only come from the flag given here and not from a jump in time.
    ASSERT_EQ(Push(TimeOf(1323), 0.5f, 441, TRUE), S_OK);
    ASSERT_EQ(Out().size(), 2u);
    EXPECT_EQ(Out()[0].start, TimeOf(882));
    EXPECT_EQ(Out()[1].start, TimeOf(1323));
    // The input pad's discontinuity is due at the output pad where that sample starts.
    EXPECT_FALSE(Out()[0].discontinuity);
    EXPECT_TRUE(Out()[1].discontinuity);
}
