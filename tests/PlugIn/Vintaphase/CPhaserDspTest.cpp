#include "CPhaserDsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

TEST(CPhaserDsp, ParameterMappingAsATable)
{
    CPhaserDsp dsp;
    struct
    {
        float x;
        int mode;
    } modes[] = {{0.0f, PHASER_OFF}, {0.2564f, PHASER_OFF}, {0.2565f, PHASER_MONO}, {0.6f, PHASER_STEREO}, {0.77f, PHASER_QUADRA}, {1.0f, PHASER_QUADRA}};
    for (auto& m : modes)
    {
        dsp.SetMode(m.x);
        EXPECT_EQ(dsp.GetMode(), m.mode) << m.x;
        EXPECT_EQ(dsp.IsEnabled(), m.mode != PHASER_OFF);
    }
    // Free running: Rate 0.5 is 1.5 Hz, 0 is 0.01 Hz, 1 is 10 Hz.
    dsp.SetSync(0.0f);
    for (auto [x, hz] : {std::pair{0.5f, 1.5f}, std::pair{0.0f, 0.01f}, std::pair{1.0f, 10.0f}})
    {
        dsp.SetRate(x);
        EXPECT_NEAR(dsp.GetLfoRate(), hz, 1e-4f) << x;
        EXPECT_NEAR(dsp.GetLfoIncrement(), hz * 65536.0f / 44100.0f, 1e-4f);
    }
    // Tempo sync: index 14 is one cycle per beat; the engine's own tempo is 100 until the host's.
    dsp.SetSync(14.2f / 26.9f);
    EXPECT_EQ(dsp.GetSyncPeriod(), 1.0);
    EXPECT_NEAR(dsp.GetLfoRate(), 100.0f / 60.0f, 1e-5f);
    dsp.SetTempo(120.0f);
    EXPECT_NEAR(dsp.GetLfoRate(), 2.0f, 1e-6f);
    dsp.SetRate(0.9f); // ignored while synced
    EXPECT_NEAR(dsp.GetLfoRate(), 2.0f, 1e-6f);
    dsp.SetSync(1.0f);
    EXPECT_EQ(dsp.GetSyncPeriod(), 0.03125);
    EXPECT_STREQ(CPhaserDsp::SyncText(5), "8 ");
    EXPECT_STREQ(CPhaserDsp::SyncText(18), "1/2 T");
    // A new rate changes the LFO speed at once, the sweep only at the next Center Frequency.
    dsp.SetSync(0.0f);
    dsp.SetRate(0.5f);
    dsp.SetCenterFrequency(0.0f);
    const float low = dsp.Channel(0).sweepLow;
    dsp.SetSampleRate(48000.0f);
    EXPECT_NEAR(dsp.GetLfoIncrement(), 1.5f * 65536.0f / 48000.0f, 1e-4f);
    EXPECT_EQ(dsp.Channel(0).sweepLow, low);
    dsp.SetCenterFrequency(0.0f);
    EXPECT_NEAR(dsp.Channel(1).sweepLow, 100.0f / 48000.0f, 1e-9f);
    dsp.SetFeedback(1.0f);
    EXPECT_EQ(dsp.Channel(0).feedback, 0.98f);
    // Song position anchoring.
    dsp.SetSync(14.2f / 26.9f);
    dsp.SyncToSongPosition(2.5f);
    EXPECT_EQ(dsp.GetLfoPhase(), 32768.0f);
    dsp.SyncToSongPosition(-1.0f);
    EXPECT_EQ(dsp.GetLfoPhase(), 0.0f);
}

