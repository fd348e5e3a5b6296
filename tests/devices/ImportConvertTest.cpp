/*
 * Imports generated waves through CImportConverter and compares the files it makes with the
 * samples that went in. The fixture's Import fills in the converter's fields and runs it; the
 * converter takes the project's format and new file names from CProvider and leaves the resulting
 * paths in m_szOutput. Those files are read back with sox or CRiffWaveFile. A fake user interface
 * records the captions shown and can cancel an import.
 */
#include "AudioFileResults.h"
#include "AudioFileUi.h"
#include "CDosFileSys.h"
#include "CImportConverter.h"
#include "CRiffWaveFile.h"
#include "R250Dither.h"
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
    // The project's side of an import: its format and new names in its audio folder.
    class CProvider : public IImportFormatProvider
    {
    public:
        CProvider(std::string folder, int rate, int bits) : m_folder(std::move(folder)), m_rate(rate), m_bits(bits) {}
        int GetDefaultSampleRate() override { return m_rate; }
        int GetDefaultBitDepth() override { return m_bits; }
        // Tries base-1.wav, base-2.wav and so on until a name is free: with loop-1.wav present,
        // "loop" gives loop-2.wav. Nothing is reserved, so the same base gives the same path again
        // until a file exists there.
        HRESULT MakeUniqueFilePath(LPCWSTR pszBaseName, LPWSTR pszPath, int cch) override
        {
            std::string base = ToUtf8(pszBaseName);
            for (int n = 1;; ++n)
            {
                std::string host = m_folder + "/" + base + "-" + std::to_string(n) + ".wav";
                if (!std::filesystem::exists(host))
                {
                    std::u16string win = Win(host);
                    // An equal length fails too, since the terminating null needs a place: a path
                    // of 20 characters needs cch of at least 21. The caller's buffer is untouched
                    // on failure.
                    if (static_cast<int>(win.size()) >= cch)
                        return E_FAIL;
                    std::memcpy(pszPath, win.c_str(), (win.size() + 1) * sizeof(WCHAR));
                    return S_OK;
                }
            }
        }

    private:
        std::string m_folder;
        int m_rate;
        int m_bits;
    };

    // The order is whatever the directory gives, so callers look only at the count or at
    // emptiness.
    std::vector<std::string> FilesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Interleaved 16-bit samples, the first channel holding the sine and any other its negative,
    // so that swapped channels would show. At 48000 Hz, frame 12 of a 1000 Hz sine is a quarter
    // period in: with amplitude 16000 it holds 16000 and -16000. The amplitude must stay within 16
    // bits.
    std::string Sine(int frames, int channels, int rate, double hz, double amplitude)
    {
        std::string out;
        for (int f = 0; f < frames; ++f)
        {
            auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * f / rate)));
            for (int c = 0; c < channels; ++c)
            {
                auto s = static_cast<int16_t>(c ? -v : v);
                out.append(reinterpret_cast<const char*>(&s), 2);
            }
        }
        return out;
    }

    // The index counts samples, not frames: in stereo data frame f has its left sample at 2 * f
    // and its right one at 2 * f + 1.
    int16_t S16(const std::string& raw, size_t index)
    {
        int16_t v;
        std::memcpy(&v, raw.data() + 2 * index, 2);
        return v;
    }

    // Puts the three little-endian bytes into the top of a 32-bit word, then shifts back down so
    // that the sign fills the upper byte: FF FF FF becomes 0xFFFFFF00 and then -1. The index
    // counts samples, as in S16.
    int32_t S24(const std::string& raw, size_t index)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(raw.data() + 3 * index);
        return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                    (static_cast<uint32_t>(p[2]) << 24)) >> 8;
    }

    class ImportConvertTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            UseResourceLibrary();
            m_folder = Folder();
            m_audio = m_folder + "/audio";
            std::filesystem::create_directories(m_audio);
            InstallFakeUi();
            // The same start value before each test, so that the dither does not depend on which
            // tests ran before.
            R250Init(1);
        }
        // The hooks are global; without this the fake interface would stay installed after the
        // test.
        void TearDown() override { SetAudioFileUiHooks(nullptr); }

        // Runs an import of the source into a project of rate and bits.
        HRESULT Import(const std::string& source, int rate, int bits, int channelMode, BOOL bCopy, CImportConverter& c)
        {
            // Deletes the provider of the previous import, to which that import's converter still
            // points. An older converter may be read for its results but not run again.
            m_provider.reset(new CProvider(m_audio, rate, bits));
            c.m_pProvider = m_provider.get();
            c.m_pSourceFs = GetFileSys();
            c.m_pDestFs = GetFileSys();
            std::u16string win = Win(source);
            std::memcpy(c.m_szSourcePath, win.c_str(), (win.size() + 1) * sizeof(WCHAR));
            c.m_nChannelMode = channelMode;
            c.m_bCopy = bCopy;
            return c.ImportConvert();
        }

        // The converter's paths are in Windows form; sox and std::filesystem need the host's.
        std::string Host(LPCWSTR pszWin) { return HostPathFromWindows(pszWin); }

        std::string m_folder;
        std::string m_audio;
        std::unique_ptr<CProvider> m_provider;
    };
}

