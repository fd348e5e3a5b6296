#include "CAcidWave.h"
#include "CGrooveClip.h"
#include "CGrooveEvent.h"
#include "CWaveMem.h"
#include "GrooveTestSupport.h"
#include "SndfileLoopReader.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace GrooveTest;
using WaveTest::Chunk;
using WaveTest::Le32;

namespace
{
std::string Le16(uint16_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 2);
}
std::string Le64(int64_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 8);
}
std::string LeF(float v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// The "acid" body as laid out: flags, root note, 0x8000, 0.0f, beats, 4, 4, tempo.
std::string AcidBody(uint32_t flags, uint16_t note, uint32_t beats, float tempo)
{
    return Le32(flags) + Le16(note) + Le16(0x8000) + LeF(0.0f) + Le32(beats) + Le16(4) + Le16(4) + LeF(tempo);
}

struct StrcEntry
{
    uint32_t type;
    int64_t start;
    int64_t second;
};

// The "strc" body: the 28-byte header (count, the two kept words, the exponent) and the entries.
std::string StrcBody(int32_t exponent, const std::vector<StrcEntry>& entries, uint32_t count)
{
    std::string b = Le32(28) + Le32(count) + Le32(65) + Le32(5) + Le32(1) + Le32(0) + Le32(static_cast<uint32_t>(exponent));
    for (const StrcEntry& e : entries)
        b += Le32(e.type) + Le32(0x014CB424) + Le64(e.start) + Le64(e.second) + Le32(0) + Le32(47);
    return b;
}

// A plain 16-bit wave file made by sox from a known signal.
std::string SoxFile(const std::string& folder, const std::string& name, int frames, int channels, int rate,
                    int bits = 16, const std::string& encoding = "signed-integer")
{
    return WaveTest::SoxWave(folder, name, WaveTest::Signal(frames, channels, bits / 8, encoding == "unsigned-integer"),
                             rate, channels, encoding, bits, true);
}

// A copy of the file with chunks spliced in after its "data" chunk (or after another one).
std::string Spliced(const std::string& path, const std::string& chunks, const std::string& name,
                    const std::string& after = "data")
{
    const std::string out = std::filesystem::path(path).parent_path().string() + "/" + name + ".wav";
    WaveTest::WriteBytes(out, WaveTest::Splice(WaveTest::ReadBytes(path), chunks, after));
    return out;
}

std::u16string W(const std::string& path)
{
    return WaveTest::Win(path);
}

ClipPtr Load(const std::string& path, const WAVEFORMATEX& engine, HRESULT expect, LONG* pReason = nullptr,
             BOOL forceOneShot = FALSE, BOOL allowTruncate = TRUE, INT32 maxBeats = 256, double maxSeconds = 60.0,
             IGrooveClipHost* pHost = nullptr)
{
    ClipPtr clip(new CGrooveClip(pHost, nullptr));
    clip->SetMaxBeats(maxBeats);
    clip->SetMaxSeconds(maxSeconds);
    LONG reason = -1;
    EXPECT_EQ(expect, clip->LoadFile(u"", W(path).c_str(), &engine, &reason, forceOneShot, allowTruncate, 2000)) << path;
    if (pReason)
        *pReason = reason;
    return clip;
}
} // namespace

