// Waveform overview files: their names, sizes and formats, pairs equal to the source's minima
// and maxima as sox reads it, rebuilding what is stale or damaged, trimming, and peaks through
// the zoom levels.

#include "AudioEventTestSupport.h"
#include "AudioFileResults.h"
#include "CAppConfig.h"
#include "CFileRef.h"
#include "CFileRef_Renderer.h"
#include "CStoppedTransport.h"
#include "FullDisk.h"
#include "IAudioTransport.h"
#include "PathApi.h"
#include "TextApi.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <filesystem>

using namespace AudioEventTest;
using namespace WaveTest;

namespace
{
    class OverviewTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_folder = Folder();
            m_cache = m_folder + "/cache";
            std::filesystem::create_directories(m_cache);
            SetOverviewFolder(Win(m_cache).c_str());
            GetAppConfig()->SetWavePicCacheZoom(128);
            GetAppConfig()->SetWavePicCacheMB(500);
            CFileRef::GetRenderer()->SetManualSteps(TRUE);
        }
        void TearDown() override
        {
            CFileRef::GetRenderer()->SetManualSteps(FALSE);
            SetOverviewFolder(nullptr);
        }

        // Runs the renderer's steps until its queue is empty; the steps made.
        int Build()
        {
            int steps = 0;
            while (CFileRef::GetRenderer()->GetQueueLength() > 0 && steps < 100000)
            {
                CFileRef::GetRenderer()->DoWork();
                ++steps;
            }
            return steps;
        }

        std::vector<std::string> CacheFiles() const
        {
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(m_cache))
                names.push_back(e.path().filename().string());
            return names;
        }

        std::string m_folder;
        std::string m_cache;
    };

    // The pairs of N frames into P by the countdown, from the samples sox decodes (left-justified).
    std::vector<std::pair<int32_t, int32_t>> ExpectedPairs(const std::string& raw, int channels, int bytes, int c, long P)
    {
        const long N = static_cast<long>(raw.size() / (channels * bytes));
        std::vector<std::pair<int32_t, int32_t>> pairs;
        long long countdown = N;
        int32_t mn = INT_MAX;
        int32_t mx = INT_MIN;
        for (long f = 0; f < N; ++f)
        {
            const size_t at = (static_cast<size_t>(f) * channels + c) * bytes;
            uint32_t u = 0;
            for (int b = 0; b < bytes; ++b)
                u |= static_cast<uint32_t>(static_cast<uint8_t>(raw[at + b])) << (8 * (4 - bytes + b));
            const int32_t v = static_cast<int32_t>(u);
            mn = std::min(mn, v);
            mx = std::max(mx, v);
            if (countdown <= P)
            {
                pairs.emplace_back(mn, mx);
                mn = INT_MAX;
                mx = INT_MIN;
                countdown += N;
            }
            countdown -= P;
        }
        return pairs;
    }
}

TEST(OverviewNameTest, NamesCarryTheSourcesWriteTime)
{
    EXPECT_EQ(CString(u"C:\\Cache\\Take-1-1c4a2b30f1e2d3c.WOV"),
              CFileRef::MakeOverviewName(u"C:\\Cache", u"C:\\Audio\\Take 1.wav", 0x01C4A2B30F1E2D3CULL));
    EXPECT_EQ(CString(u"C:\\Cache\\a-b-000000000.WOV"), CFileRef::MakeOverviewName(u"C:\\Cache\\", u"a-b.c.d", 0));
}

