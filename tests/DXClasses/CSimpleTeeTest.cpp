// The tee and the null synth: output 0 gets the sample itself, every other connected output a
// copy; pending silence stays pending; type checks; end of stream without input.

#include "CNullSynth.h"
#include "CSimpleTee.h"
#include "FilterTestFixture.h"

using namespace graphtest;
using testsupport::CCaptureFilter;

namespace
{
class TeeTest : public FilterTest
{
protected:
    // nOutputs counts output 0 as well, the one that passes on the sample itself.
    CSimpleTee* Tee(int nOutputs)
    {
        CSimpleTee* pTee = nullptr;
        EXPECT_EQ(CSimpleTee::Create(m_pGraph.get(), nOutputs, &pTee), S_OK);
        return Add(pTee, u"Chan1000 AuxTee");
    }
    CNullSynth* NullSynth(int nOutputs)
    {
        CNullSynth* pSynth = nullptr;
        EXPECT_EQ(CNullSynth::Create(m_pGraph.get(), nOutputs, &pSynth), S_OK);
        return Add(pSynth, u"Synth");
    }
};

// A filter with one input that works on the samples it is given in place, as an effect that
// processes its input sample and delivers it on does: every float negated.
class CInPlaceSink : public CBaseFilter
{
public:
    class CPin : public CEasyInputPin
    {
    public:
        CPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr) : CEasyInputPin(u"CInPlacePin", pFilter, pLock, phr, u"In") {}
        // S_FALSE is a refusal here although it counts as a success code: a type is accepted only
        // by exactly S_OK.
        HRESULT CheckMediaType(const CMediaType* pmt) override { return ChannelsOf(pmt) == 2 ? S_OK : S_FALSE; }
        // The samples are changed in the caller's own buffer and nothing is kept or passed on, so
        // whoever shares that buffer sees the negated values once this returns.
        HRESULT Receive(IMediaSample* pSample) override
        {
            BYTE* p = nullptr;
            if (FAILED(pSample->GetPointer(&p)) || p == nullptr)
                return E_POINTER;
            float* f = reinterpret_cast<float*>(p);
            // The length is in bytes, four to a float: 441 stereo frames are 3528 bytes, hence 882
            // floats.
            for (LONG i = 0; i < pSample->GetActualDataLength() / 4; ++i)
                f[i] = -f[i];
            return S_OK;
        }
    };

    // The constructor takes a reference on the new object, so it starts out held by whoever
    // created it.
    CInPlaceSink() : CBaseFilter(u"CInPlaceSink", nullptr, &m_cs, GUID_NULL), m_pin(this, &m_cs, &m_hr) { AddRef(); }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    CPin* In() { return &m_pin; }

private:
    CCritSec m_cs;
    // This must stay declared before m_pin. Members are initialised in the order of declaration,
    // and an initialiser that ran after the pin's constructor would wipe out any error the pin had
    // stored here.
    HRESULT m_hr = S_OK;
    CPin m_pin;
};

// Builds a 44100 Hz type. The subtype stays PCM whatever wTag is, so a float type differs from an
// integer one only in the tag and bit depth inside the format block.
CMediaType PcmType(WORD wBits, WORD wChannels, WORD wTag = WAVE_FORMAT_PCM)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = wTag;
    wfx.nChannels = wChannels;
    wfx.nSamplesPerSec = 44100;
    wfx.wBitsPerSample = wBits;
    // The bytes of one frame over all channels: 24 bits in stereo give 3 x 2 = 6, and 32 bits in
    // mono give 4.
    wfx.nBlockAlign = static_cast<WORD>(wBits / 8 * wChannels);
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * 44100;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
    return mt;
}
} // namespace