TEST_F(ImportConvertTest, AMatchingSourceIsKeptOrCopiedSplitOrMixed)
{
    std::string raw = Signal(20000, 2, 2);
    std::string source = SoxWave(m_folder, "stereo", raw, 44100, 2, "signed-integer", 16, true);

    CImportConverter kept;
    // The format already matches and no copy is asked for, so the result is the source's own path
    // and the audio folder stays empty.
    ASSERT_EQ(S_OK, Import(source, 44100, 16, 1, FALSE, kept));
    EXPECT_EQ(Win(source), std::u16string(kept.m_szOutput[0]));
    EXPECT_EQ(0, kept.m_szOutput[1][0]);
    EXPECT_TRUE(FilesIn(m_audio).empty());

    CImportConverter copied;
    // The same import with bCopy set has to make a file, with the samples unchanged.
    ASSERT_EQ(S_OK, Import(source, 44100, 16, 1, TRUE, copied));
    EXPECT_TRUE(SoxRaw(Host(copied.m_szOutput[0])) == raw);

    CImportConverter split;
    // A split needs new files even though bCopy is FALSE and the format matches.
    ASSERT_EQ(S_OK, Import(source, 44100, 16, 2, FALSE, split));
    std::string left = SoxRaw(Host(split.m_szOutput[0]));
    std::string right = SoxRaw(Host(split.m_szOutput[1]));
    // 20000 frames of one 16-bit channel are 40000 bytes.
    ASSERT_EQ(40000u, left.size());
    ASSERT_EQ(40000u, right.size());
    for (size_t f = 0; f < 20000; ++f)
    {
        ASSERT_EQ(S16(raw, 2 * f), S16(left, f)) << f;
        ASSERT_EQ(S16(raw, 2 * f + 1), S16(right, f)) << f;
    }

    CImportConverter mixed;
    ASSERT_EQ(S_OK, Import(source, 44100, 16, 0, FALSE, mixed));
    std::string mono = SoxRaw(Host(mixed.m_szOutput[0]));
    ASSERT_EQ(40000u, mono.size());
    // The mix is half the sum, rounded down and not toward zero: -3 and 0 give -2.
    for (size_t f = 0; f < 20000; ++f)
        ASSERT_EQ((S16(raw, 2 * f) + S16(raw, 2 * f + 1)) >> 1, S16(mono, f)) << f;
    // One file from the copy, two from the split and one from the mix; the kept source added none.
    EXPECT_EQ(4u, FilesIn(m_audio).size());
    EXPECT_EQ(std::u16string(u"Importing..."), UiLog().captions.back());
    // Each caption that was put up has a matching destroy, so no progress window is left behind.
    EXPECT_EQ(UiLog().captions.size(), static_cast<size_t>(UiLog().destroyed));
}