// Every width and channel count folds frame by frame to the pairs a fold of each channel's own
// samples gives, to the bit; a source of more than two channels keeps its first two.
TEST_F(OverviewTest, BuiltWhileStoppedWithThePairsOfTheSource)
{
    const struct
    {
        int frames;
        int channels;
        int bytes;
        long peaks;
        int overviewBits;
    } cases[] = {
        {100000, 2, 2, 781, 16},   // stereo: 16-bit pairs
        {50000, 1, 3, 390, 32},    // mono 24-bit: a 32-bit overview
        {50000, 1, 2, 390, 16},    // mono 16-bit: a 16-bit one
        {200, 1, 2, 1, 16},        // less than two zoom steps: one pair
        {40000, 1, 1, 312, 32},    // mono 8-bit (unsigned): a 32-bit overview
        {40000, 2, 1, 312, 16},
        {40000, 2, 3, 312, 16},
        {40000, 1, 4, 312, 32},
        {40000, 2, 4, 312, 16},
        {40000, 4, 2, 312, 16},    // four channels: the first two kept
        {40000, 3, 3, 312, 16},    // a frame's samples do not divide the fold's lanes
        {40000, 6, 1, 312, 16},
        {40000, 8, 4, 312, 16},
    };
    for (const auto& c : cases)
    {
        const bool eight = c.bytes == 1;
        const std::string raw = Signal(c.frames, c.channels, c.bytes, eight);
        const std::string name = "src" + std::to_string(c.channels) + std::to_string(c.bytes) + std::to_string(c.frames);
        SCOPED_TRACE(name);
        const std::string wav = SoxWave(m_folder, name, raw, 44100, c.channels, eight ? "unsigned-integer" : "signed-integer",
                                        8 * c.bytes, true);
        CFileRef* p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0, p->PrepareOverview());  // queued
        EXPECT_EQ(c.peaks, p->GetOverviewPeakCount());
        EXPECT_TRUE(CFileRef::GetRenderer()->IsQueued(p));
        Build();
        EXPECT_FALSE(CFileRef::GetRenderer()->IsQueued(p));
        const std::string overview = HostPathFromWindows(p->GetOverviewPath());
        ASSERT_TRUE(std::filesystem::exists(overview)) << overview;
        // sox reads the overview: 2P frames of the expected width, min and max alternating.
        const int kept = std::min(c.channels, 2);
        const std::string pairsRaw = SoxRaw(overview);
        const int valueBytes = c.overviewBits / 8;
        ASSERT_EQ(static_cast<size_t>(2 * c.peaks * kept * valueBytes), pairsRaw.size());
        std::string sourceRaw = SoxRaw(wav);
        if (eight)
        {
            for (char& b : sourceRaw)
                b = static_cast<char>(b ^ 0x80);  // sox gives the unsigned samples as stored
        }
        for (int ch = 0; ch < kept; ++ch)
        {
            const auto expected = ExpectedPairs(sourceRaw, c.channels, c.bytes, ch, c.peaks);
            ASSERT_EQ(static_cast<size_t>(c.peaks), expected.size());
            auto value = [&](long frame) {
                const size_t at = (static_cast<size_t>(frame) * kept + ch) * valueBytes;
                uint32_t u = 0;
                for (int b = 0; b < valueBytes; ++b)
                    u |= static_cast<uint32_t>(static_cast<uint8_t>(pairsRaw[at + b])) << (8 * b);
                return valueBytes == 2 ? static_cast<int32_t>(static_cast<int16_t>(u)) : static_cast<int32_t>(u);
            };
            const int shift = valueBytes == 2 ? 16 : 0;
            for (long i = 0; i < c.peaks; ++i)
            {
                ASSERT_EQ(expected[static_cast<size_t>(i)].first >> shift, value(2 * i)) << "channel " << ch << " pair " << i;
                ASSERT_EQ(expected[static_cast<size_t>(i)].second >> shift, value(2 * i + 1)) << "channel " << ch << " pair " << i;
            }
        }
        // The overview is read back for the peaks zoomed out, and the file itself zoomed in.
        for (double zoom : {1000.0, 100.0})
        {
            if (c.frames < 4 * zoom)
                continue;
            std::vector<DWORD> columns(2 * 4 + 2, 0xDEADBEEF);
            DWORD* pOut = columns.data();
            EXPECT_EQ(0, p->GetPeaks(0, c.frames, zoom, &pOut, 4)) << zoom;
            EXPECT_EQ(columns.data() + 8, pOut) << zoom;
            const auto whole = ExpectedPairs(sourceRaw, c.channels, c.bytes, 0, 1);
            // The first channel's extremes over the whole file are in one of the columns.
            int32_t lo = INT_MAX, hi = INT_MIN;
            for (int k = 0; k < 4; ++k)
            {
                const DWORD mn = columns[2 * k], mx = columns[2 * k + 1];
                lo = std::min(lo, kept == 1 ? static_cast<int32_t>(mn) : static_cast<int32_t>(mn << 16));
                hi = std::max(hi, kept == 1 ? static_cast<int32_t>(mx) : static_cast<int32_t>(mx << 16));
            }
            // Mono columns are 32-bit values; two channels' are the upper halves.
            const int32_t mask = kept == 1 ? -1 : static_cast<int32_t>(0xFFFF0000u);
            EXPECT_EQ(whole[0].first & mask, lo & mask) << zoom;
            EXPECT_EQ(whole[0].second & mask, hi & mask) << zoom;
        }
        p->Release();
    }
    EXPECT_EQ(std::size(cases), CacheFiles().size());  // no build name left behind
}