// The LFO is read where it is at the middle of a coefficient step: at the step's first frame,
// the phase after that frame's step plus 7.5 steps. The table index is that phase less a half
// rounded to the nearest integer, ties to even: with a step of exactly 2 (one cycle a beat at
// 120 BPM and 65536 frames a second) the reading is 17 past the phase set before the frame, so
// every phase below lands on a tie or beside one; the wrap at 65536, of the middle or of the
// frame's own step, starts the table again.
TEST(CPhaserDsp, TheLfoIndexRoundsTiesToEven)
{
    CPhaserDsp dsp;
    float frame[2] = {0.0f, 0.0f};
    dsp.SetFrame(frame);
    dsp.SetMode(0.6f);          // stereo
    dsp.SetWaveform(0.8f);      // triangle: neighbouring entries differ
    dsp.SetSampleRate(65536.0f);
    dsp.SetSync(14.0f / 26.9f + 1e-4f); // one cycle a beat
    dsp.SetTempo(120.0f);
    ASSERT_EQ(2.0f, dsp.GetLfoIncrement());
    ASSERT_EQ(16, CPhaserDsp::kCoefficientFrames);
    const float* table = dsp.GetTable(2);
    const struct
    {
        float phase; // before the frame's step
        int index;
    } cases[] = {
        {83.0f, 100},     // 99.5: tie, even above
        {84.0f, 100},     // 100.5: tie, even below
        {983.25f, 1000},  // 999.75
        {39983.0f, 40000}, // 39999.5
        {39983.75f, 40000}, // 40000.25
        {65516.0f, 65532},  // 65532.5: tie, even below
        {65519.0f, 0},      // the middle wraps to 0: -0.5 rounds to 0
        {65535.0f, 16},     // the frame's step wraps to 1: 15.5
    };
    for (const auto& c : cases)
    {
        dsp.SetLfoPhase(c.phase);
        dsp.ProcessFrame();
        EXPECT_EQ(table[c.index], dsp.Channel(0).lfo) << c.phase;
        EXPECT_NE(table[c.index + 1], dsp.Channel(0).lfo) << c.phase; // the neighbours differ
        EXPECT_NE(table[c.index == 0 ? 65535 : c.index - 1], dsp.Channel(0).lfo) << c.phase;
    }
}

// The wave tables are the process's one set: a bus of phasers holds them once, and a phaser
// made after another reads the same values.
TEST(CPhaserDsp, EveryPhaserReadsTheOneSetOfWaveTables)
{
    CPhaserDsp first;
    CPhaserDsp second;
    for (int waveform = 0; waveform < 3; ++waveform)
        EXPECT_EQ(first.GetTable(waveform), second.GetTable(waveform)) << waveform;
    const float* sine = second.GetTable(0);
    EXPECT_EQ(0.0f, sine[0]);
    EXPECT_NEAR(1.0f, sine[16384], 1e-6f);
    EXPECT_NEAR(-1.0f, sine[49152], 1e-6f);
    EXPECT_NEAR(0.125f, second.GetTable(1)[16384 / 3], 1e-3f); // sin(30 degrees) cubed
}

TEST(CPhaserDsp, LevelGlidesEverySixSamplesAndDepthZeroScalesOnly)
{
    CPhaserDsp dsp;
    float frame[2];
    dsp.SetFrame(frame);
    dsp.SetMode(0.6f); // STEREO
    dsp.SetDepth(0.0f);
    dsp.SetLevel(0.5f);
    EXPECT_EQ(dsp.GetPendingLevel(), 0.25f);
    std::vector<float> levels;
    for (int i = 0; i < 13; ++i)
    {
        frame[0] = frame[1] = 1.0f;
        dsp.ProcessFrame();
        levels.push_back(frame[0]);
        EXPECT_EQ(frame[0], dsp.GetCurrentLevel()); // depth 0: the input times the level
    }
    EXPECT_NEAR(levels[0], 0.028f, 1e-6f);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(levels[i], levels[0]);
    EXPECT_GT(levels[6], levels[5]);
    EXPECT_EQ(levels[12] > levels[11], true);
    dsp.CommitLevel();
    EXPECT_EQ(dsp.GetCurrentLevel(), 0.25f);
}

