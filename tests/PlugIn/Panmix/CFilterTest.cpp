#include "CFilter.h"
#include "CFilterInputPin.h"
#include "CFilterOutputPin.h"
#include "CMediaParams.h"
#include "CNivoBufferFactory.h"
#include "CVUMeterServer.h"
#include "EffectTestSamples.h"
#include "GraphTestFilters.h"
#include "IReceiveReadOnly.h"
#include "MeterTestSupport.h"
#include "MixUtils.h"
#include "PanmixMixers.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr DWORD kFilterRate = 44100;

class PanmixFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        CUnknown* pUnk = CFilter::CreateInstance(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        pUnk->NonDelegatingAddRef();
        filter = static_cast<CFilter*>(static_cast<CBaseFilter*>(pUnk));
        graphtest::FloatType(&mt, 2, kFilterRate);
        ASSERT_EQ(source->Out(0)->Connect(filter->InputPin(), &mt), S_OK);
        ASSERT_EQ(filter->OutputPin()->Connect(sink->pin, nullptr), S_OK);
        ASSERT_EQ(filter->Pause(), S_OK);
    }
    void TearDown() override
    {
        filter->Stop();
        source->Out(0)->Disconnect();
        filter->InputPin()->Disconnect();
        filter->OutputPin()->Disconnect();
        sink->pin->Disconnect();
        static_cast<CBaseFilter*>(filter)->NonDelegatingRelease();
        source->Release();
        sink->Release();
    }
    CTestSample* MakeSample(LONG frames, float value)
    {
        samples.emplace_back(new CTestSample(frames));
        for (LONG i = 0; i < 2 * frames; ++i)
            samples.back()->Floats()[i] = value;
        return samples.back().get();
    }

    CMediaType mt;
    graphtest::CPassFilter* source = new graphtest::CPassFilter("source", 0, 1);
    CRecordingSink* sink = new CRecordingSink;
    CFilter* filter = nullptr;
    std::vector<std::unique_ptr<CTestSample>> samples;
};

// A second gain/pan between a source and a TSink, its input taken read-only as a tee takes it;
// all of it undone when it goes.
template <class TSink>
struct ReadOnlySend
{
    CFilter* reader = nullptr;
    graphtest::CPassFilter* source = new graphtest::CPassFilter("reader source", 0, 1);
    TSink* sink = new TSink;
    IReceiveReadOnly* pReadOnly = nullptr;

    void Connect(CMediaType* pmt)
    {
        HRESULT hr = S_OK;
        CUnknown* pUnk = CFilter::CreateInstance(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        pUnk->NonDelegatingAddRef();
        reader = static_cast<CFilter*>(static_cast<CBaseFilter*>(pUnk));
        ASSERT_EQ(source->Out(0)->Connect(reader->InputPin(), pmt), S_OK);
        ASSERT_EQ(reader->OutputPin()->Connect(sink->pin, nullptr), S_OK);
        ASSERT_EQ(reader->Pause(), S_OK);
        ASSERT_EQ(reader->InputPin()->QueryInterface(IID_IReceiveReadOnly, reinterpret_cast<void**>(&pReadOnly)), S_OK);
    }
    ~ReadOnlySend()
    {
        if (pReadOnly != nullptr)
            pReadOnly->Release();
        if (reader != nullptr)
        {
            reader->Stop();
            source->Out(0)->Disconnect();
            reader->InputPin()->Disconnect();
            reader->OutputPin()->Disconnect();
            sink->pin->Disconnect();
            static_cast<CBaseFilter*>(reader)->NonDelegatingRelease();
        }
        source->Release();
        sink->Release();
    }
};
} // namespace