TEST(AcidWave, SlicesFromTheLoopChunks)
{
    const std::string folder = WaveTest::Folder();
    const std::string base = SoxFile(folder, "base", 44100, 2, 44100);
    struct Case
    {
        const char* what;
        std::string chunks;
        BOOL acid;
        std::vector<AcidSlice> slices;
    } cases[] = {
        {"no loop chunks", "", FALSE, {}},
        {"2 beats, 8 automatic slices", Chunk("acid", AcidBody(0, 60, 2, 120.0f)), TRUE,
         {{0, 5512}, {5512, 5513}, {11025, 5512}, {16537, 5513}, {22050, 5512}, {27562, 5513}, {33075, 5512}, {38587, 5513}}},
        {"2000 beats stay one slice", Chunk("acid", AcidBody(0, 60, 2000, 120.0f)), TRUE, {{0, 44100}}},
        {"exponent 0 without usable entries", Chunk("acid", AcidBody(0, 60, 4, 120.0f)) +
                                                  Chunk("strc", StrcBody(0, {{2, 100, 0}, {1, 200, 200}, {0, 0, 0}}, 3)),
         TRUE, {{0, 44100}}},
        {"strc slices", Chunk("acid", AcidBody(0, 60, 4, 120.0f)) +
                            Chunk("strc", StrcBody(0, {{2, 11025, 11025}, {0, 22050, 0}, {2, 33075, 33075}}, 3)),
         TRUE, {{0, 11025}, {11025, 11025}, {22050, 11025}, {33075, 11025}}},
        {"strc count beyond its chunk", Chunk("acid", AcidBody(0, 60, 4, 120.0f)) +
                                             Chunk("strc", StrcBody(0, {{2, 11025, 11025}}, 1000000)),
         TRUE, {{0, 11025}, {11025, 33075}}},
        {"starts out of order or past the end cut nothing",
         Chunk("acid", AcidBody(0, 60, 4, 120.0f)) +
             Chunk("strc", StrcBody(0, {{2, 30000, 1}, {2, 20000, 1}, {2, 90000, 1}}, 3)),
         TRUE, {{0, 30000}, {30000, 14100}}},
        {"a short acid chunk is none", Chunk("acid", AcidBody(0, 60, 2, 120.0f).substr(0, 20)), FALSE, {}},
        {"a long acid chunk reads 24 bytes", Chunk("acid", AcidBody(0, 60, 1, 120.0f) + std::string(6, '\x55')), TRUE,
         {{0, 11025}, {11025, 11025}, {22050, 11025}, {33075, 11025}}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string path = c.chunks.empty() ? base : Spliced(base, c.chunks, "c" + std::to_string(n++));
        CAcidWave wave;
        ASSERT_EQ(S_OK, wave.Read(W(path).c_str())) << c.what;
        EXPECT_EQ(c.acid, wave.HasAcid()) << c.what;
        EXPECT_EQ(44100, wave.GetLength(3));
        ASSERT_EQ(static_cast<int>(c.slices.size()), wave.GetSliceCount()) << c.what;
        for (int i = 0; i < wave.GetSliceCount(); ++i)
        {
            EXPECT_EQ(c.slices[i].first, wave.GetSlice(i).first) << c.what << " " << i;
            EXPECT_EQ(c.slices[i].length, wave.GetSlice(i).length) << c.what << " " << i;
        }
        EXPECT_EQ(0, wave.GetSlice(99).first);
        EXPECT_EQ(0, wave.GetSlice(-1).length);
    }
}

TEST(AcidWave, LoopFieldsAndRootKeys)
{
    const std::string folder = WaveTest::Folder();
    const std::string base = SoxFile(folder, "base", 66150, 1, 44100);  // 1.5 seconds
    // Flags: one-shot, root set, stretch, disk based; root note 60 is C (key 3).
    const std::string path = Spliced(base, Chunk("acid", AcidBody(1 | 2 | 4 | 8, 60, 3, 96.5f)), "fields");
    CAcidWave wave;
    ASSERT_EQ(S_OK, wave.Read(W(path).c_str()));
    EXPECT_EQ(1501, wave.GetLength(2));
    EXPECT_EQ(0, wave.GetLength(1));
    EXPECT_FALSE(wave.IsLoop());
    EXPECT_TRUE(wave.IsRootSet());
    EXPECT_TRUE(wave.IsStretch());
    EXPECT_TRUE(wave.IsDiskBased());
    EXPECT_EQ(3, wave.GetRootKey());
    EXPECT_EQ(3, wave.GetBeats());
    EXPECT_FLOAT_EQ(96.5f, wave.GetTempo());
    EXPECT_EQ(4, wave.GetSliceExponent());

    // Writing key 3 gives note 48; keys 0 to 2 (A, A#, B) give 57 to 59.
    const struct
    {
        INT32 key;
        WORD note;
    } keys[] = {{0, 57}, {2, 59}, {3, 48}, {11, 56}};
    for (const auto& k : keys)
    {
        const std::string body = CAcidWave::BuildAcidBody(TRUE, FALSE, TRUE, 4, k.key, 120.0f);
        WORD note = 0;
        std::memcpy(&note, body.data() + 4, 2);
        EXPECT_EQ(k.note, note) << k.key;
        EXPECT_EQ(k.key, (note + 3) % 12);
    }
    EXPECT_STREQ("C", CAcidWave::s_rootKeyNames[0]);
    EXPECT_STREQ("Not Tranposed", CAcidWave::s_rootKeyNames[12]);
    EXPECT_STREQ("Sixty-Fourth Notes", CAcidWave::s_noteValueNames[6]);
    EXPECT_STREQ("Auto", CAcidWave::s_slicingNames[2]);

    // An "acid" chunk before the "data" chunk is not found: a plain wave.
    const std::string early = Spliced(base, Chunk("acid", AcidBody(0, 60, 2, 120.0f)), "early", "fmt ");
    CAcidWave plain;
    ASSERT_EQ(S_OK, plain.Read(W(early).c_str()));
    EXPECT_FALSE(plain.HasAcid());
}

TEST(AcidWave, InfoItems)
{
    const std::string folder = WaveTest::Folder();
    const std::string base = SoxFile(folder, "base", 1000, 1, 44100);
    const std::string list = Chunk("LIST", "INFO" + Chunk("INAM", std::string("Groove\0", 7)) +
                                               Chunk("ZZZZ", "x") + Chunk("ICMS", std::string("Me\0", 3)));
    const std::string path = Spliced(base, list, "info");
    CAcidWave wave;
    ASSERT_EQ(S_OK, wave.Read(W(path).c_str()));
    const std::vector<AcidInfoItem>& items = wave.GetInfoItems();
    ASSERT_EQ(4u, items.size());
    EXPECT_EQ("Groove", items[0].text);
    EXPECT_STREQ("Name/Title:", items[0].label);
    EXPECT_EQ(nullptr, items[1].label);
    EXPECT_EQ("Me", items[2].text);
    EXPECT_STREQ("Commisioned:", items[2].label);
    EXPECT_EQ(mmioFOURCC(' ', ' ', ' ', ' '), items[3].id);

    CAcidWave none;
    ASSERT_EQ(S_OK, none.Read(W(base).c_str()));
    ASSERT_EQ(1u, none.GetInfoItems().size());
    EXPECT_EQ(mmioFOURCC(' ', ' ', ' ', ' '), none.GetInfoItems()[0].id);
}

TEST(AcidWave, DamagedAndTruncatedFiles)
{
    const std::string folder = WaveTest::Folder();
    const std::string base = SoxFile(folder, "base", 4000, 2, 44100);
    const std::string good = WaveTest::ReadBytes(
        Spliced(base, Chunk("acid", AcidBody(0, 60, 2, 120.0f)) + Chunk("strc", StrcBody(0, {{2, 2000, 2000}}, 1)), "good"));
    const size_t fmtAt = good.find("fmt ") + 8;
    auto patched = [&](size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"no channels", patched(fmtAt + 2, Le16(0))},
        {"rate 0", patched(fmtAt + 4, Le32(0))},
        {"float with block align 0", patched(fmtAt, Le16(3)) .replace(fmtAt + 12, 2, Le16(0))},
        {"not a wave", patched(8, "AVI ")},
        {"not RIFF", patched(0, "RIFX")},
        {"no fmt", patched(fmtAt - 8, "fmx ")},
        {"empty", ""},
    };
    int n = 0;
    for (const Case& c : refused)
    {
        const std::string path = folder + "/bad" + std::to_string(n++) + ".wav";
        WaveTest::WriteBytes(path, c.bytes);
        CAcidWave wave;
        EXPECT_EQ(E_FAIL, wave.Read(W(path).c_str())) << c.what;
    }
    CAcidWave missing;
    EXPECT_EQ(E_FAIL, missing.Read(W(folder + "/missing.wav").c_str()));
    EXPECT_EQ(CAcidWave::kErrorOpen, missing.GetMmioError());
    CAcidWave notWave;
    WaveTest::WriteBytes(folder + "/avi.wav", patched(8, "AVI "));
    EXPECT_EQ(E_FAIL, notWave.Read(W(folder + "/avi.wav").c_str()));
    EXPECT_EQ(CAcidWave::kErrorNotWave, notWave.GetMmioError());

    // PCM with block align 0: computed from the bits and channels.
    WaveTest::WriteBytes(folder + "/align.wav", patched(fmtAt + 12, Le16(0)));
    CAcidWave align;
    ASSERT_EQ(S_OK, align.Read(W(folder + "/align.wav").c_str()));
    EXPECT_EQ(4, align.GetFormat().nBlockAlign);

    // Cut anywhere: refused, or read as far as the file goes; never past it.
    const size_t dataAt = good.find("data") + 8;
    for (size_t cut = 0; cut < good.size(); cut += (cut < dataAt + 64 ? 1 : 997))
    {
        const std::string path = folder + "/cut.wav";
        WaveTest::WriteBytes(path, good.substr(0, cut));
        CAcidWave wave;
        const HRESULT hr = wave.Read(W(path).c_str());
        if (SUCCEEDED(hr))
        {
            EXPECT_LE(wave.GetFrames(), (static_cast<LONGLONG>(cut) - static_cast<LONGLONG>(dataAt)) / 4) << cut;
            std::vector<BYTE> buffer(static_cast<size_t>(wave.GetFrames()) * 4 + 64);
            ASSERT_EQ(S_OK, wave.SeekFrame(0));
            EXPECT_EQ(static_cast<LONG>(wave.GetFrames() * 4), wave.ReadData(buffer.data(), static_cast<LONG>(buffer.size())));
        }
        else
            EXPECT_EQ(E_FAIL, hr) << cut;
    }
}