TEST(CPhaserDsp, MonoWritesHalfTheSumToBothSides)
{
    CPhaserDsp dsp;
    float frame[2];
    dsp.SetFrame(frame);
    dsp.SetMode(0.3f);
    dsp.SetDepth(0.4f);
    dsp.SetFeedback(0.7f);
    dsp.SetLevel(1.0f);
    dsp.CommitLevel();
    for (int i = 0; i < 100; ++i)
    {
        frame[0] = std::sin(0.1f * i);
        frame[1] = 0.3f;
        dsp.ProcessFrame();
        ASSERT_EQ(frame[0], frame[1]);
    }
}

// The all-pass chain against a plain transcription of its difference equations.
TEST(CPhaserAllpass, MatchesAPlainReference)
{
    CPhaserAllpass chain;
    chain.sweepLow = 0.01f;
    chain.sweepHigh = 0.3f;
    chain.feedback = 0.6f;
    chain.depth = 0.8f;
    float s[8] = {};
    float last = 0.0f;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int n = 0; n < 5000; ++n)
    {
        const float x = noise(random);
        const float lfo = std::sin(0.003f * n);
        chain.lfo = lfo;
        const float got = chain.Process(x);
        // y[n] = -c u[n] + u[n-1] + c y[n-1], eight stages, feedback from the last.
        float b = 0.01f + (lfo + 1.0f) * 0.5f * (0.3f - 0.01f);
        float c = (1.0f - b) / (1.0f + b);
        float u = x + 0.6f * last;
        if (std::fabs(u) < 1e-18f)
            u = 0.0f;
        float y = 0.0f;
        for (int k = 7; k >= 0; --k)
        {
            y = s[k] - c * u;
            if (std::fabs(y) < 1e-18f)
                y = 0.0f;
            s[k] = u + c * y;
            u = y;
        }
        last = y;
        ASSERT_NEAR(got, x + 0.8f * y, 1e-6f) << n;
    }
}

// Blocks of frames give the same samples and leave the same state as frame by frame, to the bit,
// in every mode: with feedback, a level gliding, a fast LFO and the left channel starting so
// quiet that its stages flush to 0 while the right one's do not.
TEST(CPhaserDsp, BlocksMatchFrameByFrameToTheBit)
{
    const struct
    {
        float mode;
        int block;
        bool inPlace;
    } cases[] = {{0.3f, 64, false}, {0.6f, 1, false}, {0.6f, 441, true}, {0.6f, 7, false},
                 {0.9f, 441, false}, {0.9f, 13, true},  {0.0f, 100, false}};
    for (const auto& c : cases)
    {
        CPhaserDsp byFrame;
        CPhaserDsp byBlock;
        float frameOne[2];
        float frameTwo[2];
        byFrame.SetFrame(frameOne);
        byBlock.SetFrame(frameTwo);
        for (CPhaserDsp* dsp : {&byFrame, &byBlock})
        {
            dsp->SetMode(c.mode);
            dsp->SetRate(0.95f);
            dsp->SetDepth(0.8f);
            dsp->SetFeedback(0.9f);
            dsp->SetCenterFrequency(0.4f);
            dsp->SetLevel(0.3f);
            dsp->CommitLevel();
            dsp->SetLevel(0.9f);
        }
        std::mt19937 random(11);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        const int kFrames = 3000;
        std::vector<float> input(2 * kFrames);
        for (int i = 0; i < kFrames; ++i)
        {
            const bool quiet = i < 1000;
            input[2 * i] = quiet ? 1e-25f * noise(random) : noise(random);
            input[2 * i + 1] = noise(random);
        }
        std::vector<float> expected(2 * kFrames);
        for (int i = 0; i < kFrames; ++i)
        {
            frameOne[0] = input[2 * i];
            frameOne[1] = input[2 * i + 1];
            byFrame.ProcessFrame();
            expected[2 * i] = frameOne[0];
            expected[2 * i + 1] = frameOne[1];
        }
        std::vector<float> got(2 * kFrames);
        std::vector<float>& target = c.inPlace ? input : got;
        for (int i = 0; i < kFrames; i += c.block)
        {
            const int n = std::min(c.block, kFrames - i);
            byBlock.ProcessFrames(input.data() + 2 * i, target.data() + 2 * i, n);
        }
        ASSERT_EQ(0, std::memcmp(expected.data(), target.data(), expected.size() * sizeof(float))) << c.mode << " " << c.block;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(0, std::memcmp(byFrame.Channel(ch).state, byBlock.Channel(ch).state, sizeof(float) * 8)) << c.mode;
            EXPECT_EQ(byFrame.Channel(ch).lastOutput, byBlock.Channel(ch).lastOutput);
            EXPECT_EQ(byFrame.Channel(ch).lfo, byBlock.Channel(ch).lfo);
        }
        EXPECT_EQ(byFrame.GetCurrentLevel(), byBlock.GetCurrentLevel());
        EXPECT_EQ(byFrame.GetLfoPhase(), byBlock.GetLfoPhase());
        EXPECT_EQ(frameOne[0], frameTwo[0]);
        EXPECT_EQ(frameOne[1], frameTwo[1]);
    }
}

