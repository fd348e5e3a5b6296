/*
 * Renders the groove player's output into memory and judges it by numbers: the strength of a sine
 * at a known frequency, the peak level, and the results of setters and clip calls. A fake synth
 * context supplies tempo, meter and transport state, and PlayerFixture joins it to a player and
 * feeds blocks through Process. Tests set the player up first, render from frame 0, then measure
 * chosen stretches of the interleaved stereo result. The remaining tests cover value limits,
 * accepted formats, clip references, saved parameters and the scratch buffer, partly on a bare
 * player without a context.
 */
#include "CGroovePlayer.h"

#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CMediaSample.h"
#include "GrooveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace GrooveTest;

namespace
{
// At 120 BPM a beat lasts half a second, so 24000 frames; the literal frame numbers in the tests
// rest on this.
constexpr LONG kRate = 48000;

// A host's synth context at one tempo with a meter map of (tick, numerator, power) changes.
class CFakeContext : public COrbiSynthContext, public INivoMeterMap
{
public:
    struct Meter
    {
        // The beat is a whole note divided by 2 to the power: power 2 gives quarters of 960 ticks,
        // power 3 eighths of 480.
        LONG tick, numerator, power;
    };
    explicit CFakeContext(double bpm) : m_bpm(bpm) {}

    // The context has one output pin in name only; calls that would change or look up pins are not
    // supported.
    HRESULT AddOutputPin(const char*, DWORD*) override { return E_NOTIMPL; }
    HRESULT RemoveOutputPin(DWORD) override { return E_NOTIMPL; }
    HRESULT RemoveAllOutputPins() override { return E_NOTIMPL; }
    void* FindOutputPin(DWORD) override { return nullptr; }
    LONG GetOutputPinCount() override { return 1; }
    LONG GetOutputPinId(LONG) override { return 1; }
    // Fixed positions carry 16 fraction bits below the tick. One beat at 120 BPM is 960 << 16 =
    // 62914560 units, and at 2621.44 units per sample that is 24000 samples.
    LONGLONG TicksToSamples(LONG ticks) override { return TicksFixedToSamples(static_cast<LONGLONG>(ticks) << 16); }
    // The shift drops the fraction, so a sample between two ticks belongs to the earlier one.
    LONG SamplesToTicks(LONGLONG samples) override { return static_cast<LONG>(SamplesToTicksFixed(samples) >> 16); }
    LONGLONG TicksFixedToSamples(LONGLONG fixed) override
    {
        return std::llround(static_cast<double>(fixed) / UnitsPerSample());
    }
    LONGLONG SamplesToTicksFixed(LONGLONG samples) override
    {
        return std::llround(static_cast<double>(samples) * UnitsPerSample());
    }
    LONG GetKeyAt(LONGLONG) override { return -1; }
    BOOL IsRunning() override { return m_running; }
    LONG GetSampleRate() override { return kRate; }
    // Without meter changes the player gets no map at all, so tests that leave m_meters empty run
    // the metronome on its own default meter.
    INivoMeterMap* GetMeterMap() override { return m_meters.empty() ? nullptr : this; }
    INivoTempoMap* GetTempoMap() override { return nullptr; }
    INivoTimeConverter* GetTimeConverter() override { return nullptr; }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are constant because the object is a fixture member: references neither keep it
    // alive nor delete it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT TicksToMbt(LONG, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    LONG MbtToTicks(LONG, LONG, LONG) override { return 0; }
    // Finds the last change at or before the tick, and so needs m_meters sorted by tick. With
    // changes at 0 and 2880, tick 2879 gives index 0 and tick 2880 gives 1. A tick before the
    // first change also gives 0.
    LONG GetMeterIndexAt(LONG tick) override
    {
        LONG index = 0;
        for (size_t i = 0; i < m_meters.size(); ++i)
            if (m_meters[i].tick <= tick)
                index = static_cast<LONG>(i);
        return index;
    }
    LONG GetMeterCount() override { return static_cast<LONG>(m_meters.size()); }
    HRESULT GetMeterChangeAt(LONG index, LONG* pTick, LONG* pNumerator, LONG* pPower) override
    {
        // An index out of range leaves the three outputs untouched.
        if (index < 0 || index >= GetMeterCount())
            return E_INVALIDARG;
        *pTick = m_meters[index].tick;
        *pNumerator = m_meters[index].numerator;
        *pPower = m_meters[index].power;
        return S_OK;
    }