TEST(AcidWave, ImpossibleLengthsAndSliceExponentsAreRefused)
{
    const std::string folder = WaveTest::Folder();
    const std::string base = SoxFile(folder, "base", 4000, 2, 44100);
    const std::string noSlices = Chunk("acid", AcidBody(0, 60, 4, 120.0f));
    auto exponent = [&](int32_t e) { return noSlices + Chunk("strc", StrcBody(e, {}, 0)); };
    // A wave claiming 1 byte per second over 2.2 MB of audio: about 25 days, more milliseconds
    // than the length counts.
    std::string slow = WaveTest::ReadBytes(base);
    const size_t fmtAt = slow.find("fmt ") + 8;
    slow.replace(fmtAt + 8, 4, Le32(1));
    const size_t dataAt = slow.find("data");
    const uint32_t cbData = 2200000;
    slow = slow.substr(0, dataAt) + "data" + Le32(cbData) + std::string(cbData, '\0');
    slow.replace(4, 4, Le32(static_cast<uint32_t>(slow.size() - 8)));
    WaveTest::WriteBytes(folder + "/slow.wav", slow);
    struct Case
    {
        const char* what;
        std::string path;
        UINT error;   // 0: read
        int slices;
    } cases[] = {
        {"exponent 0x80000000", Spliced(base, exponent(INT32_MIN), "expmin"), CAcidWave::kErrorSliceExponent, 0},
        {"exponent 0x7FFFFFFF", Spliced(base, exponent(INT32_MAX), "expmax"), CAcidWave::kErrorSliceExponent, 0},
        {"exponent -1000 gives no slices", Spliced(base, exponent(-1000), "explow"), 0, 1},
        {"exponent 1000 gives too many", Spliced(base, exponent(1000), "exphigh"), 0, 1},
        {"exponent 3: 2 x 4 beats", Spliced(base, exponent(3), "exp3"), 0, 8},
        {"1 byte per second over 2.2 MB", folder + "/slow.wav", CAcidWave::kErrorTooLong, 0},
    };
    for (const Case& c : cases)
    {
        CAcidWave wave;
        if (c.error)
        {
            EXPECT_EQ(E_FAIL, wave.Read(W(c.path).c_str())) << c.what;
            EXPECT_EQ(c.error, wave.GetMmioError()) << c.what;
            EXPECT_EQ(E_FAIL, wave.SeekFrame(0)) << c.what << ": the file is closed";
        }
        else
        {
            ASSERT_EQ(S_OK, wave.Read(W(c.path).c_str())) << c.what;
            EXPECT_EQ(c.slices, wave.GetSliceCount()) << c.what;
        }
    }
    // The loader hands the refusal on: no clip.
    const WAVEFORMATEX engine = FloatFormat(2, 44100);
    ClipPtr clip = Load(folder + "/slow.wav", engine, E_FAIL);
    EXPECT_EQ(0, clip->GetEventCount());
}

