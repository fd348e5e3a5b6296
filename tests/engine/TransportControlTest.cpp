// The transport's control: loop edits and pending loops, play past the loop end, the preview
// mode, the transport chunk (class 0x6018, versions 0 and 1) byte for byte, and the engine's
// error texts with their notice to the main window.

#include "CAppConfig.h"
#include "CBufMatcher.h"
#include "ComApi.h"
#include "CMidiDoc.h"
#include "CTransport.h"
#include "EngineClasses.h"
#include "EngineTestSupport.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace enginetest;

namespace
{

    void Put(std::vector<BYTE>& v, const void* p, size_t cb)
    {
        v.insert(v.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + cb);
    }

    template <typename T>
    void Put(std::vector<BYTE>& v, T value)
    {
        Put(v, &value, sizeof(value));
    }

    // A chunk: the 64-bit length (header included), the tag, the data.
    std::vector<BYTE> Chunk(DWORD dwTag, const std::vector<BYTE>& data)
    {
        std::vector<BYTE> v;
        Put(v, static_cast<ULONGLONG>(12 + data.size()));
        Put(v, dwTag);
        v.insert(v.end(), data.begin(), data.end());
        return v;
    }

    // The transport chunk as the Part lays it out.
    std::vector<BYTE> TransportChunk(LONG lTick, LONG lRender, BYTE bLoopOn, LONG lStart, LONG lEnd, LONG lMetronome, LONG lCountIn,
                                     BYTE bBeats)
    {
        std::vector<BYTE> v0;
        Put(v0, BYTE{0});
        Put(v0, lTick);
        Put(v0, lRender);
        Put(v0, bLoopOn);
        Put(v0, lStart);
        Put(v0, lEnd);
        v0.resize(v0.size() + 16, 0);
        std::vector<BYTE> v1;
        Put(v1, lMetronome);
        Put(v1, lCountIn);
        Put(v1, bBeats);
        v1.resize(v1.size() + 16, 0);
        std::vector<BYTE> inner = Chunk(0x60180000, v0);
        const std::vector<BYTE> second = Chunk(0x60180001, v1);
        inner.insert(inner.end(), second.begin(), second.end());
        return Chunk(0x60180001, inner);
    }

    std::vector<BYTE> Save(CTransport* pTransport)
    {
        CTestMemStream stream;
        EXPECT_EQ(S_OK, pTransport->GetPersist()->Save(&stream, TRUE));
        return stream.Data();
    }

    HRESULT Load(CTransport* pTransport, const std::vector<BYTE>& bytes)
    {
        CTestMemStream stream(bytes);
        return pTransport->GetPersist()->Load(&stream);
    }

    // A transport with a document for its conversions, without an engine.
    class TransportLoopTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            RegisterEngineClasses();
            // The document's main bus makes its buffer matcher by class id.
            ASSERT_EQ(S_OK, RegisterBufMatcherClass(&m_dwMatcherCookie));
            m_pTransport = GetTransport();
            ASSERT_NE(nullptr, m_pTransport);
            CMidiDoc::ResetIdCounters();
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
        }
        void TearDown() override
        {
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
            DestroyTransport();
            if (m_dwMatcherCookie != 0)
                CoRevokeClassObject(m_dwMatcherCookie);
        }

        DWORD m_dwMatcherCookie = 0;
        CTransport* m_pTransport = nullptr;
        CMidiDoc* m_pDoc = nullptr;
    };
}

