/*
 * Runs the stored pattern seeds through the fuzz entry point, and holds the disabled test that
 * makes them. The maker builds three patterns in one document, saves each with StreamPattern, and
 * derives the damaged files from the bytes it reads back. File names carry the expected outcome:
 * RunSeeds wants success where the name starts with "valid" and a failure for every other name.
 */
#include "FuzzSeeds.h"
#include "PatternFileFuzz.h"

#include "CMidiDoc.h"
#include "CNivoEvent.h"
#include "CPattern.h"
#include "ComStream.h"
#include "FuzzDocument.h"
#include "PathApi.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The pattern files' seeds (tests/data/fuzz/pattern, written by DISABLED_WriteSeeds below): a
// MIDI pattern of every kind of event, a step pattern with its settings and a groove pattern with
// its clip are read; damaged copies are refused.
TEST(PatternFileSeeds, EverySeedIsReadOrRefused)
{
    // Cuts and flips go 3 bytes apart to save time. The flipped bit is n % 8, and as 3 and 8 share
    // no factor, all eight bits still take their turn: 0, 3, 6, 1 and so on.
    FuzzSeeds::RunSeeds("pattern", PatternFileFuzzLastResult, 3);
}

namespace
{
    std::vector<uint8_t> ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A 16-bit mono wave of 1,000 frames (a ramp).
    void WriteWave(const std::string& path)
    {
        auto le = [](std::string& out, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        std::string riff = "RIFF";
        // 1,000 frames of 2 bytes make the 2,000 data bytes; the 36 counts the header bytes after
        // this field.
        le(riff, 36 + 2000, 4);
        riff += "WAVEfmt ";
        le(riff, 16, 4);
        le(riff, 1, 2);
        le(riff, 1, 2);
        le(riff, 44100, 4);
        le(riff, 88200, 4);
        le(riff, 2, 2);
        le(riff, 16, 2);
        riff += "data";
        le(riff, 2000, 4);
        // The ramp ends at 999 * 13 = 12,987, below 32,767, so no sample turns negative.
        for (uint32_t f = 0; f < 1000; ++f)
            le(riff, f * 13, 2);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(riff.data(), static_cast<std::streamsize>(riff.size()));
    }
}

// Writes the seeds into the source tree: run with --gtest_also_run_disabled_tests.
TEST(PatternFileSeeds, DISABLED_WriteSeeds)
{
    const std::filesystem::path dir = std::filesystem::path(TestEnvironment::DataDir()) / "fuzz" / "pattern";
    std::filesystem::create_directories(dir);
    CFuzzDocument document;
    CMidiDoc* pDoc = document.Get();
    ASSERT_NE(nullptr, pDoc);
    CMidiDoc::SetOpenDocument(pDoc);
    // Creates or overwrites a seed and returns its bytes, so that damaged copies can be made from
    // them. If the stream cannot be opened, the test is marked failed and the result is empty.
    auto save = [&](CPattern* pPattern, const std::string& name) -> std::vector<uint8_t> {
        IStream* pStream = nullptr;
        EXPECT_EQ(S_OK, SHCreateStreamOnFile(WindowsPathFromHost((dir / name).c_str()).c_str(), STGM_WRITE | STGM_CREATE, &pStream));
        if (!pStream)
            return {};
        EXPECT_EQ(S_OK, pDoc->StreamPattern(pPattern, pStream, TRUE));
        // Released before the file is read back, so that the stream no longer holds it.
        pStream->Release();
        return ReadFile((dir / name).string());
    };
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };

    // Every kind of MIDI event.
    CPattern* pMidi = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(1, PATTERN_MIDI, &pMidi));
    pMidi->SetName(u"Lead");
    const ENivoEventKind kinds[] = {NIVO_NOTE, NIVO_KEYAFTERTOUCH, NIVO_CONTROLLER, NIVO_PATCH, NIVO_CHANAFTERTOUCH,
                                    NIVO_WHEEL, NIVO_RPN, NIVO_NRPN};
    // Each event gets its own time and channel: the wheel, at i = 5, lands at time 600 on channel
    // 5. Only the note has further fields filled in; the others keep what the constructor gave
    // them.
    for (size_t i = 0; i < std::size(kinds); ++i)
    {
        CNivoEvent e(kinds[i]);
        e.SetTime(static_cast<LONG>(120 * i));
        e.bChannel = static_cast<BYTE>(i);
        if (kinds[i] == NIVO_NOTE)
        {
            e.note.bKey = 60;
            e.note.bVelocity = 100;
            e.note.dwDuration = 240;
        }
        ASSERT_TRUE(SUCCEEDED(pMidi->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    ASSERT_EQ(S_OK, pDoc->AddPattern(pMidi, nullptr));
    const std::vector<uint8_t> midi = save(pMidi, "valid-midi.ptn");

    // A step pattern with its settings.
    CPattern* pStep = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(2, PATTERN_STEP, &pStep));
    for (LONG t : {0, 480, 960, 1440})
    {
        CNivoEvent e(NIVO_NOTE);
        e.SetTime(t);
        e.note.bKey = 36;
        e.note.bVelocity = 90;
        e.note.dwDuration = 120;
        ASSERT_TRUE(SUCCEEDED(pStep->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    ASSERT_EQ(S_OK, pStep->SetStepMult(9));
    ASSERT_EQ(S_OK, pStep->SetSwing(4));
    pStep->SetTriggerKey(36);
    ASSERT_EQ(S_OK, pDoc->AddPattern(pStep, nullptr));
    save(pStep, "valid-step.ptn");

    // A groove pattern with its clip.
    const std::string wave = TestEnvironment::ScratchDir() + "/pattern-seed.wav";
    // The wave has to exist before LoadGroovePatternClip is given its path.
    WriteWave(wave);
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(3, PATTERN_GROOVE, &pGroove));
    ASSERT_EQ(S_OK, pDoc->LoadGroovePatternClip(pGroove, WindowsPathFromHost(wave.c_str()).c_str(), nullptr));
    ASSERT_EQ(S_OK, pDoc->AddPattern(pGroove, nullptr));
    const std::vector<uint8_t> groove = save(pGroove, "valid-groove.ptn");

    // Damaged copies: cut short, a huge event count, another class's chunk, a groove clip cut.
    write("midi-cut.ptn", std::vector<uint8_t>(midi.begin(), midi.begin() + static_cast<std::ptrdiff_t>(midi.size() / 2)));
    std::vector<uint8_t> bad = midi;
    // One bit changes and the length in bytes 0 to 7 stays as it was, so this seed differs from
    // the valid one in its class alone.
    bad[8] ^= 0x01;   // the tag's class id
    write("midi-other-class.ptn", bad);
    // Starts again from the valid bytes; otherwise the changed class id would carry over into this
    // seed.
    bad = midi;
    for (size_t i = 0; i < 8; ++i)
        bad[i] = 0xFF;   // the chunk's length
    write("midi-length-huge.ptn", bad);
    write("groove-clip-cut.ptn", std::vector<uint8_t>(groove.begin(), groove.end() - 600));
    write("empty.ptn", {});
}
