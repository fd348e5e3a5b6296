// The audio recorder, recording what the virtual card captures from a wave file: loop passes
// placed as a pattern and layers, a track disarmed in the middle of a pass, a stop before the
// latency was captured, and too little disk space.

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

#include <filesystem>
#include <fstream>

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

        CEngineHarness m_engine;
        std::string m_project;
    };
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
    const CAudEvent* pFirst = reinterpret_cast<const CAudEvent*>(pEvent);
    EXPECT_FLOAT_EQ(Captured(882) / 32768.0f, pFirst->GetSample(0, 0));
    EXPECT_FLOAT_EQ(Captured(882 + 1000) / 32768.0f, pFirst->GetSample(1000, 0));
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
