/*
 * Drives CPhaserFilter in two ways: through a small paused graph of source, filter and recording
 * sink, or by calling Process directly once SetFormats has supplied formats and rate. Tests that
 * feed samples choose one of these first, then check the recorded blocks, the stream and running
 * positions, or the LFO state of the DSP. The other tests need no audio and cover the stored
 * state, the tempo host and the numbering of output pins. The fixture builds a fresh filter for
 * each test and takes the graph apart only if Connect finished.
 */
#include "CMediaParams.h"
#include "CPhaserFilter.h"
#include "CSoftSynthInputPin.h"
#include "CSoftSynthOutputPin.h"
#include "ComStream.h"
#include "EffectTestSamples.h"
#include "FakeNivoHost.h"
#include "GraphTestFilters.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>
#include <cstring>
#include <vector>

namespace
{
constexpr DWORD kRate = 44100;

class PhaserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        CUnknown* pUnk = CPhaserFilter::CreateInstance(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // A new CUnknown object starts with a count of zero, so this takes the test's own
        // reference. NonDelegatingRelease in TearDown gives it back.
        pUnk->NonDelegatingAddRef();
        filter = static_cast<CPhaserFilter*>(static_cast<CBaseFilter*>(pUnk));
        params = filter->GetMediaParams();
    }
    void TearDown() override
    {
        if (connected)
        {
            // The filter stops before its pins part. Both ends of each connection are then
            // disconnected, because a pin's Disconnect ends only its own side and the peer would
            // keep its reference.
            filter->Stop();
            source->Out(0)->Disconnect();
            filter->InputPin()->Disconnect();
            filter->OutputPinAt(0)->Disconnect();
            sink->pin->Disconnect();
        }
        static_cast<CBaseFilter*>(filter)->NonDelegatingRelease();
        source->Release();
        sink->Release();
    }
    void Connect(DWORD rate = kRate)
    {
        graphtest::FloatType(&mt, 2, rate);
        // The source side gets an explicit stereo float type, while the sink side passes none and
        // leaves the type to the two pins.
        ASSERT_EQ(source->Out(0)->Connect(filter->InputPin(), &mt), S_OK);
        ASSERT_EQ(filter->OutputPinAt(0)->Connect(sink->pin, nullptr), S_OK);
        ASSERT_EQ(filter->Pause(), S_OK);
        // Set last, since a failed ASSERT above returns early and leaves it false, and TearDown
        // then skips the disconnecting.
        connected = true;
    }
    // Formats without pins, for driving Process directly.
    void SetFormats(DWORD rate = kRate)
    {
        // Two channels of 32-bit floats make a frame of 8 bytes, so 44,100 frames a second are
        // 352,800 bytes a second.
        WAVEFORMATEX wfx{3, 2, rate, rate * 8, 8, 32, 0};
        *static_cast<CPhaser*>(filter)->GetInputFormat() = wfx;
        *static_cast<CPhaser*>(filter)->GetOutputFormat() = wfx;
        // The parameters need the rate as well, because envelope times come in 100 ns units while
        // blocks are counted in frames. The filter's own update runs last, when the formats
        // already hold the new rate.
        params->SetSampleRate(static_cast<LONG>(rate));
        filter->UpdateSampleRate();
    }
    // Hands one block straight to Process, with no pins or graph involved. Both samples must hold
    // at least the given number of frames, and SetFormats must have run before.
    HRESULT ProcessBlock(CTestSample& in, CTestSample& out, LONG frames)
    {
        OrbiBuffer input{frames, 0, -1, &in, 0};
        OrbiBuffer output{frames, 0, 1, &out, 1};
        return filter->Process(0, &input, &output, 1, 0, nullptr);
    }
    // The vector owns each sample, so the returned pointer stays valid to the end of the fixture;
    // growth moves the unique_ptr, not the sample. Left is a sine with a peak of 0.5 and a period
    // of about 126 frames, right a constant 0.25, interleaved at 2i and 2i + 1.
    CTestSample* MakeSample(LONG frames)
    {
        samples.emplace_back(new CTestSample(frames));
        for (LONG i = 0; i < frames; ++i)
        {
            samples.back()->Floats()[2 * i] = 0.5f * std::sin(0.05f * i);
            samples.back()->Floats()[2 * i + 1] = 0.25f;
        }
        return samples.back().get();
    }

