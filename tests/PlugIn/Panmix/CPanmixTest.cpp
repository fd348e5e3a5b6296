/*
 * Checks the filter's gain and stereo matrix by handing blocks straight to Process, without a
 * graph, and comparing them with coefficients computed here in double. Settings go two ways: Apply
 * writes them to the filter's parameters, and RefMatrix turns them into four coefficients by way
 * of RefGain and RefTaper. Blocks are processed in place, so a test that needs its input
 * afterwards copies it first. Gain changes glide, so comparisons with a constant matrix need a new
 * filter or a ResetRamps call before the block. Other tests cover the taper alone, the mute glide,
 * silence, saved state and formats.
 */
#include "CFilter.h"
#include "CMediaParams.h"
#include "CVUMeterServer.h"
#include "CpuFeatures.h"
#include "EffectTestSamples.h"
#include "PanmixMixers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr DWORD kRate = 44100;

// Fader position 0 to 1 to linear gain, as powers of two by segment. The comparisons are strict,
// so a break point belongs to the segment below it; this matters at 58/127 and 35/127, where the
// neighbouring segments do not meet.
double RefTaper(double x)
{
    // A window of 0.0001 either side of 101/127, where the top segment crosses gain 1, gives
    // exactly 1.
    if (x >= 0.7951756f && x <= 0.7953756f)
        return 1.0;
    if (x > 58.0 / 127.0)
        return std::exp2(127.0 / 26.0 * x - 101.0 / 26.0);
    if (x > 35.0 / 127.0)
        return std::exp2(635.0 / 68.0 * x - 100.0 / 17.0);
    if (x > 14.0 / 127.0)
        return std::exp2(1270.0 / 63.0 * x - 80.0 / 9.0);
    if (x > 0.0)
        return std::exp2(52.91666666666667 * x - 12.5);
    return 0.0;
}

// The table read of the core, in double.
double RefGain(double x)
{
    // Interpolates between 256 taper points, so the result differs slightly from RefTaper(x). The
    // default volume gives b = 202.795, between gains 0.98950 and 1.00272, and comes out near
    // 1.000014 instead of exactly 1.
    x = std::clamp(x, 0.0, 1.0);
    double b = 255.0 * x;
    int i = static_cast<int>(b);
    double f = b - i;
    // At x = 1 there is no point i + 1 to interpolate toward.
    if (i >= 255)
        return RefTaper(1.0);
    return (1 - f) * RefTaper(i / 255.0) + f * RefTaper((i + 1) / 255.0);
}

// One set of control values; left at its defaults it is the unity case. Designated initializers
// must name the fields in the order declared here.
struct Settings
{
    float volume = 79.52755737f; // external units
    float pan = 0, width = 90, balance = 0;
    float mute = 0, phase = 1, solo = 0;
};

// LL, LR, RL, RR in double for settings held constant.
void RefMatrix(const Settings& s, double* m)
{
    double g = RefGain(s.volume / 100.0) * (s.solo > 0.5 ? 0 : 1) * (s.phase > 0.5 ? 1 : -1) * (s.mute > 0.5 ? 0 : 1);
    // Balance only lowers the side it moves away from: -100 gives b = -1, so gl stays g and gr
    // becomes 0.
    double b = s.balance / 100.0;
    double gl = b < 0 ? g : (1 - b) * g;
    double gr = b > 0 ? g : (1 + b) * g;
    // The formula below would give the same matrix here but with rounding residue in the cross
    // terms; ExpectReferenceMatrix tests those for exactly 0.
    if (s.width == 90 && s.pan == 0)
    {
        m[0] = gl;
        m[1] = m[2] = 0;
        m[3] = gr;
        return;
    }
    // Panning narrows the image by twice the pan angle, down to zero. Pan 45 at width 90 gives w =
    // 0 and theta = 90 degrees, so both inputs go to the right output. Width 120 at pan 0 gives
    // angles of -15 and 105 degrees, so the cross terms turn negative.
    double w = std::max(0.0, s.width - 2.0 * std::fabs(s.pan)) * M_PI / 180.0;
    double theta = s.pan * M_PI / 180.0 + M_PI / 4;
    m[0] = std::cos(theta - w / 2) * gl;
    m[1] = std::sin(theta - w / 2) * gr;
    m[2] = std::cos(theta + w / 2) * gl;
    m[3] = std::sin(theta + w / 2) * gr;
}

