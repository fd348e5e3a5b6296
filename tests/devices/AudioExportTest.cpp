#include "AudioFileUi.h"
#include "CAudioExporter.h"
#include "CAudioTap.h"
#include "CMediaSample.h"
#include "CMidiDoc.h"
#include "CTransport.h"
#include "OfflineRender.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace WaveTest;

namespace
{
    constexpr LONG kTicksPerSecond = 1920;  // 960 per quarter at the document's 120 BPM

    // The signal the stand-in render produces at a sample position: a ramp on the left, another
    // on the right (or a 1 kHz sine in both), in the sink's bit depth.
    enum class ESignal
    {
        Ramp,
        Sine
    };
    ESignal g_signal = ESignal::Ramp;

    int32_t LeftAt(LONGLONG s, int bits)
    {
        if (g_signal == ESignal::Sine)
            return static_cast<int32_t>(std::lround(16384.0 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(s) / 44100)));
        return bits == 16 ? static_cast<int16_t>(s * 3 - 30000) : static_cast<int32_t>((s * 977) % 16777216) - 8388608;
    }
    int32_t RightAt(LONGLONG s, int bits)
    {
        if (g_signal == ESignal::Sine)
            return LeftAt(s, bits);
        return bits == 16 ? static_cast<int16_t>(20000 - s * 5) : 8388607 - static_cast<int32_t>((s * 3001) % 16777216);
    }

    // What the render did, in order.
    std::vector<std::string> g_calls;
    // The render prepares and finishes but writes no block.
    bool g_bRenderNothing = false;

    // A stand-in of the engine's offline render: the sink's slots in the engine's order, blocks
    // of 441 frames of the known signal from the range's start to its end and through the tail.
    HRESULT StandInRender(IAudioExporter* pSink)
    {
        g_calls.push_back("prepare");
        HRESULT hr = pSink->PrepareRender();
        const int bits = pSink->GetBitDepth();
        const int width = bits / 8;
        CMidiDoc* pDoc = GetTransport()->GetAttachedDocument();
        const int rate = GetTransport()->GetSampleRate();
        const LONGLONG start = pDoc->GetLiveTempoMap().TicksToSamples(pSink->GetStartTime(), rate);
        LONGLONG end = pDoc->GetLiveTempoMap().TicksToSamples(pSink->GetEndTime(), rate);
        const LONGLONG tail = static_cast<LONGLONG>(pSink->GetTailMs()) * rate / 1000;
        std::vector<BYTE> block(441 * 2 * 4);
        if (SUCCEEDED(hr) && !g_bRenderNothing)
        {
            g_calls.push_back("connect");
            pSink->Connect();
            LONGLONG s = start;
            const LONGLONG reported = end + tail;  // the main pass and the tail pass both report it
            for (int pass = 0; pass < 2 && SUCCEEDED(hr); ++pass)
            {
                if (pass == 1)
                    end += tail;
                while (s < end)
                {
                    const int n = static_cast<int>(std::min<LONGLONG>(441, end - s));
                    for (int i = 0; i < n; ++i)
                    {
                        int32_t l = LeftAt(s + i, bits), r = RightAt(s + i, bits);
                        std::memcpy(&block[(2 * i) * width], &l, width);
                        std::memcpy(&block[(2 * i + 1) * width], &r, width);
                    }
                    HRESULT w = pSink->Write(block.data(), n, s, reported);
                    if (w != S_OK)
                    {
                        hr = w < 0 ? w : S_OK;
                        pass = 2;
                        break;
                    }
                    s += 441;
                }
            }
            g_calls.push_back("disconnect");
            pSink->Disconnect();
        }
        g_calls.push_back("finish");
        pSink->FinishRender();
        return hr;
    }

    // A branch that hands its samples to the tap attached to it.
    class CFakeHost : public IAudioTapHost
    {
    public:
        HRESULT SetTap(IAudioTap* pTap) override
        {
            m_pTap = pTap;
            ++m_nAttachCalls;
            return S_OK;
        }
        IAudioTap* m_pTap = nullptr;
        int m_nAttachCalls = 0;
    };

    class AudioExportTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            UseResourceLibrary();
            m_folder = Folder();
            CMidiDoc::ResetIdCounters();
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
            GetTransport()->SetDocument(m_pDoc);
            GetTransport()->SetSampleRate(44100);
            SetOfflineRenderer(StandInRender);
            InstallFakeUi();
            g_calls.clear();
            g_signal = ESignal::Ramp;
            g_bRenderNothing = false;
            CAudioExporter::GetExportSettings() = ExportSettings{};
        }
        void TearDown() override
        {
            SetOfflineRenderer(nullptr);
            SetAudioFileUiHooks(nullptr);
            GetTransport()->SetDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
        }

        std::string m_folder;
        CMidiDoc* m_pDoc = nullptr;
    };
}

