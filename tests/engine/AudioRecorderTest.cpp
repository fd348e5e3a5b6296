// The audio recorder, recording what the virtual card captures from a wave file: loop passes
// placed as a pattern and layers, a track disarmed in the middle of a pass, a stop before the
// latency was captured, too little disk space, playing that leaves nothing on disk, the take
// files' bytes from their first sample, and a take file that cannot be made.

#include "AudioEventHooks.h"
#include "CAppConfig.h"
#include "CAudEvent.h"
#include "CAudioRecorder.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "EngineTestSupport.h"
#include "InstrumentClassIds.h"
#include "PathApi.h"
#include "Utf16To8.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace enginetest;

namespace
{

    // The captured signal: frame f holds (f mod 30000, -(f mod 30000)).
    SHORT Captured(LONGLONG f)
    {
        return static_cast<SHORT>(f % 30000);
    }

    // A 16-bit stereo wave file of the captured signal, long enough for every test.
    std::string MakeCaptureFile()
    {
        const std::string path = TestEnvironment::ScratchDir() + "/capture.wav";
        const uint32_t frames = 44100 * 8;
        std::ofstream out(path, std::ios::binary);
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + frames * 4);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(44100);
        u32(44100 * 4);
        u16(4);
        u16(16);
        out.write("data", 4);
        u32(frames * 4);
        for (uint32_t f = 0; f < frames; ++f)
        {
            u16(static_cast<uint16_t>(Captured(f)));
            u16(static_cast<uint16_t>(-Captured(f)));
        }
        return path;
    }

    class AudioRecorderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_project = TestEnvironment::ScratchDir() + "/project";
            std::filesystem::create_directories(m_project);
            m_engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
            m_engine.Card(kDriverWdm).AddInput(Endpoint(u"Line In", k44100Stereo16));
            ASSERT_EQ(S_OK, m_engine.Card(kDriverWdm).CaptureFromWaveFile(WindowsPathFromHost(MakeCaptureFile().c_str()).c_str(), TRUE));
            m_engine.ProfileWdm();
            GetAppConfig()->SetWDMInput(u"Line In");
            ASSERT_EQ(S_OK, m_engine.BringUp());
            CMidiDoc* pDoc = m_engine.MakeDocument();
            pDoc->SetPathName(WindowsPathFromHost(m_project.c_str()).c_str());
            m_engine.Transport()->UpdateEngine();
            ASSERT_TRUE(m_engine.Transport()->IsDeviceOpen());
            m_engine.BuildGraph();
            ASSERT_EQ(S_OK, m_engine.Transport()->LocateAndRestart(0, TRUE));
        }

        // An audio track (no instrument) with its input on, recording both channels.
        CTrack* AddAudioTrack(const char16_t* pszName)
        {
            CMidiDoc* pDoc = m_engine.Document();
            CTrack* pTrack = nullptr;
            EXPECT_EQ(S_OK, CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_NullSynth, u"", &pTrack));
            EXPECT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
            pTrack->SetName(pszName);
            EXPECT_TRUE(pTrack->HasNullSynth());
            EXPECT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
            return pTrack;
        }

        CAudioRecorder* Recorder() { return m_engine.Transport()->GetAudioRecorder(); }

        // The patterns of the track's timeline, in order.
        std::vector<CPattern*> PatternsOf(CTrack* pTrack)
        {
            std::vector<CPattern*> patterns;
            for (const CPatternInstance& instance : *pTrack->GetTimeline())
                patterns.push_back(instance.GetPattern());
            return patterns;
        }

        size_t RecordFolderFiles()
        {
            const std::string folder = m_project + "/Record";
            if (!std::filesystem::exists(folder))
                return 0;
            return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
        }

        // A project folder of this test alone (the scratch folder is the process's), the pass
        // reopened for it. Blocked: a file takes the record folder's name.
        std::string UseOwnProjectFolder(const std::string& name, bool bBlocked = false)
        {
            const std::string folder = TestEnvironment::ScratchDir() + "/" + name;
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            if (bBlocked)
                std::ofstream(folder + "/Record") << "not a folder";
            m_engine.Document()->SetPathName(WindowsPathFromHost(folder.c_str()).c_str());
            EXPECT_EQ(S_OK, m_engine.Transport()->Locate(0));
            EXPECT_TRUE(Recorder()->IsPassOpen());
            return folder;
        }

        static std::vector<std::string> Listing(const std::string& folder)
        {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        }

        CEngineHarness m_engine;
        std::string m_project;
    };

    // A wave file as it lies on disk: its format chunk and its sample data.
    struct WaveOnDisk
    {
        uint16_t channels = 0;
        uint32_t rate = 0;
        uint16_t bits = 0;
        std::vector<int16_t> samples;
    };

    WaveOnDisk ReadWave(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WaveOnDisk wave;
        auto u32 = [&](size_t at) {
            uint32_t v = 0;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        EXPECT_GE(bytes.size(), 12u);
        if (bytes.size() < 12)
            return wave;
        EXPECT_EQ(0, std::memcmp(bytes.data(), "RIFF", 4));
        EXPECT_EQ(0, std::memcmp(bytes.data() + 8, "WAVE", 4));
        for (size_t at = 12; at + 8 <= bytes.size();)
        {
            const uint32_t size = u32(at + 4);
            if (at + 8 + size > bytes.size())
            {
                ADD_FAILURE() << "a chunk runs past the end of " << path;
                break;
            }
            if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0)
            {
                std::memcpy(&wave.channels, bytes.data() + at + 10, 2);
                std::memcpy(&wave.rate, bytes.data() + at + 12, 4);
                std::memcpy(&wave.bits, bytes.data() + at + 22, 2);
            }
            else if (std::memcmp(bytes.data() + at, "data", 4) == 0)
            {
                wave.samples.resize(size / 2);
                std::memcpy(wave.samples.data(), bytes.data() + at + 8, wave.samples.size() * 2);
            }
            at += 8 + size + (size & 1);
        }
        return wave;
    }
}