TEST_F(ImportConvertTest, ResamplesWithTheEngineResamplerAndSaysSo)
{
    const int frames = 48000;
    std::string raw = Sine(frames, 2, 48000, 1000.0, 16000.0);
    std::string source = SoxWave(m_folder, "fast", raw, 48000, 2, "signed-integer", 16, true);
    // One source goes to both widths, so each pass changes the rate and the second also widens the
    // samples.
    for (int bits : {16, 24})
    {
        CImportConverter c;
        ASSERT_EQ(S_OK, Import(source, 44100, bits, 1, FALSE, c)) << bits;
        EXPECT_EQ(std::u16string(u"Importing and Resampling..."), UiLog().captions.back());
        std::string out = Host(c.m_szOutput[0]);
        std::string info;
        ASSERT_EQ(0, RunTool({"sox", "--i", "-r", out}, &info));
        EXPECT_EQ("44100\n", info);
        ASSERT_EQ(0, RunTool({"sox", "--i", "-b", out}, &info));
        EXPECT_EQ(std::to_string(bits) + "\n", info);
        std::string back = SoxRaw(out);
        const size_t width = static_cast<size_t>(bits / 8);
        // A stereo frame is 4 bytes at 16 bits and 6 bytes at 24.
        const size_t outFrames = back.size() / (2 * width);
        // One second of sound stays one second: 48000 frames become about 44100, give or take two
        // for the resampler's ends.
        EXPECT_NEAR(44100.0, static_cast<double>(outFrames), 2.0);
        // The same 1 kHz sine at the new rate, away from both ends.
        const double scale = bits == 16 ? 1.0 : 1.0 / 256;
        double worst = 0;
        // Adding 200 on the left, rather than subtracting it from the unsigned outFrames, keeps a
        // very short output from wrapping round to a huge limit.
        for (size_t f = 200; f + 200 < outFrames; ++f)
        {
            double want = 16000.0 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(f) / 44100);
            double left = (bits == 16 ? S16(back, 2 * f) : S24(back, 2 * f)) * scale;
            double right = (bits == 16 ? S16(back, 2 * f + 1) : S24(back, 2 * f + 1)) * scale;
            // The right channel was written as the negative of the left, so its error is the sum
            // with the wanted value, not the difference.
            worst = std::max({worst, std::fabs(left - want), std::fabs(right + want)});
        }
        // Allows 32 steps of a 16-bit sample; 24-bit samples were divided by 256 to be measured on
        // the same scale.
        EXPECT_LT(worst, 16000.0 * 0.002) << bits;
    }
}

// 8-bit sources go through ACM to 16 bits; a wider target gets ACM's output widened, so the
// data always matches its header. 16-bit sources to 24 bits likewise.
TEST_F(ImportConvertTest, EightBitSourcesThroughAcmAndWidenedTargets)
{
    std::string raw8 = Signal(3000, 1, 1, true);
    std::string source8 = SoxWave(m_folder, "byte", raw8, 22050, 1, "unsigned-integer", 8, true);
    for (int bits : {16, 24})
    {
        CImportConverter c;
        ASSERT_EQ(S_OK, Import(source8, 22050, bits, 1, FALSE, c)) << bits;
        // The rate stays at 22050, so the caption must not speak of resampling.
        EXPECT_EQ(std::u16string(u"Importing..."), UiLog().captions.back());
        std::string out = Host(c.m_szOutput[0]);
        std::string info;
        ASSERT_EQ(0, RunTool({"sox", "--i", "-b", out}, &info));
        EXPECT_EQ(std::to_string(bits) + "\n", info);
        std::string back = SoxRaw(out);
        // 6000 bytes at 16 bits, 9000 at 24.
        ASSERT_EQ(3000u * bits / 8, back.size()) << bits;
        for (size_t i = 0; i < 3000; ++i)
        {
            // Unsigned 8-bit samples have silence at 128. A byte of 200 is 72 above it and becomes
            // 72 * 256 = 18432 at 16 bits; at 24 bits it is 256 times that again, which the check
            // divides out.
            int want = (static_cast<unsigned char>(raw8[i]) - 128) * 256;
            ASSERT_EQ(want, bits == 16 ? S16(back, i) : S24(back, i) / 256) << i;
            if (bits == 24)
            {
                // The division above would drop a stray low byte unnoticed, so it is checked by
                // itself.
                ASSERT_EQ(0, S24(back, i) & 0xFF);
            }
        }
    }

    std::string raw16 = Signal(5000, 2, 2);
    std::string source16 = SoxWave(m_folder, "word", raw16, 44100, 2, "signed-integer", 16, true);
    CImportConverter wide;
    // Widening and splitting in one import: each half must hold its own channel's samples times
    // 256.
    ASSERT_EQ(S_OK, Import(source16, 44100, 24, 2, FALSE, wide));
    std::string left = SoxRaw(Host(wide.m_szOutput[0]));
    std::string right = SoxRaw(Host(wide.m_szOutput[1]));
    ASSERT_EQ(5000u * 3, left.size());
    for (size_t f = 0; f < 5000; ++f)
    {
        ASSERT_EQ(S16(raw16, 2 * f) * 256, S24(left, f));
        ASSERT_EQ(S16(raw16, 2 * f + 1) * 256, S24(right, f));
    }
}

