/*
 * Checks the rendering, positions and storage of CGrooveEvent against results worked out
 * independently. A generated wave goes through Fixture into an event, the event renders into a
 * float buffer, and ExpectClose compares that buffer with what EventReference computes in double
 * precision. Gain, pan and length have to be set before a reference is taken, because it copies
 * the values of that moment. The remaining tests cover unit conversion, the stored record, sharing
 * of the wave and the calls that must be refused.
 */
#include "CGrooveEvent.h"
#include "CWaveMem.h"
#include "GrooveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace GrooveTest;

namespace
{
// An event over frames [first, first + length) of a wave of noise-like samples.
struct Fixture
{
    // The fixture's own reference. The destructor body gives it up before the member event is
    // destroyed, so the wave lives on through the event's reference until then.
    CWaveMem* pWave;
    CGrooveEvent event;

    Fixture(int channels, LONG rate, INT32 frames, INT32 first, INT32 length)
    {
        // The channel number shifts the phase, so left and right differ and a swapped channel
        // shows up. No sample exceeds 0.5 + 0.25 = 0.75 in size.
        pWave = MakeWave(frames, channels, rate, [](INT32 i, int c) {
            return static_cast<float>(std::sin(i * 0.37 + c) * 0.5 + std::sin(i * 0.0123) * 0.25);
        });
        event.AttachWave(pWave, first);
        event.SetLength(length, GROOVE_UNIT_FRAMES);
    }
    ~Fixture() { pWave->Release(); }

    // The gain and pan given here must match those passed to the render call under test; the
    // event's own are read now.
    EventReference Ref(int dstCh, float gain, float pan, bool pitched) const
    {
        const float common = event.GetGain() * gain;
        // A side keeps full gain until the pan passes the centre, then falls linearly to 0; the
        // two pans multiply. With event pan 0.3, clip pan 0.6 and gains 0.9 * 0.7 = 0.63, left is
        // 0.8 * 1 * 0.63 = 0.504 and right is 1 * 0.6 * 0.63 = 0.378.
        const float left = std::min(2.0f * (1.0f - pan), 1.0f) * std::min(2.0f * (1.0f - event.GetPan()), 1.0f) * common;
        const float right = std::min(2.0f * pan, 1.0f) * std::min(2.0f * event.GetPan(), 1.0f) * common;
        return EventReference{event.GetFirstSample(), pWave->GetFormat().nChannels, dstCh,
                         event.GetLength(GROOVE_UNIT_FRAMES, TRUE), pWave->GetFormat().nSamplesPerSec,
                         left, right, pitched};
    }
};

// Reports only the largest deviation, so a wrong render gives one failure instead of thousands.
// The index counts interleaved samples: in stereo, 7 is the right side of frame 3.
void ExpectClose(const std::vector<double>& want, const std::vector<float>& got, const char* what)
{
    ASSERT_EQ(want.size(), got.size());
    double worst = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        const double d = std::fabs(want[i] - got[i]);
        if (d > worst)
        {
            worst = d;
            at = i;
        }
    }
    EXPECT_LT(worst, 2e-5) << what << " at sample " << at;
}
} // namespace