// WAV exports at 16 and 24 bits, stereo and mono, exact against the render's signal.
TEST_F(AudioExportTest, WaveExportsAreExactAgainstTheRender)
{
    for (int bits : {16, 24})
    {
        for (int channels : {2, 1})
        {
            std::string path = m_folder + "/mix-" + std::to_string(bits) + "-" + std::to_string(channels) + ".wav";
            SCOPED_TRACE(path);
            g_calls.clear();
            CAudioExporter exporter;
            exporter.SetFileType(0);
            exporter.SetBitDepth(bits);
            exporter.SetSampleRate(44100);
            exporter.SetChannelCount(channels);
            exporter.SetFilePath(Win(path).c_str());
            exporter.SetRange(kTicksPerSecond / 2, kTicksPerSecond);  // 0.5 s to 1 s
            exporter.SetTailMs(100);
            ASSERT_EQ(S_OK, exporter.Begin());
            EXPECT_EQ((std::vector<std::string>{"prepare", "connect", "disconnect", "finish"}), g_calls);

            std::string back = SoxRaw(path);
            const size_t width = static_cast<size_t>(bits / 8);
            const size_t frames = 22050 + 4410;
            ASSERT_EQ(frames * width * channels, back.size());
            for (size_t i = 0; i < frames; ++i)
            {
                const LONGLONG s = 22050 + static_cast<LONGLONG>(i);
                int32_t l = LeftAt(s, bits), r = RightAt(s, bits);
                auto get = [&](size_t index) {
                    int32_t v = 0;
                    std::memcpy(&v, back.data() + index * width, width);
                    return static_cast<int32_t>(static_cast<uint32_t>(v) << (32 - 8 * width)) >> (32 - 8 * width);
                };
                if (channels == 2)
                {
                    ASSERT_EQ(l, get(2 * i)) << i;
                    ASSERT_EQ(r, get(2 * i + 1)) << i;
                }
                else if (bits == 16)
                {
                    ASSERT_EQ((l + r) / 2, get(i)) << i;
                }
                else
                {
                    ASSERT_EQ(((r * 256) / 2 + l * 128) >> 8, get(i)) << i;
                }
            }
        }
    }
    // The progress: one dialog per export, over the main frame held modal.
    EXPECT_EQ(std::u16string(u"Exporting..."), UiLog().captions.back());
    EXPECT_EQ(Win(m_folder + "/mix-24-1.wav"), UiLog().texts.back());
    EXPECT_EQ(99, UiLog().positions.back());  // the last block starts just before the end
    EXPECT_EQ(4, UiLog().destroyed);
    EXPECT_EQ((std::vector<BOOL>{TRUE, FALSE, TRUE, FALSE, TRUE, FALSE, TRUE, FALSE}), UiLog().modal);
}

TEST_F(AudioExportTest, MonoAveragesTruncateTowardZero)
{
    // One frame L = 3, R = -4 stores 0.
    struct SOne
    {
        static HRESULT Render(IAudioExporter* pSink)
        {
            SHORT frame[2] = {3, -4};
            pSink->Connect();
            HRESULT hr = pSink->Write(frame, 1, 0, 1);
            pSink->Disconnect();
            return hr;
        }
    };
    SetOfflineRenderer(SOne::Render);
    std::string path = m_folder + "/one.wav";
    CAudioExporter exporter;
    exporter.SetChannelCount(1);
    exporter.SetFilePath(Win(path).c_str());
    exporter.SetRange(0, 1);
    ASSERT_EQ(S_OK, exporter.Begin());
    EXPECT_EQ(std::string(2, '\0'), SoxRaw(path));
    exporter.SetChannelCount(6);
    EXPECT_EQ(2, exporter.GetChannelCount());
}