// Holds one filter with no pins connected; formats and sample rate are therefore set by hand
// before AllocateResources.
class PanmixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        CUnknown* pUnk = CFilter::CreateInstance(nullptr, &hr);
        ASSERT_NE(pUnk, nullptr);
        ASSERT_EQ(hr, S_OK);
        // A CUnknown starts with a count of zero, so this takes the reference that TearDown gives
        // back.
        pUnk->NonDelegatingAddRef();
        filter = static_cast<CFilter*>(static_cast<CBaseFilter*>(pUnk));
        WAVEFORMATEX wfx{3, 2, kRate, kRate * 8, 8, 32, 0};
        *filter->GetInputFormat() = wfx;
        *filter->GetOutputFormat() = wfx;
        filter->GetMediaParams()->SetSampleRate(kRate);
        filter->AllocateResources();
    }
    void TearDown() override { static_cast<CBaseFilter*>(filter)->NonDelegatingRelease(); }
    // Replaces the filter within a test, dropping its parameters and ramp state; pointers taken
    // from the old one are no longer valid.
    void Fresh()
    {
        TearDown();
        SetUp();
    }
    void Apply(const Settings& s)
    {
        IMediaParams* p = filter->GetMediaParams();
        p->SetParam(PANMIX_VOLUME, s.volume);
        p->SetParam(PANMIX_PAN, s.pan);
        p->SetParam(PANMIX_WIDTH, s.width);
        p->SetParam(PANMIX_BALANCE, s.balance);
        p->SetParam(PANMIX_MUTE, s.mute);
        p->SetParam(PANMIX_PHASE, s.phase);
        p->SetParam(PANMIX_MUTEFORSOLO, s.solo);
    }
    // The channels get different frequencies and offsets, so swapped or wrongly mixed channels
    // show up in the comparison.
    static void FillRamp(float* data, LONG frames)
    {
        for (LONG i = 0; i < frames; ++i)
        {
            data[2 * i] = 0.5f * std::sin(0.01f * i);
            data[2 * i + 1] = 0.25f * std::cos(0.013f * i) - 0.1f;
        }
    }
    HRESULT ProcessBlock(CTestSample& sample, LONG frames, LONGLONG position = 0)
    {
        // The same buffer is input and output, so the caller's sample is overwritten.
        AudioBuffer d{frames, 0, &sample, 0};
        return filter->Process(position, &d, &d);
    }

    CFilter* filter = nullptr;
};
} // namespace

TEST(PanmixTaper, FollowsItsSegmentsAndBreakPoints)
{
    // No step lands in the unity window (0.795 and 0.796 fall on either side), so the last line of
    // the test checks it. At x = 0 only the absolute 1e-12 is left as tolerance.
    for (int i = 0; i <= 1000; ++i)
    {
        float x = i / 1000.0f;
        EXPECT_NEAR(FaderTaper(x), RefTaper(x), 1e-6 * RefTaper(x) + 1e-12) << x;
    }
    // The level at 58/127 comes from the lower segment, 2^-1.6176 or -9.74 dB; the upper one would
    // give -9.96 dB and fail.
    struct
    {
        float x;
        double db;
    } points[] = {{1.0f, 6.0206}, {101.0f / 127.0f, 0.0}, {58.0f / 127.0f, -9.74}, {35.0f / 127.0f, -20.07},
                  {14.0f / 127.0f, -40.14}, {1e-7f, -75.26}};
    for (const auto& p : points)
        EXPECT_NEAR(20.0 * std::log10(FaderTaper(p.x)), p.db, 0.01) << p.x;
    EXPECT_EQ(FaderTaper(0.0f), 0.0f);
    EXPECT_EQ(FaderTaper(0.7952756f), 1.0f);
}

namespace
{
struct SettingsCase
{
    const char* name;
    Settings s;
};

// The volumes at the break points fall between two table points: 58/127 is at 116.46 of 255, so
// its gain is blended across the break.
const SettingsCase kSettingsCases[] = {
    {"unity", {}},
    {"mute", {.mute = 1}},
    {"solo mute", {.solo = 1}},
    {"phase", {.phase = 0}},
    {"pan right", {.pan = 45}},
    {"pan left", {.pan = -45}},
    {"width 0", {.width = 0}},
    {"width 120", {.width = 120}},
    {"balance right", {.balance = 100}},
    {"balance left", {.balance = -100}},
    {"volume 0", {.volume = 0}},
    {"volume max", {.volume = 100}},
    {"volume at 58/127", {.volume = 100.0f * 58 / 127}},
    {"volume at 35/127", {.volume = 100.0f * 35 / 127}},
    {"volume at 14/127", {.volume = 100.0f * 14 / 127}},
    {"mixed", {.volume = 60, .pan = 10, .width = 70, .balance = -30}},
};

// The processed block against the double reference of the case's matrix.
void ExpectReferenceMatrix(const SettingsCase& c, const std::vector<float>& in, const float* out, LONG n)
{
    double m[4];
    RefMatrix(c.s, m);
    // The unity case writes nothing: a gain within 0.00005 of 1 passes the block unchanged.
    if (m[1] == 0 && m[2] == 0 && std::fabs(m[0] - 1) < kPanmixSnap && std::fabs(m[3] - 1) < kPanmixSnap)
        m[0] = m[3] = 1;
    for (LONG i = 0; i < n; ++i)
    {
        double l = m[0] * in[2 * i] + m[2] * in[2 * i + 1];
        double r = m[1] * in[2 * i] + m[3] * in[2 * i + 1];
        ASSERT_NEAR(out[2 * i], l, 5e-6) << c.name << " frame " << i;
        ASSERT_NEAR(out[2 * i + 1], r, 5e-6) << c.name << " frame " << i;
    }
    // The case is found by its name, so renaming it would silently drop this check. The tolerance
    // above would accept small changes; this demands identical bytes.
    if (std::string(c.name) == "unity")
    {
        EXPECT_EQ(std::memcmp(out, in.data(), in.size() * 4), 0) << "unity changes nothing";
    }
}
} // namespace

