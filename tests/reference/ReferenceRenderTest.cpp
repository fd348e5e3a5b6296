// The reference project saved, opened again and rendered to a wave file as the export command
// renders it: two bars of two drum loops and two sine synths at the table's gains, with the aux
// buses' effects off. From the file's samples alone: the gains that best explain each channel as
// a sum of the four parts are the table's (within 0.1 dB), and what is left over is small in
// every sixteenth, so each loop starts on its bar and each note sounds at its pitch for its
// sixteenth.

#include "BuildTreePath.h"
#include "CEngineGrooveClips.h"
#include "CGroovePatternClips.h"
#include "CGroovePersistType.h"
#include "CGroovePlayerFilter.h"
#include "IGroovePatternClips.h"
#include "CMidiDoc.h"
#include "CNivoHostSite.h"
#include "CProjectFileBinding.h"
#include "CTransport.h"
#include "ChildProcess.h"
#include "EngineTestSupport.h"
#include "ReferenceProject.h"
#include "TestEnvironment.h"
#include "TestPlugInIds.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace enginetest;

namespace
{
    constexpr int kBars = 2;
    constexpr int kFrames = kBars * reference::kBarFrames;

    // Two loop and two synth rows of the table.
    const char* const kTable =
        "track\tkind\tcontent\tvol_percent\tgain_db\tpan\tleft_gain\tright_gain\tbus\tnotes\n"
        "1\tloop\tloop-a\t3.8\t-28.40\t-60\t0.038000\t0.015200\t1\t64\n"
        "2\tloop\tloop-b\t4.8\t-26.38\t28\t0.034560\t0.048000\t2\t64\n"
        "17\tsynth\tsine, MIDI keys per bar 57 64 69 64 60 67 72 67 57 64 69 76 72 69 64 60\t1.5\t-36.48\t-60\t0.015000\t0.006000\t1\t1024\n"
        "18\tsynth\tsine, MIDI keys per bar 62 66 69 74 78 74 69 66 62 66 69 73 76 73 69 66\t1.9\t-34.42\t28\t0.013680\t0.019000\t2\t1024\n";

    // A one-bar drum-like loop: a decaying burst of noise on every beat, its own noise per loop
    // and channel, so that a loop played a frame early or late no longer matches itself.
    std::vector<int16_t> LoopSamples(uint32_t seed)
    {
        std::vector<int16_t> out(2 * static_cast<size_t>(reference::kBarFrames));
        uint32_t state = seed * 2654435761u + 1;
        for (int f = 0; f < reference::kBarFrames; ++f)
        {
            const double envelope = 0.5 * std::exp(-(f % 22050) / 2000.0);
            for (int c = 0; c < 2; ++c)
            {
                state = state * 1664525u + 1013904223u;
                const double noise = static_cast<double>(state >> 8) / (1 << 23) - 1.0;
                out[2 * static_cast<size_t>(f) + c] = static_cast<int16_t>(std::lround(envelope * noise * 32767.0));
            }
        }
        return out;
    }

    // Solves the n x n system in place (Gaussian elimination with partial pivoting).
    template <size_t N>
    bool Solve(std::array<std::array<double, N>, N> a, std::array<double, N> b, std::array<double, N>* pX)
    {
        for (size_t k = 0; k < N; ++k)
        {
            size_t pivot = k;
            for (size_t r = k + 1; r < N; ++r)
                if (std::fabs(a[r][k]) > std::fabs(a[pivot][k]))
                    pivot = r;
            if (a[pivot][k] == 0.0)
                return false;
            std::swap(a[k], a[pivot]);
            std::swap(b[k], b[pivot]);
            for (size_t r = k + 1; r < N; ++r)
            {
                const double m = a[r][k] / a[k][k];
                for (size_t c = k; c < N; ++c)
                    a[r][c] -= m * a[k][c];
                b[r] -= m * b[k];
            }
        }
        for (size_t k = N; k-- > 0;)
        {
            double s = b[k];
            for (size_t c = k + 1; c < N; ++c)
                s -= a[k][c] * (*pX)[c];
            (*pX)[k] = s / a[k][k];
        }
        return true;
    }