TEST(AcidWave, LoaderTable)
{
    const std::string folder = WaveTest::Folder();
    const WAVEFORMATEX engine = FloatFormat(2, 44100);
    CTempoHost host;

    // An ACID loop of 4 beats with 4 slices: 4 events, 3 manual markers.
    const std::string loopBase = SoxFile(folder, "loop", 88200, 2, 44100);
    const std::string loop = Spliced(
        loopBase,
        Chunk("acid", AcidBody(2, 62, 4, 120.0f)) +
            Chunk("strc", StrcBody(0, {{2, 22050, 22050}, {2, 44100, 44100}, {2, 66150, 66150}}, 3)),
        "acidloop");
    {
        ClipPtr clip = Load(loop, engine, S_OK, nullptr, FALSE, TRUE, 256, 60.0, &host);
        ASSERT_EQ(4, clip->GetEventCount());
        EXPECT_EQ(3, clip->GetMarkerCount());
        EXPECT_EQ(1, clip->GetLooping());
        EXPECT_EQ(1, clip->GetSliced());
        EXPECT_EQ((62 + 3) % 12, clip->GetRootKey());
        EXPECT_EQ(1, clip->GetFollowKey());
        EXPECT_EQ(4, clip->GetBeats());
        EXPECT_EQ(4 * kGrooveBeatUnits, clip->GetLength(GROOVE_UNIT_FIXED));
        EXPECT_EQ(88200, clip->GetLength(GROOVE_UNIT_FRAMES));
        EXPECT_EQ(88200, clip->GetAudioFrames());
        EXPECT_DOUBLE_EQ(120.0, clip->GetTempo());
        EXPECT_EQ(u"", clip->GetName().Str());
        for (int i = 0; i < 4; ++i)
        {
            const CGrooveEvent* e = clip->GetEvent(i);
            EXPECT_EQ(i * kGrooveBeatUnits, e->GetStart(GROOVE_UNIT_FIXED));
            EXPECT_EQ(kGrooveBeatUnits, e->GetLength(GROOVE_UNIT_FIXED, FALSE));
            EXPECT_EQ(22050 * i, e->GetStart(GROOVE_UNIT_FRAMES));
            EXPECT_EQ(22050 * i, e->GetFirstFrame());
            EXPECT_EQ(1, e->GetSlice());
            EXPECT_EQ(i, e->GetIndex());
            // 2000 overview points a second: 1000 a slice.
            EXPECT_EQ(1000 * i, e->GetOverviewStart());
            EXPECT_EQ(1000, e->GetOverviewLength());
        }
        EXPECT_EQ(kGrooveBeatUnits, clip->GetMarkerManager().GetMarker(0).position);
        EXPECT_EQ(22050, clip->GetMarkerManager().GetMarker(0).samplePosition);
    }

    // One-shots and their estimated beats; a forced one-shot of the ACID loop.
    const struct
    {
        int frames;
        INT32 beats;
    } shots[] = {{88200, 4}, {132300, 8}, {13230, 1}};
    for (const auto& s : shots)
    {
        const std::string path = SoxFile(folder, "shot" + std::to_string(s.frames), s.frames, 1, 44100);
        ClipPtr clip = Load(path, engine, S_OK);
        ASSERT_EQ(1, clip->GetEventCount());
        EXPECT_EQ(s.beats, clip->GetBeats()) << s.frames;
        EXPECT_EQ(s.beats * kGrooveBeatUnits, clip->GetLength(GROOVE_UNIT_FIXED));
        EXPECT_EQ(0, clip->GetLooping());
        EXPECT_EQ(0, clip->GetSliced());
        EXPECT_EQ(0, clip->GetEvent(0)->GetSlice());
        EXPECT_EQ(static_cast<INT32>(s.frames * 48LL / 44100), clip->GetMaxBeats());
    }
    {
        ClipPtr forced = Load(loop, engine, S_OK, nullptr, TRUE);
        EXPECT_EQ(1, forced->GetEventCount());
        EXPECT_EQ(0, forced->GetSliced());
    }

    // Limits with their reasons; a failed load leaves no name, path, events or audio.
    const std::string big = Spliced(loopBase, Chunk("acid", AcidBody(0, 60, 300, 120.0f)), "big");
    LONG reason = -1;
    ClipPtr tooMany = Load(big, engine, E_UNEXPECTED, &reason);
    EXPECT_EQ(1, reason);
    EXPECT_TRUE(tooMany->HasNoEvents());
    EXPECT_EQ(nullptr, tooMany->GetWave());
    EXPECT_EQ(u"", tooMany->GetPath().Str());
    ClipPtr tooLongLoop = Load(loop, engine, E_UNEXPECTED, &reason, FALSE, TRUE, 256, 1.5);
    EXPECT_EQ(2, reason);
    ClipPtr tooLong = Load(loopBase, engine, E_UNEXPECTED, &reason, FALSE, FALSE, 256, 1.5);
    EXPECT_EQ(2, reason);
    ClipPtr cut = Load(loopBase, engine, S_OK, &reason, FALSE, TRUE, 256, 1.5);
    EXPECT_EQ(0, reason);
    EXPECT_EQ(66150, cut->GetWave()->GetFrames());
    EXPECT_EQ(66150, cut->GetLength(GROOVE_UNIT_FRAMES));
    ClipPtr missing = Load(folder + "/none.wav", engine, E_FAIL, &reason);
    EXPECT_EQ(0, reason);
}