TEST_F(AudioRecorderTest, ThreeLoopPassesGiveAPatternAndTwoLayersNamedByRound)
{
    CTrack* pTrack = AddAudioTrack(u"Vocals");
    CTransport* pTransport = m_engine.Transport();
    ASSERT_EQ(S_OK, pTransport->SetLoop(0, 960, TRUE, FALSE));   // 22050 samples: 50 buffers
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_EQ(S_OK, Recorder()->Arm());
    EXPECT_TRUE(Recorder()->IsRecordingAudio());
    // Two buffers of latency, then three passes.
    EXPECT_EQ(2 + 150, m_engine.RunBuffers(2 + 150));
    ASSERT_EQ(S_OK, pTransport->Stop());
    EXPECT_FALSE(Recorder()->IsRecordingAudio());
    EXPECT_FALSE(Recorder()->IsArmed());

    // The first pass on the track, the next two on two new layers after it.
    std::vector<CPattern*> first = PatternsOf(pTrack);
    ASSERT_EQ(1u, first.size());
    ASSERT_EQ(2u, pTrack->GetLayerSet().size());
    std::vector<CString> names{first[0]->GetName()};
    for (short nLayer : pTrack->GetLayerSet())
    {
        CTrack* pLayer = nullptr;
        ASSERT_EQ(S_OK, m_engine.Document()->GetTrack(nLayer, &pLayer));
        std::vector<CPattern*> patterns = PatternsOf(pLayer);
        ASSERT_EQ(1u, patterns.size());
        names.push_back(patterns[0]->GetName());
    }
    EXPECT_EQ(CString(u"Vocals - round 1"), names[0]);
    EXPECT_EQ(CString(u"Vocals - round 2"), names[1]);
    EXPECT_EQ(CString(u"Vocals - round 3"), names[2]);

    // Every pass starts at the loop start; the audio is what was captured after the latency.
    auto* pEvent = first[0]->GetAudioEvent();
    ASSERT_NE(nullptr, pEvent);
    EXPECT_EQ(22050, GetAudioEventHooks().pfnGetLength(pEvent));
    std::vector<float> frames(static_cast<size_t>(1001 * pEvent->GetChannelCount()));
    ASSERT_EQ(1, pEvent->ReadFramesFloat(0, 1001, frames.data()));
    EXPECT_FLOAT_EQ(Captured(882) / 32768.0f, frames[0]);
    EXPECT_FLOAT_EQ(Captured(882 + 1000) / 32768.0f, frames[static_cast<size_t>(1000 * pEvent->GetChannelCount())]);
    EXPECT_EQ(0, pTrack->GetTimeline()->at(0).GetStart());
    // The take file went to the project's folder; the record folder is gone.
    EXPECT_EQ(0u, RecordFolderFiles());
    EXPECT_TRUE(std::filesystem::exists(m_project + "/Vocals, Rec (1).wav"));
}