    CMediaType mt;
    graphtest::CPassFilter* source = new graphtest::CPassFilter("source", 0, 1);
    CRecordingSink* sink = new CRecordingSink;
    CPhaserFilter* filter = nullptr;
    CMediaParams* params = nullptr;
    bool connected = false;
    std::vector<std::unique_ptr<CTestSample>> samples;
};
} // namespace

TEST_F(PhaserTest, BypassPassesTheInputBitForBitAndStillCounts)
{
    SetFormats();
    // Two separate settings must lead to bypass: the power parameter at zero and one particular
    // value of the mode parameter. Each gets a new filter, so neither run inherits the other's
    // position or settings.
    for (auto [param, value] : {std::pair{PHASER_POWER, 0.0f}, std::pair{PHASER_MODE, 0.2564f}})
    {
        TearDown();
        // TearDown released both neighbours, and the member initializers run only once per
        // fixture, so they are made again before SetUp.
        source = new graphtest::CPassFilter("source", 0, 1);
        sink = new CRecordingSink;
        SetUp();
        SetFormats();
        params->SetParam(param, value);
        CTestSample* in = MakeSample(441);
        CTestSample out(441);
        ASSERT_EQ(ProcessBlock(*in, out, 441), S_OK);
        // Compares raw bytes, 441 frames of 8 bytes each, so even a rounding difference would
        // fail. The position must still advance by 441, as it would for a processed block.
        EXPECT_EQ(std::memcmp(in->Floats(), out.Floats(), 441 * 8), 0);
        EXPECT_EQ(filter->GetRunningPosition(), 441);
    }
}

TEST_F(PhaserTest, ProcessingWithDefaultsChangesTheSignalAndAMissingInputIsTheEnd)
{
    SetFormats();
    filter->RefreshParams();
    CTestSample* in = MakeSample(441);
    CTestSample out(441);
    ASSERT_EQ(ProcessBlock(*in, out, 441), S_OK);
    // One differing byte is enough here; the test claims that the signal changes, not how.
    EXPECT_NE(std::memcmp(in->Floats(), out.Floats(), 441 * 8), 0);
    OrbiBuffer output{441, 0, 1, &out, 1};
    EXPECT_EQ(filter->Process(0, nullptr, &output, 1, 0, nullptr), S_FALSE);
}

TEST_F(PhaserTest, AnEnvelopeChangeSplitsTheBlockAtItsFrame)
{
    Connect();
    params->SetParam(PHASER_DEPTH, 0.0f); // the output is the input times the level
    // Frame 100 in 100 ns units, rounded to nearest: 1,000,000,000 / 44,100 is 22,675.7, so
    // 22,676. The first segment ends one unit earlier, which leaves neither a gap nor an overlap
    // between the two.
    const REFERENCE_TIME t100 = (100 * 10000000LL + kRate / 2) / kRate;
    MP_ENVELOPE_SEGMENT segments[2] = {{0, t100 - 1, 0.0f, 0.0f, MP_CURVE_JUMP, 0}, {t100, 100000000, 1.0f, 1.0f, MP_CURVE_JUMP, 0}};
    ASSERT_EQ(params->AddEnvelope(PHASER_LEVEL, 2, segments), S_OK);
    CTestSample* s = MakeSample(441);
    // With a constant input of 1.0 the output shows the level itself, frame by frame.
    for (LONG i = 0; i < 2 * 441; ++i)
        s->Floats()[i] = 1.0f;
    ASSERT_EQ(filter->InputPin()->Receive(s), S_OK);
    ASSERT_EQ(sink->pin->received.size(), 1u);
    const std::vector<float>& out = sink->pin->received[0];
    // Exact zeros up to frame 99 prove that the new level does not leak into the part before the
    // split.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out[2 * i], 0.0f) << i;
    float first = 0;
    for (int i = 100; i < 106; ++i)
        first = std::max(first, out[2 * i]);
    EXPECT_GT(first, 0.0f); // the glide toward the new level starts inside the first six frames
}

