#include "ProjectLoaderFuzz.h"

#include "CAudEvent.h"
#include "CCommandHistory.h"
#include "CControlParamSet.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGroovePatternClips.h"
#include "CGroovePersistType.h"
#include "CWaveMem.h"
#include "FuzzDocument.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMvFile.h"
#include "CMvRCCommand.h"
#include "CNivoChain.h"
#include "COutputBranch.h"
#include "CPattern.h"
#include "CProjectFileBinding.h"
#include "CRCCommandMap.h"
#include "CTempoMap.h"
#include "CTrack.h"
#include "CTransport.h"
#include "IGroovePatternClips.h"
#include "InstrumentClassIds.h"
#include "PathApi.h"
#include "TestEnvironment.h"
#include "TestMemStream.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Every seed of the project loader's corpus goes through the fuzz entry point: the sanitizers
// of this build catch what a crash, a leak or undefined behaviour would be. Seeds whose names
// start with "valid" must load; every other seed must be refused or load with what is sound.

namespace
{
    std::filesystem::path SeedDir() { return std::filesystem::path(TestEnvironment::DataDir()) / "fuzz" / "project"; }

    std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A 16-bit mono wave file of 1000 frames (a ramp).
    void WriteWave(const std::string& path)
    {
        constexpr uint32_t kFrames = 1000;
        auto le = [](std::string& out, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        std::string riff = "RIFF";
        le(riff, 36 + kFrames * 2, 4);
        riff += "WAVEfmt ";
        le(riff, 16, 4);
        le(riff, 1, 2);       // PCM
        le(riff, 1, 2);       // mono
        le(riff, 44100, 4);
        le(riff, 88200, 4);
        le(riff, 2, 2);
        le(riff, 16, 2);
        riff += "data";
        le(riff, kFrames * 2, 4);
        for (uint32_t f = 0; f < kFrames; ++f)
            le(riff, f * 7, 2);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(riff.data(), static_cast<std::streamsize>(riff.size()));
    }

    // Where a groove pattern's clip stream lies in a saved project: its first byte, the clip's
    // audio (its format) and the event count after the audio.
    struct GrooveSeed
    {
        size_t clip = 0;
        size_t wave = 0;
        size_t eventCount = 0;
    };

    // A small project saved through the project file: two patterns, a master with a layer, a
    // second track, three tempo changes and a meter change; with audio, also two audio patterns
    // of one wave file of the project's folder and one of a second file (the audio block); with
    // a groove seed, also a groove pattern whose clip is read from a wave file (into a manager
    // of its own: no engine runs).
    std::vector<uint8_t> SaveSmallProject(bool bAudio = false, GrooveSeed* pGroove = nullptr)
    {
        CProjectFileBinding::InstallProjectFileHooks();
        CFuzzDocument document;
        CMidiDoc* pDoc = document.Get();
        EXPECT_NE(nullptr, pDoc);
        std::vector<uint8_t> bytes;
        {
            CTempoMap tempo;
            CMeterKeySigMap meter;
            EXPECT_EQ(S_OK, tempo.Insert(1, CTempo(3840, 9000)));
            EXPECT_EQ(S_OK, tempo.Insert(2, CTempo(7680, 15000)));
            EXPECT_EQ(S_OK, meter.Insert(1, CMeterKey(3, 7, 3, 1)));
            CProjectFileBinding binding(pDoc, &tempo, &meter);
            for (short nId = 0; nId < 2; ++nId)
            {
                CPattern* pPattern = nullptr;
                EXPECT_EQ(S_OK, CPattern::Create(nId, nId ? 2 : 0, &pPattern));
                CNivoEvent note(NIVO_NOTE);
                note.SetTime(480);
                EXPECT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
                EXPECT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
            }
            CTrack* pMaster = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pMaster)));
            EXPECT_EQ(S_OK, pDoc->AddTrack(pMaster, nullptr));
            CTrack* pLayer = nullptr;
            EXPECT_EQ(S_OK, CTrack::CreateLayerTrack(pDoc, pDoc->NextTrackId(), pMaster, &pLayer));
            EXPECT_EQ(S_OK, pDoc->AddTrack(pLayer, nullptr));
            if (bAudio)
            {
                const std::string folder = TestEnvironment::ScratchDir() + "/audio-seed";
                std::filesystem::create_directories(folder);
                WriteWave(folder + "/drums.wav");
                WriteWave(folder + "/bass.wav");
                CMidiDoc::SetOpenDocument(pDoc);
                // The engine converts the events' lengths through the document's tempo map.
                EXPECT_TRUE(SUCCEEDED(GetTransport()->SetDocument(pDoc)));
                pDoc->SetPathName(WindowsPathFromHost(folder.c_str()).c_str());
                const char* files[] = {"drums.wav", "drums.wav", "bass.wav"};
                for (short k = 0; k < 3; ++k)
                {
                    CPattern* pPattern = nullptr;
                    EXPECT_EQ(S_OK, CPattern::Create(static_cast<short>(2 + k), PATTERN_AUDIO, &pPattern));
                    const std::string file = folder + "/" + files[k];
                    EXPECT_EQ(S_OK, pPattern->LoadAudioFile(WindowsPathFromHost(file.c_str()).c_str())) << file;
                    EXPECT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
                }
            }
            CGrooveClip* pGrooveClip = nullptr;
            if (pGroove)
            {
                const std::string wave = TestEnvironment::ScratchDir() + "/groove.wav";
                WriteWave(wave);
                CPattern* pPattern = nullptr;
                EXPECT_EQ(S_OK, CPattern::Create(7, PATTERN_GROOVE, &pPattern));
                void* pv = nullptr;
                EXPECT_EQ(S_OK, pDoc->LoadGroovePatternClip(pPattern, WindowsPathFromHost(wave.c_str()).c_str(), &pv));
                EXPECT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
                pGrooveClip = static_cast<CGrooveClip*>(pv);
                EXPECT_TRUE(pGrooveClip && pGrooveClip->GetWave());
            }
            std::string path = TestEnvironment::ScratchDir() + "/small.mvp";
            CString strPath(path.c_str());
            CMvFile root(pDoc, strPath);
            EXPECT_EQ(S_OK, root.SaveToFile(nullptr));
            bytes = ReadAll(path);
            if (pGroove && pGrooveClip && pGrooveClip->GetWave())
            {
                // The clip's stream as the project wrote it (the project file's form).
                CTestMemStream clip;
                EXPECT_EQ(S_OK, GetGroovePatternClips()->SaveClipStream(7, &clip));
                const std::vector<BYTE>& clipBytes = clip.Data();
                CTestMemStream audio;
                EXPECT_EQ(S_OK, pGrooveClip->GetWave()->Save(&audio));
                const std::vector<BYTE>& waveBytes = audio.Data();
                const auto at = std::search(bytes.begin(), bytes.end(), clipBytes.begin(), clipBytes.end());
                EXPECT_NE(bytes.end(), at);
                pGroove->clip = static_cast<size_t>(at - bytes.begin());
                const auto wave = std::search(clipBytes.begin(), clipBytes.end(), waveBytes.begin(), waveBytes.end());
                EXPECT_NE(clipBytes.end(), wave);
                pGroove->wave = pGroove->clip + static_cast<size_t>(wave - clipBytes.begin());
                pGroove->eventCount = pGroove->wave + waveBytes.size();
            }
        }
        document.Release();
        // The document's release gave back its groove clip.
        EXPECT_EQ(nullptr, document.Manager().FindClip(7));
        return bytes;
    }

    // A project of plug-ins and remote control, saved through the project file: a track of the
    // two-output test synth (a state of its own) with a gain on its second output, a MIDI effect
    // in its chain and a knob (controller 74) on a parameter of its plug-in class, with that
    // class's assignment list, and the document's command map with "Play / Stop" on controller 20.
    std::vector<uint8_t> SavePlugInProject()
    {
        ProjectLoaderFuzzInstallPlugIns();
        CProjectFileBinding::InstallProjectFileHooks();
        CControlParamSet::GetClassAssignmentTable().clear();
        EXPECT_NE(nullptr, GetTransport());
        CFuzzDocument document;
        CMidiDoc* pDoc = document.Get();
        std::vector<uint8_t> bytes;
        {
            CTempoMap tempo;
            CMeterKeySigMap meter;
            CProjectFileBinding binding(pDoc, &tempo, &meter);
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_TestSynth2, u"Test Synth", &pTrack)));
            EXPECT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
            EXPECT_EQ(S_OK, static_cast<COutputBranch*>(pTrack->GetOutputBranch(1))->InsertEffect(0, CLSID_TestGain, u"Gain"));
            if (ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter()))
            {
                pTest->SetStateValue(4711);
                pTest->Release();
            }
            CNivoChain* pChain = CNivoChain::FromInterface(pTrack->GetNivoChain());
            EXPECT_NE(nullptr, pChain);
            if (pChain)
            {
                EXPECT_EQ(S_OK, pChain->CreatePlugIn(0, CLSID_TestTransposer, u"Transposer"));
            }
            // The knob.
            const GUID kClass = {0x9E9E9E9E, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
            const GUID kInstance = {0xAFAFAFAF, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
            DWORD dwFirst = 0;
            MP_PARAMINFO info = {};
            info.mpdMaxValue = 1.0f;
            EXPECT_EQ(S_OK, pTrack->GetParamHandle(kClass, kInstance, 2, &dwFirst));
            EXPECT_EQ(S_OK, pTrack->AddParam(dwFirst, info, 0.0f, TRUE));
            EXPECT_EQ(S_OK, pTrack->AddParam(dwFirst + 1, info, 0.0f, TRUE));
            CRCTarget* pKnob = nullptr;
            EXPECT_EQ(S_OK, pTrack->CreateRCParam(dwFirst + 1, &pKnob));
            if (pKnob)
            {
                pKnob->GetPattern().m_dwType = CMidiMsg::kController;
                pKnob->GetPattern().m_wNumber = 74;
                pKnob->GetPattern().m_nChannel = 2;
                pKnob->GetPattern().m_dwRange = 127;
                EXPECT_EQ(S_OK, pTrack->AddRCParam(dwFirst + 1, pKnob, nullptr));
            }
            EXPECT_EQ(S_OK, pTrack->SetClassAssignments({kClass, kInstance}, {1, 0}));
            // "Play / Stop".
            auto* pCommands = dynamic_cast<CRCCommandMap*>(pDoc->GetRCCommandMap());
            EXPECT_NE(nullptr, pCommands);
            CMvRCCommand* pCommand = nullptr;
            EXPECT_EQ(S_OK, CMvRCCommand::Create(&pCommand));
            if (pCommands && pCommand)
            {
                EXPECT_EQ(S_OK, pCommand->SetCommand(32801));
                pCommand->GetPattern().m_dwType = CMidiMsg::kController;
                pCommand->GetPattern().m_wNumber = 20;
                pCommand->GetPattern().m_dwRange = 127;
                EXPECT_EQ(S_OK, pCommands->AssignCommand(32801, pCommand, nullptr));
            }
            GetCommandHistory()->Clear();
            const std::string path = TestEnvironment::ScratchDir() + "/plug-ins.mvp";
            CMvFile root(pDoc, CString(path.c_str()));
            EXPECT_EQ(S_OK, root.SaveToFile(nullptr));
            bytes = ReadAll(path);
        }
        document.Release();
        DestroyTransport();
        CControlParamSet::GetClassAssignmentTable().clear();
        return bytes;
    }

    // Copies of a project with a groove pattern, damaged in its clip stream (named as their seed
    // files): cut inside the clip's audio, a huge event count, and an audio block alignment that
    // fits no channel count.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> DamagedGrooveCopies(const std::vector<uint8_t>& bytes,
                                                                                  const GrooveSeed& seed)
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> copies;
        copies.emplace_back("groove-clip-cut.mvp",
                            std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(seed.wave + 40)));
        std::vector<uint8_t> bad = bytes;
        for (size_t i = 0; i < 4; ++i)
            bad[seed.eventCount + i] = i == 3 ? 0x7F : 0xFF;
        copies.emplace_back("groove-event-count-huge.mvp", bad);
        bad = bytes;
        const size_t blockAlign = seed.wave + offsetof(WaveMemHeader, format) + offsetof(WAVEFORMATEX, nBlockAlign);
        bad[blockAlign] = 3;
        bad[blockAlign + 1] = 0;
        copies.emplace_back("groove-block-align-bad.mvp", bad);
        return copies;
    }
    // Opens the project file at the path and saves it at the other (a document without the
    // audio engine).
    HRESULT OpenAndSave(const std::string& from, const std::string& to)
    {
        CControlParamSet::GetClassAssignmentTable().clear();
        CFuzzDocument document;
        CMidiDoc* pDoc = document.Get();
        if (!pDoc)
            return E_OUTOFMEMORY;
        CTempoMap tempo;
        CMeterKeySigMap meter;
        CProjectFileBinding binding(pDoc, &tempo, &meter);
        CMvFile source(pDoc, CString(WindowsPathFromHost(from.c_str()).c_str()));
        HRESULT hr = source.LoadFromFile(nullptr);
        if (FAILED(hr))
            return hr;
        CMvFile target(pDoc, CString(WindowsPathFromHost(to.c_str()).c_str()));
        return target.SaveToFile(nullptr);
    }
}