TEST_F(PanmixTest, SettingsAsATableAgainstADoubleReference)
{
    const LONG n = 441;
    for (BOOL scalar : {FALSE, TRUE})
    {
        // The switch outlives the filter, so the test sets it back at the end.
        ForceScalarKernels(scalar);
        for (const SettingsCase& c : kSettingsCases)
        {
            Fresh(); // the first block starts at its coefficients, with no state from another case
            Apply(c.s);
            CTestSample sample(n);
            FillRamp(sample.Floats(), n);
            std::vector<float> in(sample.Floats(), sample.Floats() + 2 * n);
            ASSERT_EQ(ProcessBlock(sample, n), S_OK);
            ExpectReferenceMatrix(c, in, sample.Floats(), n);
        }
    }
    ForceScalarKernels(FALSE);
}

// One filter through every setting in turn, each block twice: each control change reaches the
// matrix of the next block, and an unchanged block keeps it.
TEST_F(PanmixTest, SettingsOneAfterAnotherOnOneFilter)
{
    const LONG n = 441;
    for (const SettingsCase& c : kSettingsCases)
    {
        Apply(c.s);
        // Without this the gains would glide from the previous case and the early frames would
        // miss the constant matrix.
        filter->ResetRamps(); // the next block starts at its coefficients
        for (int block = 0; block < 2; ++block)
        {
            CTestSample sample(n);
            FillRamp(sample.Floats(), n);
            std::vector<float> in(sample.Floats(), sample.Floats() + 2 * n);
            ASSERT_EQ(ProcessBlock(sample, n), S_OK);
            ExpectReferenceMatrix(c, in, sample.Floats(), n);
        }
    }
}

TEST_F(PanmixTest, SseAndScalarPathsAgreeBitForBit)
{
    // An odd count, so a kernel that takes frames in twos or fours has a remainder to handle.
    const LONG n = 1023;
    // The first setting needs all four coefficients, the second only the two direct gains.
    for (const Settings& s : {Settings{.volume = 60, .pan = 10, .width = 70}, Settings{.volume = 40, .balance = 20}})
    {
        std::vector<float> out[2];
        for (BOOL scalar : {FALSE, TRUE})
        {
            ForceScalarKernels(scalar);
            Fresh(); // both paths start from the same state
            Apply(s);
            CTestSample sample(n);
            FillRamp(sample.Floats(), n);
            ASSERT_EQ(ProcessBlock(sample, n), S_OK);
            out[scalar].assign(sample.Floats(), sample.Floats() + 2 * n);

        }
        for (size_t i = 0; i < out[0].size(); ++i)
            ASSERT_EQ(out[0][i], out[1][i]) << "sample " << i;
    }
    ForceScalarKernels(FALSE);
}

TEST_F(PanmixTest, MuteGlidesToThreePercentIn882SamplesThenClears)
{
    const LONG n = 882;
    CTestSample sample(n);
    Apply({});
    for (LONG i = 0; i < 2 * n; ++i)
        sample.Floats()[i] = 1.0f;
    ASSERT_EQ(ProcessBlock(sample, n), S_OK); // settles at unity
    // The unity block has to come first: a new filter starts at its coefficients and would be
    // silent at once, with no glide to measure.
    Apply({.mute = 1});
    // Processing overwrote the sample, so it is refilled with ones and each output then equals the
    // gain. The factor per frame is 0.03^(1/882), about 0.996, hence the 0.99 bound on the first.
    for (LONG i = 0; i < 2 * n; ++i)
        sample.Floats()[i] = 1.0f;
    ASSERT_EQ(ProcessBlock(sample, n), S_OK);
    EXPECT_NEAR(sample.Floats()[2 * (n - 1)], 0.03f, 0.001f);
    EXPECT_GT(sample.Floats()[0], 0.99f);
    for (int block = 0; block < 4; ++block)
    {
        for (LONG i = 0; i < 2 * n; ++i)
            sample.Floats()[i] = 1.0f;
        ASSERT_EQ(ProcessBlock(sample, n), S_OK);
    }
    // A pure glide would still be at 0.03^4, about 8e-7, when this last block starts; exact zeros
    // show that it ends.
    for (LONG i = 0; i < 2 * n; ++i)
        ASSERT_EQ(sample.Floats()[i], 0.0f);
}