// A 32-bit integer PCM wave is read as integers: it imports to the level of its 24-bit twin
// (and of the sine both hold), at the source's rate and through a rate change, to either width.
TEST_F(ImportConvertTest, ThirtyTwoBitIntegerSourcesImportAtTheLevelOfTheirTwentyFourBitTwin)
{
    // The RMS of a mono import, in dB below full scale of its width.
    auto level = [](const std::string& wav, int bits) {
        const std::string back = SoxRaw(wav);
        const size_t width = static_cast<size_t>(bits / 8);
        const size_t frames = back.size() / width;
        double sum = 0;
        size_t n = 0;
        // Leaves out 300 frames at each end, where a resampler's run-in and run-out would pull the
        // level down.
        for (size_t f = 300; f + 300 < frames; ++f, ++n)
        {
            // Each width is divided by its own full scale, so that 16-bit and 24-bit results can
            // be compared directly.
            const double v = bits == 16 ? S16(back, f) / 32768.0 : S24(back, f) / 8388608.0;
            sum += v * v;
        }
        // Too short an output has nothing to measure; -999 is far from any expected level and
        // fails the check instead of dividing by zero.
        return n ? 10 * std::log10(sum / static_cast<double>(n)) : -999.0;
    };
    // The first case changes only the width. The others change the rate as well, and both target
    // widths are reached from 11025 and from 44100 Hz.
    struct
    {
        int sourceRate;
        int targetRate;
        int targetBits;
    } cases[] = {{44100, 44100, 16}, {11025, 44100, 16}, {11025, 48000, 24}, {44100, 48000, 24}};
    for (const auto& c : cases)
    {
        // A 441 Hz sine at half of full scale, written at 32 and at 24 bits.
        const int frames = c.sourceRate / 2;
        std::string raw32;
        std::string raw24;
        for (int f = 0; f < frames; ++f)
        {
            // The peak is about 1073741823, half of the largest 32-bit value.
            const auto v = static_cast<int32_t>(std::lround(0.5 * 2147483647.0 * std::sin(2 * M_PI * 441.0 * f / c.sourceRate)));
            raw32.append(reinterpret_cast<const char*>(&v), 4);
            // Dropping the low byte gives the same sine at 24 bits. The first three bytes of the
            // little-endian result are the sample, so only those are appended.
            const int32_t v24 = v >> 8;
            raw24.append(reinterpret_cast<const char*>(&v24), 3);
        }
        // Keeps the source files of the cases apart, for example int32-11025-44100-16.
        const std::string tag = std::to_string(c.sourceRate) + "-" + std::to_string(c.targetRate) + "-" + std::to_string(c.targetBits);
        const std::string wide = SoxWave(m_folder, "int32-" + tag, raw32, c.sourceRate, 1, "signed-integer", 32, true);
        const std::string twin = SoxWave(m_folder, "int24-" + tag, raw24, c.sourceRate, 1, "signed-integer", 24, true);
        // Index 0 is the 32-bit wave, index 1 its 24-bit twin.
        double levels[2] = {};
        for (int k = 0; k < 2; ++k)
        {
            CImportConverter conv;
            ASSERT_EQ(S_OK, Import(k == 0 ? wide : twin, c.targetRate, c.targetBits, 1, FALSE, conv)) << tag;
            const std::string out = Host(conv.m_szOutput[0]);
            std::string info;
            ASSERT_EQ(0, RunTool({"sox", "--i", "-r", out}, &info));
            EXPECT_EQ(std::to_string(c.targetRate) + "\n", info) << tag;
            levels[k] = level(out, c.targetBits);
        }
        // The RMS of a sine is its peak over the square root of 2: 0.5 / 1.414 = 0.354, or about
        // -9.03 dB.
        const double expected = 20 * std::log10(0.5 / std::sqrt(2.0));
        EXPECT_NEAR(levels[1], levels[0], 0.2) << tag << ": the 32-bit wave at the 24-bit twin's level";
        // The comparison with the twin would also pass if both were wrong by the same amount; this
        // one ties the level to the sine itself.
        EXPECT_NEAR(expected, levels[0], 0.2) << tag << ": the sine's own level";
    }
}