TEST_F(PhaserTest, EndOfStreamGoesDownstreamOnceWithoutATail)
{
    Connect();
    // No audio was sent before, so an empty sink shows that the filter adds no block of its own at
    // the end.
    ASSERT_EQ(filter->InputPin()->EndOfStream(), S_OK);
    EXPECT_EQ(sink->pin->endsOfStream, 1);
    EXPECT_TRUE(sink->pin->received.empty());
}

TEST_F(PhaserTest, WithNoConnectedOutputNothingIsProcessedOrDelivered)
{
    Connect();
    filter->OutputPinAt(0)->Disconnect();
    sink->pin->Disconnect();
    CTestSample* s = MakeSample(441);
    ASSERT_EQ(filter->InputPin()->Receive(s), S_OK);
    EXPECT_TRUE(sink->pin->received.empty());
    // The position counts received frames even when there is nowhere to deliver them.
    EXPECT_EQ(filter->GetStreamPosition(), 441);
}

TEST_F(PhaserTest, ADiscontinuityWithATimeRebasesThePosition)
{
    Connect();
    CTestSample* s = MakeSample(441);
    s->SetDiscontinuity(TRUE);
    ASSERT_EQ(filter->InputPin()->Receive(s), S_OK);
    EXPECT_EQ(filter->GetStreamPosition(), 441); // no time: kept
    // One second in 100 ns units, with a stop 10 ms later, the length of 441 frames at 44,100 Hz.
    // The position is set to 44,100 and then grows by the block to 44,541, dropping the earlier
    // count of 441.
    REFERENCE_TIME start = 10000000, stop = start + 100000;
    s->SetTime(&start, &stop);
    ASSERT_EQ(filter->InputPin()->Receive(s), S_OK);
    EXPECT_EQ(filter->GetStreamPosition(), 44100 + 441);
    EXPECT_EQ(filter->GetRunningPosition(), 44100 + 441);
}

// The render pass never waits for the phaser's lock: a sample that arrives while another
// thread holds it goes on dry, at once, and is counted; the next one is processed again.
TEST_F(PhaserTest, ASampleArrivingWhileTheLockIsHeldElsewhereGoesOnDry)
{
    Connect();
    filter->RefreshParams();
    ASSERT_EQ(filter->InputPin()->Receive(MakeSample(441)), S_OK);
    // The lock in question is the CCritSec base of CPhaser, reached through that class. A critical
    // section lets its owner enter again, so the test needs another thread to hold it.
    CCritSec* pLock = static_cast<CPhaser*>(filter);
    std::promise<void> held, release;
    std::thread holder([&] {
        pLock->Lock();
        held.set_value();
        release.get_future().wait();
        pLock->Unlock();
    });
    // Waits until the holder really owns the lock; otherwise the render thread could slip in first
    // and be processed normally.
    held.get_future().wait();
    // Made here and not in the render thread, since MakeSample changes the fixture's vector.
    CTestSample* pMissed = MakeSample(441);
    std::atomic<bool> done{false};
    std::thread render([&] {
        EXPECT_EQ(S_OK, filter->InputPin()->Receive(pMissed));
        done = true;
    });
    // An EXPECT and not an ASSERT: a return at this point would leave two running threads unjoined
    // and the lock held.
    EXPECT_TRUE(Waits::Until([&] { return done.load(); })) << "the render thread waited for the lock";
    release.set_value();
    holder.join();
    render.join();
    EXPECT_EQ(1, filter->GetLockMisses());
    ASSERT_EQ(2u, sink->pin->received.size());
    // 441 stereo frames are 882 floats. They must equal the input exactly, which shows that the
    // missed block went on dry as the second one delivered.
    EXPECT_EQ(std::vector<float>(pMissed->Floats(), pMissed->Floats() + 882), sink->pin->received[1]);
    ASSERT_EQ(filter->InputPin()->Receive(MakeSample(441)), S_OK);
    EXPECT_EQ(1, filter->GetLockMisses());
}