TEST(AcidWave, SampleFormatsAndRefusedOnes)
{
    const std::string folder = WaveTest::Folder();
    const WAVEFORMATEX engine = FloatFormat(2, 44100);
    struct Case
    {
        const char* name;
        int bits;
        std::string encoding;
        HRESULT result;
    } cases[] = {
        {"u8", 8, "unsigned-integer", S_OK},
        {"s16", 16, "signed-integer", S_OK},
        {"s24", 24, "signed-integer", S_OK},
        {"f32", 32, "floating-point", S_OK},
        {"s32", 32, "signed-integer", E_FAIL},
    };
    for (const Case& c : cases)
    {
        const std::string raw = WaveTest::Signal(500, 2, c.bits / 8, c.encoding == "unsigned-integer");
        std::string data = raw;
        if (c.encoding == "floating-point")
        {
            // Floats in -1..1 from the integer signal.
            for (size_t i = 0; i + 4 <= data.size(); i += 4)
            {
                int32_t v;
                std::memcpy(&v, &raw[i], 4);
                const float f = static_cast<float>(v / 2147483648.0);
                std::memcpy(&data[i], &f, 4);
            }
        }
        const std::string path = WaveTest::SoxWave(folder, c.name, data, 44100, 2, c.encoding, c.bits, true);
        ClipPtr clip = Load(path, engine, c.result);
        if (FAILED(c.result))
            continue;
        const float* s = clip->GetWave()->GetSamples();
        // The samples as stored in the file (sox rounds floats through its own integers).
        const std::string stored = WaveTest::SoxRaw(path);
        for (int i = 0; i < 1000; ++i)
        {
            float want = 0.0f;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(stored.data());
            switch (c.bits)
            {
            case 8:
                want = (p[i] - 128) / 128.0f;
                break;
            case 16:
                want = static_cast<int16_t>(p[2 * i] | (p[2 * i + 1] << 8)) / 32768.0f;
                break;
            case 24:
                want = ((static_cast<int32_t>(p[3 * i] | (p[3 * i + 1] << 8) | (p[3 * i + 2] << 16)) << 8) >> 8) / 8388608.0f;
                break;
            default:
                std::memcpy(&want, p + 4 * i, 4);
                break;
            }
            ASSERT_FLOAT_EQ(want, s[i]) << c.name << " sample " << i;
        }
        // The spare frame after the audio copies the last frame.
        EXPECT_EQ(s[998], s[1000]);
        EXPECT_EQ(s[999], s[1001]);
    }

    // An extensible wave is refused by the loader.
    const std::string ext = folder + "/ext.wav";
    EXPECT_EQ(0, WaveTest::RunTool({"sox", "-D", "-r", "44100", "-c", "2", "-n", "-b", "24", "-t", "wav", ext, "synth",
                                    "0.1", "sine", "440"}));
    ClipPtr refused = Load(ext, engine, E_FAIL);
}