TEST(ProjectLoaderSeeds, EverySeedLoadsOrIsRefusedWithoutHarm)
{
    ASSERT_TRUE(std::filesystem::is_directory(SeedDir())) << SeedDir();
    int nSeeds = 0;
    int nValid = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SeedDir()))
    {
        if (!entry.is_regular_file())
            continue;
        std::vector<uint8_t> bytes = ReadAll(entry.path());
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size())) << entry.path();
        // A load, and a load's failure report, leave the engine alone: a seed never changes how
        // the next one loads.
        EXPECT_EQ(nullptr, PeekTransport()) << entry.path();
        const std::string name = entry.path().filename().string();
        if (name.rfind("valid", 0) == 0)
        {
            EXPECT_EQ(S_OK, ProjectLoaderFuzzLastResult()) << name;
            ++nValid;
        }
        ++nSeeds;
    }
    EXPECT_GT(nSeeds, 0);
    EXPECT_GT(nValid, 0);
    DestroyTransport();
}

// Every project of the test data (the data projects and the seeds that must load) loads, and
// saved and opened again, saves to the same bytes: what the writer makes of a stored project is
// what it reads back.
TEST(ProjectLoaderSeeds, EveryValidProjectLoadsAndSavesAgainToTheSameBytes)
{
    ProjectLoaderFuzzInstallPlugIns();
    CProjectFileBinding::InstallProjectFileHooks();
    const std::filesystem::path projects = std::filesystem::path(TestEnvironment::DataDir()) / "projects";
    std::vector<std::filesystem::path> files;
    for (const auto& dir : {projects, SeedDir()})
    {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
        {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".mvp" && (dir == projects || name.rfind("valid", 0) == 0))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 5u);
    for (const auto& file : files)
    {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const std::string first = TestEnvironment::ScratchDir() + "/again-1-" + name;
        const std::string second = TestEnvironment::ScratchDir() + "/again-2-" + name;
        ASSERT_EQ(S_OK, OpenAndSave(file.string(), first));
        ASSERT_EQ(S_OK, OpenAndSave(first, second));
        const std::vector<uint8_t> saved = ReadAll(first);
        EXPECT_GT(saved.size(), 64u);
        EXPECT_EQ(saved, ReadAll(second));
    }
    DestroyTransport();
}

