// Freezing a track's output, heard at the virtual sound card: the document's own graph plays a
// track of the test synth live; the freeze renders the output offline into a wave file of the
// project's folder, which the branch then plays in the instrument's place, sample for sample as
// the instrument sounded, beside the other tracks, which come back as they were; undo and redo
// take the frozen audio away and render it again; the project keeps the frozen output byte for
// byte through a save and a load.

#include "AudioEventHooks.h"
#include "CAppConfig.h"
#include "CAudEvent.h"
#include "CAudEventImp.h"
#include "CCommandHistory.h"
#include "CDiskReader.h"
#include "CDiskReaderDriver.h"
#include "CMidiDoc.h"
#include "CMvFile.h"
#include "CNivoEvent.h"
#include "COutputBranch.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CProjectFileBinding.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "RenderChecks.h"
#include "TestEnvironment.h"
#include "TestPlugIns.h"
#include "Utf16To8.h"
#include "Waits.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>

using namespace enginetest;

namespace
{
    constexpr LONG kRate = 44100;
    constexpr LONG kBufferFrames = 882;   // 20 ms
    // Two notes of the test synth's square tone at 120 BPM (960 ticks a beat of 22050 frames).
    constexpr LONG kPatternTicks = 3840;
    constexpr LONGLONG kRangeFrames = 88200;
    constexpr LONGLONG kTailFrames = 3 * kRate;   // the default tail of 3 seconds
    constexpr LONGLONG kPlayFrames = kRangeFrames + 22050;