TEST_F(TransportLoopTest, LoopEditsKeepAQuarterNoteAtLeast)
{
    ASSERT_EQ(S_OK, m_pTransport->SetLoop(0, 500, TRUE, FALSE));
    ASSERT_EQ(S_OK, m_pTransport->SetLoopStart(100, FALSE));
    EXPECT_EQ(0, m_pTransport->GetLoopStart(FALSE));
    EXPECT_EQ(960, m_pTransport->GetLoopEnd(FALSE));

    ASSERT_EQ(S_OK, m_pTransport->SetLoop(0, 3840, TRUE, FALSE));
    ASSERT_EQ(S_OK, m_pTransport->SetLoopEnd(100, FALSE));
    EXPECT_EQ(960, m_pTransport->GetLoopEnd(FALSE));

    // SetLoop stores the end as given; the effective end is a quarter note after the start.
    ASSERT_EQ(S_OK, m_pTransport->SetLoop(0, 100, TRUE, FALSE));
    EXPECT_EQ(960, m_pTransport->GetLoopEnd(FALSE));
    const std::vector<BYTE> saved = Save(m_pTransport);
    LONG lStoredEnd = 0;
    std::memcpy(&lStoredEnd, &saved[12 + 12 + 1 + 4 + 4 + 1 + 4], 4);
    EXPECT_EQ(100, lStoredEnd);

    // The loop in samples: the stored start and end, and checked, the effective end.
    LONGLONG llStart = -1;
    LONGLONG llEnd = -1;
    ASSERT_EQ(S_OK, m_pTransport->GetLoopSamplesChecked(&llStart, &llEnd));
    EXPECT_EQ(0, llStart);
    EXPECT_EQ(22050, llEnd);
    EXPECT_EQ(E_POINTER, m_pTransport->GetLoopSamplesChecked(nullptr, &llEnd));
}

TEST_F(TransportLoopTest, PendingLoopEditsShowUntilCommittedOrCancelled)
{
    ASSERT_EQ(S_OK, m_pTransport->SetLoop(960, 3840, FALSE, FALSE));
    ASSERT_EQ(S_OK, m_pTransport->SetPendingLoopStart(1920));
    EXPECT_EQ(1, m_pTransport->GetPendingLoopState());
    EXPECT_EQ(1920, m_pTransport->GetLoopStart(TRUE));
    EXPECT_EQ(960, m_pTransport->GetLoopStart(FALSE));
    EXPECT_EQ(3840, m_pTransport->GetLoopEnd(TRUE));
    ASSERT_EQ(S_OK, m_pTransport->SetPendingLoopEnd(7680));
    ASSERT_EQ(S_OK, m_pTransport->SetPendingLoop(1920, 7680, TRUE));
    EXPECT_TRUE(m_pTransport->IsLoopOn(TRUE));
    EXPECT_FALSE(m_pTransport->IsLoopOn(FALSE));
    ASSERT_EQ(S_OK, m_pTransport->CancelPendingLoop());
    EXPECT_EQ(0, m_pTransport->GetPendingLoopState());
    EXPECT_EQ(960, m_pTransport->GetLoopStart(TRUE));

    ASSERT_EQ(S_OK, m_pTransport->SetPendingLoop(1920, 7680, TRUE));
    ASSERT_EQ(S_OK, m_pTransport->CommitPendingLoop());
    EXPECT_EQ(0, m_pTransport->GetPendingLoopState());
    EXPECT_EQ(1920, m_pTransport->GetLoopStart(FALSE));
    EXPECT_EQ(7680, m_pTransport->GetLoopEnd(FALSE));
    EXPECT_TRUE(m_pTransport->IsLoopOn(FALSE));
}