TEST_F(PhaserTest, TheStateIs108BytesAndLoadsPairsUpToACut)
{
    params->SetParam(PHASER_RATE, 0.9f);
    IStream* pStream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &pStream), S_OK);
    ULARGE_INTEGER size{};
    ASSERT_EQ(filter->GetSizeMax(&size), S_OK);
    // With the layout that load builds below, 24 bytes of header, 4 of count and 8 for each pair,
    // 108 bytes hold ten pairs: 24 + 4 + 80.
    EXPECT_EQ(size.QuadPart, 108u);
    ASSERT_EQ(filter->Save(pStream, TRUE), S_OK);
    STATSTG stat{};
    // Flag 1 is STATFLAG_NONAME, so Stat allocates no name that the test would have to free.
    pStream->Stat(&stat, 1);
    EXPECT_EQ(stat.cbSize.QuadPart, 108u);
    pStream->Release();

    // Builds a stream by hand and loads it: eleven zero digits and a space as 24 bytes of wide
    // text, the count, then index and value pairs. The cut limits the bytes written; 1000 leaves
    // the streams here whole, 28 ends one right after the count.
    auto load = [&](const std::vector<std::pair<int, float>>& pairs, int count, size_t cut) {
        IStream* p = nullptr;
        CreateStreamOnHGlobal(nullptr, TRUE, &p);
        WCHAR header[12];
        for (int i = 0; i < 11; ++i)
            header[i] = u'0';
        header[11] = u' ';
        std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(header), reinterpret_cast<BYTE*>(header) + 24);
        bytes.insert(bytes.end(), reinterpret_cast<BYTE*>(&count), reinterpret_cast<BYTE*>(&count) + 4);
        for (auto pr : pairs)
        {
            bytes.insert(bytes.end(), reinterpret_cast<BYTE*>(&pr.first), reinterpret_cast<BYTE*>(&pr.first) + 4);
            bytes.insert(bytes.end(), reinterpret_cast<BYTE*>(&pr.second), reinterpret_cast<BYTE*>(&pr.second) + 4);
        }
        bytes.resize(std::min(bytes.size(), cut));
        p->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        LARGE_INTEGER zero{};
        p->Seek(zero, STREAM_SEEK_SET, nullptr);
        HRESULT hr = filter->Load(p);
        p->Release();
        return hr;
    };
    std::vector<std::pair<int, float>> twelve;
    // Values are eighths or a half, exact in a float, so EXPECT_EQ can compare them. Index 3 gets
    // 0.375, the value read back as PHASER_DEPTH.
    for (int i = 0; i < 12; ++i)
        twelve.emplace_back(i, i < 9 ? 0.125f * (i % 8) : 0.5f);
    EXPECT_EQ(load(twelve, 12, 1000), S_OK);
    float v = 0;
    params->GetParam(PHASER_DEPTH, &v);
    EXPECT_EQ(v, 0.375f);
    // A count of zero is valid and leaves the values as they are.
    EXPECT_EQ(load({}, 0, 1000), S_OK);
    params->GetParam(PHASER_DEPTH, &v);
    EXPECT_EQ(v, 0.375f);
    // Cut after the count: E_FAIL, nothing changed.
    EXPECT_EQ(load({{3, 0.9f}}, 1, 28), E_FAIL);
    params->GetParam(PHASER_DEPTH, &v);
    EXPECT_EQ(v, 0.375f);
}

TEST_F(PhaserTest, TheCoreAgainstAHost)
{
    // No tempo map: Connect fails with the query's error, tempo sync is unavailable.
    CFakeNivoHost bare(false, false);
    bare.AddRef();
    // A reference is added before each Connect, and a refused Connect gives it back.
    EXPECT_EQ(filter->Connect(bare.Unknown()), E_NOINTERFACE);
    EXPECT_EQ(bare.Refs(), 1);
    EXPECT_FALSE(filter->IsTempoSyncAvailable());

    SetFormats(48000);
    CFakeNivoHost host(true, false, 12000);
    host.AddRef();
    ASSERT_EQ(filter->Connect(host.Unknown()), S_OK);
    EXPECT_TRUE(filter->IsTempoSyncAvailable());
    host.AddRef();
    EXPECT_EQ(filter->Connect(host.Unknown()), E_UNEXPECTED); // and the reference is given back
    EXPECT_EQ(host.Refs(), 2);
    ASSERT_EQ(filter->Start(0), S_OK);
    EXPECT_EQ(filter->GetRunningPosition(), 0);
    ASSERT_EQ(filter->Start(960), S_OK);
    // 960 ticks are one quarter, half a second at 120 BPM, so 24,000 frames at 48 kHz.
    EXPECT_EQ(filter->GetRunningPosition(), 24000);
    SetFormats(44100);
    ASSERT_EQ(filter->Loop(0, 3840), S_OK);
    // 3840 ticks are four quarters or two seconds, which at the new rate of 44,100 Hz is 88,200
    // frames.
    EXPECT_EQ(filter->GetLoopOffset(), 88200);
    EXPECT_EQ(filter->GetRunningPosition(), 24000); // Loop does not move the LFO anchor
    filter->Disconnect();

    // Without a converter the tempo map converts: 1000 ticks are 500 ms at 125 BPM.
    CFakeNivoHost slow(true, false, 12500);
    slow.AddRef();
    ASSERT_EQ(filter->Connect(slow.Unknown()), S_OK);
    EXPECT_EQ(filter->TicksToSamples(1000), 22050);
    EXPECT_EQ(filter->SamplesToTicks(22050), 1000);
    filter->Disconnect();
    // With a converter it answers.
    CFakeNivoHost converter(true, true, 12000, 44100);
    converter.AddRef();
    ASSERT_EQ(filter->Connect(converter.Unknown()), S_OK);
    EXPECT_EQ(filter->TicksToSamples(960), 22050);
    EXPECT_EQ(filter->SamplesToTicks(22050), 960);
    filter->Disconnect();
}