TEST_F(PanmixFilterTest, SamplesReachTheNextFilterProcessedInPlace)
{
    filter->GetMediaParams()->SetParam(PANMIX_VOLUME, 100.0f); // gain 2
    CTestSample* s = MakeSample(441, 0.25f);
    ASSERT_EQ(filter->InputPin()->Receive(s), S_OK);
    ASSERT_EQ(sink->pin->received.size(), 1u);
    EXPECT_NEAR(sink->pin->received[0][0], 0.5f, 1e-6f);
    EXPECT_NEAR(sink->pin->received[0][881], 0.5f, 1e-6f);
    EXPECT_EQ(filter->GetPosition(), 441);
    EXPECT_EQ(s->Refs(), 1); // the extra reference of the delivery is given back
}

// Without automation a block passes the filter, parameters read and all, without waiting on any
// lock; once a parameter is automated its envelope is evaluated again.
TEST_F(PanmixFilterTest, ABlockWithoutAutomationWaitsOnNoLock)
{
    filter->GetMediaParams()->SetParam(PANMIX_VOLUME, 100.0f); // gain 2
    RenderChecks::Take();
    {
        CRenderScope render;
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(filter->InputPin()->Receive(MakeSample(441, 0.25f)), S_OK);
    }
    EXPECT_EQ(0, RenderChecks::Take().llBlockingWaits);
    ASSERT_EQ(sink->pin->received.size(), 4u);
    EXPECT_NEAR(sink->pin->received[3][881], 0.5f, 1e-6f);
    MP_ENVELOPE_SEGMENT silence = {0, 100000000, 0.0f, 0.0f, MP_CURVE_JUMP, 0};
    ASSERT_EQ(filter->GetMediaParams()->AddEnvelope(PANMIX_VOLUME, 1, &silence), S_OK);
    ASSERT_EQ(filter->InputPin()->Receive(MakeSample(441, 0.25f)), S_OK);
    ASSERT_EQ(filter->InputPin()->Receive(MakeSample(441, 0.25f)), S_OK);
    EXPECT_LT(std::fabs(sink->pin->received[5][881]), 0.5f); // gliding toward silence
}

TEST_F(PanmixFilterTest, AnEnvelopeChangeSplitsTheBlockAtItsFrame)
{
    // Volume 0 until frame 100, then full: a jump inside the first buffer.
    const REFERENCE_TIME t100 = (100 * 10000000LL + kFilterRate / 2) / kFilterRate;
    MP_ENVELOPE_SEGMENT segments[2] = {{0, t100 - 1, 0.0f, 0.0f, MP_CURVE_JUMP, 0}, {t100, 100000000, 100.0f, 100.0f, MP_CURVE_JUMP, 0}};
    ASSERT_EQ(filter->GetMediaParams()->AddEnvelope(PANMIX_VOLUME, 2, segments), S_OK);
    CTestSample* s = MakeSample(441, 0.25f);
    ASSERT_EQ(filter->InputPin()->Receive(s), S_OK);
    const std::vector<float>& out = sink->pin->received.at(0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out[2 * i], 0.0f) << i;
    EXPECT_GT(out[2 * 101], 0.0f); // the glide toward gain 2 starts at the change point
    EXPECT_GT(out[2 * 440], out[2 * 101]);
}

TEST_F(PanmixFilterTest, AnAutomatedRampFollowsItsEnvelope)
{
    const LONG frames = 4410;
    MP_ENVELOPE_SEGMENT ramp = {0, 1000000, 50.0f, 100.0f, MP_CURVE_LINEAR, 0}; // 100 ms
    ASSERT_EQ(filter->GetMediaParams()->AddEnvelope(PANMIX_VOLUME, 1, &ramp), S_OK);
    CTestSample* s = MakeSample(frames, 1.0f);
    ASSERT_EQ(filter->InputPin()->Receive(s), S_OK);
    const std::vector<float>& out = sink->pin->received.at(0);
    // The coefficients glide toward their moving target: 3 % left after 882 samples means a lag
    // of s / (1 - s), about 251 samples, behind the envelope.
    const double glide = std::pow(0.03, 1.0 / 882.0);
    const double lag = glide / (1.0 - glide);
    for (LONG i = 882; i < frames; i += 441)
    {
        float expected = FaderTaper(static_cast<float>(0.5 + 0.5 * (i - lag) / frames));
        EXPECT_NEAR(out[2 * i], expected, 0.03f) << i;
        EXPECT_GE(out[2 * i], out[2 * (i - 441)]);
    }
}