TEST_F(ImportConvertTest, FloatAndExtensibleSourcesAreRefusedAndCancelLeavesNoFile)
{
    std::string floats = SoxWave(m_folder, "float", std::string(4000, '\0'), 44100, 2, "floating-point", 32, true);
    // The 24-bit twins in the test above are written with true as the last argument and import;
    // this wave is written with false and is refused for its header, not for its width.
    std::string extensible = SoxWave(m_folder, "ext", Signal(500, 2, 3), 44100, 2, "signed-integer", 24, false);
    for (const std::string& source : {floats, extensible})
    {
        CImportConverter c;
        // Rate and channel count fit the project and a copy is asked for, so only the kind of wave
        // can be the reason for the refusal.
        EXPECT_EQ(E_AUD_INVALID_WAVE, Import(source, 44100, 16, 1, TRUE, c));
        EXPECT_EQ(E_AUD_INVALID_WAVE, GetAudioFileLastError());
        EXPECT_EQ(0, c.m_szOutput[0][0]);
    }
    EXPECT_TRUE(FilesIn(m_audio).empty());

    std::string source = SoxWave(m_folder, "long", Signal(200000, 2, 2), 48000, 2, "signed-integer", 16, true);
    // The source is long enough for the cancel to arrive while the import is still running.
    UiLog().cancelAt = 10;
    CImportConverter c;
    EXPECT_EQ(E_ABORT, Import(source, 44100, 16, 2, FALSE, c));
    // A cancelled split must take away what it had already written and leave both output paths
    // empty.
    EXPECT_TRUE(FilesIn(m_audio).empty());
    EXPECT_EQ(0, c.m_szOutput[0][0]);
    EXPECT_EQ(0, c.m_szOutput[1][0]);
    // The count covers the whole test: the cancelled import closed its window, and the two refused
    // ones add nothing.
    EXPECT_EQ(1, UiLog().destroyed);

    CImportConverter empty;
    // A converter with no field filled in is refused as a bad argument.
    EXPECT_EQ(E_INVALIDARG, empty.ImportConvert());
}