TEST_F(TransportLoopTest, TheChunkIsWrittenAsTheLayoutSaysAndReadBack)
{
    ASSERT_EQ(S_OK, m_pTransport->SetLoop(960, 4800, TRUE, FALSE));
    m_pTransport->SetCurrentTick(1920);
    ASSERT_EQ(S_OK, m_pTransport->SetMetronomeMode(2));
    ASSERT_EQ(S_OK, m_pTransport->SetCountInBeats(3));
    EXPECT_EQ(TransportChunk(1920, 0, 1, 960, 4800, 2, 1, 3), Save(m_pTransport));

    // Switched off with 8 beats: the beats switch it on, the saved switch then off again.
    const std::vector<BYTE> off = TransportChunk(3840, 3842, 0, 0, 1920, 1, 0, 8);
    ASSERT_EQ(S_OK, Load(m_pTransport, off));
    EXPECT_EQ(3840, m_pTransport->GetCurrentTick());
    EXPECT_EQ(3842, m_pTransport->GetRenderTick());
    EXPECT_FALSE(m_pTransport->IsCountInEnabled());
    EXPECT_EQ(8, m_pTransport->GetCountInBeats());
    EXPECT_EQ(1, m_pTransport->GetMetronomeMode());
    EXPECT_FALSE(m_pTransport->IsLoopOn(FALSE));
    EXPECT_EQ(1920, m_pTransport->GetLoopEnd(TRUE));
    EXPECT_EQ(off, Save(m_pTransport));

    // Another version is refused.
    std::vector<BYTE> v2 = Chunk(0x60180002, std::vector<BYTE>(25, 0));
    EXPECT_TRUE(FAILED(Load(m_pTransport, v2)));
}

TEST(TransportPlayTest, PlayPastTheLoopEndPlaysOnUntilTheLoopIsSetAgain)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers();
    CTransport* pTransport = engine.Transport();
    ASSERT_EQ(S_OK, pTransport->SetLoop(0, 960, TRUE, FALSE));
    ASSERT_EQ(S_OK, pTransport->Locate(1920));
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_FALSE(pTransport->IsLoopOn(FALSE));
    EXPECT_EQ(60, engine.RunBuffers(60));   // 0.6 s: 1.2 quarter notes
    EXPECT_GT(pTransport->GetCurrentTick(), 1920 + 960);
    EXPECT_TRUE(FakeMidiRecorder()->m_wraps.empty());
    ASSERT_EQ(S_OK, pTransport->SetLoop(0, 960, TRUE, TRUE));
    EXPECT_TRUE(pTransport->IsLoopOn(FALSE));
    // Outside the loop while playing: the transport jumps into it.
    EXPECT_LT(pTransport->GetCurrentTick(), 960);
    EXPECT_EQ(S_OK, pTransport->Stop());
}

TEST(TransportPlayTest, ThePreviewToggledOffStopsAndReturnsWhereItStarted)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers();
    CTransport* pTransport = engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Locate(1920));
    ASSERT_EQ(S_OK, pTransport->TogglePreview());
    EXPECT_TRUE(pTransport->IsPlaying());
    EXPECT_FALSE(pTransport->IsSongPlay());
    EXPECT_EQ(4, pTransport->GetPlayMode());
    EXPECT_EQ(0, pTransport->GetCurrentTick());
    EXPECT_EQ(20, engine.RunBuffers(20));
    EXPECT_GT(pTransport->GetCurrentTick(), 0);
    // Pattern play on top toggles a bit; toggled off again, only the preview plays.
    ASSERT_EQ(S_OK, pTransport->TogglePlay());
    EXPECT_EQ(5, pTransport->GetPlayMode());
    ASSERT_EQ(S_OK, pTransport->TogglePlay());
    EXPECT_EQ(4, pTransport->GetPlayMode());
    ASSERT_EQ(S_OK, pTransport->TogglePreview());
    EXPECT_FALSE(pTransport->IsPlaying());
    EXPECT_EQ(0, pTransport->GetPlayMode());
    EXPECT_EQ(1920, pTransport->GetCurrentTick());
}

TEST(TransportPlayTest, WhileRecordingTheLoopStaysAndLocateIsRefused)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers();
    CTransport* pTransport = engine.Transport();
    FakeMidiRecorder()->m_bRecording = TRUE;
    EXPECT_EQ(S_FALSE, pTransport->SetLoop(0, 1920, TRUE, FALSE));
    EXPECT_EQ(S_FALSE, pTransport->SetPendingLoopStart(960));
    EXPECT_EQ(S_FALSE, pTransport->SetLoopStart(960, FALSE));
    EXPECT_EQ(E_UNEXPECTED, pTransport->Locate(960));
    EXPECT_FALSE(pTransport->IsLoopOn(FALSE));
    FakeMidiRecorder()->m_bRecording = FALSE;
}