    class ReferenceRenderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CEngineGrooveClips::Install();
            CGroovePlayerFilter::InstallEngineCreator();
            CNivoHostSite::InstallEngineCreator();
            // Groove patterns keep their clips in the engine's manager, as the start-up sets up.
            SetGroovePatternClips(&CGroovePatternClips::Get());
            // The project file's hooks, groove patterns' among them, as the start-up installs them.
            CProjectFileBinding::InstallProjectFileHooks();
            CGroovePersistType::InstallProjectFileHook();
            // The sine voice's library, registered as soft synths outside the program are.
            ASSERT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_MVTEST_SYNTH_PATH}));
            m_bRegistered = true;
            m_engine.UseSpeakers();
            ASSERT_EQ(S_OK, m_engine.BringUp());
            m_pDoc = m_engine.MakeDocument();
            // The engine on the card, as the program starts.
            ASSERT_NE(E_FAIL, m_engine.Transport()->UpdateEngine());
            ASSERT_TRUE(m_engine.Transport()->IsDeviceOpen());
            ASSERT_EQ(S_OK, CNivoHostSite::Create(&m_pSite));
            m_pSite->SetDocument(m_pDoc);
            m_engine.Transport()->SetNivoHostSite(static_cast<INivoTempoMap*>(m_pSite));
        }

        void TearDown() override
        {
            if (m_pSite)
            {
                m_engine.Transport()->SetNivoHostSite(nullptr);
                m_pSite->SetDocument(nullptr);
                m_pSite->Release();
            }
            m_engine.TearDown();
            if (m_bRegistered)
                ChildProcess::Run({MORVANE_REGSVR_PATH, "/u", "/s", MORVANE_MVTEST_SYNTH_PATH});
            SetGroovePatternClips(nullptr);
            CNivoHostSite::InstallEngineCreator(FALSE);
            CGroovePlayerFilter::InstallEngineCreator(FALSE);
            CEngineGrooveClips::Install(FALSE);
        }

        CEngineHarness m_engine;
        CMidiDoc* m_pDoc = nullptr;
        CNivoHostSite* m_pSite = nullptr;
        bool m_bRegistered = false;
    };
}