// The limit is checked before anything is rendered: 24,347 s of 16-bit stereo at 44.1 kHz fit,
// 24,348 s do not (string 376, and no file).
TEST_F(AudioExportTest, TheFourGigabyteLimitRefusesWithoutRendering)
{
    g_bRenderNothing = true;
    for (LONG seconds : {24347, 24348})
    {
        std::string path = m_folder + "/long-" + std::to_string(seconds) + ".wav";
        CAudioExporter exporter;
        exporter.SetFilePath(Win(path).c_str());
        exporter.SetRange(0, seconds * kTicksPerSecond);
        g_calls.clear();
        UiLog().boxes.clear();
        HRESULT hr = exporter.Begin();
        if (seconds == 24347)
        {
            EXPECT_EQ(S_OK, hr);
            EXPECT_TRUE(UiLog().boxes.empty());
            EXPECT_TRUE(std::filesystem::exists(path));
        }
        else
        {
            EXPECT_EQ(E_ABORT, hr);
            ASSERT_EQ(1u, UiLog().boxes.size());
            EXPECT_EQ(376u, UiLog().boxes[0].first);
            EXPECT_EQ(kMbIconInformation, UiLog().boxes[0].second);
            EXPECT_TRUE(g_calls.empty());  // nothing rendered
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
    // The tail counts too: 24,347 s and 1 s of tail do not fit.
    CAudioExporter exporter;
    std::string path = m_folder + "/tail.wav";
    exporter.SetFilePath(Win(path).c_str());
    exporter.SetRange(0, 24347 * kTicksPerSecond);
    exporter.SetTailMs(1000);
    EXPECT_EQ(E_ABORT, exporter.Begin());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(AudioExportTest, CancellingLeavesNoFile)
{
    for (int type : {0, 1})
    {
        std::string path = m_folder + (type ? "/cancel.mp3" : "/cancel.wav");
        UiLog().cancelAt = 30;
        CAudioExporter exporter;
        exporter.SetFileType(type);
        exporter.SetFilePath(Win(path).c_str());
        exporter.SetRange(0, 2 * kTicksPerSecond);
        EXPECT_EQ(E_ABORT, exporter.Begin()) << type;
        EXPECT_FALSE(std::filesystem::exists(path)) << type;
        EXPECT_EQ((std::vector<std::string>{"prepare", "connect", "disconnect", "finish"}), g_calls);
        g_calls.clear();
    }
    // A file that cannot be made is not there to delete.
    CAudioExporter exporter;
    exporter.SetFileType(1);
    exporter.SetFilePath(Win(m_folder + "/no/such/folder.mp3").c_str());
    exporter.SetRange(0, kTicksPerSecond);
    EXPECT_EQ(STG_E_CANTSAVE, exporter.Begin());
}

// MP3: two channels of 16 bits whatever was set; mpg123 decodes the signal's length within a
// frame, its frequency and its level; ffprobe reads the ID3 texts.
TEST_F(AudioExportTest, Mp3ExportsDecodeToTheSignalAndCarryTheirTags)
{
    g_signal = ESignal::Sine;
    ExportSettings& settings = CAudioExporter::GetExportSettings();
    settings.bWriteId3 = TRUE;
    settings.strTitle = u"Night Drive";
    settings.strArtist = u"Quillane Test";
    settings.strAlbum = u"Renders";
    settings.strYear = u"2004";
    settings.strComment = u"Café mix";
    settings.strTrack = u"7";
    settings.strGenre = u"Techno";
    std::string path = m_folder + "/song.mp3";
    CAudioExporter exporter;
    exporter.SetFileType(1);
    exporter.SetBitDepth(24);
    EXPECT_EQ(16, exporter.GetBitDepth());
    exporter.SetFilePath(Win(path).c_str());
    exporter.SetRange(0, 2 * kTicksPerSecond);
    ASSERT_EQ(S_OK, exporter.Begin());

    std::string pcm;
    ASSERT_EQ(0, RunTool({"mpg123", "-q", "-s", path}, &pcm));
    const size_t frames = pcm.size() / 4;
    EXPECT_NEAR(88200.0, static_cast<double>(frames), 1152.0);
    int crossings = 0;
    double power = 0;
    const int16_t* s = reinterpret_cast<const int16_t*>(pcm.data());
    for (size_t f = 2000; f + 2000 < frames; ++f)
    {
        if ((s[2 * f] >= 0) != (s[2 * f - 2] >= 0))
            ++crossings;
        power += static_cast<double>(s[2 * f]) * s[2 * f] + static_cast<double>(s[2 * f + 1]) * s[2 * f + 1];
    }
    const double seconds = static_cast<double>(frames - 4000) / 44100;
    EXPECT_NEAR(2000.0 * seconds, crossings, 4.0);  // 1 kHz
    const double rms = std::sqrt(power / (2.0 * static_cast<double>(frames - 4000)));
    EXPECT_NEAR(16384.0 / std::sqrt(2.0), rms, 16384.0 * 0.06);  // the level within half a dB

    std::string tags;
    ASSERT_EQ(0, RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", path}, &tags));
    for (const char* want : {"title=Night Drive", "artist=Quillane Test", "album=Renders", "date=2004", "track=7", "genre=Techno"})
        EXPECT_NE(std::string::npos, tags.find(want)) << want << "\n" << tags;
    // The texts go to the encoder in the system's ANSI code page (e acute is 0xE9 there).
    std::string song = ReadBytes(path);
    EXPECT_NE(std::string::npos, song.find("Caf\xE9 mix")) << "the comment in Windows-1252";

    // Without the ID3 flag there is no tag.
    settings.bWriteId3 = FALSE;
    std::string plain = m_folder + "/plain.mp3";
    CAudioExporter second;
    second.SetFileType(1);
    second.SetFilePath(Win(plain).c_str());
    second.SetRange(0, kTicksPerSecond / 4);
    ASSERT_EQ(S_OK, second.Begin());
    std::string bytes = ReadBytes(plain);
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_NE("ID3", bytes.substr(0, 3));
    EXPECT_NE("TAG", bytes.substr(bytes.size() - 128, 3));
}

// Freeze and combine take a branch's audio through a tap: the blocks it queued are written
// oldest first, converted to the export format; no resampling is announced.
TEST_F(AudioExportTest, TapBlocksAreWrittenOldestFirst)
{
    CAudioTap tap;
    EXPECT_FALSE(tap.HasBlocks());
    void* pBlock = nullptr;
    int frames = 0;
    EXPECT_EQ(E_FAIL, tap.Peek(&pBlock, &frames));
    EXPECT_EQ(E_FAIL, tap.Pop());
    EXPECT_EQ(E_FAIL, tap.OnSample(nullptr));

    CFakeHost host;
    static CFakeHost* s_pHost;
    s_pHost = &host;
    struct SBranch
    {
        // Three samples of 2, 3 and 1 float frames per render block, handed to the tap.
        static HRESULT Render(IAudioExporter* pSink)
        {
            pSink->Connect();
            float values[6] = {};
            HRESULT hr = S_OK;
            for (int block = 0; block < 2 && SUCCEEDED(hr); ++block)
            {
                for (int n : {2, 3, 1})
                {
                    for (int i = 0; i < 2 * n; ++i)
                        values[i] = static_cast<float>(block * 100 + n * 10 + i) / 32767.0f;
                    HRESULT init = S_OK;
                    CMediaSample sample(u"branch", nullptr, &init, reinterpret_cast<BYTE*>(values), sizeof(values));
                    sample.SetActualDataLength(8 * n);
                    if (s_pHost->m_pTap)
                        s_pHost->m_pTap->OnSample(&sample);
                }
                hr = pSink->Write(nullptr, 0, block, 2);
            }
            pSink->Disconnect();
            return hr;
        }
    };
    SetOfflineRenderer(SBranch::Render);
    GetTransport()->SetSampleRate(48000);  // an engine rate of its own: a tap's export says nothing of it
    std::string path = m_folder + "/frozen.wav";
    CAudioExporter exporter;
    exporter.SetFilePath(Win(path).c_str());
    exporter.SetCaption(u"Freezing Track");
    ASSERT_EQ(S_OK, exporter.AttachConverter(&tap));
    exporter.SetTapHost(&host);
    ASSERT_EQ(S_OK, exporter.Begin());
    EXPECT_EQ(2, host.m_nAttachCalls);  // attached at Connect, detached at Disconnect
    EXPECT_EQ(nullptr, host.m_pTap);
    EXPECT_FALSE(tap.HasBlocks());
    EXPECT_EQ(std::u16string(u"Freezing Track..."), UiLog().captions.back());

    std::string back = SoxRaw(path);
    std::vector<int16_t> want;
    for (int block = 0; block < 2; ++block)
    {
        for (int n : {2, 3, 1})
        {
            for (int i = 0; i < 2 * n; ++i)
                want.push_back(static_cast<int16_t>(block * 100 + n * 10 + i));
        }
    }
    ASSERT_EQ(want.size() * 2, back.size());
    EXPECT_EQ(0, std::memcmp(want.data(), back.data(), back.size()));
}

// Without a tap, an export at another rate than the engine's says it resamples.
TEST_F(AudioExportTest, ACaptionSaysWhenTheEngineResamples)
{
    GetTransport()->SetSampleRate(48000);
    std::string path = m_folder + "/resampled.wav";
    CAudioExporter exporter;
    exporter.SetFilePath(Win(path).c_str());
    exporter.SetRange(0, kTicksPerSecond / 10);
    ASSERT_EQ(S_OK, exporter.Begin());
    EXPECT_EQ(std::u16string(u"Exporting and Resampling..."), UiLog().captions.back());
}