TEST_F(PanmixFilterTest, TheTapStaysWithinItsCapacity)
{
    const LONG capacity = 600;
    DWORD handle = 0;
    ASSERT_EQ(CNivoBufferFactory::Instance().AllocHandle((capacity + 100) * 8, &handle), S_OK);
    BYTE* pTap = nullptr;
    ULONG cb = 0;
    ASSERT_EQ(CNivoBufferFactory::Instance().GetHandlePointer(handle, &pTap, &cb), S_OK);
    float* tap = reinterpret_cast<float*>(pTap);
    for (LONG i = 0; i < 2 * (capacity + 100); ++i)
        tap[i] = -7.0f;
    RewireTapBuffer d{handle, capacity, 0};
    ASSERT_EQ(filter->SetTapBuffer(&d), S_OK);
    ASSERT_EQ(filter->InputPin()->Receive(MakeSample(441, 0.25f)), S_OK);
    ASSERT_EQ(filter->InputPin()->Receive(MakeSample(441, 0.5f)), S_OK);
    EXPECT_EQ(filter->GetTapFilled(), capacity);
    EXPECT_EQ(d.filled, 0); // the caller's record is not written
    EXPECT_FLOAT_EQ(tap[2 * 440], 0.25f);
    EXPECT_FLOAT_EQ(tap[2 * 441], 0.5f);
    EXPECT_FLOAT_EQ(tap[2 * (capacity - 1) + 1], 0.5f);
    EXPECT_EQ(tap[2 * capacity], -7.0f);
    filter->SetTapBuffer(nullptr);
    CNivoBufferFactory::Instance().FreeHandle(handle);
}

TEST_F(PanmixFilterTest, EndOfStreamGoesDownstreamOnceAndPauseTwiceChangesNothing)
{
    ASSERT_EQ(filter->InputPin()->Receive(MakeSample(441, 0.25f)), S_OK);
    ASSERT_EQ(filter->InputPin()->EndOfStream(), S_OK);
    EXPECT_EQ(sink->pin->endsOfStream, 1);
    EXPECT_EQ(sink->pin->received.size(), 1u);
    EXPECT_EQ(filter->Pause(), S_OK);
    EXPECT_EQ(filter->GetPosition(), 441);
}