// A header's rate is only a number: one far from the project's would size the copy at the ratio
// (a 1 Hz header makes 44,100 frames of every frame). Rates more than 1024 times apart either way
// are refused as an invalid wave before any file is made; up to that they convert.
TEST_F(ImportConvertTest, RatesMoreThanAThousandfoldFromTheProjectsAreAnInvalidWave)
{
    struct Case
    {
        // Unsigned 32 bits, as in the wave header, so that the largest rate, 0xFFFFFFFF, can be
        // tried.
        DWORD dwSourceRate;
        int nProjectRate;
        HRESULT hr;
        LONG lFrames;   // of the copy, when made
    };
    // The frame counts are for a source of 10 frames, rounded up: 10 * 44100 / 44 = 10022.7 gives
    // 10023, and 10 / 1024 of a frame still gives 1. The two rates around 44100 * 1024 show that
    // the limit itself is allowed.
    const Case cases[] = {
        {1, 44100, E_AUD_INVALID_WAVE, 0},
        {43, 44100, E_AUD_INVALID_WAVE, 0},          // 1025.6 times
        {44, 44100, S_OK, 10023},                    // 1002.3 times
        {44100 * 1024 + 1, 44100, E_AUD_INVALID_WAVE, 0},   // a little over 1024 times
        {44100 * 1024, 44100, S_OK, 1},                    // 1024 times
        {0xFFFFFFFF, 8000, E_AUD_INVALID_WAVE, 0},
    };
    const std::string raw = Signal(10, 1, 2);
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.dwSourceRate);
        // The header is put together by hand to carry any rate: PCM, one channel, the rate, bytes
        // per second, 2 bytes a frame, 16 bits. The explicit length 4 matters, because the strings
        // contain zero bytes and would otherwise end at the first one. Bytes per second are cut to
        // 32 bits: 0xFFFFFFFF * 2 is stored as 0xFFFFFFFE.
        const std::string fmt = std::string("\x01\x00\x01\x00", 4) + Le32(t.dwSourceRate) +
                                Le32(static_cast<uint32_t>(static_cast<uint64_t>(t.dwSourceRate) * 2)) +
                                std::string("\x02\x00\x10\x00", 4);
        const std::string body = "WAVE" + Chunk("fmt ", fmt) + Chunk("data", raw);
        const std::string source = m_folder + "/rate-" + std::to_string(t.dwSourceRate) + ".wav";
        // The RIFF size counts all that follows it, "WAVE" included: 4 + 24 for the format chunk +
        // 28 for the 20 bytes of samples make 56.
        WriteBytes(source, "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body);
        CImportConverter c;
        ASSERT_EQ(t.hr, Import(source, t.nProjectRate, 16, 1, FALSE, c));
        if (FAILED(t.hr))
        {
            // The reason must also be kept as the last error, not only returned.
            EXPECT_EQ(t.hr, GetAudioFileLastError());
            EXPECT_EQ(0, c.m_szOutput[0][0]);
            // Holds for the later cases only because each successful one removes its copy at the
            // end of the loop.
            EXPECT_TRUE(FilesIn(m_audio).empty());
            continue;
        }
        CRiffWaveFile copy;
        ASSERT_EQ(S_OK, copy.Open(c.m_szOutput[0], 1, 0, 0));
        EXPECT_EQ(static_cast<DWORD>(t.nProjectRate), copy.GetFormat()->nSamplesPerSec);
        EXPECT_EQ(t.lFrames, copy.GetFrameCount());
        // Closed before the removal below, so that the file is no longer in use when it is
        // deleted.
        copy.Close();
        std::filesystem::remove(Host(c.m_szOutput[0]));
    }
}