// 24-bit stereo (6-byte frames, read in pieces that do not end on a column's end): the frame
// that ends each column holds that column's extremes, +max on the left and -max on the right,
// so a column-ending frame counted in the next column shows in every pair.
TEST_F(OverviewTest, TheFrameEndingAColumnCountsInThatColumn)
{
    const int N = 100000;
    const long P = 781;
    std::vector<bool> ends(N, false);
    long long countdown = N;
    for (int f = 0; f < N; ++f)
    {
        if (countdown <= P)
        {
            ends[static_cast<size_t>(f)] = true;
            countdown += N;
        }
        countdown -= P;
    }
    std::string raw(static_cast<size_t>(N) * 6, '\0');
    for (int f = 0; f < N; ++f)
    {
        const int32_t quiet = ((f * 37) % 512 - 256) * 256;
        const int32_t left = ends[static_cast<size_t>(f)] ? 0x7FFFFF : quiet;
        const int32_t right = ends[static_cast<size_t>(f)] ? -0x7FFFFF : -quiet;
        for (int b = 0; b < 3; ++b)
        {
            raw[static_cast<size_t>(f) * 6 + b] = static_cast<char>((left >> (8 * b)) & 0xFF);
            raw[static_cast<size_t>(f) * 6 + 3 + b] = static_cast<char>((right >> (8 * b)) & 0xFF);
        }
    }
    const std::string wav = SoxWave(m_folder, "ends243", raw, 44100, 2, "signed-integer", 24, true);
    CFileRef* p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p->PrepareOverview());
    ASSERT_EQ(P, p->GetOverviewPeakCount());
    Build();
    const std::string pairsRaw = SoxRaw(HostPathFromWindows(p->GetOverviewPath()));
    ASSERT_EQ(static_cast<size_t>(2 * P * 2 * 2), pairsRaw.size());  // 2P frames of two 16-bit values
    const std::string sourceRaw = SoxRaw(wav);
    auto value = [&](long frame, int ch) {
        const size_t at = (static_cast<size_t>(frame) * 2 + ch) * 2;
        return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(pairsRaw[at]) |
                                                                               static_cast<uint8_t>(pairsRaw[at + 1]) << 8)));
    };
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto expected = ExpectedPairs(sourceRaw, 2, 3, ch, P);
        ASSERT_EQ(static_cast<size_t>(P), expected.size());
        for (long i = 0; i < P; ++i)
        {
            // Every column's own extreme is its last frame's spike.
            ASSERT_EQ(ch == 0 ? 0x7FFFFF00 : -0x7FFFFF00, ch == 0 ? expected[static_cast<size_t>(i)].second
                                                                    : expected[static_cast<size_t>(i)].first) << i;
            ASSERT_EQ(expected[static_cast<size_t>(i)].first >> 16, value(2 * i, ch)) << "channel " << ch << " pair " << i;
            ASSERT_EQ(expected[static_cast<size_t>(i)].second >> 16, value(2 * i + 1, ch)) << "channel " << ch << " pair " << i;
        }
    }
    p->Release();
}