// A track's output values (volume, pan, sends and their switches) read where the branch has no
// parameters to take them (no engine runs here) are saved again as they were read, not as 0:
// each of the data project's two tracks stores the same values, volume 1 first.
TEST(ProjectLoaderSeeds, ATrackKeepsItsStoredOutputValuesWhereItsBranchHasNoParameters)
{
    ProjectLoaderFuzzInstallPlugIns();
    CProjectFileBinding::InstallProjectFileHooks();
    const std::filesystem::path file = std::filesystem::path(TestEnvironment::DataDir()) / "projects" / "TwoMidiTracks.mvp";
    const std::vector<uint8_t> stored = ReadAll(file);
    // The 45 values (4 bytes each) start with volume 1.0 and the pan of 0.795.
    const std::vector<uint8_t> first = {0x00, 0x00, 0x80, 0x3F, 0x2E, 0x97, 0x4B, 0x3F};
    auto at = std::search(stored.begin(), stored.end(), first.begin(), first.end());
    ASSERT_LE(at + 45 * 4, stored.end());
    const std::vector<uint8_t> values(at, at + 45 * 4);
    auto count = [&values](const std::vector<uint8_t>& bytes) {
        int n = 0;
        for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), values.begin(), values.end())) != bytes.end(); it += values.size())
            ++n;
        return n;
    };
    ASSERT_EQ(2, count(stored));
    const std::string saved = TestEnvironment::ScratchDir() + "/output-values.mvp";
    ASSERT_EQ(S_OK, OpenAndSave(file.string(), saved));
    EXPECT_EQ(2, count(ReadAll(saved)));
    const std::string again = TestEnvironment::ScratchDir() + "/output-values-again.mvp";
    ASSERT_EQ(S_OK, OpenAndSave(saved, again));
    EXPECT_EQ(2, count(ReadAll(again)));
    DestroyTransport();
}