namespace
{
// A wave file made by hand: the format's fields as given and a "data" chunk declaring
// declaredBytes, of which the bytes present follow (fewer for a cut file).
std::string HandMadeWave(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t blockAlign, uint32_t declaredBytes,
                         const std::string& present)
{
    const std::string fmt = Le16(tag) + Le16(channels) + Le32(44100) + Le32(44100u * blockAlign) + Le16(blockAlign) +
                            Le16(bits);
    const std::string body = "WAVE" + Chunk("fmt ", fmt) + "data" + Le32(declaredBytes) + present;
    return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

// Sample s of the file's bytes as the loader scales it, decoded here on its own.
float FileSample(const std::string& bytes, int bits, size_t s)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    switch (bits)
    {
    case 4:
        return (p[s] - 8) * 0.0625f;
    case 8:
        return (p[s] - 128) / 128.0f;
    case 16:
        return static_cast<int16_t>(p[2 * s] | (p[2 * s + 1] << 8)) / 32768.0f;
    case 24:
        return ((static_cast<int32_t>(p[3 * s] | (p[3 * s + 1] << 8) | (p[3 * s + 2] << 16)) << 8) >> 8) / 8388608.0f;
    default:
    {
        float f;
        std::memcpy(&f, p + 4 * s, 4);
        return f;
    }
    }
}
} // namespace

TEST(AcidWave, SamplesWidenInPlaceForEveryFormatCountAndCut)
{
    // The loader reads the file's bytes into the start of the float buffer and widens them from
    // the last sample to the first: every sample count (the converters work four at a time),
    // each width, and data chunks cut inside a frame must give the file's samples, and the
    // spare frame a copy of the last one.
    const std::string folder = WaveTest::Folder();
    const WAVEFORMATEX engine = FloatFormat(2, 44100);
    const struct
    {
        const char* name;
        uint16_t tag;
        int bits;
        int bytes;
    } formats[] = {
        {"4-bit", WAVE_FORMAT_PCM, 4, 1},   {"8-bit", WAVE_FORMAT_PCM, 8, 1},
        {"16-bit", WAVE_FORMAT_PCM, 16, 2}, {"24-bit", WAVE_FORMAT_PCM, 24, 3},
        {"float", WAVE_FORMAT_IEEE_FLOAT, 32, 4},
    };
    int n = 0;
    for (const auto& f : formats)
    {
        for (int channels : {1, 2, 3})
        {
            // Every remainder of four samples, whole and cut (under 23 frames a wave has no
            // overview point at 2,000 a second and is refused).
            for (int frames : {24, 25, 26, 27, 1001})
            {
                for (int cut : {0, 1, f.bytes * channels - 1})
                {
                    const int block = f.bytes * channels;
                    // Whole frames, and a cut file losing 'cut' bytes of its last frame.
                    std::string data = WaveTest::Signal(frames, channels, f.bytes, f.bits <= 8);
                    if (f.bits == 4)
                        for (char& c : data)
                            c = static_cast<char>(c & 0x0F);
                    if (f.tag == WAVE_FORMAT_IEEE_FLOAT)
                        for (size_t i = 0; i + 4 <= data.size(); i += 4)
                        {
                            int32_t v;
                            std::memcpy(&v, &data[i], 4);
                            const float x = static_cast<float>(v / 2147483648.0);
                            std::memcpy(&data[i], &x, 4);
                        }
                    const std::string present = data.substr(0, data.size() - static_cast<size_t>(cut));
                    const int whole = cut > 0 ? frames - 1 : frames;
                    const std::string path = folder + "/w" + std::to_string(n++) + ".wav";
                    WaveTest::WriteBytes(path, HandMadeWave(f.tag, static_cast<uint16_t>(channels),
                                                            static_cast<uint16_t>(f.bits), static_cast<uint16_t>(block),
                                                            static_cast<uint32_t>(data.size()), present));
                    const std::string what = std::string(f.name) + " x" + std::to_string(channels) + ", " +
                                             std::to_string(frames) + " frames cut by " + std::to_string(cut);
                    ClipPtr clip = Load(path, engine, S_OK);
                    ASSERT_NE(nullptr, clip->GetWave()) << what;
                    const CWaveMem& wave = *clip->GetWave();
                    ASSERT_EQ(whole, wave.GetFrames()) << what;
                    const float* s = wave.GetSamples();
                    const size_t samples = static_cast<size_t>(whole) * channels;
                    for (size_t i = 0; i < samples; ++i)
                        ASSERT_EQ(FileSample(data, f.bits, i), s[i]) << what << ", sample " << i;
                    for (int c = 0; c < channels; ++c)
                        EXPECT_EQ(s[samples - channels + c], s[samples + c]) << what << ", spare channel " << c;
                    EXPECT_EQ(s, wave.GetLoadedSamples()) << what;
                }
            }
        }
    }
}