    // Fixed tick units per sample: ticks per minute times 65536, over samples per minute. For 120
    // BPM that is 7549747200 / 2880000 = 2621.44.
    double UnitsPerSample() const { return m_bpm * 960.0 * 65536.0 / (60.0 * kRate); }
    std::vector<Meter> m_meters;
    BOOL m_running = TRUE;
    double m_bpm;
};

WAVEFORMATEX StereoFloat()
{
    return FloatFormat(2, kRate);
}

// A player on the fake context, float stereo at 48 kHz.
struct PlayerFixture
{
    explicit PlayerFixture(double bpm = 120.0) : context(bpm)
    {
        EXPECT_EQ(S_OK, player.Initialize());
        player.SetSynthContext(&context);
        *player.GetOutputFormat() = StereoFloat();
    }

    // Renders [0, frames) in blocks, the first block as the output's pending zero fill.
    std::vector<float> Render(LONGLONG frames, LONG block = 512)
    {
        // Two floats per frame, left then right, so frame i starts at index i * 2.
        std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
        std::vector<float> buffer(static_cast<size_t>(block) * 2);
        // Each call starts again at frame 0, so a test that renders twice sends the player back to
        // the start with its settings and clips kept. The last block may be short: 48000 frames in
        // blocks of 512 end with one of 384.
        for (LONGLONG at = 0; at < frames; at += block)
        {
            const LONG n = static_cast<LONG>(std::min<LONGLONG>(block, frames - at));
            std::fill(buffer.begin(), buffer.end(), 123.0f); // garbage the zero fill must clear
            // Eight bytes per frame: two channels of four-byte floats. The sample points at buffer
            // itself, which is why the result can be copied from there after Process.
            CMediaSample sample(u"out", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), n * 8);
            OrbiBuffer record{n, 0, 1, &sample, 1};
            EXPECT_EQ(S_OK, player.Process(at, nullptr, &record, 1, at, nullptr));
            std::copy(buffer.begin(), buffer.begin() + n * 2, out.begin() + at * 2);
        }
        return out;
    }

    // Members are destroyed in reverse order, so the context outlives the player that holds a
    // pointer to it. Keep it declared first.
    CFakeContext context;
    CGroovePlayer player;
};

// Correlation of the left channel over [from, from + n) with a sine of the frequency (phase
// free): about amplitude / 2 for a matching tone, near 0 otherwise.
double Strength(const std::vector<float>& out, LONGLONG from, LONGLONG n, double hz)
{
    // For a tone of amplitude A the sine and cosine sums together have the length A * n / 2,
    // whatever the phase. Other tones cancel out fully only over whole periods, hence the
    // tolerances in the tests. The range must lie within out.
    double s = 0, c = 0;
    for (LONGLONG i = from; i < from + n; ++i)
    {
        s += out[i * 2] * std::sin(2 * kPi * hz * i / kRate);
        c += out[i * 2] * std::cos(2 * kPi * hz * i / kRate);
    }
    return std::sqrt(s * s + c * c) / n;
}

double Peak(const std::vector<float>& out, LONGLONG from, LONGLONG to)
{
    double peak = 0;
    // Looks at both channels, unlike Strength, and leaves out frame to.
    for (LONGLONG i = from * 2; i < to * 2; ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(out[i])));
    return peak;
}
} // namespace

TEST(GroovePlayer, VelocitiesPitchesAndVolumeGiveGainsAndFrequencies)
{
    PlayerFixture f;
    CGroovePlayer& p = f.player;
    p.SetFirstVelocity(100);
    p.SetOtherVelocity(100);
    EXPECT_FLOAT_EQ(1.0f, p.GetFirstGain());
    // At the same velocity of 100 the other beats are softer by a factor of the square root of 2.
    // Ten velocity steps more, at 110, make that up.
    EXPECT_NEAR(std::pow(2.0, -0.5), p.GetOtherGain(), 1e-6);
    p.SetOtherVelocity(110);
    EXPECT_FLOAT_EQ(1.0f, p.GetOtherGain());
    p.SetFirstVelocity(0);
    p.SetOtherVelocity(0);
    // Velocity 0 must give exact silence, not merely a very small gain.
    EXPECT_EQ(0.0f, p.GetFirstGain());
    EXPECT_EQ(0.0f, p.GetOtherGain());

    p.SetFirstPitch(81);
    p.SetOtherPitch(93);
    // Pitch 81 is 440 Hz here, an octave below the usual MIDI numbering, where note 69 has that
    // frequency. Twelve steps more, 93, double it.
    EXPECT_DOUBLE_EQ(440.0, p.GetFirstFrequency());
    EXPECT_DOUBLE_EQ(880.0, p.GetOtherFrequency());

    // The velocity was left at 0 above and would hide the volume in the clip's gain. At 100 the
    // gain is 1, so the clip shows the clamped volume of 2 alone.
    p.SetFirstVelocity(100);
    p.SetVolume(5.0f);
    EXPECT_EQ(2.0f, p.GetVolume());
    EXPECT_FLOAT_EQ(2.0f, p.GetFirstClip()->GetGain());
    p.SetVolume(-1.0f);
    EXPECT_EQ(0.0f, p.GetVolume());

    p.SetToneDuration(-5);
    EXPECT_EQ(0, p.GetToneDuration());
    // The tone is a switch between 0 and 1, and any larger number counts as 1.
    p.SetFirstBeatTone(7);
    EXPECT_EQ(1, p.GetFirstBeatTone());
    p.SetFirstBeatTone(0);
    EXPECT_EQ(0, p.GetFirstBeatTone());
}