TEST(ProjectLoaderSeeds, AFreshlySavedProjectAndItsDamagedCopiesGoThroughTheLoader)
{
    std::vector<uint8_t> bytes = SaveSmallProject();
    ASSERT_GT(bytes.size(), 64u);
    EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
    EXPECT_EQ(S_OK, ProjectLoaderFuzzLastResult());
    // Cuts and single flipped bits: every byte of the header, root and metrics, then every
    // third byte (a different bit each time).
    for (size_t n = 0; n < bytes.size(); n += (n < 256 ? 1 : 3))
    {
        LLVMFuzzerTestOneInput(bytes.data(), n);
        std::vector<uint8_t> flipped = bytes;
        flipped[n] ^= static_cast<uint8_t>(1u << (n % 8));
        LLVMFuzzerTestOneInput(flipped.data(), flipped.size());
    }
    DestroyTransport();
}

// A project with audio patterns (the audio layer installed for this test's loads): its audio
// block and the patterns' keys into it. Saved, it loads; cuts and flipped bits of the block
// load or fail with an error, never a crash or a leak.
TEST(ProjectLoaderSeeds, AProjectWithAudioAndItsDamagedCopiesGoThroughTheLoader)
{
    std::vector<uint8_t> bytes = SaveSmallProject(true);
    ASSERT_GT(bytes.size(), 64u);
    const std::string text(bytes.begin(), bytes.end());
    const size_t block = text.find("aud1");
    ASSERT_NE(std::string::npos, block);
    EXPECT_EQ(3, bytes[block + 8]);   // three events
    const size_t files = text.find("fref", block);
    ASSERT_NE(std::string::npos, files);
    EXPECT_EQ(2, bytes[files + 4]);   // two files
    EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
    EXPECT_EQ(S_OK, ProjectLoaderFuzzLastResult());
    // The block from its chunk's header to the end of its file list (the rest of the file is
    // the other test's): a cut in every fourth byte, and a flipped bit in every fifth byte of
    // the header, the records and the file count. (A load that gets as far as the files looks
    // for each by name, which is slow in a large folder: the cases are spread, and the names
    // left to the fuzz target.)
    const size_t last = std::min(bytes.size(), files + 8 + 2 * (4 + 64));
    for (size_t n = block - 16; n < last; ++n)
    {
        if (n % 4 == 0)
            LLVMFuzzerTestOneInput(bytes.data(), n);
        if (n >= files + 8 || n % 5 != 0)
            continue;
        std::vector<uint8_t> flipped = bytes;
        flipped[n] ^= static_cast<uint8_t>(1u << (n % 8));
        LLVMFuzzerTestOneInput(flipped.data(), flipped.size());
    }
    DestroyTransport();
}