TEST_F(AudioRecorderTest, ATrackDisarmedInThePassEndsItsTakeThenAndTheOtherGoesOn)
{
    CTrack* pFirst = AddAudioTrack(u"Guitar");
    CTrack* pSecond = AddAudioTrack(u"Bass");
    CTransport* pTransport = m_engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_EQ(S_OK, Recorder()->Arm());
    EXPECT_EQ(2 + 20, m_engine.RunBuffers(2 + 20));
    ASSERT_EQ(S_OK, pSecond->SetMidiInputActive(FALSE));
    ASSERT_EQ(S_OK, Recorder()->Refresh());
    EXPECT_EQ(20, m_engine.RunBuffers(20));
    ASSERT_EQ(S_OK, pTransport->Stop());
    // Both tracks share one take file: two patterns cut from it.
    std::vector<CPattern*> guitar = PatternsOf(pFirst);
    std::vector<CPattern*> bass = PatternsOf(pSecond);
    ASSERT_EQ(1u, guitar.size());
    ASSERT_EQ(1u, bass.size());
    const CString strName = guitar[0]->GetName();
    // The take name lists its tracks in the order their takes ended: Bass first.
    EXPECT_EQ(CString(u"Bass Guitar"), strName) << Utf16ToUtf8(strName, static_cast<size_t>(strName.GetLength()));
    EXPECT_EQ(40 * 441, GetAudioEventHooks().pfnGetLength(guitar[0]->GetAudioEvent()));
    EXPECT_EQ(20 * 441, GetAudioEventHooks().pfnGetLength(bass[0]->GetAudioEvent()));
    EXPECT_TRUE(pFirst->GetLayerSet().empty());
}

TEST_F(AudioRecorderTest, AStopBeforeTheLatencyWasCapturedPlacesNothing)
{
    CTrack* pTrack = AddAudioTrack(u"Drums");
    CTransport* pTransport = m_engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Play());
    ASSERT_EQ(S_OK, Recorder()->Arm());
    EXPECT_EQ(1, m_engine.RunBuffers(1));
    EXPECT_EQ(1u, RecordFolderFiles() >= 1 ? 1u : 0u);
    ASSERT_TRUE(SUCCEEDED(pTransport->Stop()));
    EXPECT_TRUE(PatternsOf(pTrack).empty());
    EXPECT_EQ(0, m_engine.Document()->GetPatternCount());
    EXPECT_EQ(0u, RecordFolderFiles());
}

TEST_F(AudioRecorderTest, TooLittleDiskSpaceRefusesToArm)
{
    AddAudioTrack(u"Vocals");
    AudioFileServices services = GetAudioFileServices();
    services.pfnGetFreeSpace = [](LPCWSTR, ULONGLONG* pTotal, ULONGLONG* pFree) -> BOOL {
        *pTotal = 1000;
        *pFree = 100;   // fewer bytes than one buffer's frames
        return TRUE;
    };
    SetAudioFileServices(&services);
    CTransport* pTransport = m_engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Locate(0));
    EXPECT_TRUE(m_engine.Document()->GetAudioRecordingDisabled());
    EXPECT_EQ(S_FALSE, Recorder()->Arm());
    EXPECT_FALSE(Recorder()->IsArmed());
    ASSERT_EQ(1u, Ui().messages.size());
    EXPECT_EQ(CString(u"Not enough disk space to begin audio recording."), Ui().messages[0]);
}