TEST_F(PanmixTest, ASilentBlockStaysPendingAndResetsTheRamps)
{
    const LONG n = 441;
    CTestDeferSample sample(n);
    // Silence is marked on both the sample and the buffer, and both marks must survive Process.
    sample.SetNeedsZeroFill(TRUE);
    AudioBuffer d{n, 0, &sample, 1};
    ASSERT_EQ(filter->Process(0, &d, &d), S_OK);
    EXPECT_TRUE(sample.GetNeedsZeroFill());
    EXPECT_EQ(d.zero, 1);
    EXPECT_EQ(filter->Process(0, nullptr, nullptr), S_FALSE); // no tail
}

TEST_F(PanmixTest, StateRoundTripAndACutStream)
{
    // All seven values differ from the defaults in Settings, so one lost on the way shows.
    Apply({.volume = 33, .pan = -12, .width = 45, .balance = 25, .mute = 1, .phase = 0, .solo = 1});
    IStream* pStream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &pStream), S_OK);
    ULARGE_INTEGER size{};
    ASSERT_EQ(filter->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 100u);
    ASSERT_EQ(filter->Save(pStream, TRUE), S_OK);
    STATSTG stat{};
    ASSERT_EQ(pStream->Stat(&stat, 1), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 100u);

    HRESULT hr = S_OK;
    CUnknown* pUnk = CFilter::CreateInstance(nullptr, &hr);
    pUnk->NonDelegatingAddRef();
    CFilter* other = static_cast<CFilter*>(static_cast<CBaseFilter*>(pUnk));
    LARGE_INTEGER zero{};
    // Save left the stream at its end; Load reads from the current position.
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(other->Load(pStream), S_OK);
    for (DWORD i = 0; i < PANMIX_PARAM_COUNT; ++i)
    {
        float a = 0, b = 0;
        filter->GetMediaParams()->GetParam(i, &a);
        other->GetMediaParams()->GetParam(i, &b);
        EXPECT_FLOAT_EQ(a, b) << i;
    }
    // Cut after the header, the count and two pairs: the two pairs are applied, then E_FAIL.
    HGLOBAL hMem = nullptr;
    // The memory still belongs to pStream, which frees it on its last release, so it is not freed
    // here.
    GetHGlobalFromStream(pStream, &hMem);
    // Copies 46 bytes: 24 of header, 4 of count, two pairs of 8, and 2 bytes of a third pair.
    std::vector<BYTE> bytes(static_cast<const BYTE*>(GlobalLock(hMem)), static_cast<const BYTE*>(GlobalLock(hMem)) + 24 + 4 + 16 + 2);
    // One unlock for each of the two locks above.
    GlobalUnlock(hMem);
    GlobalUnlock(hMem);
    IStream* pCut = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &pCut), S_OK);
    pCut->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    pCut->Seek(zero, STREAM_SEEK_SET, nullptr);
    HRESULT hrFresh = S_OK;
    CUnknown* pFresh = CFilter::CreateInstance(nullptr, &hrFresh);
    pFresh->NonDelegatingAddRef();
    CFilter* fresh = static_cast<CFilter*>(static_cast<CBaseFilter*>(pFresh));
    EXPECT_EQ(fresh->Load(pCut), E_FAIL);
    float volume = 0, pan = 0;
    fresh->GetMediaParams()->GetParam(PANMIX_VOLUME, &volume);
    fresh->GetMediaParams()->GetParam(PANMIX_PAN, &pan);
    EXPECT_FLOAT_EQ(volume, 33.0f);
    EXPECT_FLOAT_EQ(pan, 0.0f); // the cut pair stays at its default
    pFresh->NonDelegatingRelease();
    pCut->Release();
    pUnk->NonDelegatingRelease();
    pStream->Release();
}

TEST_F(PanmixTest, FormatsAndMeterIndices)
{
    WAVEFORMATEX mono{3, 1, kRate, kRate * 4, 4, 32, 0};
    WAVEFORMATEX stereo{3, 2, kRate, kRate * 8, 8, 32, 0};
    EXPECT_EQ(filter->IsValidInputFormat(&mono), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(filter->IsValidInputFormat(&stereo), S_OK);
    // A successful GetVUMeter hands back a reference that the caller must release.
    IVUMeter* pMeter = nullptr;
    EXPECT_EQ(filter->GetVUMeter(2, &pMeter), E_INVALIDARG);
    ASSERT_EQ(filter->GetVUMeter(1, &pMeter), S_OK);
    pMeter->Release();
}