// A project with a groove pattern: its clip stream (header, names, audio, events) is read by the
// loader without an engine. Saved, it loads; the damaged copies of the seed files are refused;
// cuts and flipped bits
// of the clip's header and of the bytes around its audio and events load or fail with an
// error, never a crash or a leak.
TEST(ProjectLoaderSeeds, AProjectWithAGroovePatternAndItsDamagedCopiesGoThroughTheLoader)
{
    GrooveSeed seed;
    const std::vector<uint8_t> bytes = SaveSmallProject(false, &seed);
    ASSERT_GT(seed.clip, 0u);
    ASSERT_GT(seed.eventCount, seed.wave);
    ASSERT_LE(seed.eventCount + 4, bytes.size());
    EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
    EXPECT_EQ(S_OK, ProjectLoaderFuzzLastResult());

    for (const auto& [name, input] : DamagedGrooveCopies(bytes, seed))
    {
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(input.data(), input.size())) << name;
        EXPECT_TRUE(FAILED(ProjectLoaderFuzzLastResult())) << name;
    }
    // The clip's header and names, the audio's header, and the event count with the first
    // events: a cut at every fourth byte, a flipped bit in every byte.
    auto inRange = [&](size_t n) {
        return (n >= seed.clip && n < seed.clip + 160) || (n >= seed.wave && n < seed.wave + sizeof(WaveMemHeader)) ||
               (n >= seed.eventCount && n < std::min(bytes.size(), seed.eventCount + 96));
    };
    for (size_t n = seed.clip; n < bytes.size(); ++n)
    {
        if (!inRange(n))
            continue;
        if (n % 4 == 0)
            LLVMFuzzerTestOneInput(bytes.data(), n);
        std::vector<uint8_t> flipped = bytes;
        flipped[n] ^= static_cast<uint8_t>(1u << (n % 8));
        LLVMFuzzerTestOneInput(flipped.data(), flipped.size());
    }
    DestroyTransport();
}