TEST(TransportPlayTest, PlayWithoutADeviceFails)
{
    CEngineHarness engine;
    GetAppConfig()->SetDriverType(2);   // no ASIO device
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
    engine.ProfileWdm();
    ASSERT_EQ(S_OK, engine.BringUp());
    engine.MakeDocument();
    EXPECT_EQ(E_FAIL, engine.Transport()->Play());
    EXPECT_FALSE(engine.Transport()->IsPlaying());
}

// The first text of a batch posts the engine-error notice once, whichever thread adds it; texts
// added while the main window shows the batch stay and are posted again once it has taken what
// it showed; texts that found no main window are posted when there is one.
TEST(TransportErrorsTest, EachBatchOfTextsIsPostedOnceAndNoTextIsLostWhileOneIsShown)
{
    CEngineHarness engine;
    CTransport* pTransport = engine.Transport();
    ASSERT_EQ(S_OK, pTransport->ClearErrorList());
    const std::pair<UINT, WPARAM> notice{CTransport::kMsgEngineErrors, CTransport::kErrorsCollected};
    auto texts = [&] {
        std::vector<CString> list;
        EXPECT_EQ(S_OK, pTransport->GetErrorList(&list));
        return list;
    };
    auto notices = [&] {
        const std::vector<std::pair<UINT, WPARAM>> posts = Posts();
        return static_cast<size_t>(std::count(posts.begin(), posts.end(), notice));
    };
    const size_t nBefore = Posts().size();

    // Four threads adding at once (the disk thread, a recorder's stop, ...): one notice.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                EXPECT_EQ(S_OK, pTransport->AddError(0xC0000116, nullptr, nullptr));
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nBefore + 1, Posts().size());
    EXPECT_EQ(1u, notices());
    ASSERT_EQ(100u, texts().size());
    EXPECT_EQ(CString(u"Unable to create new audio file for recording."), texts()[0]);

    // The main window shows the 100; meanwhile one more arrives, unposted. Taking the shown ones
    // leaves it and posts it; taking it too posts nothing.
    const size_t nShown = texts().size();
    ASSERT_EQ(S_OK, pTransport->AddError(0xC0000103, u"/take.wav", nullptr));
    EXPECT_EQ(1u, notices());
    ASSERT_EQ(S_OK, pTransport->ClearShownErrors(nShown));
    EXPECT_EQ(std::vector<CString>{CString(u"RIFF File Create failed:\n/take.wav")}, texts());
    EXPECT_EQ(2u, notices());
    ASSERT_EQ(S_OK, pTransport->ClearShownErrors(1));
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(2u, notices());

    // No main window: each text tries. Once there is one, the texts waiting are posted once,
    // and hold the next text back.
    Ui().bPostAnswer = FALSE;
    ASSERT_EQ(S_OK, pTransport->AddErrorText(u"a"));
    ASSERT_EQ(S_OK, pTransport->AddErrorText(u"b"));
    EXPECT_EQ(4u, notices());
    Ui().bPostAnswer = TRUE;
    EXPECT_EQ(S_OK, pTransport->PostWaitingErrors());
    EXPECT_EQ(S_FALSE, pTransport->PostWaitingErrors());
    ASSERT_EQ(S_OK, pTransport->AddErrorText(u"c"));
    EXPECT_EQ(5u, notices());
    EXPECT_EQ(3u, texts().size());

    // Emptied outright, nothing waits and the next text is a new batch.
    ASSERT_EQ(S_OK, pTransport->ClearErrorList());
    EXPECT_EQ(S_FALSE, pTransport->PostWaitingErrors());
    ASSERT_EQ(S_OK, pTransport->AddErrorText(u"e"));
    EXPECT_EQ(6u, notices());
    ASSERT_EQ(S_OK, pTransport->ClearErrorList());
}