TEST_F(PanmixFilterTest, MonoAndRateZeroAreRefused)
{
    CMediaType mono;
    graphtest::FloatType(&mono, 1, kFilterRate);
    EXPECT_EQ(filter->CheckType(&mono, 0), VFW_E_TYPE_NOT_ACCEPTED);
    CMediaType zero;
    graphtest::FloatType(&zero, 2, 0);
    EXPECT_EQ(filter->CheckType(&zero, 0), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST_F(PanmixFilterTest, MetersSeeTheBlockAsItArrivesAndAsItLeaves)
{
    CTestReferenceClock* clock = new CTestReferenceClock;
    filter->GetInputMeter()->SetClock(clock);
    filter->GetOutputMeter()->SetClock(clock);
    IVUMeter* pIn = nullptr;
    IVUMeter* pOut = nullptr;
    ASSERT_EQ(filter->GetVUMeter(0, &pIn), S_OK);
    ASSERT_EQ(filter->GetVUMeter(1, &pOut), S_OK);
    pIn->SetMode(VU_MODE_PEAK);
    pOut->SetMode(VU_MODE_PEAK);
    filter->GetMediaParams()->SetParam(PANMIX_VOLUME, 100.0f); // +6 dB
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(filter->InputPin()->Receive(MakeSample(441, 0.25f)), S_OK);
    clock->Set(200000);
    CVUMeterLevel in[2], out[2];
    ASSERT_EQ(pIn->GetLevels(2, in), S_OK);
    ASSERT_EQ(pOut->GetLevels(2, out), S_OK);
    EXPECT_NEAR(in[0].peak, -12.04f, 0.01f);
    EXPECT_NEAR(out[0].peak, -6.02f, 0.01f);
    pIn->Release();
    pOut->Release();
    clock->Release();
}

// A discontinuity (a start, a locate, a loop's wrap) restarts both meters from the render thread
// without waiting on their locks: the reset is done before the block is metered.
TEST_F(PanmixFilterTest, ADiscontinuityRestartsTheMetersWithoutWaitingOnALock)
{
    CTestReferenceClock* clock = new CTestReferenceClock;
    filter->GetInputMeter()->SetClock(clock);
    filter->GetOutputMeter()->SetClock(clock);
    IVUMeter* pIn = nullptr;
    IVUMeter* pOut = nullptr;
    ASSERT_EQ(filter->GetVUMeter(0, &pIn), S_OK);
    ASSERT_EQ(filter->GetVUMeter(1, &pOut), S_OK);
    pIn->SetMode(VU_MODE_PEAK);
    pOut->SetMode(VU_MODE_PEAK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(filter->InputPin()->Receive(MakeSample(441, 0.25f)), S_OK);
    CTestSample* pWrap = MakeSample(441, 0.25f);
    pWrap->SetDiscontinuity(TRUE);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 100000;
    pWrap->SetTime(&start, &stop);
    RenderChecks::Take();
    {
        CRenderScope render;
        ASSERT_EQ(filter->InputPin()->Receive(pWrap), S_OK);
    }
    EXPECT_EQ(0, RenderChecks::Take().llBlockingWaits);
    for (CVUMeterServer* pMeter : {filter->GetInputMeter(), filter->GetOutputMeter()})
    {
        EXPECT_FALSE(pMeter->IsResetPending());
        EXPECT_TRUE(pMeter->IsActive());
        EXPECT_EQ(pMeter->GetFrameLength() - 441, pMeter->GetFramesLeft());   // metered from the wrap on
    }
    pIn->Release();
    pOut->Release();
    clock->Release();
}

// A send behind the tee reads the track's block without writing it and scales it straight into
// a buffer of its own: every block, through gains, the pan matrix, an automation split, a
// discontinuity and silence, leaves it exactly as the same block copied and processed in place.
TEST_F(PanmixFilterTest, ABlockTakenReadOnlyComesOutAsACopyProcessedInPlace)
{
    ReadOnlySend<CRecordingSink> send;
    ASSERT_NO_FATAL_FAILURE(send.Connect(&mt));
    CFilter* reader = send.reader;
    CRecordingSink* readerSink = send.sink;
    IReceiveReadOnly* pReadOnly = send.pReadOnly;

    const REFERENCE_TIME t100 = (2 * 441 + 100) * 10000000LL / kFilterRate;
    MP_ENVELOPE_SEGMENT jump[2] = {{0, t100 - 1, 30.0f, 30.0f, MP_CURVE_JUMP, 0}, {t100, 100000000, 90.0f, 90.0f, MP_CURVE_JUMP, 0}};
    struct Block
    {
        const char* what;
        float pan;
        bool automate;
        bool discontinuity;
        bool silent;
    };
    const Block blocks[] = {
        {"gains", 0.0f, false, false, false},   {"matrix", 20.0f, false, false, false},
        {"split", 20.0f, true, false, false},   {"gains again", 0.0f, true, false, false},
        {"restart", -30.0f, true, true, false}, {"silence", -30.0f, true, false, true},
    };
    for (const Block& b : blocks)
    {
        for (CFilter* f : {filter, reader})
        {
            f->GetMediaParams()->SetParam(PANMIX_VOLUME, 100.0f);
            f->GetMediaParams()->SetParam(PANMIX_PAN, b.pan);
            if (b.automate && !f->GetMediaParams()->GetEnvelope(PANMIX_VOLUME)->HasSegments())
                ASSERT_EQ(f->GetMediaParams()->AddEnvelope(PANMIX_VOLUME, 2, jump), S_OK);
        }
        CTestSample* in = MakeSample(441, 0.0f);
        for (LONG i = 0; i < 882; ++i)
            in->Floats()[i] = 0.001f * static_cast<float>(i % 300) - 0.12f;
        if (b.silent)
            ASSERT_EQ(ZeroFillSample(in), S_OK); // what the tee's copy carries from a buffer that cannot defer
        CTestSample* copy = MakeSample(441, 0.0f);
        std::memcpy(copy->Floats(), in->Floats(), 882 * sizeof(float));
        for (CTestSample* s : {in, copy})
        {
            s->SetDiscontinuity(b.discontinuity);
            REFERENCE_TIME start = 0;
            REFERENCE_TIME stop = 100000;
            if (b.discontinuity)
                s->SetTime(&start, &stop);
        }
        ASSERT_EQ(filter->InputPin()->Receive(copy), S_OK) << b.what;
        ASSERT_EQ(pReadOnly->ReceiveReadOnly(in), S_OK) << b.what;
        ASSERT_EQ(readerSink->pin->received.size(), sink->pin->received.size()) << b.what;
        EXPECT_EQ(0, std::memcmp(readerSink->pin->received.back().data(), sink->pin->received.back().data(), 882 * sizeof(float)))
            << b.what;
        for (LONG i = 0; i < 882 && !b.silent; ++i)
            ASSERT_EQ(in->Floats()[i], 0.001f * static_cast<float>(i % 300) - 0.12f) << b.what << " " << i; // never written
        EXPECT_EQ(in->Refs(), 1) << b.what;
    }
    EXPECT_EQ(reader->GetPosition(), filter->GetPosition());

    // Without a connected output nothing is taken: the tee then delivers a copy as before.
    reader->OutputPin()->Disconnect();
    readerSink->pin->Disconnect();
    EXPECT_EQ(pReadOnly->ReceiveReadOnly(MakeSample(441, 0.25f)), S_FALSE);
}

namespace
{
// A sink whose input takes samples read-only, as a mixer's does: it records what it receives and
// which samples came to it read-only.
class CReadOnlySink : public CBaseFilter
{
public:
    class CPin : public CRecordingSink::CPin, public IReceiveReadOnly
    {
    public:
        using CRecordingSink::CPin::CPin;
        DECLARE_IUNKNOWN
        HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
        {
            if (riid == IID_IReceiveReadOnly)
                return GetInterface(static_cast<IReceiveReadOnly*>(this), ppv);
            return CRecordingSink::CPin::NonDelegatingQueryInterface(riid, ppv);
        }
        HRESULT ReceiveReadOnly(IMediaSample* pSample) override
        {
            readOnly.push_back(pSample);
            return Receive(pSample);
        }
        std::vector<IMediaSample*> readOnly;
    };

    CReadOnlySink() : CBaseFilter(u"CReadOnlySink", nullptr, &m_cs, GUID_NULL)
    {
        HRESULT hr = S_OK;
        pin = new CPin(this, &m_cs, &hr);
        AddRef();
    }
    ~CReadOnlySink() override { delete pin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? pin : nullptr; }

    CCritSec m_cs;
    CPin* pin;
};
} // namespace

// A send whose block would come out exactly as it went in (the gains at unity and settled, the
// pan centred, nothing automated) hands the track's block itself on to a peer that reads only;
// every other block is written into a buffer of its own. Either way the peer sees the bytes of
// the same block copied and processed in place, and the block is never written.
TEST_F(PanmixFilterTest, ABlockThatWouldComeOutUnchangedGoesOnItselfToAReadOnlyPeer)
{
    ReadOnlySend<CReadOnlySink> send;
    ASSERT_NO_FATAL_FAILURE(send.Connect(&mt));
    CFilter* reader = send.reader;
    CReadOnlySink* readerSink = send.sink;
    IReceiveReadOnly* pReadOnly = send.pReadOnly;

    const float unity = g_PanmixParams[PANMIX_VOLUME].info.mpdNeutralValue;
    const REFERENCE_TIME kLong = 20000000000LL; // well past the test's blocks
    MP_ENVELOPE_SEGMENT still = {0, kLong, unity, unity, MP_CURVE_JUMP, 0};
    MP_ENVELOPE_SEGMENT moving = {0, kLong, unity, 100.0f, MP_CURVE_LINEAR, 0};
    struct Step
    {
        const char* what;
        DWORD param;
        float value;
        MP_ENVELOPE_SEGMENT* envelope; // replaces the volume's automation
        int blocks;  // at most this many (long enough to settle); a step expected to pass ends with its first passed block
        bool passes; // some block of the step goes on itself
    };
    const Step steps[] = {
        {"unity", PANMIX_VOLUME, unity, nullptr, 1, true},
        {"gain 2", PANMIX_VOLUME, 100.0f, nullptr, 300, false},
        {"back to unity, settling", PANMIX_VOLUME, unity, nullptr, 400, true},
        {"pan", PANMIX_PAN, 20.0f, nullptr, 300, false},
        {"pan centred again, settling", PANMIX_PAN, 0.0f, nullptr, 400, true},
        {"phase inverted", PANMIX_PHASE, 0.0f, nullptr, 300, false},
        {"phase back, settling", PANMIX_PHASE, 1.0f, nullptr, 400, true},
        {"muted", PANMIX_MUTE, 1.0f, nullptr, 300, false},
        {"heard again, settling", PANMIX_MUTE, 0.0f, nullptr, 400, true},
        {"automated, still at unity", PANMIX_VOLUME, unity, &still, 400, true},
        {"automated, moving from unity", PANMIX_VOLUME, unity, &moving, 300, false},
    };
    int block = 0;
    for (const Step& step : steps)
    {
        for (CFilter* f : {filter, reader})
        {
            ASSERT_EQ(f->GetMediaParams()->SetParam(step.param, step.value), S_OK);
            if (step.envelope != nullptr)
            {
                ASSERT_EQ(f->GetMediaParams()->FlushEnvelope(PANMIX_VOLUME, 0, kLong), S_OK);
                ASSERT_EQ(f->GetMediaParams()->AddEnvelope(PANMIX_VOLUME, 1, step.envelope), S_OK);
            }
        }
        bool passed = false;
        bool everPassed = false;
        for (int b = 0; b < step.blocks && !(step.passes && passed); ++b, ++block)
        {
            CTestSample* in = MakeSample(441, 0.0f);
            for (LONG i = 0; i < 882; ++i)
                in->Floats()[i] = 0.001f * static_cast<float>((i + block) % 300) - 0.12f;
            CTestSample* copy = MakeSample(441, 0.0f);
            std::memcpy(copy->Floats(), in->Floats(), 882 * sizeof(float));
            const size_t before = readerSink->pin->readOnly.size();
            ASSERT_EQ(filter->InputPin()->Receive(copy), S_OK) << step.what;
            ASSERT_EQ(pReadOnly->ReceiveReadOnly(in), S_OK) << step.what;
            passed = readerSink->pin->readOnly.size() > before;
            everPassed = everPassed || passed;
            if (passed)
                ASSERT_EQ(readerSink->pin->readOnly.back(), static_cast<IMediaSample*>(in)) << step.what;
            ASSERT_EQ(readerSink->pin->received.size(), sink->pin->received.size()) << step.what;
            ASSERT_EQ(0, std::memcmp(readerSink->pin->received.back().data(), sink->pin->received.back().data(),
                                     882 * sizeof(float)))
                << step.what << " " << b;
            for (LONG i = 0; i < 882; ++i)
                ASSERT_EQ(in->Floats()[i], 0.001f * static_cast<float>((i + block) % 300) - 0.12f) << step.what; // never written
            ASSERT_EQ(in->Refs(), 1) << step.what;
        }
        EXPECT_EQ(step.passes, everPassed) << step.what;
    }
    EXPECT_EQ(reader->GetPosition(), filter->GetPosition());
}