// A project of plug-ins and remote control: the remote-control maps and the command map are read
// (not refused as remote control nobody installed), and so are the plug-ins' states. Saved, it
// loads; cuts and flipped bits of it load or fail with an error, never a crash or a leak.
TEST(ProjectLoaderSeeds, AProjectWithRemoteControlAndPlugInsAndItsDamagedCopiesGoThroughTheLoader)
{
    const std::vector<uint8_t> bytes = SavePlugInProject();
    ASSERT_GT(bytes.size(), 64u);
    EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
    EXPECT_EQ(S_OK, ProjectLoaderFuzzLastResult());
    for (size_t n = 0; n < bytes.size(); n += 5)
    {
        LLVMFuzzerTestOneInput(bytes.data(), n);
        std::vector<uint8_t> flipped = bytes;
        flipped[n] ^= static_cast<uint8_t>(1u << (n % 8));
        LLVMFuzzerTestOneInput(flipped.data(), flipped.size());
    }
    DestroyTransport();
}

// Writes the corpus seeds into the source tree: run with --gtest_also_run_disabled_tests.
TEST(ProjectLoaderSeeds, DISABLED_WriteSeeds)
{
    std::vector<uint8_t> bytes = SaveSmallProject();
    ASSERT_FALSE(bytes.empty());
    auto write = [](const std::string& name, const std::vector<uint8_t>& data) {
        std::ofstream out(SeedDir() / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    };
    write("valid-small-project.mvp", bytes);
    write("truncated-header.mvp", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11));
    write("truncated-half.mvp", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));
    write("truncated-before-toc.mvp", std::vector<uint8_t>(bytes.begin(), bytes.end() - 20));
    // The table-of-contents position points past the end.
    std::vector<uint8_t> bad = bytes;
    for (int i = 12; i < 20; ++i)
        bad[static_cast<size_t>(i)] = 0xFF;
    write("toc-position-past-end.mvp", bad);
    // The root's signature damaged.
    bad = bytes;
    bad[24] ^= 0x20;
    write("bad-signature.mvp", bad);
    // Bit flips spread over the file.
    for (int k = 1; k <= 4; ++k)
    {
        bad = bytes;
        size_t pos = bytes.size() * static_cast<size_t>(k) / 5;
        bad[pos] ^= 0x80;
        bad[pos + 1] ^= 0x01;
        write("bitflip-" + std::to_string(k) + ".mvp", bad);
    }
    // The project with audio, and copies damaged in its audio block: cut inside the block, a
    // huge event count, a file count past the list, and a file record's name length past the end.
    const std::vector<uint8_t> audio = SaveSmallProject(true);
    write("valid-audio-project.mvp", audio);
    const std::string text(audio.begin(), audio.end());
    const size_t block = text.find("aud1");
    const size_t files = text.find("fref", block);
    ASSERT_NE(std::string::npos, files);
    write("audio-block-cut.mvp", std::vector<uint8_t>(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(block + 24)));
    bad = audio;
    for (size_t i = 8; i < 12; ++i)
        bad[block + i] = 0xFF;
    write("audio-event-count-huge.mvp", bad);
    bad = audio;
    bad[files + 4] = 0x7F;
    write("audio-file-count-past-list.mvp", bad);
    bad = audio;
    for (size_t i = 8; i < 12; ++i)
        bad[files + i] = 0xEE;
    write("audio-file-record-damaged.mvp", bad);
    // The project with a groove pattern, and copies damaged in its clip stream.
    GrooveSeed seed;
    const std::vector<uint8_t> groove = SaveSmallProject(false, &seed);
    ASSERT_GT(seed.eventCount, seed.wave);
    write("valid-groove-project.mvp", groove);
    for (const auto& [name, input] : DamagedGrooveCopies(groove, seed))
        write(name, input);
    // The project of plug-ins and remote control.
    write("valid-remote-control-and-plug-ins.mvp", SavePlugInProject());
}