// Of the five outputs only 0 and 2 are connected, so the tee has to step over the free output 1
// between them and go on.
TEST_F(TeeTest, OutputZeroGetsTheSampleAndConnectedOutputsACopy)
{
    CCopySource* pSource = Source();
    CSimpleTee* pTee = Tee(5);
    CCaptureFilter* pCapture = Capture(3);
    ASSERT_EQ(m_pGraph->ConnectFilters(pSource, 0, pTee, 0), S_OK);
    ASSERT_EQ(m_pGraph->ConnectPins(pTee->GetOutputPin(0), pCapture->In(0)), S_OK);
    ASSERT_EQ(m_pGraph->ConnectPins(pTee->GetOutputPin(2), pCapture->In(2)), S_OK);
    Start();
    std::vector<float> v = Stereo(441, 0.5f, -0.25f);
    ASSERT_EQ(pSource->ProduceBuffer(TimeOf(441), v.data(), 441, TRUE), S_OK);
    ASSERT_EQ(pCapture->In(0)->samples.size(), 1u);
    EXPECT_TRUE(pCapture->In(1)->samples.empty());
    ASSERT_EQ(pCapture->In(2)->samples.size(), 1u);
    const auto& copy = pCapture->In(2)->samples[0];
    // The left and right values differ (0.5 and -0.25), so swapped or merged channels in the copy
    // would fail this comparison.
    EXPECT_EQ(copy.data, pCapture->In(0)->samples[0].data);
    EXPECT_EQ(copy.start, TimeOf(441));
    EXPECT_TRUE(copy.discontinuity);

    // Pending silence reaches every connected output pending, with the same length.
    pSource->m_copyMode = 0;
    ASSERT_EQ(pSource->ProduceBuffer(0, v.data(), 200, FALSE), S_OK);
    for (int i : {0, 2})
    {
        ASSERT_EQ(pCapture->In(i)->samples.size(), 2u);
        EXPECT_TRUE(pCapture->In(i)->samples[1].silent) << i;
        // 200 frames of stereo float are 1600 bytes. The length must survive although no audio
        // data has been written.
        EXPECT_EQ(pCapture->In(i)->samples[1].length, 200 * 8) << i;
    }
}

// The copies hold the input as it came even where what follows output 0 works on the sample in
// place, for the tee and for the null synth alike.
TEST_F(TeeTest, CopiesAreTakenBeforeOutputZeroMayChangeTheSample)
{
    CSimpleTee* pTee = Tee(3);
    CNullSynth* pSynth = NullSynth(3);
    // Both filters get the same wiring: the in-place sink on output 0 and a capture on output 2.
    // The two chains live in one graph, each filter under a name of its own.
    const struct
    {
        IBaseFilter* pCopying;
        IPin* pOut0;
        IPin* pOut2;
        LPCWSTR names[3];
    } cases[] = {
        {pTee, pTee->GetOutputPin(0), pTee->GetOutputPin(2), {u"tee src", u"tee in place", u"tee capture"}},
        {pSynth, pSynth->GetOutputPin(0), pSynth->GetOutputPin(2), {u"synth src", u"synth in place", u"synth capture"}},
    };
    std::vector<CCopySource*> sources;
    std::vector<CCaptureFilter*> captures;
    for (const auto& c : cases)
    {
        sources.push_back(Add(CCopySource::Create(m_pGraph.get(), 3), c.names[0]));
        CInPlaceSink* pInPlace = Add(new CInPlaceSink, c.names[1]);
        captures.push_back(Add(new CCaptureFilter(m_pGraph.get(), 1), c.names[2]));
        ASSERT_EQ(m_pGraph->ConnectFilters(sources.back(), 0, c.pCopying, 0), S_OK);
        ASSERT_EQ(m_pGraph->ConnectPins(c.pOut0, pInPlace->In()), S_OK);
        ASSERT_EQ(m_pGraph->ConnectPins(c.pOut2, captures.back()->In(0)), S_OK);
    }
    // The graph is started once, after both chains are complete.
    Start();
    const std::vector<float> v = Stereo(441, 0.5f, -0.25f);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        // The source is given a throwaway copy, so v remains the reference to compare with.
        std::vector<float> given = v;
        ASSERT_EQ(sources[i]->ProduceBuffer(TimeOf(441), given.data(), 441, TRUE), S_OK);
        ASSERT_EQ(captures[i]->In(0)->samples.size(), 1u);
        // Had the copy been made after output 0 was served, it would hold the negated values, -0.5
        // and 0.25.
        EXPECT_EQ(captures[i]->In(0)->samples[0].data, v);
    }
}

TEST_F(TeeTest, TheTeeRefusesEveryTypeOutsideTheGraphsFormatsEachTimeItIsOffered)
{
    CSimpleTee* pTee = Tee(2);
    CMediaType pcm24 = PcmType(24, 2);
    EXPECT_NE(pTee->GetInputPin()->CheckMediaType(&pcm24), S_OK);
    // The same type is offered a second time, so that a refusal which held only for the first
    // offer would be noticed.
    EXPECT_NE(pTee->GetInputPin()->CheckMediaType(&pcm24), S_OK);
    EXPECT_NE(pTee->GetOutputPin(1)->CheckMediaType(&pcm24), S_OK);
    CMediaType pcm16 = PcmType(16, 2);
    EXPECT_EQ(pTee->GetInputPin()->CheckMediaType(&pcm16), S_OK);
    CMediaType float1 = PcmType(32, 1, WAVE_FORMAT_IEEE_FLOAT);
    // One channel of float is accepted and three are refused further down, so the channel count is
    // checked as well as the sample format.
    EXPECT_EQ(pTee->GetInputPin()->CheckMediaType(&float1), S_OK);
    CMediaType float3 = PcmType(32, 3, WAVE_FORMAT_IEEE_FLOAT);
    EXPECT_NE(pTee->GetInputPin()->CheckMediaType(&float3), S_OK);
    // One input and two outputs.
    EXPECT_EQ(pTee->GetPinCount(), 3);
    EXPECT_EQ(std::u16string(pTee->GetInputPin()->Name()), u"SimpleTee_IPin");
    EXPECT_EQ(std::u16string(pTee->GetOutputPin(1)->Name()), u"MergeSwitchOPin");
}