// Peaks of an event through the zoom levels (from the overview) and zoomed in (from the file)
// agree with a fold over the source's samples.
TEST_F(OverviewTest, PeaksThroughTheZoomLevels)
{
    // Index values rise without wrapping over the file's 16,000 frames.
    const std::string wav = IndexWave(m_folder, "peaks", 16000, 1, 2);
    CAudEvent* pEvent = MakeEvent({{"", 0, 1000}, {wav, 0, 16000}});
    std::vector<DWORD> out(2 * 17 + 2);
    CFileRef* pNotReady = nullptr;
    AudPeakRequest request{0, 17000, 1000.0, out.data(), 17, &pNotReady};
    EXPECT_EQ(1, pEvent->GetPeakColumns(&request));
    EXPECT_EQ(pEvent->GetSegment(1)->pFile, pNotReady);  // the overview is being built
    Build();
    for (double zoom : {500.0, 2000.0, 500.0, 1000.0, 64.0, 10.0})
    {
        const int columns = static_cast<int>(17000 / zoom);
        out.assign(2 * static_cast<size_t>(columns) + 2, 0xDEADBEEF);
        request = {0, 17000, zoom, out.data(), columns, &pNotReady};
        ASSERT_EQ(1, pEvent->GetPeakColumns(&request)) << zoom;
        EXPECT_EQ(nullptr, pNotReady);
        // The first column starts in the silence: a pair merged with 0.
        EXPECT_EQ(0, static_cast<int32_t>(out[0])) << zoom;
        EXPECT_GE(static_cast<int32_t>(out[1]), 0) << zoom;
        // Every column after the silence holds the index values of the frames it covers: zoomed
        // in exactly; zoomed out to within one column of the level and one overview pair (the
        // levels spread the file's pairs evenly over N / zoom + 1 columns).
        const double tolerance = zoom > 128 ? zoom + 130 : 0;
        const int silent = 1000 * columns / 17000;  // the silence's columns
        const double width = 16000.0 / (columns - silent);
        for (int k = silent + 1; k < columns; ++k)
        {
            const double first = (k - silent) * width;
            const double last = (k - silent + 1) * width - 1;
            EXPECT_NEAR(first, static_cast<int32_t>(out[2 * k]) >> 16, tolerance) << zoom << " column " << k;
            EXPECT_NEAR(last, static_cast<int32_t>(out[2 * k + 1]) >> 16, tolerance) << zoom << " column " << k;
        }
    }
    CAudEvent::Delete(pEvent);
}

// Every column asked for is written, also where the range has fewer frames, or the zoom level
// fewer columns, than that: each frame (or level column) then spreads over whole columns in
// order. Index values rise with the frame, so the columns rise too, the first starting at the
// range's first frame and the last ending at its last (zoomed out within a level column and an
// overview pair).
TEST_F(OverviewTest, EveryColumnAskedForIsWrittenWhenTheRangeHasFewer)
{
    const struct
    {
        const char* what;
        int frames;    // of the file
        int channels;
        LONG start;
        LONG end;
        double zoom;   // frames per column
        int columns;
    } cases[] = {
        {"zoomed in, 3 frames into 8 columns", 16000, 1, 0, 3, 1.0, 8},
        {"zoomed in, stereo, 2 frames into 5 columns", 16000, 2, 100, 102, 1.0, 5},
        {"zoomed out over a file of one overview pair", 200, 1, 0, 200, 200.0, 4},
        {"zoomed out at the file's end, one level column for 3", 16000, 1, 15900, 16000, 150.0, 3},
        {"zoomed out, the level's columns one short", 16000, 1, 2500, 4000, 4000.0 / 3, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string wav = IndexWave(m_folder, "few" + std::to_string(c.frames) + "-" + std::to_string(c.channels),
                                          c.frames, c.channels, 2);
        CFileRef* p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
        ASSERT_NE(nullptr, p);
        p->PrepareOverview();
        Build();
        // The caller presets the first column (the peaks continue what it holds).
        std::vector<DWORD> out(2 * static_cast<size_t>(c.columns) + 2, 0xDEADBEEF);
        CFileRef::PresetExtremes(c.channels, out.data(), c.channels == 1 ? 4 : 2);
        DWORD* pOut = out.data();
        ASSERT_EQ(0, p->GetPeaks(c.start, c.end, c.zoom, &pOut, c.columns));
        EXPECT_EQ(out.data() + 2 * c.columns, pOut);
        const double tolerance = c.zoom > 128 ? c.zoom + 130 : 0;
        for (int ch = 0; ch < c.channels; ++ch)
        {
            // Mono columns are 32-bit values, stereo ones 16-bit minima then maxima.
            auto value = [&](int k, bool max) {
                const DWORD* pair = &out[2 * static_cast<size_t>(k)];
                if (c.channels == 1)
                    return static_cast<int32_t>(pair[max ? 1 : 0]) >> 16;
                const auto* v = reinterpret_cast<const INT16*>(pair);
                return static_cast<int32_t>(v[(max ? 2 : 0) + ch]);
            };
            for (int k = 0; k < c.columns; ++k)
            {
                ASSERT_NE(0xDEADBEEFu, out[2 * static_cast<size_t>(k)]) << "column " << k;
                EXPECT_LE(value(k, false), value(k, true)) << "column " << k;
                if (k > 0)
                {
                    EXPECT_GE(value(k, false), value(k - 1, false)) << "column " << k;
                    EXPECT_GE(value(k, true), value(k - 1, true)) << "column " << k;
                }
            }
            EXPECT_NEAR(IndexSample(c.start, ch, 2), value(0, false), tolerance) << "channel " << ch;
            EXPECT_NEAR(IndexSample(c.end - 1, ch, 2), value(c.columns - 1, true), tolerance) << "channel " << ch;
        }
        p->Release();
    }

    // Through an event of two segments of one file (as a split leaves it): the second segment's
    // two columns, where the level has one column for its frames, are both written.
    const std::string wav = IndexWave(m_folder, "split", 16000, 1, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 2500}, {wav, 2500, 1500}});
    CFileRef* pNotReady = nullptr;
    std::vector<DWORD> out(2 * 3 + 2, 0xDEADBEEF);
    AudPeakRequest request{0, 4000, 4000.0 / 3, out.data(), 3, &pNotReady};
    pEvent->GetPeakColumns(&request);
    Build();
    out.assign(out.size(), 0xDEADBEEF);
    ASSERT_EQ(1, pEvent->GetPeakColumns(&request));
    EXPECT_EQ(nullptr, pNotReady);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NE(0xDEADBEEFu, out[2 * static_cast<size_t>(k) + 1]) << "column " << k;
        EXPECT_LE(static_cast<int32_t>(out[2 * static_cast<size_t>(k)]), static_cast<int32_t>(out[2 * static_cast<size_t>(k) + 1]))
            << "column " << k;
    }
    EXPECT_NEAR(3999, static_cast<int32_t>(out[5]) >> 16, 4000.0 / 3 + 130);
    CAudEvent::Delete(pEvent);
}