TEST_F(ReferenceRenderTest, TwoBarsOfLoopsAndSinesFollowTheTable)
{
    const std::string dir = TestEnvironment::ScratchDir();
    std::string error;
    const std::vector<reference::TrackRow> rows = reference::ParseTable(kTable, &error);
    ASSERT_EQ(4u, rows.size()) << error;

    // The parts as the engine should play them, one value per frame and channel: the loops'
    // own samples from each bar's start, and each synth's sine of its key from the sample of
    // each note's tick to the next one's.
    std::vector<std::vector<double>> parts;
    reference::BuildOptions options;
    options.nBars = kBars;
    options.pSynthClass = &CLSID_MvTestSynth;
    uint32_t seed = 1;
    for (const reference::TrackRow& row : rows)
    {
        std::vector<double> part(2 * static_cast<size_t>(kFrames), 0.0);
        if (row.bLoop)
        {
            const std::vector<int16_t> loop = LoopSamples(seed++);
            const std::string path = dir + "/" + row.content + ".wav";
            ASSERT_TRUE(reference::WriteLoopWave(path, loop, 4));
            options.loopFiles.emplace_back(row.content, path);
            for (size_t i = 0; i < part.size(); ++i)
                part[i] = loop[i % loop.size()] / 32768.0;
        }
        else
        {
            for (int n = 0; n < 16 * kBars; ++n)
            {
                LONGLONG llOn = 0;
                LONGLONG llOff = 0;
                ASSERT_EQ(S_OK, m_engine.Transport()->TickToSample(static_cast<LONG>(n * reference::kSixteenthTicks), &llOn));
                ASSERT_EQ(S_OK, m_engine.Transport()->TickToSample(static_cast<LONG>((n + 1) * reference::kSixteenthTicks), &llOff));
                // A sixteenth at 120 BPM lasts 5512.5 frames.
                ASSERT_NEAR(n * 5512.5, static_cast<double>(llOn), 1.0);
                const double hz = 440.0 * std::pow(2.0, (row.keys[static_cast<size_t>(n % 16)] - 69) / 12.0);
                for (LONGLONG f = llOn; f < llOff && f < kFrames; ++f)
                {
                    const double v = std::sin(2.0 * M_PI * hz * static_cast<double>(f - llOn) / reference::kRate);
                    part[2 * static_cast<size_t>(f)] = v;
                    part[2 * static_cast<size_t>(f) + 1] = v;
                }
            }
        }
        parts.push_back(std::move(part));
    }

    // Built, saved, and opened from the file as the benchmark renders it.
    const std::string project = dir + "/reference.mvp";
    ASSERT_EQ(S_OK, reference::BuildAndSave(rows, options, nullptr, m_pSite, project, &error)) << error;
    ASSERT_EQ(S_OK, reference::OpenProject(m_pDoc, m_pSite, project, &error)) << error;
    const std::string out = dir + "/reference.wav";
    ASSERT_EQ(S_OK, reference::ExportWave(out, kBars));
    std::vector<int16_t> rendered;
    ASSERT_TRUE(reference::ReadStereo16(out, &rendered));
    ASSERT_EQ(2 * static_cast<size_t>(kFrames), rendered.size());

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c ? "right" : "left");
        // Least squares: the gains g minimising |sum_k g_k part_k - out| on the channel.
        std::array<std::array<double, 4>, 4> ata{};
        std::array<double, 4> aty{};
        for (size_t f = 0; f < static_cast<size_t>(kFrames); ++f)
        {
            const size_t i = 2 * f + static_cast<size_t>(c);
            const double y = rendered[i] / 32768.0;
            for (size_t k = 0; k < 4; ++k)
            {
                aty[k] += parts[k][i] * y;
                for (size_t j = 0; j < 4; ++j)
                    ata[k][j] += parts[k][i] * parts[j][i];
            }
        }
        std::array<double, 4> gains{};
        ASSERT_TRUE(Solve(ata, aty, &gains));
        for (size_t k = 0; k < 4; ++k)
        {
            const double expected = c ? rows[k].rightGain : rows[k].leftGain;
            ASSERT_GT(gains[k], 0.0) << "track " << rows[k].nTrack;
            EXPECT_NEAR(0.0, 20.0 * std::log10(gains[k] / expected), 0.1)
                << "track " << rows[k].nTrack << ": gain " << gains[k] << " instead of " << expected;
        }
        // What the table's gains leave unexplained, sixteenth by sixteenth, against the signal.
        int nBad = 0;
        for (int n = 0; n < 16 * kBars; ++n)
        {
            const size_t first = static_cast<size_t>(std::lround(n * 5512.5));
            const size_t last = static_cast<size_t>(std::lround((n + 1) * 5512.5));
            double signal = 0.0;
            double residual = 0.0;
            for (size_t f = first; f < last && f < static_cast<size_t>(kFrames); ++f)
            {
                const size_t i = 2 * f + static_cast<size_t>(c);
                double model = 0.0;
                for (size_t k = 0; k < 4; ++k)
                    model += (c ? rows[k].rightGain : rows[k].leftGain) * parts[k][i];
                const double y = rendered[i] / 32768.0;
                signal += y * y;
                residual += (y - model) * (y - model);
            }
            // Within 0.1 dB of gain the model leaves about 1%; a shifted loop or a wrong pitch
            // leaves as much as the part itself.
            if (!(residual <= 0.03 * 0.03 * signal) && ++nBad <= 4)
                ADD_FAILURE() << "sixteenth " << n << ": residual " << std::sqrt(residual / std::max(signal, 1e-30))
                              << " of the signal";
        }
        EXPECT_EQ(0, nBad);
    }
}