    class FreezePlaybackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            m_project = TestEnvironment::ScratchDir() + "/frozen-project";
            std::filesystem::remove_all(m_project);
            std::filesystem::create_directories(m_project);
            m_engine.UseSpeakers(size_t{1} << 23);
            GetAppConfig()->SetBufferMsec(20);
            ASSERT_EQ(S_OK, m_engine.BringUp());
            m_pDocument = m_engine.MakeDocument();
            m_pDocument->SetPathName(WaveTest::Win(m_project).c_str());
            m_pTransport = m_engine.Transport();
            ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDocument, m_pDocument->NextTrackId(), &CLSID_TestSynth1,
                                                         u"Synth", &m_pTrack));
            ASSERT_EQ(S_OK, m_pDocument->AddTrack(m_pTrack, nullptr));
            ASSERT_EQ(S_OK, m_pDocument->SetActiveContainer(m_pTrack->GetId(), FALSE, nullptr));
            // Only the notes sound, only through the main bus.
            ITestPlugIn* pTest = testplugins::QueryTest(m_pTrack->GetSynth(0)->GetFilter());
            ASSERT_NE(nullptr, pTest);
            pTest->SetLevel(0, 0.0f);
            pTest->Release();
            for (int s = 0; s < OUTPUT_BRANCH_SEND_COUNT; ++s)
                ASSERT_TRUE(SUCCEEDED(m_pTrack->GetOutputBranch(0)->SetSendEnabled(s, FALSE)));
            AddNotes();
            m_pTransport->UpdateEngine();
            ASSERT_TRUE(m_pTransport->IsDeviceOpen());
            ASSERT_EQ(kBufferFrames, m_pTransport->GetBufferFrames());
        }

        void TearDown() override
        {
            GetCommandHistory()->Clear();
            m_engine.TearDown();
            testplugins::RevokeTestPlugIns();
            std::filesystem::remove_all(m_project);
        }

        // A pattern of two notes (at beats 0 and 2, a beat long, keys 69 and 76) on the track.
        void AddNotes() { AddNotesTo(m_pTrack, {{0, 69}, {1920, 76}}); }

        // A pattern of notes a beat long, (tick, key) each, on a track.
        void AddNotesTo(CTrack* pTrack, std::initializer_list<std::pair<LONG, BYTE>> notes, BYTE bVelocity = 127)
        {
            CPattern* pPattern = nullptr;
            ASSERT_EQ(S_OK, CPattern::Create(CPattern::GetNextFreeId(), 0, &pPattern));
            ASSERT_EQ(S_OK, pPattern->SetDuration(kPatternTicks));
            for (auto [lTick, bKey] : notes)
            {
                CNivoEvent note(NIVO_NOTE);
                note.SetTime(lTick);
                note.note.bKey = bKey;
                note.note.bVelocity = bVelocity;
                note.note.dwDuration = 960;
                ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
            }
            ASSERT_EQ(S_OK, m_pDocument->AddPattern(pPattern, nullptr));
            CPatternInstance instance(pPattern);
            ASSERT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));
        }

        LONG NotesTheSynthGot() { return NotesTheSynthGot(m_pTrack); }

        static LONG NotesTheSynthGot(CTrack* pTrack)
        {
            ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
            if (!pTest)
                return -1;
            const LONG lNotes = pTest->Query(testplugins::kNotes, 0);
            pTest->Release();
            return lNotes;
        }

        // The song from tick 0 at the card: each buffer once the disk reader has served what the
        // last one asked for. The left samples (the right ones are the same).
        std::vector<SHORT> Play()
        {
            m_pTransport->UpdateEngine();
            EXPECT_EQ(S_OK, m_pTransport->LocateAndRestart(0, TRUE));
            auto* pDriver = static_cast<CDiskReaderDriver*>(m_pTransport->GetDiskReaderDriver());
            CDiskReader* pReader = pDriver ? pDriver->GetReader() : nullptr;
            EXPECT_NE(nullptr, pReader);
            m_engine.Card(kDriverWdm).TakePlayed();
            ResetMissingStreamFrames();
            EXPECT_EQ(S_OK, m_pTransport->Play());
            const LONG lBuffers = static_cast<LONG>((kPlayFrames + kBufferFrames - 1) / kBufferFrames) + kWdmPrerollBuffers;
            for (LONG i = 0; i < lBuffers && pReader; ++i)
            {
                EXPECT_TRUE(Waits::Until([&] {
                    return pReader->GetOwedPasses() == 0 && !pReader->IsRefreshPending() && !pReader->IsPassRunning();
                }));
                EXPECT_EQ(1, m_engine.RunBuffers(1)) << "buffer " << i;
            }
            EXPECT_EQ(S_OK, m_pTransport->Stop());
            EXPECT_EQ(0, GetMissingStreamFrames());
            std::vector<BYTE> played = m_engine.Card(kDriverWdm).TakePlayed();
            const size_t nPreroll = static_cast<size_t>(kWdmPrerollBuffers) * kBufferFrames * 4;
            std::vector<SHORT> left;
            int nApart = 0;
            for (size_t f = nPreroll / 4; f < played.size() / 4; ++f)
            {
                left.push_back(Sample16(played, f, 1, 0, 0));
                nApart += std::abs(Sample16(played, f, 1, 0, 0) - Sample16(played, f, 1, 0, 1)) > 6;
            }
            EXPECT_EQ(0, nApart);
            EXPECT_GE(static_cast<LONGLONG>(left.size()), kPlayFrames);
            return left;
        }

        // The frames where the two plays differ by more than the dither (the card's, and the
        // frozen file's), the first few named.
        static int Differences(const std::vector<SHORT>& live, const std::vector<SHORT>& frozen)
        {
            int nWrong = 0;
            for (LONGLONG f = 0; f < kPlayFrames && f < static_cast<LONGLONG>(std::min(live.size(), frozen.size())); ++f)
            {
                if (std::abs(live[static_cast<size_t>(f)] - frozen[static_cast<size_t>(f)]) > 6 && nWrong++ < 8)
                    ADD_FAILURE() << "frame " << f << ": frozen " << frozen[static_cast<size_t>(f)] << ", live "
                                  << live[static_cast<size_t>(f)];
            }
            return nWrong;
        }

        COutputBranch* Branch() { return static_cast<COutputBranch*>(m_pTrack->GetOutputBranch(0)); }

        // The frozen wave files in the project's folder.
        std::vector<std::string> FrozenFiles()
        {
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(m_project))
            {
                if (entry.path().extension() == ".wav")
                    files.push_back(entry.path().filename().string());
            }
            return files;
        }

        HRESULT SaveProject(const std::string& path)
        {
            CProjectFileBinding::InstallProjectFileHooks();
            CProjectFileBinding binding(m_pDocument, &m_pDocument->GetSongTempoMap(), &m_pDocument->GetMeterKeySigMap());
            CMvFile root(m_pDocument, WaveTest::Win(path).c_str());
            return root.SaveToFile(nullptr);
        }

        HRESULT LoadProject(CMidiDoc* pDocument, const std::string& path)
        {
            CProjectFileBinding::InstallProjectFileHooks();
            CProjectFileBinding binding(pDocument, &pDocument->GetSongTempoMap(), &pDocument->GetMeterKeySigMap());
            CMvFile root(pDocument, WaveTest::Win(path).c_str());
            return root.LoadFromFile(nullptr);
        }

        static std::string FileBytes(const std::string& path)
        {
            std::ifstream in(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }

        CEngineHarness m_engine;
        std::string m_project;
        CMidiDoc* m_pDocument = nullptr;
        CTransport* m_pTransport = nullptr;
        CTrack* m_pTrack = nullptr;
    };
}