// A touched source gets a new overview; a wrong-length, damaged or half-built one is rebuilt.
TEST_F(OverviewTest, StaleAndDamagedOverviewsAreRebuilt)
{
    const std::string wav = IndexWave(m_folder, "stale", 20000, 1, 2);
    CFileRef* p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
    ASSERT_NE(nullptr, p);
    p->PrepareOverview();
    Build();
    const std::string overview = HostPathFromWindows(p->GetOverviewPath());
    const std::string good = ReadBytes(overview);
    p->Release();
    const std::vector<std::string> damages = {good.substr(0, good.size() - 100), std::string(good.size(), 'x'),
                                              good.substr(0, 44)};
    for (const std::string& damaged : damages)
    {
        WriteBytes(overview, damaged);
        p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
        EXPECT_EQ(0, p->PrepareOverview());  // queued again
        Build();
        EXPECT_EQ(good, ReadBytes(overview));
        p->Release();
    }
    // An intact one is used as it is.
    p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
    EXPECT_EQ(1, p->PrepareOverview());
    p->Release();
    // A source written again has a new name.
    std::filesystem::last_write_time(wav, std::filesystem::last_write_time(wav) + std::chrono::seconds(5));
    p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
    EXPECT_EQ(0, p->PrepareOverview());
    EXPECT_NE(overview, HostPathFromWindows(p->GetOverviewPath()));
    // Destroying the reference while its build is under way removes the partial file.
    CFileRef::GetRenderer()->DoWork();
    CFileRef::GetRenderer()->DoWork();
    EXPECT_TRUE(p->IsOverviewMapped());
    p->Release();
    EXPECT_EQ(1u, CacheFiles().size());
    EXPECT_EQ(0, CFileRef::GetRenderer()->GetQueueLength());
}

// On a full disk (here: a file-size limit below the overview's size) the build ends and
// removes its file; nothing is left under either name, and once there is room again the
// overview is built.
TEST_F(OverviewTest, AFullDiskEndsTheBuildAndRemovesItsFile)
{
    const std::string wav = IndexWave(m_folder, "full", 400000, 2, 2);
    CFileRef* p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
    ASSERT_NE(nullptr, p);
    FullDisk::WithFileSizeLimit(8192, [&] {
        EXPECT_EQ(0, p->PrepareOverview());
        Build();
    });
    EXPECT_EQ(0, CFileRef::GetRenderer()->GetQueueLength());
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_EQ(0, p->PrepareOverview());  // asked again, built now
    Build();
    EXPECT_EQ(1, p->PrepareOverview());
    EXPECT_EQ(1u, CacheFiles().size());
    p->Release();
}