TEST(GrooveEvent, PositionsAndTheInfiniteValue)
{
    CGrooveEvent e;
    // For a start in ticks, the 32-bit maximum already means infinite, and it reads back as the
    // 64-bit value in both units.
    e.SetStart(0x7FFFFFFF, GROOVE_UNIT_TICKS);
    EXPECT_EQ(kGrooveInfinite, e.GetStart(GROOVE_UNIT_FIXED));
    EXPECT_EQ(kGrooveInfinite, e.GetStart(GROOVE_UNIT_TICKS));
    e.SetStart(960, GROOVE_UNIT_TICKS);
    EXPECT_EQ(kGrooveBeatUnits, e.GetStart(GROOVE_UNIT_FIXED));
    // A negative start is ignored, so the 960 set before remains.
    e.SetStart(-5, GROOVE_UNIT_TICKS);
    EXPECT_EQ(960, e.GetStart(GROOVE_UNIT_TICKS));

    // The length in ticks takes only the 64-bit maximum as infinite.
    e.SetLength(0x7FFFFFFF, GROOVE_UNIT_TICKS);
    // Fixed units carry 16 fractional bits below a tick. The LL suffix is needed because the
    // product, 2^47 - 65536, does not fit in 32 bits.
    EXPECT_EQ(0x7FFFFFFFLL << 16, e.GetLength(GROOVE_UNIT_FIXED, FALSE));
    e.SetLength(kGrooveInfinite, GROOVE_UNIT_TICKS);
    EXPECT_EQ(kGrooveInfinite, e.GetLength(GROOVE_UNIT_TICKS, FALSE));
    // An infinite length makes the end infinite as it stands; adding the start of 960 ticks to it
    // would overflow.
    EXPECT_EQ(kGrooveInfinite, e.GetEnd(GROOVE_UNIT_TICKS, FALSE));
    EXPECT_EQ(kGrooveInfinite, e.GetEnd(GROOVE_UNIT_FIXED, FALSE));

    e.SetStart(100, GROOVE_UNIT_FRAMES);
    e.SetLength(50, GROOVE_UNIT_FRAMES);
    // The own length counts only with the own-audio flag set and TRUE passed: 100 + 50 = 150
    // before the flag, 100 + 70 = 170 after it, and 150 again with FALSE.
    e.SetOwnLength(70);
    EXPECT_EQ(150, e.GetEnd(GROOVE_UNIT_FRAMES, TRUE));
    e.SetOwnAudio(1);
    EXPECT_EQ(170, e.GetEnd(GROOVE_UNIT_FRAMES, TRUE));
    EXPECT_EQ(150, e.GetEnd(GROOVE_UNIT_FRAMES, FALSE));
    // 2 is not a known unit: reading gives 0 and setting leaves the frame start alone.
    EXPECT_EQ(0, e.GetStart(2));
    e.SetStart(5, 2);
    EXPECT_EQ(100, e.GetStart(GROOVE_UNIT_FRAMES));
}

TEST(GrooveEvent, RecordCarriesTheLoadedFrames)
{
    Fixture fx(2, 44100, 2000, 100, 500);
    // The musical start and the start in frames are separate values; setting the second leaves the
    // first at three beats, as the record shows below.
    fx.event.SetStart(3 * kGrooveBeatUnits, GROOVE_UNIT_FIXED);
    fx.event.SetStart(100, GROOVE_UNIT_FRAMES);
    // These differ from the current 100 and 500, so the record reveals which set it was filled
    // from.
    fx.event.SetLoaded(90, 460, 0, 90);
    fx.event.SetGain(0.5f);
    fx.event.SetTranspose(-3);
    GrooveEventRecord r;
    EXPECT_EQ(E_INVALIDARG, fx.event.GetRecord(nullptr));
    ASSERT_EQ(S_OK, fx.event.GetRecord(&r));
    // No loaded copy in the wave: the current frames.
    EXPECT_EQ(100, r.startSample);
    EXPECT_EQ(500, r.lengthSamples);
    EXPECT_EQ(100, r.firstFrame);
    ASSERT_EQ(S_OK, fx.pWave->KeepLoaded());
    ASSERT_EQ(S_OK, fx.event.GetRecord(&r));
    EXPECT_EQ(90, r.startSample);
    EXPECT_EQ(460, r.lengthSamples);
    EXPECT_EQ(90, r.firstFrame);
    EXPECT_EQ(3 * kGrooveBeatUnits, r.start);
    EXPECT_EQ(-3, r.transpose);
    EXPECT_FLOAT_EQ(0.5f, r.gain);

    CComPtr<IStream> stream;
    stream.Attach(NewStream());
    ASSERT_EQ(S_OK, fx.event.Save(stream));
    const std::string bytes = StreamBytes(stream);
    // The stored form is the record's plain memory image with no header, so resizing or reordering
    // a field of GrooveEventRecord changes what is saved.
    ASSERT_EQ(88u, bytes.size());
    EXPECT_EQ(0, std::memcmp(&r, bytes.data(), 88));
    CGrooveEvent copy;
    CComPtr<IStream> in;
    in.Attach(StreamOf(bytes));
    ASSERT_EQ(S_OK, copy.Load(in));
    // After loading, the stored start serves both as the current and as the loaded one.
    EXPECT_EQ(90, copy.GetStart(GROOVE_UNIT_FRAMES));
    EXPECT_EQ(90, copy.GetLoadedStartSample());
    EXPECT_EQ(460, copy.GetLength(GROOVE_UNIT_FRAMES, FALSE));

    // A record one byte short is refused as a whole, and so is saving when the stream cannot take
    // all 88 bytes.
    CGrooveEvent cut;
    CComPtr<IStream> shortIn;
    shortIn.Attach(StreamOf(bytes.substr(0, 87)));
    EXPECT_EQ(E_FAIL, cut.Load(shortIn));
    CComPtr<IStream> full;
    full.Attach(NewShortStream(80));
    EXPECT_EQ(E_FAIL, fx.event.Save(full));
}