TEST_F(AudioRecorderTest, ANewProjectPathEndsThePassAndTheNextRecordsInTheNewFolder)
{
    ASSERT_TRUE(Recorder()->IsPassOpen());
    EXPECT_LT(Recorder()->GetFilePath(2).Find(u"moved"), 0);
    const std::string moved = TestEnvironment::ScratchDir() + "/moved";
    std::filesystem::create_directories(moved);
    m_engine.Document()->SetPathName(WindowsPathFromHost(moved.c_str()).c_str());
    EXPECT_FALSE(Recorder()->IsPassOpen());
    ASSERT_EQ(S_OK, m_engine.Transport()->Locate(0));
    EXPECT_TRUE(Recorder()->IsPassOpen());
    EXPECT_GE(Recorder()->GetFilePath(2).Find(u"moved"), 0);
}

// Playing with an input selected opens the recorder's pass but makes nothing on disk: no record
// folder appears beside the project, through plays, locates and stops.
TEST_F(AudioRecorderTest, PlayingWithAnInputSelectedLeavesNothingBesideTheProject)
{
    const std::string folder = UseOwnProjectFolder("played");
    AddAudioTrack(u"Vocals");
    CTransport* pTransport = m_engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(20, m_engine.RunBuffers(20));
    ASSERT_EQ(S_OK, pTransport->Locate(0));
    EXPECT_TRUE(Recorder()->IsPassOpen());
    EXPECT_EQ(20, m_engine.RunBuffers(20));
    ASSERT_EQ(S_OK, pTransport->Stop());
    EXPECT_TRUE(Listing(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "/Record"));
    EXPECT_EQ(0, m_engine.Document()->GetPatternCount());
}

// Arming makes the take file of the armed input, and only that one; a second input armed while
// the first records gets its file then. Each placed file holds, on disk, the capture from its
// first recorded frame on, with nothing lost or doubled: the stereo file from the first frame
// after the latency, the left file from the buffer after its track was armed.
TEST_F(AudioRecorderTest, EachTakeFileIsMadeWhenItsInputIsArmedAndHoldsTheCaptureFromItsFirstFrame)
{
    const std::string folder = UseOwnProjectFolder("recorded");
    CTrack* pStereo = AddAudioTrack(u"Pair");
    CTransport* pTransport = m_engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(3, m_engine.RunBuffers(3));
    EXPECT_TRUE(Listing(folder).empty());
    ASSERT_EQ(S_OK, Recorder()->Arm());
    EXPECT_EQ(std::vector<std::string>{"Record"}, Listing(folder));
    EXPECT_EQ(std::vector<std::string>{"Rec 2.wav"}, Listing(folder + "/Record"));
    // The pass's latency was captured before arming: the stereo take starts with the next
    // buffer, frame 3 x 441.
    EXPECT_EQ(10, m_engine.RunBuffers(10));
    CTrack* pLeft = AddAudioTrack(u"Left");
    ASSERT_EQ(S_OK, pLeft->SetAudioInput(0));
    ASSERT_EQ(S_OK, Recorder()->Refresh());
    EXPECT_EQ((std::vector<std::string>{"Rec 0.wav", "Rec 2.wav"}), Listing(folder + "/Record"));
    EXPECT_EQ(200, m_engine.RunBuffers(200));
    ASSERT_EQ(S_OK, pTransport->Stop());
    EXPECT_FALSE(std::filesystem::exists(folder + "/Record"));

    struct Case
    {
        CTrack* pTrack;
        uint16_t channels;
        LONGLONG llFirst;   // the captured frame the file begins with
        LONGLONG llFrames;
    };
    for (const Case& c : {Case{pStereo, 2, 3 * 441, 210 * 441}, Case{pLeft, 1, 13 * 441, 200 * 441}})
    {
        SCOPED_TRACE(Utf16ToUtf8(c.pTrack->GetName(), static_cast<size_t>(c.pTrack->GetName().GetLength())));
        std::vector<CPattern*> patterns = PatternsOf(c.pTrack);
        ASSERT_EQ(1u, patterns.size());
        ASSERT_NE(nullptr, patterns[0]->GetAudioEvent());
        EXPECT_EQ(c.llFrames, GetAudioEventHooks().pfnGetLength(patterns[0]->GetAudioEvent()));
        // The file the pattern plays, in the project's folder, read back from the disk.
        ASSERT_EQ(1, patterns[0]->GetAudioEvent()->GetSegmentCount());
        const std::string path = HostPathFromWindows(patterns[0]->GetAudioEvent()->GetSegmentFilePath(0));
        EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical(path).parent_path());
        const WaveOnDisk wave = ReadWave(path);
        EXPECT_EQ(c.channels, wave.channels);
        EXPECT_EQ(44100u, wave.rate);
        EXPECT_EQ(16, wave.bits);
        ASSERT_EQ(static_cast<size_t>(c.llFrames * c.channels), wave.samples.size());
        size_t nWrong = 0;
        for (LONGLONG f = 0; f < c.llFrames; ++f)
        {
            const SHORT expected = Captured(c.llFirst + f);
            for (uint16_t ch = 0; ch < c.channels; ++ch)
            {
                if (wave.samples[static_cast<size_t>(f * c.channels + ch)] != (ch == 0 ? expected : static_cast<SHORT>(-expected)) &&
                    nWrong++ < 3)
                    ADD_FAILURE() << "frame " << f << " channel " << ch;
            }
        }
        EXPECT_EQ(0u, nWrong);
    }
}