// A longer search without libFuzzer: random mutations of the valid seed (flipped bits, stamped
// extreme values, cut and repeated ranges). Run with --gtest_also_run_disabled_tests;
// MORVANE_FUZZ_RUNS sets the number of inputs (default 20000).
TEST(ProjectLoaderSeeds, DISABLED_RandomMutations)
{
    std::vector<uint8_t> seed = SaveSmallProject();
    ASSERT_FALSE(seed.empty());
    const char* pszRuns = std::getenv("MORVANE_FUZZ_RUNS");
    const long lRuns = pszRuns ? std::atol(pszRuns) : 20000;
    std::mt19937 rng(12345);
    const uint32_t extremes[] = {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (long run = 0; run < lRuns; ++run)
    {
        std::vector<uint8_t> input = seed;
        const int nMutations = 1 + static_cast<int>(rng() % 4);
        for (int m = 0; m < nMutations && !input.empty(); ++m)
        {
            const size_t pos = rng() % input.size();
            switch (rng() % 4)
            {
            case 0:
                input[pos] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 1:
            {
                const uint32_t v = extremes[rng() % std::size(extremes)];
                for (size_t i = 0; i < 4 && pos + i < input.size(); ++i)
                    input[pos + i] = static_cast<uint8_t>(v >> (8 * i));
                break;
            }
            case 2:
                input.resize(pos);
                break;
            default:
            {
                const size_t len = std::min<size_t>(rng() % 64, input.size() - pos);
                std::vector<uint8_t> range(input.begin() + static_cast<std::ptrdiff_t>(pos),
                                           input.begin() + static_cast<std::ptrdiff_t>(pos + len));
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(rng() % input.size()), range.begin(), range.end());
                break;
            }
            }
        }
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(input.data(), input.size()));
    }
    DestroyTransport();
}