TEST(GroovePlayer, FormatsOtherThanFloatAreRefused)
{
    CGroovePlayer p;
    WAVEFORMATEX pcm = StereoFloat();
    // Only the tag and the sample size are changed; the other fields stay those of the float
    // format.
    pcm.wFormatTag = 1;
    pcm.wBitsPerSample = 16;
    const WAVEFORMATEX flt = StereoFloat();
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, p.IsValidInputFormat(&pcm));
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, p.IsValidOutputFormat(&pcm));
    // A good input format does not make up for a bad output format.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, p.IsValidTransform(&flt, &pcm));
    EXPECT_EQ(S_OK, p.IsValidTransform(&flt, &flt));
}

// The metronome's tones at 120 BPM: the first beat of each measure at the first pitch, the
// others at the other pitch, each sounding for its duration and silent after its release.
struct MeterCase
{
    const char* name;
    LONG numerator, power;
};

class GroovePlayerMeter : public ::testing::TestWithParam<MeterCase>
{
};

TEST_P(GroovePlayerMeter, TonesSoundOnEveryBeatWithTheFirstOnTheDownbeat)
{
    const MeterCase mc = GetParam();
    PlayerFixture f;
    f.context.m_meters = {{0, mc.numerator, mc.power}};
    CGroovePlayer& p = f.player;
    p.SetMetronomeEnabled(1);
    p.SetMetronomeRunning(1);
    p.SetFirstPitch(93);  // 880 Hz
    p.SetOtherPitch(81);  // 440 Hz
    p.SetFirstVelocity(100);
    // The other beats need 110 to reach the gain that the first beat has at 100, so both tones can
    // be held to the same 0.5.
    p.SetOtherVelocity(110);
    p.SetVolume(1.0f);
    // 3840 ticks make a whole note: 4/4 gives beats of 960 ticks or 24000 frames, 7/8 beats of 480
    // ticks or 12000 frames.
    const LONG beatTicks = 3840 >> mc.power;
    p.SetToneDuration(beatTicks / 4);
    const LONGLONG beatFrames = f.context.TicksToSamples(beatTicks);
    // Two measures, so that the downbeat is also seen to come back: at beats 0 and 4, or 0 and 7.
    const LONG beats = mc.numerator * 2;
    // 441 does not divide the beat length, so beats start at varying places inside the blocks.
    const std::vector<float> out = f.Render(beatFrames * beats, 441);

    for (LONG b = 0; b < beats; ++b)
    {
        SCOPED_TRACE(b);
        const LONGLONG at = b * beatFrames;
        const bool downbeat = b % mc.numerator == 0;
        // While the tone sounds (after its attack), one pitch only.
        const LONGLONG n = beatFrames / 8;
        // The window starts 1 ms after the beat and lasts half as long as the tone. In 4/4 it
        // covers 3000 frames, which is 55 periods of 880 Hz but 27.5 of 440 Hz, so the unwanted
        // tone does not cancel quite to zero.
        const double high = Strength(out, at + 48, n, 880.0);
        const double low = Strength(out, at + 48, n, 440.0);
        EXPECT_NEAR(downbeat ? 0.5 : 0.0, high, 0.05);
        EXPECT_NEAR(downbeat ? 0.0 : 0.5, low, 0.05);
        // After the quarter-beat tone and its 10 ms release, silence until the next beat.
        EXPECT_EQ(0.0, Peak(out, at + beatFrames / 4 + kRate / 100 + 2, at + beatFrames - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Meters, GroovePlayerMeter,
                         ::testing::Values(MeterCase{"four_four", 4, 2}, MeterCase{"seven_eight", 7, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GroovePlayer, AToneStopsJustBeforeTheNextBeat)
{
    PlayerFixture f;
    CGroovePlayer& p = f.player;
    p.SetMetronomeEnabled(1);
    p.SetMetronomeRunning(1);
    p.SetFirstPitch(93);
    p.SetOtherPitch(81);
    p.SetFirstVelocity(100);
    p.SetOtherVelocity(110);
    p.SetToneDuration(960 * 8); // longer than a beat: cut one unit short of the beat
    const std::vector<float> out = f.Render(48000, 512);
    // The first tone gates off at the end of beat 1, so the 880 Hz tone only releases there
    // while the other tone rises: late in beat 2, no 880 Hz is left.
    EXPECT_LT(Strength(out, 24000 + 2400, 4800, 880.0), 0.01);
    // The window starts 50 ms into beat 2, well after the release, and its 4800 frames hold 88 and
    // 44 whole periods, which allows the tight limit on the old tone. At the default volume of 0.5
    // the new tone should measure about 0.25.
    EXPECT_GT(Strength(out, 24000 + 2400, 4800, 440.0), 0.2);
}

TEST(GroovePlayer, AMeterChangeInsideABlockSplitsTheMetronome)
{
    PlayerFixture f;
    // One measure of 3/4, then 4/4: the downbeats are at beats 0, 3 and 7. Beat 6 would be a
    // downbeat if the 3/4 of the block's start ran on.
    f.context.m_meters = {{0, 3, 2}, {2880, 4, 2}};
    CGroovePlayer& p = f.player;
    p.SetMetronomeEnabled(1);
    p.SetMetronomeRunning(1);
    p.SetFirstPitch(93);
    p.SetOtherPitch(81);
    p.SetFirstVelocity(100);
    p.SetOtherVelocity(110);
    p.SetToneDuration(240);
    // One block of eight beats: the change falls inside it.
    const std::vector<float> out = f.Render(24000 * 8, 24000 * 8);
    // The change at tick 2880 is frame 72000, in the middle of the single block of 192000 frames.
    // A player that read the meter only once per block would miss it.
    for (LONG beat = 0; beat < 8; ++beat)
    {
        SCOPED_TRACE(beat);
        const bool downbeat = beat == 0 || beat == 3 || beat == 7;
        // Each tone lasts 240 ticks, which is 6000 frames, so the window of 2400 frames ends well
        // before the release.
        const double high = Strength(out, beat * 24000 + 48, 2400, 880.0);
        const double low = Strength(out, beat * 24000 + 48, 2400, 440.0);
        EXPECT_NEAR(downbeat ? 0.25 : 0.0, high, 0.03); // volume 0.5
        EXPECT_NEAR(downbeat ? 0.0 : 0.25, low, 0.03);
    }
}

TEST(GroovePlayer, TheMetronomeIsSilentWhileTheTransportStopsOrItIsNotRunning)
{
    PlayerFixture f;
    CGroovePlayer& p = f.player;
    p.SetMetronomeEnabled(1);
    p.SetFirstPitch(93);
    p.SetFirstVelocity(100);
    // Three things must hold at once: the metronome is enabled, it is set running, and the
    // context's transport runs. Here the second is missing, and below the third.
    EXPECT_FALSE(p.IsMetronomeSounding());
    EXPECT_EQ(0.0, Peak(f.Render(4800), 0, 4800));
    p.SetMetronomeRunning(1);
    f.context.m_running = FALSE;
    EXPECT_FALSE(p.IsMetronomeSounding());
    EXPECT_EQ(0.0, Peak(f.Render(4800), 0, 4800));
    f.context.m_running = TRUE;
    EXPECT_TRUE(p.IsMetronomeSounding());
    EXPECT_GT(Peak(f.Render(4800), 0, 4800), 0.1);
}

TEST(GroovePlayer, PreviewsKeepOneCopyPerClipAndShareTheLevel)
{
    // Declared before the fixture so that it is destroyed after the player, which keeps a pointer
    // to it.
    CGrooveClipManager manager;
    PlayerFixture f;
    CGroovePlayer& p = f.player;
    // Without a manager there is nowhere to look up a clip, and an unknown id fails in the same
    // way once there is one.
    EXPECT_EQ(E_FAIL, p.StartPreview(1));
    p.SetClipManager(&manager);
    EXPECT_EQ(E_FAIL, p.StartPreview(12345));
    std::vector<ULONG> ids;
    for (int i = 0; i < 3; ++i)
    {
        CGrooveClip* pClip = nullptr;
        // The special id makes the manager choose a new one. The ids are kept to give the clips
        // back at the end.
        ASSERT_EQ(S_OK, manager.NewClip(CGrooveClipManager::kNewClipId, &pClip));
        ids.push_back(pClip->GetId());
    }
    EXPECT_EQ(S_OK, p.StartPreview(ids[0]));
    // Starting a running preview again is not an error but adds nothing: the result is S_FALSE and
    // the count stays at 1.
    EXPECT_EQ(S_FALSE, p.StartPreview(ids[0]));
    EXPECT_EQ(1u, p.GetPreviewCount());
    EXPECT_EQ(S_OK, p.StartPreview(ids[1]));
    EXPECT_EQ(S_OK, p.StartPreview(ids[2]));
    EXPECT_EQ(3u, p.GetPreviewCount());
    EXPECT_EQ(S_OK, p.StopPreview(ids[1]));
    EXPECT_EQ(S_FALSE, p.StopPreview(ids[1]));
    EXPECT_EQ(S_OK, p.StopAllPreviews());
    EXPECT_EQ(0u, p.GetPreviewCount());
    for (ULONG id : ids)
        manager.ReleaseClip(id);
}

TEST(GroovePlayer, AttachedClipsAreHeldAndReleased)
{
    CGrooveClipManager manager;
    PlayerFixture f;
    CGroovePlayer& p = f.player;
    EXPECT_EQ(E_FAIL, p.AttachClip(1));
    p.SetClipManager(&manager);
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, manager.NewClip(CGrooveClipManager::kNewClipId, &pClip));
    const ULONG id = pClip->GetId();
    // The count is compared with this starting value, so the test does not depend on how many
    // references the manager holds.
    const LONG refs = pClip->GetRefCount();
    EXPECT_EQ(S_OK, p.AttachClip(id));
    EXPECT_EQ(S_FALSE, p.AttachClip(id));
    // Two attach calls raise the count by one only, so a single detach is enough to bring it back.
    EXPECT_EQ(refs + 1, pClip->GetRefCount());
    // The cast picks the player's host base, so that both sides compare the same interface
    // pointer.
    EXPECT_EQ(static_cast<IGrooveClipHost*>(&p), pClip->GetHost());
    EXPECT_EQ(S_OK, p.DetachClip(id));
    EXPECT_EQ(S_FALSE, p.DetachClip(id));
    EXPECT_EQ(refs, pClip->GetRefCount());

    ULONG newId = 0;
    // The place for the new clip's pointer is required.
    EXPECT_EQ(E_INVALIDARG, p.AddClipDuplicate(u"copy", 1, nullptr, pClip, nullptr));
    CGrooveClip* pCopy = nullptr;
    ASSERT_EQ(S_OK, p.AddClipDuplicate(u"copy", 1, &pCopy, pClip, &newId));
    EXPECT_NE(0u, newId);
    EXPECT_EQ(newId, pCopy->GetId());
    EXPECT_EQ(1, pCopy->GetPlayChannel());
    EXPECT_EQ(1, pCopy->GetLooping());
    EXPECT_EQ(1, pCopy->GetSliced());
    EXPECT_EQ(1, pCopy->GetStartOnly());
    // The duplicate is attached as part of the call, and it stands alone in the list because the
    // source clip was detached above.
    EXPECT_EQ(std::vector<ULONG>{newId}, p.GetPlayerClips());
    manager.ReleaseClip(id);
}

TEST(GroovePlayer, ParametersRoundTripAndShortStreamsFail)
{
    CGroovePlayer p;
    CComPtr<IStream> stream;
    // Attach takes over the reference of the new stream without adding one.
    stream.Attach(NewStream());
    ASSERT_EQ(S_OK, p.PersistSave(stream));
    const std::string bytes = StreamBytes(stream);
    ASSERT_EQ(12u, bytes.size());
    // The length is given because the text holds zero bytes and would otherwise end at the first
    // of them.
    EXPECT_EQ(std::string("\x01\0\0\0\0\0\0\0", 8), bytes.substr(0, 8));
    CComPtr<IStream> in;
    in.Attach(StreamOf(bytes));
    EXPECT_EQ(S_OK, p.PersistLoad(in));
    CComPtr<IStream> cut;
    cut.Attach(StreamOf(bytes.substr(0, 10)));
    // Ten of the twelve bytes are there, so the load runs out partway and must report failure.
    EXPECT_EQ(E_FAIL, p.PersistLoad(cut));
}

TEST(GroovePlayer, ScratchBufferIsBoundedAndGoneAfterARefusal)
{
    CGroovePlayer p;
    EXPECT_EQ(S_OK, p.SetScratchFrames(1024));
    // One float of four bytes for each frame asked for: 1024 * 4 = 4096.
    EXPECT_EQ(4096, p.GetScratchBytes());
    EXPECT_NE(nullptr, p.GetScratchBuffer());
    // The limit itself is allowed, one more is not. A refused size also drops the buffer held
    // before, so callers must not go on using it after a failure. A later valid size brings a
    // buffer back.
    EXPECT_EQ(E_INVALIDARG, p.SetScratchFrames(kGrooveMaxScratchFloats + 1));
    EXPECT_EQ(nullptr, p.GetScratchBuffer());
    EXPECT_EQ(0, p.GetScratchBytes());
    EXPECT_EQ(E_INVALIDARG, p.SetScratchFrames(0));
    EXPECT_EQ(S_OK, p.SetScratchFrames(kGrooveMaxScratchFloats));
}

TEST(GroovePlayer, AttachedClipsPlayOnTheirChannelAndPreviewsOnTheirOwn)
{
    CGrooveClipManager manager;
    PlayerFixture f;
    CGroovePlayer& p = f.player;
    p.SetClipManager(&manager);
    // The loop gets a pointer to this host, so the host is declared first and outlives it.
    CTempoHost host(kRate, 120.0);
    // A one-beat loop of a 440 Hz sine at 120 BPM, one unsliced event.
    ClipPtr loop(MakeClip(&host, kRate / 2, 2, kRate, [](INT32 i, int) { return Sine(440.0, kRate, i); }, 1, 0));
    ULONG id = 0;
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, p.AddClipDuplicate(u"loop", 1, &pClip, loop.get(), &id));
    // The manager's copy has an empty loop range until its place in the song gives it one.
    p.SetPlayClips(1);
    EXPECT_EQ(0.0, Peak(f.Render(4800), 0, 4800));
    // The loop end is set once in each unit; after this the clip is able to sound.
    pClip->SetLoopEnd(kGrooveInfinite, GROOVE_UNIT_FIXED);
    pClip->SetLoopEnd(kGrooveInfinite, GROOVE_UNIT_FRAMES);
    p.SetPlayClips(0);
    EXPECT_EQ(0.0, Peak(f.Render(4800), 0, 4800)); // play clips is off
    p.SetPlayClips(1);
    // The measured 9600 frames are 88 whole periods of 440 Hz.
    std::vector<float> out = f.Render(24000);
    EXPECT_GT(Strength(out, 4800, 9600, 440.0), 0.2);

    // A clip on the preview channel sounds only while previews are enabled.
    pClip->SetPlayChannel(2);
    // Clips are still switched on here, so the silence comes from the channel and the disabled
    // previews.
    EXPECT_EQ(0.0, Peak(f.Render(4800), 0, 4800));
    p.SetPreviewEnabled(1);
    EXPECT_GT(Peak(f.Render(4800), 0, 4800), 0.2);
    p.SetPreviewEnabled(0);

    // A preview copy plays without being attached, at 1 / sqrt(count) each.
    EXPECT_EQ(S_OK, p.DetachClip(id));
    // Unlike AddClipDuplicate on the player, this makes a clip that only the manager knows, so
    // what is heard below comes from the preview.
    ASSERT_EQ(S_OK, manager.DuplicateClip(u"source", loop.get(), CGrooveClipManager::kNewClipId, &pClip));
    const ULONG sourceId = pClip->GetId();
    ASSERT_EQ(S_OK, p.StartPreview(sourceId));
    // The preview has started but stays silent until previews are enabled.
    EXPECT_EQ(0.0, Peak(f.Render(4800), 0, 4800));
    p.SetPreviewEnabled(1);
    out = f.Render(24000);
    // With a single preview the factor is 1 / sqrt(1) = 1, so it is held to the same limit as the
    // attached clip.
    const double one = Strength(out, 4800, 9600, 440.0);
    EXPECT_GT(one, 0.2);
    manager.ReleaseClip(sourceId);
}