TEST_F(PhaserTest, TempoSyncFollowsTheHostOrStaysAtItsOwnTempo)
{
    SetFormats();
    const float index14 = 14.2f / 26.9f;
    params->SetParam(PHASER_SYNC, index14);
    CTestSample* in = MakeSample(441);
    CTestSample out(441);
    ASSERT_EQ(ProcessBlock(*in, out, 441), S_OK);
    // This sync value gives one LFO cycle a beat: 100 / 60 is 1.667 Hz without a host, and 120 /
    // 60 is 2 Hz with the host below.
    EXPECT_NEAR(filter->Dsp().GetLfoRate(), 100.0f / 60.0f, 1e-5f); // no host: 100 BPM
    CFakeNivoHost host(true, false, 12000);
    host.AddRef();
    ASSERT_EQ(filter->Connect(host.Unknown()), S_OK);
    ASSERT_EQ(ProcessBlock(*in, out, 441), S_OK);
    EXPECT_NEAR(filter->Dsp().GetLfoRate(), 2.0f, 1e-6f);
    // A tempo change re-anchors the phase from the running position at the new tempo.
    host.SetTempo(9000);
    ASSERT_EQ(ProcessBlock(*in, out, 441), S_OK);
    // Two blocks have run, so the phase restarts from frame 882: 0.02 s at 90 BPM is 0.03 beat, or
    // 1966 of 65,536. The third block adds 441 steps at 1.5 Hz, about 983, for a total near 2949.
    const double beats = 882.0 / (44100.0 * 60.0) * 90.0;
    const double expected = (beats - std::trunc(beats)) * 65536.0 + 441 * (1.5f * 65536.0f / 44100.0f);
    EXPECT_NEAR(filter->Dsp().GetLfoPhase(), expected, 2.0);
    filter->Disconnect();
}

TEST_F(PhaserTest, OutputPinsAreNumberedFromOne)
{
    CSoftSynthOutputPin* first = filter->OutputPinAt(0);
    PIN_INFO info{};
    first->QueryPinInfo(&info);
    EXPECT_EQ(std::u16string(info.achName), u"Output 1");
    // QueryPinInfo returns the filter with a reference added, which the caller must release.
    if (info.pFilter != nullptr)
        info.pFilter->Release();
    DWORD id = 0;
    ASSERT_EQ(filter->AddOutputPin(nullptr, &id), S_OK);
    filter->OutputPinAt(1)->QueryPinInfo(&info);
    EXPECT_EQ(std::u16string(info.achName), u"Output 2");
    if (info.pFilter != nullptr)
        info.pFilter->Release();
    EXPECT_GT(id, first->GetId());
    // One input pin and two output pins. Removal goes by id, so the second attempt with the same
    // id finds nothing.
    EXPECT_EQ(filter->GetPinCount(), 3);
    EXPECT_EQ(filter->RemoveOutputPin(id), S_OK);
    EXPECT_EQ(filter->RemoveOutputPin(id), E_FAIL);
}