TEST_F(ImportConvertTest, BroadcastWaveAndAcidAreCarriedAndALoopsSecondImageCopied)
{
    // A loop: bext from ffmpeg, acid and strc after the data.
    std::string raw = Signal(4000, 2, 2);
    WriteBytes(m_folder + "/loop.raw", raw);
    std::string bext = m_folder + "/loop-bext.wav";
    ASSERT_EQ(0, RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i",
                          m_folder + "/loop.raw", "-write_bext", "1", "-metadata", "description=Drum loop", "-c:a",
                          "pcm_s16le", bext}));
    std::string acid(24, '\0');
    acid[0] = 1;
    Put32(acid, 12, 4);
    // 28 + 32 = 60 bytes, the size that the imported copies must report for this chunk.
    std::string strc(28 + 32, '\0');
    Put32(strc, 4, 1);
    std::string loop = m_folder + "/loop.wav";
    WriteBytes(loop, Splice(ReadBytes(bext), Chunk("acid", acid) + Chunk("strc", strc), "data"));

    CImportConverter c;
    ASSERT_EQ(S_OK, Import(loop, 48000, 16, 2, FALSE, c));  // resampled and split
    // Both halves of the split must carry the loop's data, not just the left one.
    for (int i = 0; i < 2; ++i)
    {
        CRiffWaveFile copy;
        ASSERT_EQ(S_OK, copy.Open(c.m_szOutput[i], 1, 0, 0));
        ASSERT_NE(nullptr, copy.GetBroadcastWave());
        // The description is the first field of the broadcast record, so the record's start can be
        // read as text.
        EXPECT_STREQ("Drum loop", reinterpret_cast<const char*>(copy.GetBroadcastWave()->GetRecord()));
        // The coding history follows the 602 bytes of fixed fields. It describes the new file:
        // 48000 Hz and mono, although the source was 44100 Hz stereo.
        EXPECT_STREQ("A=PCM,F=48000,W=16,M=mono,T=", reinterpret_cast<const char*>(copy.GetBroadcastWave()->GetRecord() + 602));
        ASSERT_TRUE(copy.HasAcidInfo());
        std::string header(24, '\0');
        copy.GetAcidHeader(header.data(), 24);
        // The header comes through byte for byte, even though the rate changed and the channels
        // were split.
        EXPECT_EQ(acid, header);
        EXPECT_EQ(60, copy.GetAcidStretchHeaderSize());
    }
    EXPECT_TRUE(c.m_bHasAcid);
    EXPECT_EQ(24u, c.m_acidHeader.size());
    // The converter keeps the rate of the source here, not the 48000 it converted to.
    EXPECT_EQ(44100u, c.m_dwSourceRate);

    // A loop with a second image appended: the loop import copies it unchanged.
    std::string bundle = m_folder + "/bundle.wav";
    std::string second = Signal(777, 1, 2);
    {
        CRiffWaveFile first;
        WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        // Mode 4 creates the file, sized for 4000 frames of 4 bytes.
        ASSERT_EQ(S_OK, first.Open(Win(bundle).c_str(), 4, 4, 4000));
        ASSERT_EQ(S_OK, first.WriteHeader(&wfx));
        ASSERT_EQ(4000, first.Write(raw.data(), 4000));
        // Closed before the same path is opened again to append the second image.
        ASSERT_EQ(S_OK, first.Close());
        CRiffWaveFile next;
        WAVEFORMATEX mono{WAVE_FORMAT_PCM, 1, 22050, 22050 * 2, 2, 16, 0};
        // Mode 3 adds an image behind the one already there. This one differs in rate and
        // channels, so the two results cannot be mistaken for each other.
        ASSERT_EQ(S_OK, next.Open(Win(bundle).c_str(), 3, 2, 777));
        ASSERT_EQ(S_OK, next.WriteHeader(&mono));
        ASSERT_EQ(777, next.Write(second.data(), 777));
        ASSERT_EQ(S_OK, next.Close());
    }
    CImportConverter l;
    // Set before Import, which leaves this field as it finds it.
    l.m_bLoopImport = TRUE;
    ASSERT_EQ(S_OK, Import(bundle, 44100, 16, 2, FALSE, l));
    // A split was asked for, but a loop import turns the mode to 1 and keeps the channels
    // together.
    EXPECT_EQ(1, l.m_nChannelMode);
    EXPECT_TRUE(SoxRaw(Host(l.m_szOutput[0])) == raw);
    // The second output, which holds the right channel after a split, holds the appended image
    // here.
    std::string nested = Host(l.m_szOutput[1]);
    EXPECT_TRUE(SoxRaw(nested) == second);
    std::string info;
    ASSERT_EQ(0, RunTool({"sox", "--i", "-r", nested}, &info));
    // The second image keeps its own 22050 Hz and is not converted to the project's 44100.
    EXPECT_EQ("22050\n", info);
}