// While the engine plays nothing is built and the peaks are not ready.
TEST_F(OverviewTest, NothingIsBuiltWhileTheEnginePlays)
{
    class CPlaying : public CStoppedTransport
    {
    public:
        BOOL IsPlaying() override { return TRUE; }
    } playing;
    const std::string wav = IndexWave(m_folder, "played", 20000, 1, 2);
    CFileRef* p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
    SetAudioTransport(&playing);
    EXPECT_EQ(0, p->PrepareOverview());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0, CFileRef::GetRenderer()->DoWork());
    EXPECT_FALSE(p->IsOverviewMapped());
    DWORD columns[6];
    DWORD* pOut = columns;
    EXPECT_EQ(1, p->GetPeaks(0, 20000, 10000.0, &pOut, 2));
    SetAudioTransport(nullptr);
    Build();
    pOut = columns;
    EXPECT_EQ(0, p->GetPeaks(0, 20000, 10000.0, &pOut, 2));
    EXPECT_EQ(columns + 4, pOut);
    p->Release();
}

// With a 1 MB limit and three overviews of 600 KB, starting a fourth deletes the two written
// longest ago.
TEST_F(OverviewTest, TrimmingKeepsTheCacheUnderItsLimit)
{
    GetAppConfig()->SetWavePicCacheMB(1);
    const auto now = std::filesystem::file_time_type::clock::now();
    for (int i = 0; i < 3; ++i)
    {
        const std::string path = m_cache + "/old" + std::to_string(i) + ".WOV";
        WriteBytes(path, std::string(600 * 1024, 'x'));
        std::filesystem::last_write_time(path, now - std::chrono::hours(3 - i));
    }
    const std::string wav = IndexWave(m_folder, "small", 2000, 1, 2);
    CFileRef* p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
    p->PrepareOverview();
    Build();
    const std::vector<std::string> files = CacheFiles();
    EXPECT_EQ(2u, files.size());
    EXPECT_TRUE(std::filesystem::exists(m_cache + "/old2.WOV"));
    p->Release();
}

// Without manual steps the renderer's periodic worker builds what is queued by itself, starts
// with the first build and stops once the queue is found empty; a nested image of a file has
// an overview of its own beside the first image's.
TEST_F(OverviewTest, TheWorkerBuildsQueuedOverviewsAndStopsWhenIdle)
{
    CFileRef::GetRenderer()->SetManualSteps(FALSE);
    const std::string wav = IndexWave(m_folder, "worked", 30000, 2, 2);
    CFileRef* p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p->PrepareOverview());
    EXPECT_TRUE(CFileRef::GetRenderer()->HasWorker());
    ASSERT_TRUE(Waits::Until([&] { return CFileRef::GetRenderer()->GetQueueLength() == 0; }));
    EXPECT_FALSE(CFileRef::GetRenderer()->IsQueued(p));   // finds the queue empty: the worker stops
    EXPECT_FALSE(CFileRef::GetRenderer()->HasWorker());
    ASSERT_TRUE(std::filesystem::exists(HostPathFromWindows(p->GetOverviewPath())));
    EXPECT_EQ(1, p->PrepareOverview());   // ready

    // A second image nested in the file: its own name, its own pairs.
    p->BuildOverviewPath();
    CFileRef* pNested = CFileRef::AcquireImage(nullptr, Win(wav).c_str(), 4096, FALSE);
    ASSERT_NE(nullptr, pNested);
    EXPECT_NE(p, pNested);
    EXPECT_EQ(nullptr, pNested->GetFile());   // no image there
    ASSERT_EQ(S_OK, pNested->BuildOverviewPath());
    EXPECT_NE(CString(p->GetOverviewPath()), CString(pNested->GetOverviewPath()));
    EXPECT_NE(-1, CString(pNested->GetOverviewPath()).Find(u"4096"));
    pNested->Release();
    p->Release();
}