namespace
{
// The phaser as its parameters define it, every frame on its own: the level glide and the LFO's
// phase every frame; the LFO read from the engine's table for each step of `hold` frames (1:
// every frame) where it is at the step's middle, each channel's coefficient from that reading. It takes the
// engine's settings, so both run alike after every change; a change that starts a new step in
// the engine calls Restep.
struct FrameByFrameModel
{
    explicit FrameByFrameModel(int holdFrames) : hold(holdFrames) {}

    CPhaserAllpass channel[2];
    float phase = 0.0f;
    float increment = 0.0f;
    const float* table = nullptr;
    int mode = PHASER_OFF;
    float pendingLevel = 0.0f;
    float currentLevel = 0.0f;
    int glideCounter = 0;
    int hold = 1;
    int stepFrames = 0; // frames left of the step
    float v = 0.0f;

    void Restep() { stepFrames = 0; }

    void Take(CPhaserDsp& dsp)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const CPhaserAllpass& from = dsp.Channel(ch);
            channel[ch].sweepLow = from.sweepLow;
            channel[ch].sweepHigh = from.sweepHigh;
            channel[ch].feedback = from.feedback;
            channel[ch].depth = from.depth;
        }
        increment = dsp.GetLfoIncrement();
        table = dsp.GetTable(dsp.GetWaveform());
        mode = dsp.GetMode();
        pendingLevel = dsp.GetPendingLevel();
    }

    void Frame(float& left, float& right)
    {
        if (glideCounter-- <= 0)
        {
            glideCounter = 5;
            if (pendingLevel != currentLevel)
            {
                currentLevel += 0.112f * (pendingLevel - currentLevel);
                if (std::fabs(pendingLevel - currentLevel) < 0.001f)
                    currentLevel = pendingLevel;
            }
        }
        phase += increment;
        if (phase >= 65536.0f)
            phase -= 65536.0f;
        if (stepFrames == 0)
        {
            // Read at the step's middle: (hold - 1) / 2 steps on (none when every frame reads).
            float middle = phase + static_cast<float>(hold - 1) * 0.5f * increment;
            if (middle >= 65536.0f)
                middle -= 65536.0f;
            v = table[std::clamp(static_cast<int>(std::nearbyint(middle - 0.5f)), 0, 65535)];
            stepFrames = hold;
        }
        --stepFrames;
        if (mode == PHASER_MONO)
        {
            channel[0].lfo = v;
            left = right = channel[0].Process((left + right) * currentLevel * 0.5f);
        }
        else if (mode != PHASER_OFF)
        {
            channel[0].lfo = v;
            channel[1].lfo = mode == PHASER_QUADRA ? -v : v;
            left = channel[0].Process(left * currentLevel);
            right = channel[1].Process(right * currentLevel);
        }
    }
};
} // namespace