// A take file that cannot be made (the record folder's name is taken by a file) leaves playback
// alone: play and locate work, arming reports the failure, arms no track and records nothing;
// the blocking file is untouched.
TEST_F(AudioRecorderTest, ATakeFileThatCannotBeMadeArmsNothingAndPlaybackGoesOn)
{
    const std::string folder = UseOwnProjectFolder("blocked", true);
    CTrack* pTrack = AddAudioTrack(u"Vocals");
    CTransport* pTransport = m_engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Locate(0));
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(5, m_engine.RunBuffers(5));
    ASSERT_EQ(S_OK, pTransport->ClearErrorList());
    ASSERT_EQ(S_OK, Recorder()->Arm());
    EXPECT_FALSE(Recorder()->IsRecordingAudio());
    std::vector<CString> errors;
    ASSERT_EQ(S_OK, pTransport->GetErrorList(&errors));
    EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(), CString(u"Unable to create new audio file for recording.")));
    // Arming again does not try (and report) the same file again within the pass.
    ASSERT_EQ(S_OK, pTransport->ClearErrorList());
    EXPECT_EQ(static_cast<HRESULT>(0x8CA00106), Recorder()->Refresh());
    ASSERT_EQ(S_OK, pTransport->GetErrorList(&errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(20, m_engine.RunBuffers(20));
    ASSERT_TRUE(SUCCEEDED(pTransport->Stop()));
    EXPECT_TRUE(PatternsOf(pTrack).empty());
    EXPECT_EQ(std::vector<std::string>{"Record"}, Listing(folder));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/Record"));
}

// With the pass closed while playing (the project was saved under a new name), arming makes no
// take file and arms no track: nothing could be written until the next locate opens a pass.
TEST_F(AudioRecorderTest, ArmingWhileNoPassIsOpenMakesNoFileAndRecordsNothing)
{
    const std::string folder = UseOwnProjectFolder("before");
    CTrack* pTrack = AddAudioTrack(u"Vocals");
    CTransport* pTransport = m_engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(5, m_engine.RunBuffers(5));
    const std::string renamed = TestEnvironment::ScratchDir() + "/renamed";
    std::filesystem::remove_all(renamed);
    std::filesystem::create_directories(renamed);
    m_engine.Document()->SetPathName(WindowsPathFromHost(renamed.c_str()).c_str());
    ASSERT_FALSE(Recorder()->IsPassOpen());
    ASSERT_EQ(S_OK, Recorder()->Arm());
    EXPECT_FALSE(Recorder()->IsRecordingAudio());
    EXPECT_EQ(10, m_engine.RunBuffers(10));
    ASSERT_TRUE(SUCCEEDED(pTransport->Stop()));
    EXPECT_TRUE(PatternsOf(pTrack).empty());
    EXPECT_TRUE(Listing(folder).empty());
    EXPECT_TRUE(Listing(renamed).empty());
}