TEST_F(FreezePlaybackTest, AFrozenTrackSoundsAtTheCardAsItDidLiveAndComesBackAfterUndo)
{
    const std::vector<SHORT> live = Play();
    ASSERT_GT(NotesTheSynthGot(), 0);
    ASSERT_NE(0, *std::max_element(live.begin(), live.end()));

    // The freeze's render, block after block, allocates nothing and waits only where the load
    // throttle gives a busy machine time back: the tap's blocks are made before it starts and
    // reused.
    RenderChecks::Take();
    const LONG lThrottled = m_pTransport->GetThrottleSleeps();
    ASSERT_EQ(S_OK, m_pDocument->FreezeActiveTrack());
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(m_pTransport->GetThrottleSleeps() - lThrottled, counts.llBlockingWaits);
    ASSERT_TRUE(m_pTrack->IsFrozen());
    ASSERT_TRUE(m_pTrack->HasFrozenAudio());
    // One file named after the track and its output, one audio pattern of the range and the
    // tail, placed at the start of the range.
    const std::vector<std::string> files = FrozenFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(0u, files[0].find("Synth(ID" + std::to_string(m_pTrack->GetId()) + ") Out0")) << files[0];
    std::vector<CPattern*> patterns;
    ASSERT_EQ(S_OK, Branch()->GetAudioPatterns(&patterns));
    ASSERT_EQ(1u, patterns.size());
    EXPECT_EQ(kRangeFrames + kTailFrames, GetAudioEventHooks().pfnGetLength(patterns[0]->GetAudioEvent()));
    ASSERT_EQ(1u, Branch()->GetTimeline()->size());
    EXPECT_EQ(0, (*Branch()->GetTimeline())[0].GetStart());

    // The branch plays the file; the instrument is not asked for a note.
    const LONG lNotes = NotesTheSynthGot();
    const std::vector<SHORT> frozen = Play();
    EXPECT_EQ(lNotes, NotesTheSynthGot());
    EXPECT_EQ(0, Differences(live, frozen));

    // Undo: the track is live again, and the file the program made for it is gone.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_FALSE(m_pTrack->HasFrozenAudio());
    EXPECT_TRUE(FrozenFiles().empty()) << "the frozen file outlives the undo";
    const std::vector<SHORT> again = Play();
    EXPECT_FALSE(m_pTrack->IsFrozen());
    EXPECT_GT(NotesTheSynthGot(), lNotes);
    EXPECT_EQ(0, Differences(live, again));

    // Redo renders it again.
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    EXPECT_EQ(1u, FrozenFiles().size());
    EXPECT_TRUE(m_pTrack->IsFrozen());
    EXPECT_TRUE(m_pTrack->HasFrozenAudio());
    EXPECT_EQ(0, Differences(live, Play()));
}

TEST_F(FreezePlaybackTest, FreezingATrackGivesTheOtherTracksBackAsTheyWere)
{
    // A second track sounds on the beats the first is silent, through the main bus and one aux
    // send; a third was switched off by hand before the freeze.
    auto addTrack = [&](const char16_t* pszName, std::initializer_list<std::pair<LONG, BYTE>> notes) -> CTrack* {
        CTrack* pTrack = nullptr;
        EXPECT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDocument, m_pDocument->NextTrackId(), &CLSID_TestSynth1,
                                                     pszName, &pTrack));
        if (!pTrack)
            return nullptr;
        EXPECT_EQ(S_OK, m_pDocument->AddTrack(pTrack, nullptr));
        ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
        EXPECT_NE(nullptr, pTest);
        if (pTest)
        {
            pTest->SetLevel(0, 0.0f);
            pTest->Release();
        }
        AddNotesTo(pTrack, notes, 32);
        return pTrack;
    };
    CTrack* pOther = addTrack(u"Other", {{960, 72}, {2880, 79}});
    CTrack* pSilenced = addTrack(u"Silenced", {{960, 60}, {2880, 64}});
    ASSERT_NE(nullptr, pOther);
    ASSERT_NE(nullptr, pSilenced);
    IOutputBranch* pOtherBranch = pOther->GetOutputBranch(0);
    for (int s = 0; s < OUTPUT_BRANCH_SEND_COUNT; ++s)
        ASSERT_TRUE(SUCCEEDED(pOtherBranch->SetSendEnabled(s, s == 1)));
    ASSERT_EQ(S_OK, pSilenced->BypassInstrument(0, TRUE));
    ASSERT_EQ(S_OK, m_pDocument->SetActiveContainer(m_pTrack->GetId(), FALSE, nullptr));

    struct State
    {
        BOOL bTrackBypassed;
        BOOL bInstrumentBypassed;
        BOOL bOutputDisabled;
        std::vector<BOOL> sends;
        bool operator==(const State&) const = default;
    };
    auto stateOf = [](CTrack* pTrack) {
        State state{pTrack->IsBypassed(), pTrack->IsInstrumentBypassed(0), pTrack->GetOutputBranch(0)->IsOutputDisabled(), {}};
        for (int s = 0; s < OUTPUT_BRANCH_SEND_COUNT; ++s)
            state.sends.push_back(pTrack->GetOutputBranch(0)->IsSendEnabled(s));
        return state;
    };
    const State otherBefore = stateOf(pOther);
    const State silencedBefore = stateOf(pSilenced);
    ASSERT_FALSE(otherBefore.bInstrumentBypassed);
    ASSERT_TRUE(silencedBefore.bInstrumentBypassed);

    const std::vector<SHORT> live = Play();
    ASSERT_GT(NotesTheSynthGot(), 0);
    ASSERT_GT(NotesTheSynthGot(pOther), 0);
    // The second beat is the other track's alone: it is heard there, well below full scale, so
    // that it would show if the frozen file held it too.
    const SHORT nOtherPeak = *std::max_element(live.begin() + 22050, live.begin() + 44100);
    ASSERT_GT(nOtherPeak, 1000);
    ASSERT_LT(nOtherPeak, 16000);

    ASSERT_EQ(S_OK, m_pDocument->FreezeActiveTrack());
    ASSERT_TRUE(m_pTrack->IsFrozen());
    ASSERT_TRUE(m_pTrack->HasFrozenAudio());
    EXPECT_FALSE(pOther->IsFrozen());
    EXPECT_TRUE(stateOf(pOther) == otherBefore) << "the other track's branch is not as it was";
    EXPECT_TRUE(stateOf(pSilenced) == silencedBefore) << "the track switched off by hand is not as it was";

    // The frozen track plays its file, which holds its own notes only; the other track's
    // instrument plays again beside it, through its send as before; the third stays silent.
    const LONG lNotes = NotesTheSynthGot();
    const LONG lOtherNotes = NotesTheSynthGot(pOther);
    const std::vector<SHORT> frozen = Play();
    EXPECT_EQ(lNotes, NotesTheSynthGot());
    EXPECT_GT(NotesTheSynthGot(pOther), lOtherNotes);
    EXPECT_EQ(0, Differences(live, frozen));
}