TEST(GrooveEvent, CopiesShareTheWave)
{
    Fixture fx(1, 44100, 100, 0, 100);
    EXPECT_EQ(2, fx.pWave->GetRefCount());
    {
        // A copy takes its own reference and points at the same samples; the inner scope ends it
        // so that the count can be seen to drop back.
        CGrooveEvent copy(fx.event);
        EXPECT_EQ(3, fx.pWave->GetRefCount());
        EXPECT_EQ(fx.event.GetFirstSample(), copy.GetFirstSample());
    }
    EXPECT_EQ(2, fx.pWave->GetRefCount());
}

TEST(GrooveEvent, SideGainsFollowBothPans)
{
    // The last two fields are the expected side factors. In the last case the event's pan halves
    // the left side and the clip's pan halves the right, so both end at 0.5.
    struct Case
    {
        float eventPan, clipPan, gain;
        float left, right;
    } cases[] = {
        {0.5f, 0.5f, 0.8f, 0.8f, 0.8f},
        {0.0f, 0.5f, 1.0f, 1.0f, 0.0f},
        {1.0f, 0.5f, 1.0f, 0.0f, 1.0f},
        {0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
        {0.75f, 0.25f, 1.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        Fixture fx(1, 44100, 64, 0, 64);
        fx.event.SetPan(c.eventPan);
        std::vector<float> out(128, 0.0f);
        const WAVEFORMATEX fmt = FloatFormat(2, 44100);
        // A target length of 0 asks for no fitting, so output frame i is source frame i times the
        // side gain.
        ASSERT_EQ(S_OK, fx.event.Render(0, 0, 64, 0, out.data(), &fmt, c.gain, c.clipPan));
        const float* src = fx.event.GetFirstSample();
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_NEAR(src[i] * c.left, out[2 * i], 1e-6) << c.eventPan << "/" << c.clipPan;
            EXPECT_NEAR(src[i] * c.right, out[2 * i + 1], 1e-6) << c.eventPan << "/" << c.clipPan;
        }
    }
}

TEST(GrooveEvent, RenderAgainstTheReference)
{
    // Source L = 4410 frames at 44100 Hz; targets from heavy shortening to many copies.
    struct Case
    {
        const char* what;
        // Target length in frames. Against 4410, 4300 is 2.5 % shorter and 4500 is 2 % longer,
        // both under the 4 % limit; 4000 is already 9 % shorter, and 30000 needs the source almost
        // seven times.
        long long D;
    } cases[] = {
        {"plain copy", 4410},
        {"shortened under 4 % (25 ms crossfade)", 4300},
        {"shortened a lot (80 % of the target)", 1000},
        {"shortened to a quarter second cap", 40000 / 10},
        {"lengthened under 4 %", 4500},
        {"lengthened, two copies", 6000},
        {"lengthened, many copies", 30000},
    };
    const WAVEFORMATEX formats[] = {FloatFormat(2, 44100), FloatFormat(1, 44100)};
    for (int srcCh = 1; srcCh <= 2; ++srcCh)
    {
        for (const WAVEFORMATEX& fmt : formats)
        {
            for (const Case& c : cases)
            {
                // The source covers frames 700 to 5110 of 6000, so there are real samples on both
                // sides and a read past either end shows as a mismatch.
                Fixture fx(srcCh, 44100, 6000, 700, 4410);
                fx.event.SetGain(0.9f);
                fx.event.SetPan(0.3f);
                const EventReference ref = fx.Ref(fmt.nChannels, 0.7f, 0.6f, false);
                // Rendered in uneven pieces, as buffers cut it.
                const long long pieces[] = {0, 37, 1000, 2999, c.D};
                // The 50 extra frames must still be zero at the end.
                std::vector<float> got(static_cast<size_t>(c.D + 50) * fmt.nChannels, 0.0f);
                std::vector<double> want(got.size(), 0.0);
                for (size_t k = 0; k + 1 < std::size(pieces); ++k)
                {
                    // Cut points beyond the target collapse: for 1000 frames, the pieces after the
                    // third cut point are empty and skipped. Each crossfade has to follow from the
                    // position in the target, not from where a piece begins.
                    const long long a = std::min(pieces[k], c.D), b = std::min(pieces[k + 1], c.D);
                    if (b <= a)
                        continue;
                    ASSERT_EQ(S_OK, fx.event.Render(static_cast<LONG>(a), static_cast<LONG>(a), static_cast<LONG>(b - a),
                                                    static_cast<LONG>(c.D), got.data(), &fmt, 0.7f, 0.6f));
                    ref.Render(a, a, b - a, c.D, 1.0, want);
                }
                ExpectClose(want, got, (std::string(c.what) + " src " + std::to_string(srcCh) + " dst " + std::to_string(fmt.nChannels)).c_str());
                // Nothing at or beyond the target length.
                for (size_t i = static_cast<size_t>(c.D) * fmt.nChannels; i < got.size(); ++i)
                    ASSERT_EQ(0.0f, got[i]) << c.what;
            }
        }
    }
}

TEST(GrooveEvent, PitchedAgainstTheReference)
{
    struct Case
    {
        LONG semitones;
        double rateFactor;
        // At speed Q the source lasts 4410 / Q frames, and the target length is a separate demand:
        // 12 semitones give 2205 frames to be lengthened to 3000, -24 give 17640 to be shortened
        // to 4410.
        long long D;
    } cases[] = {
        {7, 1.0, 4410}, {-5, 1.0, 4410}, {12, 1.0, 3000}, {-12, 1.0, 9000}, {3, 1.0, 12000},
        {0, 1.02, 4410}, {-24, 1.0, 4410}, {24, 1.0, 4410}, {0, 1.0, 4410},
    };
    const WAVEFORMATEX formats[] = {FloatFormat(2, 44100), FloatFormat(1, 44100)};
    for (int srcCh = 1; srcCh <= 2; ++srcCh)
    {
        for (const WAVEFORMATEX& fmt : formats)
        {
            for (const Case& c : cases)
            {
                Fixture fx(srcCh, 44100, 6000, 500, 4410);
                fx.event.SetRateFactor(c.rateFactor);
                const double Q = std::pow(2.0, c.semitones / 12.0) * c.rateFactor;
                // With no transposition and a rate factor of 1.0, Q is exactly 1.0, and
                // RenderPitched is then expected to match the plain rendering.
                const EventReference ref = fx.Ref(fmt.nChannels, 1.0f, 0.5f, Q != 1.0);
                std::vector<float> got(static_cast<size_t>(c.D + 10) * fmt.nChannels, 0.0f);
                std::vector<double> want(got.size(), 0.0);
                ASSERT_EQ(S_OK, fx.event.RenderPitched(0, 0, 1234, static_cast<LONG>(c.D), got.data(), &fmt, 1.0f, 0.5f,
                                                       c.semitones));
                // Asks for 1234 frames more than remain. The buffer has only 10 spare frames, so
                // the call must stop at the target length by itself.
                ASSERT_EQ(S_OK, fx.event.RenderPitched(1234, 1234, static_cast<LONG>(c.D), static_cast<LONG>(c.D),
                                                       got.data(), &fmt, 1.0f, 0.5f, c.semitones));
                ref.Render(0, 0, 1234, c.D, Q, want);
                ref.Render(1234, 1234, c.D, c.D, Q, want);
                ExpectClose(want, got, "pitched");
            }
        }
    }
}

TEST(GrooveEvent, TinySourcesStretchedManyTimesStayInsideTheSource)
{
    // Sources of a few frames lengthened many times: every read stays inside the source (the
    // sanitizer checks), and the output is bounded by the source's peak.
    for (INT32 L : {1, 2, 3, 5, 7, 11})
    {
        // One frame longer, just over three copies, a prime length that no repeated source of
        // several frames divides, and a full second.
        for (long long D : {L + 1LL, 3LL * L + 1, 997LL, 44100LL})
        {
            Fixture fx(2, 44100, L + 4, 2, L);
            std::vector<float> out(static_cast<size_t>(D) * 2, 0.0f);
            const WAVEFORMATEX fmt = FloatFormat(2, 44100);
            ASSERT_EQ(S_OK, fx.event.Render(0, 0, static_cast<LONG>(D), static_cast<LONG>(D), out.data(), &fmt, 1.0f, 0.5f));
            ASSERT_EQ(S_OK, fx.event.RenderPitched(0, 0, static_cast<LONG>(D), static_cast<LONG>(D), out.data(), &fmt, 1.0f,
                                                   0.5f, 5));
            for (float v : out)
                ASSERT_LE(std::fabs(v), 3.0f) << L << " to " << D;
        }
    }
}

TEST(GrooveEvent, RefusalsLeaveTheBufferUntouched)
{
    // 0.25 is exact in binary, so the later comparison needs no tolerance.
    std::vector<float> out(64, 0.25f);
    const WAVEFORMATEX fmt = FloatFormat(2, 44100);
    CGrooveEvent none;
    EXPECT_EQ(E_FAIL, none.Render(0, 0, 32, 32, out.data(), &fmt, 1.0f, 0.5f));
    EXPECT_EQ(E_FAIL, none.RenderPitched(0, 0, 32, 32, out.data(), &fmt, 1.0f, 0.5f, 3));
    // The own-audio flag without an own wave.
    Fixture fx(2, 44100, 100, 0, 32);
    // The event must fail here and not fall back to the attached wave. The flag is cleared
    // afterwards so that the next refusal can only come from the buffer's format.
    fx.event.SetOwnAudio(1);
    EXPECT_EQ(E_FAIL, fx.event.Render(0, 0, 32, 32, out.data(), &fmt, 1.0f, 0.5f));
    fx.event.SetOwnAudio(0);
    // A buffer that is not float.
    WAVEFORMATEX pcm = fmt;
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    EXPECT_EQ(E_INVALIDARG, fx.event.Render(0, 0, 32, 32, out.data(), &pcm, 1.0f, 0.5f));
    for (float v : out)
        EXPECT_EQ(0.25f, v);

    // A source that is not 32-bit float.
    CWaveMem* p16 = new CWaveMem;
    // 16-bit stereo: 4 bytes a frame, 44100 * 4 = 176400 bytes a second.
    WAVEFORMATEX f16{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    ASSERT_EQ(S_OK, p16->Create(100, f16));
    CGrooveEvent e16;
    e16.AttachWave(p16, 0);
    e16.SetLength(32, GROOVE_UNIT_FRAMES);
    // An unsuitable source gives E_FAIL, while an unsuitable target buffer gives E_INVALIDARG.
    EXPECT_EQ(E_FAIL, e16.Render(0, 0, 32, 32, out.data(), &fmt, 1.0f, 0.5f));
    p16->Release();
}

TEST(GrooveEvent, StereoIntoMonoIsHalvedWhenPitched)
{
    Fixture fx(2, 44100, 200, 0, 100);
    const WAVEFORMATEX mono = FloatFormat(1, 44100);
    std::vector<float> plain(100, 0.0f), pitched(100, 0.0f);
    ASSERT_EQ(S_OK, fx.event.Render(0, 0, 100, 0, plain.data(), &mono, 1.0f, 0.5f));
    // A rate factor that gives exactly one source frame per output frame but is not 1.0.
    fx.event.SetRateFactor(1.0000000001);
    // Any factor other than 1.0 takes the pitched path. Over 50 frames the position drifts by only
    // 5e-9 of a frame, far too little to matter at the tolerance below.
    ASSERT_EQ(S_OK, fx.event.RenderPitched(0, 0, 50, 0, pitched.data(), &mono, 1.0f, 0.5f, 0));
    const float* s = fx.event.GetFirstSample();
    for (int i = 0; i < 50; ++i)
    {
        // Plain rendering adds the two channels into mono; pitched rendering takes their mean.
        EXPECT_NEAR(s[2 * i] + s[2 * i + 1], plain[i], 1e-6);
        EXPECT_NEAR(0.5 * (s[2 * i] + s[2 * i + 1]), pitched[i], 1e-5);
    }
}