// Nothing is connected to the synth's input, so no upstream filter could ever send an end of
// stream. The synth has to send it, or filters downstream would wait for data that never comes.
TEST_F(TeeTest, ANullSynthWithoutInputEndsTheStreamOnEveryOutputWhenPausedAndRun)
{
    CNullSynth* pSynth = NullSynth(2);
    CCaptureFilter* pCapture = Capture(2);
    ASSERT_EQ(m_pGraph->ConnectPins(pSynth->GetOutputPin(0), pCapture->In(0)), S_OK);
    ASSERT_EQ(m_pGraph->ConnectPins(pSynth->GetOutputPin(1), pCapture->In(1)), S_OK);
    ASSERT_EQ(pSynth->Pause(), S_OK);
    EXPECT_EQ(pCapture->In(0)->endOfStreams, 1);
    EXPECT_EQ(pCapture->In(1)->endOfStreams, 1);
    // Run sends the end of stream again after the one sent by Pause, so the count on each output
    // goes from 1 to 2.
    EXPECT_EQ(pSynth->Run(0), S_OK);
    EXPECT_EQ(pCapture->In(0)->endOfStreams, 2);
    EXPECT_EQ(pCapture->In(1)->endOfStreams, 2);
}

TEST_F(TeeTest, ANullSynthTakesOneToSixtyFourOutputs)
{
    for (int n : {0, 65})
    {
        // The constructor reports failure only through hr. It starts as S_OK, so the error seen
        // must have been written by the constructor.
        HRESULT hr = S_OK;
        CNullSynth synth(m_pGraph.get(), &hr, n);
        EXPECT_EQ(hr, E_INVALIDARG) << n;
    }
    HRESULT hr = S_OK;
    // One output is a valid count, so the refusal here is due to the null graph alone.
    CNullSynth noGraph(nullptr, &hr, 1);
    EXPECT_EQ(hr, E_INVALIDARG);
    CNullSynth* pSynth = NullSynth(64);
    EXPECT_EQ(pSynth->GetOutputCount(), 64);
    EXPECT_EQ(std::u16string(pSynth->GetInputPin()->Name()), u"NullSynthIPin");
    // Pin numbers start at 0, which makes 63 the last of 64.
    EXPECT_EQ(std::u16string(pSynth->GetOutputPin(63)->Name()), u"NullSynthOPin");
}

// Output 1 is the one checked, since output 0 passes on the source's own sample.
TEST_F(TeeTest, NullSynthCopiesCarryTimesOnlyOnADiscontinuity)
{
    CCopySource* pSource = Source();
    CNullSynth* pSynth = NullSynth(2);
    CCaptureFilter* pCapture = Capture(2);
    ASSERT_EQ(m_pGraph->ConnectFilters(pSource, 0, pSynth, 0), S_OK);
    ASSERT_EQ(m_pGraph->ConnectPins(pSynth->GetOutputPin(0), pCapture->In(0)), S_OK);
    ASSERT_EQ(m_pGraph->ConnectPins(pSynth->GetOutputPin(1), pCapture->In(1)), S_OK);
    Start();
    std::vector<float> v = Stereo(441, 0.5f, 0.5f);
    ASSERT_EQ(pSource->ProduceBuffer(TimeOf(441), v.data(), 441, TRUE), S_OK);
    ASSERT_EQ(pSource->ProduceBuffer(TimeOf(882), v.data(), 441, FALSE), S_OK);
    ASSERT_EQ(pCapture->In(1)->samples.size(), 2u);
    EXPECT_TRUE(pCapture->In(1)->samples[0].hasTime);
    EXPECT_EQ(pCapture->In(1)->samples[0].start, TimeOf(441));
    // The source did stamp this buffer with the time of frame 882, but without a discontinuity the
    // copy leaves the time out.
    EXPECT_FALSE(pCapture->In(1)->samples[1].hasTime);
    // A type other than the input's is refused once the input is connected.
    CMediaType mono;
    m_pGraph->BuildFloatMediaType(&mono, 1);
    // The input was connected in stereo, so mono, though a float type too, is now refused at the
    // outputs.
    EXPECT_EQ(pSynth->GetOutputPin(1)->CheckMediaType(&mono), VFW_E_TYPE_NOT_ACCEPTED);
}