TEST(AcidWave, ConversionToTheEngineRateAndBack)
{
    const std::string folder = WaveTest::Folder();
    CTempoHost host(44100);
    const std::string base = SoxFile(folder, "loop48", 96000, 2, 48000);
    const std::string loop = Spliced(
        base, Chunk("acid", AcidBody(0, 60, 4, 120.0f)) + Chunk("strc", StrcBody(0, {{2, 48000, 48000}}, 1)), "acid48");
    ClipPtr clip = Load(loop, FloatFormat(2, 44100), S_OK, nullptr, FALSE, TRUE, 256, 60.0, &host);
    CWaveMem* pWave = clip->GetWave();
    ASSERT_TRUE(pWave->HasLoaded());
    EXPECT_EQ(96000, pWave->GetLoadedFrames());
    EXPECT_EQ(48000u, pWave->GetLoadedFormat().nSamplesPerSec);
    EXPECT_EQ(88200, pWave->GetFrames());
    EXPECT_EQ(88200, clip->GetLength(GROOVE_UNIT_FRAMES));
    ASSERT_EQ(2, clip->GetEventCount());
    EXPECT_EQ(44100, clip->GetEvent(1)->GetStart(GROOVE_UNIT_FRAMES));
    EXPECT_EQ(44100, clip->GetEvent(1)->GetFirstFrame());
    EXPECT_EQ(48000, clip->GetEvent(1)->GetLoadedStartSample());
    // The marker follows the audio's frames.
    EXPECT_EQ(44100, clip->GetMarkerManager().GetMarker(0).samplePosition);

    std::vector<float> loaded(pWave->GetLoadedSamples(), pWave->GetLoadedSamples() + 2 * 96001);
    EXPECT_EQ(E_POINTER, clip->ConvertWaveFormat(nullptr));
    const WAVEFORMATEX back = FloatFormat(2, 48000);
    ASSERT_EQ(S_OK, clip->ConvertWaveFormat(&back));
    EXPECT_EQ(96000, pWave->GetFrames());
    EXPECT_EQ(0, std::memcmp(loaded.data(), pWave->GetSamples(), loaded.size() * sizeof(float)));
    EXPECT_EQ(48000, clip->GetEvent(1)->GetStart(GROOVE_UNIT_FRAMES));
    EXPECT_EQ(48000, clip->GetEvent(1)->GetLength(GROOVE_UNIT_FRAMES, FALSE));
    EXPECT_EQ(96000, clip->GetLength(GROOVE_UNIT_FRAMES));
    EXPECT_EQ(48000, clip->GetMarkerManager().GetMarker(0).samplePosition);
    EXPECT_EQ(S_FALSE, clip->ConvertWaveFormat(&back));

    // The integer readers: 16-bit back to the file's own samples.
    std::vector<int16_t> samples(2 * 96000);
    WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    ASSERT_EQ(S_OK, clip->ReadSamples(0, 96000, samples.data(), &pcm));
    const std::string raw = WaveTest::Signal(96000, 2, 2);
    EXPECT_EQ(0, std::memcmp(raw.data(), samples.data(), raw.size()));
    std::vector<BYTE> packed(3 * 2 * 10);
    WAVEFORMATEX pcm24{WAVE_FORMAT_PCM, 2, 48000, 288000, 6, 24, 0};
    ASSERT_EQ(S_OK, clip->ReadSamples(5, 15, packed.data(), &pcm24));
    EXPECT_EQ(raw[20], static_cast<char>(packed[1]));
    EXPECT_EQ(raw[21], static_cast<char>(packed[2]));
    WAVEFORMATEX mono{WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
    EXPECT_EQ(E_UNEXPECTED, clip->ReadSamples(0, 10, samples.data(), &mono));
    EXPECT_EQ(E_UNEXPECTED, clip->ReadSamples(96000, 96000, samples.data(), &pcm));
    EXPECT_EQ(E_UNEXPECTED, clip->ReadSamples(0, 96001, samples.data(), &pcm));
    EXPECT_EQ(E_UNEXPECTED, clip->ReadSamples(0, 10, nullptr, &pcm));
    WAVEFORMATEX eight{WAVE_FORMAT_PCM, 2, 48000, 96000, 2, 8, 0};
    EXPECT_EQ(E_UNEXPECTED, clip->ReadSamples(0, 10, samples.data(), &eight));
    std::vector<INT32> starts;
    ASSERT_EQ(S_OK, clip->GetSliceSamples(&starts));
    EXPECT_EQ((std::vector<INT32>{0, 48000}), starts);
    EXPECT_EQ(E_UNEXPECTED, clip->GetSliceSamples(nullptr));
}

TEST(AcidWave, ExportReadBackBySoxAndLibsndfile)
{
    const std::string folder = WaveTest::Folder();
    CTempoHost host(44100);
    const WAVEFORMATEX engine = FloatFormat(2, 44100);
    const std::string base = SoxFile(folder, "loop", 88200, 2, 44100);
    const std::string loop = Spliced(
        base,
        Chunk("acid", AcidBody(2, 62, 4, 120.0f)) +
            Chunk("strc", StrcBody(0, {{2, 22050, 22050}, {2, 44100, 44100}, {2, 66150, 66150}}, 3)),
        "acidloop");
    ClipPtr clip = Load(loop, engine, S_OK, nullptr, FALSE, TRUE, 256, 60.0, &host);
    const std::string out = folder + "/export.wav";
    ASSERT_EQ(S_OK, clip->ExportWave(W(out).c_str()));

    // sox reads the samples back: 16-bit from 16-bit, exactly.
    EXPECT_EQ(WaveTest::ReadBytes(folder + "/loop.raw"), WaveTest::SoxRaw(out));
    // libsndfile reads the loop data.
    const SndfileLoop info = ReadSndfileLoop(out);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(88200, info.frames);
    EXPECT_EQ(2, info.channels);
    ASSERT_TRUE(info.present);
    EXPECT_TRUE(info.looping);
    EXPECT_EQ(4, info.beats);
    EXPECT_NEAR(120.0f, info.bpm, 1e-3);
    EXPECT_EQ(50, info.rootKey);  // key 5 (D) is written as note 50
    EXPECT_EQ(4, info.numerator);
    EXPECT_EQ(4, info.denominator);
    // The "strc" bytes as the table lays them out.
    const std::string bytes = WaveTest::ReadBytes(out);
    const size_t at = bytes.find("strc");
    ASSERT_NE(std::string::npos, at);
    EXPECT_EQ(StrcBody(0, {{2, 0, 0}, {2, 22050, 22050}, {2, 44100, 44100}, {2, 66150, 66150}}, 4),
              bytes.substr(at + 8, WaveTest::Get32(bytes, at + 4)));
    // And the program reads its own export back to the same slices.
    CAcidWave reread;
    ASSERT_EQ(S_OK, reread.Read(W(out).c_str()));
    EXPECT_EQ(4, reread.GetSliceCount());
    EXPECT_EQ(66150, reread.GetSlice(3).first);
    EXPECT_EQ(4, reread.GetBeats());
    EXPECT_TRUE(reread.IsLoop());

    // A one-shot exports without loop data.
    const std::string shotPath = SoxFile(folder, "shot", 44100, 1, 44100);
    ClipPtr shot = Load(shotPath, FloatFormat(1, 44100), S_OK);
    const std::string shotOut = folder + "/shotout.wav";
    ASSERT_EQ(S_OK, shot->ExportWave(W(shotOut).c_str()));
    EXPECT_FALSE(ReadSndfileLoop(shotOut).present);
    EXPECT_EQ(WaveTest::ReadBytes(folder + "/shot.raw"), WaveTest::SoxRaw(shotOut));

    // A clip without audio has nothing to export.
    ClipPtr bare(new CGrooveClip(nullptr));
    EXPECT_EQ(E_FAIL, bare->ExportWave(W(folder + "/none.wav").c_str()));
}