// Blocks run both channels' all-pass chains in an order of their own; their output stays within
// the rounding of the frame-by-frame form with coefficients in steps of 16 frames (a few parts
// in a million of the output's peak) in every mode, at the fastest LFO, the strongest feedback
// and the widest sweep, with one side flushing to 0 while the other does not, and follows a
// change of sweep, phase, waveform, rate or mode made between two blocks (a new step begins at
// once after each but a change of rate).
TEST(CPhaserDsp, BlocksStayCloseToTheFrameByFrameForm)
{
    enum Change { kNone, kCentre, kPhase, kWaveform, kRate, kMode };
    const struct
    {
        float mode;
        float rate;
        float feedback;
        float centre;
        float waveform;
        int block;
        Change change;
    } cases[] = {
        {0.9f, 0.3f, 0.25f / 0.98f, 0.5f, 0.0f, 441, kNone}, // quadra, about 0.25 Hz
        {0.6f, 1.0f, 1.0f, 1.0f, 0.8f, 441, kNone},          // stereo, 10 Hz, feedback 0.98, triangle
        {0.3f, 1.0f, 0.7f, 0.0f, 0.0f, 96, kNone},           // mono
        {0.9f, 1.0f, 1.0f, 0.2f, 0.5f, 100, kCentre},
        {0.9f, 0.5f, 0.7f, 0.2f, 0.0f, 37, kPhase},
        {0.6f, 0.5f, 0.7f, 0.2f, 0.0f, 64, kWaveform},
        {0.6f, 0.1f, 0.7f, 0.2f, 0.0f, 441, kRate},
        {0.9f, 0.8f, 0.9f, 0.6f, 0.0f, 441, kMode},
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const int kFrames = 44100;
    const int kChangeAt = 22050 + 3; // inside a block
    for (const auto& c : cases)
    {
        CPhaserDsp dsp;
        float frame[2];
        dsp.SetFrame(frame);
        dsp.SetMode(c.mode);
        dsp.SetRate(c.rate);
        dsp.SetDepth(1.0f);
        dsp.SetFeedback(c.feedback);
        dsp.SetCenterFrequency(c.centre);
        dsp.SetWaveform(c.waveform);
        dsp.SetLevel(0.5f);
        dsp.CommitLevel();
        dsp.SetLevel(1.0f);
        FrameByFrameModel model(CPhaserDsp::kCoefficientFrames);
        model.Take(dsp);
        model.currentLevel = dsp.GetCurrentLevel();
        std::vector<float> block(2 * static_cast<size_t>(c.block));
        double worst = 0.0;
        double peak = 0.0;
        for (int at = 0; at < kFrames;)
        {
            if (at == kChangeAt)
            {
                switch (c.change)
                {
                case kCentre: dsp.SetCenterFrequency(0.95f); break;
                case kPhase:
                    dsp.SetLfoPhase(40000.0f);
                    model.phase = 40000.0f;
                    break;
                case kWaveform: dsp.SetWaveform(0.5f); break;
                case kRate: dsp.SetRate(1.0f); break;
                case kMode: dsp.SetMode(0.6f); break;
                case kNone: break;
                }
                model.Take(dsp);
                if (c.change != kRate && c.change != kNone)
                    model.Restep();
            }
            const int n = std::min({c.block, kFrames - at, at < kChangeAt ? kChangeAt - at : kFrames});
            for (int i = 0; i < n; ++i)
            {
                // The left side starts so quiet that its stages flush to 0 while the right's do not.
                const float s = 0.4f * std::sin(0.05f * static_cast<float>(at + i));
                block[2 * i] = at + i < 2000 ? 1e-25f * noise(random) : s + noise(random);
                block[2 * i + 1] = s + noise(random);
            }
            std::vector<float> expected(block.begin(), block.begin() + 2 * n);
            for (int i = 0; i < n; ++i)
                model.Frame(expected[2 * i], expected[2 * i + 1]);
            dsp.ProcessFrames(block.data(), block.data(), n);
            for (int i = 0; i < 2 * n; ++i)
            {
                worst = std::max(worst, static_cast<double>(std::fabs(block[i] - expected[i])));
                peak = std::max(peak, static_cast<double>(std::fabs(expected[i])));
            }
            at += n;
        }
        EXPECT_LT(worst, 1e-5 * peak) << c.mode << " " << c.rate << " change " << c.change;
    }
}

// Coefficients held for steps of 16 frames stay close to coefficients taken every frame (the LFO
// moves little in 16 frames, and is read at the step's middle): over a second of noise and a
// tone, the largest difference and the level of the difference against the output's, for the
// LFO speeds, feedback and sweeps a phaser is used with, up to a fast LFO with strong feedback.
// The error grows with the LFO's speed and the feedback (the sharper the notches, the more a
// small shift of them moves the output).
TEST(CPhaserDsp, CoefficientStepsStayCloseToCoefficientsEveryFrame)
{
    const struct
    {
        float mode;
        float hz;
        float feedback;
        float centre;
        float waveform;
        double worstOfPeak; // the largest difference, of the output's peak
        double levelDb;     // the difference's RMS against the output's, at most
    } cases[] = {
        {0.9f, 0.25f, 0.25f, 0.5f, 0.0f, 5e-4, -70.0}, // quadra, slow, light feedback (read at a step's
                                                        // first frame instead of its middle: -58 dB)
        {0.6f, 1.5f, 0.5f, 0.5f, 0.0f, 3e-3, -58.0},   // stereo
        {0.3f, 3.0f, 0.7f, 0.2f, 0.8f, 6e-3, -54.0},   // mono, triangle
        {0.6f, 10.0f, 0.9f, 1.0f, 0.5f, 4e-2, -36.0},  // fast, strong feedback, widest sweep, sine cubed
    };
    std::mt19937 random(9);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (const auto& c : cases)
    {
        CPhaserDsp dsp;
        float frame[2];
        dsp.SetFrame(frame);
        dsp.SetMode(c.mode);
        double lo = 0.0;
        double hi = 1.0;
        for (int i = 0; i < 40; ++i)
        {
            const double mid = (lo + hi) / 2;
            (CPhaserDsp::RateHz(static_cast<float>(mid)) < c.hz ? lo : hi) = mid;
        }
        dsp.SetRate(static_cast<float>(lo));
        dsp.SetDepth(1.0f);
        dsp.SetFeedback(c.feedback / 0.98f);
        dsp.SetCenterFrequency(c.centre);
        dsp.SetWaveform(c.waveform);
        dsp.SetLevel(1.0f);
        dsp.CommitLevel();
        FrameByFrameModel model(1);
        model.Take(dsp);
        model.currentLevel = dsp.GetCurrentLevel();
        const int kFrames = 44100;
        std::vector<float> got(2 * kFrames);
        for (int i = 0; i < kFrames; ++i)
        {
            const float s = 0.4f * std::sin(0.05f * static_cast<float>(i));
            got[2 * i] = s + noise(random);
            got[2 * i + 1] = s + noise(random);
        }
        std::vector<float> expected = got;
        for (int i = 0; i < kFrames; ++i)
            model.Frame(expected[2 * i], expected[2 * i + 1]);
        dsp.ProcessFrames(got.data(), got.data(), kFrames);
        double worst = 0.0;
        double peak = 0.0;
        double error = 0.0;
        double power = 0.0;
        for (int i = 0; i < 2 * kFrames; ++i)
        {
            const double d = got[i] - expected[i];
            worst = std::max(worst, std::fabs(d));
            peak = std::max(peak, static_cast<double>(std::fabs(expected[i])));
            error += d * d;
            power += static_cast<double>(expected[i]) * expected[i];
        }
        const double levelDb = 10.0 * std::log10(error / power);
        EXPECT_LT(worst, c.worstOfPeak * peak) << c.hz << " Hz";
        EXPECT_LT(levelDb, c.levelDb) << c.hz << " Hz";
    }
}