TEST_F(FreezePlaybackTest, AProjectKeepsAFrozenOutputByteForByteAndPlaysItAfterLoading)
{
    const std::vector<SHORT> live = Play();
    ASSERT_EQ(S_OK, m_pTrack->Freeze());
    const std::string first = m_project + "/first.mvp";
    ASSERT_EQ(S_OK, SaveProject(first));

    // Into a document of its own, and saved from there: the same bytes.
    CMidiDoc* pLoaded = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pLoaded));
    pLoaded->SetPathName(WaveTest::Win(m_project).c_str());
    ASSERT_EQ(S_OK, LoadProject(pLoaded, first));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, pLoaded->GetTrackByIndex(0, &pTrack));
    EXPECT_TRUE(pTrack->IsFrozen());
    ASSERT_TRUE(pTrack->HasFrozenAudio());
    auto* pBranch = static_cast<COutputBranch*>(pTrack->GetOutputBranch(0));
    std::vector<CPattern*> patterns;
    ASSERT_EQ(S_OK, pBranch->GetAudioPatterns(&patterns));
    ASSERT_EQ(1u, patterns.size());
    ASSERT_NE(nullptr, patterns[0]->GetAudioEvent());
    EXPECT_EQ(kRangeFrames + kTailFrames, GetAudioEventHooks().pfnGetLength(patterns[0]->GetAudioEvent()));
    ASSERT_EQ(1u, pBranch->GetTimeline()->size());
    const std::string second = m_project + "/second.mvp";
    {
        CProjectFileBinding::InstallProjectFileHooks();
        CProjectFileBinding binding(pLoaded, &pLoaded->GetSongTempoMap(), &pLoaded->GetMeterKeySigMap());
        CMvFile root(pLoaded, WaveTest::Win(second).c_str());
        ASSERT_EQ(S_OK, root.SaveToFile(nullptr));
    }
    EXPECT_EQ(FileBytes(first), FileBytes(second));

    // The loaded document in the engine: its frozen output plays as the track did live. Only
    // through the main bus again: SetUp switched the sends off at the branch, which the project
    // does not keep (the track's send parameters it keeps are still on).
    for (int s = 0; s < OUTPUT_BRANCH_SEND_COUNT; ++s)
        ASSERT_TRUE(SUCCEEDED(pBranch->SetSendEnabled(s, FALSE)));
    CMidiDoc::SetOpenDocument(pLoaded);
    ASSERT_EQ(S_OK, GetTransport()->SetDocument(pLoaded));
    const std::vector<SHORT> loaded = Play();
    CMidiDoc::SetOpenDocument(m_pDocument);
    ASSERT_EQ(S_OK, GetTransport()->SetDocument(m_pDocument));
    CMidiDoc::ReleaseMidiDoc(&pLoaded);
    EXPECT_EQ(0, Differences(live, loaded));
    // The saved project keeps the file.
    EXPECT_EQ(1u, FrozenFiles().size());
}
