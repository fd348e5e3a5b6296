// The track's arpeggiator: made by class id and connected to the host site, its parameters in
// the track's set, the render stage after the MIDI-effect chain (the notes that reach the
// instrument's queue), the song's swing, and its object in the track chunk.
#include "ArpHarness.h"
#include "CArpeggiator.h"
#include "CMidiDoc.h"
#include "CNivoDataQueue.h"
#include "CNivoEventQueue.h"
#include "CNivoHostSite.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPersistArchive.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "CTransport.h"
#include "ComStream.h"
#include "IArpeggiator.h"
#include "InstrumentClassIds.h"
#include "PlugInClasses.h"
#include "PatternInstanceHooks.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace
{
    using arptest::Note;

    std::vector<BYTE> StreamBytes(IStream* pStream)
    {
        STATSTG stat = {};
        pStream->Stat(&stat, STATFLAG_NONAME);
        std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
        LARGE_INTEGER zero = {};
        pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ULONG cb = 0;
        pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &cb);
        return bytes;
    }

    class TrackArpeggiatorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_EQ(S_OK, RegisterPlugInClasses());
            CMidiDoc::ResetIdCounters();
            ASSERT_NE(nullptr, GetTransport());
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
            CMidiDoc::SetOpenDocument(m_pDoc);
            ASSERT_EQ(S_OK, CNivoHostSite::Create(&m_pSite));
            m_pSite->SetDocument(m_pDoc);
            m_context.bArrangementPlaying = TRUE;
        }
        void TearDown() override
        {
            for (CTrack*& p : m_loose)
                CTrack::Delete(&p);
            m_pSite->SetDocument(nullptr);
            CMidiDoc::SetOpenDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
            m_pSite->Release();
            DestroyTransport();
        }

        // A track whose arpeggiator is connected to the site, in the document.
        CTrack* AddTrack()
        {
            CTrack* pTrack = NewTrack(m_pDoc->NextTrackId(), TRUE);
            EXPECT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
            m_loose.pop_back();
            return pTrack;
        }
        // A track as loading makes one, with or without a connected arpeggiator.
        CTrack* NewTrack(short nId, BOOL bArpeggiator)
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, nId, nullptr, u"", &pTrack)));
            if (bArpeggiator)
            {
                EXPECT_EQ(S_OK, pTrack->GetArpeggiatorWrap()->Attach(static_cast<INivoTempoMap*>(m_pSite)));
            }
            m_loose.push_back(pTrack);
            return pTrack;
        }
        // An arpeggiator parameter through the track's set, in the parameter's own units.
        void SetArp(CTrack* pTrack, DWORD dwIndex, float fPlain)
        {
            DWORD dwFirst = 0;
            ASSERT_EQ(S_OK, pTrack->GetArpeggiatorBlock(&dwFirst));
            const CControlParamSet::CParamEntry* pEntry = pTrack->GetEntry(dwFirst + dwIndex);
            ASSERT_NE(nullptr, pEntry);
            const MP_PARAMINFO& info = pEntry->info;
            ASSERT_EQ(S_OK, pTrack->SetParamValue(dwFirst + dwIndex, (fPlain - info.mpdMinValue) / (info.mpdMaxValue - info.mpdMinValue)));
        }
        float ArpValue(CTrack* pTrack, DWORD dwIndex)
        {
            IMediaParams* pParams = nullptr;
            EXPECT_EQ(S_OK, pTrack->GetArpeggiatorWrap()->GetOwn()->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
            MP_DATA value = -1;
            pParams->GetParam(dwIndex, &value);
            pParams->Release();
            return value;
        }
        void PlaceChord(CTrack* pTrack, std::initializer_list<int> keys, LONG lLength)
        {
            CPattern* pPattern = nullptr;
            ASSERT_EQ(S_OK, CPattern::Create(m_nNextPattern++, 0, &pPattern));
            ASSERT_EQ(S_OK, pPattern->SetDuration(7680));
            for (int key : keys)
            {
                CNivoEvent e(NIVO_NOTE);
                e.SetTime(0);
                e.note.bKey = static_cast<BYTE>(key);
                e.note.bVelocity = 90;
                e.note.dwDuration = static_cast<DWORD>(lLength);
                ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
            }
            ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
            CPatternInstance instance(pPattern);
            instance.SetEnd(7680);
            instance.SetStart(0);
            CTimeline* pTimeline = pTrack->GetTimeline();
            ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
        }
        // The notes of the windows [t, t + step) from t0 to t1 as the instrument would read them.
        std::vector<Note> Play(CTrack* pTrack, LONG t0, LONG t1, LONG lStep = 480)
        {
            std::vector<Note> notes;
            EXPECT_EQ(S_OK, pTrack->OnStart(t0, m_context));
            for (LONG t = t0; t < t1; t += lStep)
            {
                CTrackRenderer* pRenderer = pTrack->GetRenderer();
                EXPECT_EQ(0, pRenderer->RenderWindow(t, t + lStep, m_context)) << t;
                CNivoEventQueue* pQueue = pRenderer->GetOutputQueue();
                for (LONG i = 0; i < pQueue->GetCount(); ++i)
                {
                    NivoEvent e;
                    pQueue->GetAt(i, &e);
                    if (e.lKind == NIVO_NOTE)
                        notes.push_back(Note{e.lTime, e.note.bKey, e.note.bVelocity, static_cast<LONG>(e.note.dwDuration), e.bChannel});
                }
            }
            return notes;
        }
        static std::vector<Note> Sounding(const std::vector<Note>& notes)
        {
            std::vector<Note> out;
            for (const Note& n : notes)
                if (n.velocity > 0)
                    out.push_back(n);
            return out;
        }
        HRESULT Save(CTrack* pTrack, IStream** ppStream)
        {
            EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, ppStream));
            CPersistArchive archive(*ppStream, TRUE, FALSE);
            return archive.SerializeObject(pTrack->AsPersistStreamInit());
        }
        HRESULT Load(CTrack* pTrack, IStream* pStream)
        {
            LARGE_INTEGER zero = {};
            pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
            CPersistArchive archive(pStream, FALSE, FALSE);
            return archive.SerializeObject(pTrack->AsPersistStreamInit());
        }

        CMidiDoc* m_pDoc = nullptr;
        CNivoHostSite* m_pSite = nullptr;
        TrackRenderContext m_context;
        short m_nNextPattern = 0;
        std::vector<CTrack*> m_loose;
    };
}

TEST_F(TrackArpeggiatorTest, AHeldChordReachesTheInstrumentAsAnArpeggio)
{
    // Off, the arpeggiator answers S_FALSE and the chain's output reaches the instrument as is.
    CTrack* pOff = AddTrack();
    PlaceChord(pOff, {60, 64, 67}, 7680);
    EXPECT_EQ((std::vector<Note>{{0, 60, 90, 7680}, {0, 64, 90, 7680}, {0, 67, 90, 7680}}), Play(pOff, 0, 960));

    CTrack* pTrack = AddTrack();
    PlaceChord(pTrack, {60, 64, 67}, 7680);
    SetArp(pTrack, ARP_ENABLED, 1);
    SetArp(pTrack, ARP_SHAPE, 0);
    EXPECT_EQ(1.0f, ArpValue(pTrack, ARP_ENABLED));
    EXPECT_EQ(0.0f, ArpValue(pTrack, ARP_SHAPE));
    // On, the chord sounds at every step of a sixteenth (rate 11 at 960 ticks a quarter); the
    // pattern's notes pass on silenced by Chord Mix 0.
    const std::vector<Note> notes = Play(pTrack, 0, 960);
    std::vector<Note> expected;
    for (LONG t = 0; t < 960; t += 240)
        for (int key : {60, 64, 67})
            expected.push_back(Note{t, key, 100, 240});
    EXPECT_EQ(expected, Sounding(notes));
    EXPECT_EQ(3u, notes.size() - expected.size()) << ::testing::PrintToString(notes);
}

// Stored automation targets: at every step the track's automation step turns them into automation
// events, which set the parameters (here the arpeggiator's own Gate, to 0 at each step); a
// parameter the MIDI recorder records keeps its value; a layer adds none of its own.
TEST_F(TrackArpeggiatorTest, TheArpeggiatorsAutomationTargetsReachTheTracksParameters)
{
    CTrack* pTrack = AddTrack();
    PlaceChord(pTrack, {60}, 7680);
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pTrack->GetArpeggiatorBlock(&dwFirst));
    auto* pArp = static_cast<CArpeggiator*>(pTrack->GetArpeggiatorWrap()->GetOwn());
    ASSERT_EQ(S_OK, arptest::Load(pArp, arptest::WithTargets(arptest::Save(pArp), {dwFirst + ARP_GATE})));
    SetArp(pTrack, ARP_ENABLED, 1);
    auto gate = [&] {
        float f = -1.0f;
        EXPECT_EQ(S_OK, pTrack->GetParamValue(dwFirst + ARP_GATE, &f));
        return f;
    };

    struct Case
    {
        const char* name;
        BOOL bRecording;
        bool bKept;
    };
    const Case cases[] = {{"played", FALSE, false}, {"recorded", TRUE, true}};
    static BOOL s_bRecording = FALSE;
    PatternInstanceHooks hooks = GetPatternInstanceHooks();
    hooks.pfnIsAutomationRecording = [](DWORD, short) { return s_bRecording; };
    SetPatternInstanceHooks(&hooks);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_bRecording = c.bRecording;
        SetArp(pTrack, ARP_GATE, 100);
        const float fBefore = gate();
        ASSERT_GT(fBefore, 0.0f);
        Play(pTrack, 0, 480);
        EXPECT_FLOAT_EQ(c.bKept ? fBefore : 0.0f, gate());
    }
    SetPatternInstanceHooks(nullptr);
}

TEST_F(TrackArpeggiatorTest, TheSongsSwingReachesTheArpeggiatorOfEveryTrack)
{
    CTrack* pTrack = AddTrack();
    PlaceChord(pTrack, {60}, 7680);
    SetArp(pTrack, ARP_ENABLED, 1);
    SetArp(pTrack, ARP_SWING, 1);
    SetArp(pTrack, ARP_OCTAVES, 1);
    ASSERT_EQ(S_OK, m_pDoc->SetSwing(0.5f));
    const std::vector<Note> notes = Sounding(Play(pTrack, 0, 960));
    ASSERT_LE(3u, notes.size());
    // (Velocity 100 % of the pattern's 90 on the arpeggiator's scale of 127.)
    EXPECT_EQ((std::vector<Note>{{0, 60, 70, 240}, {320, 60, 70, 160}, {480, 60, 70, 240}}),
              std::vector<Note>(notes.begin(), notes.begin() + 3));
    // A track made later takes the song's swing at once.
    CTrack* pLater = AddTrack();
    PlaceChord(pLater, {60}, 7680);
    SetArp(pLater, ARP_ENABLED, 1);
    SetArp(pLater, ARP_SWING, 1);
    EXPECT_EQ(320, Sounding(Play(pLater, 0, 960)).at(1).time);
}

TEST_F(TrackArpeggiatorTest, TheParametersAreTheTracksAndALayerAnswersItsMasters)
{
    CTrack* pTrack = AddTrack();
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pTrack->GetArpeggiatorBlock(&dwFirst));
    CString label;
    ASSERT_EQ(S_OK, pTrack->GetParamLabel(dwFirst + ARP_GATE, &label));
    EXPECT_EQ(CString(u"Gate"), label);
    // A value set on the track's handle reaches the arpeggiator in its own units.
    SetArp(pTrack, ARP_GATE, 50);
    EXPECT_FLOAT_EQ(50.0f, ArpValue(pTrack, ARP_GATE));
    // The arpeggiator's own panel reports its changes back to the track's set.
    IMediaParams* pParams = nullptr;
    ASSERT_EQ(S_OK, pTrack->GetArpeggiatorWrap()->GetOwn()->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
    ASSERT_EQ(S_OK, pParams->SetParam(ARP_GATE, 150));
    pParams->Release();
    static_cast<CArpeggiator*>(pTrack->GetArpeggiatorWrap()->GetOwn())->NotifyParamsChanged();
    float fGate = 0.0f;
    ASSERT_EQ(S_OK, pTrack->GetParamValue(dwFirst + ARP_GATE, &fGate));
    const MP_PARAMINFO& gateInfo = pTrack->GetEntry(dwFirst + ARP_GATE)->info;
    EXPECT_NEAR((150.0f - gateInfo.mpdMinValue) / (gateInfo.mpdMaxValue - gateInfo.mpdMinValue), fGate, 1e-5f);
    EXPECT_EQ(S_OK, pTrack->RegisterArpeggiatorParams()) << "registering again keeps the one source";
    // A layer has no arpeggiator of its own: its master's is the one it answers.
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDoc, m_pDoc->NextTrackId(), pTrack, &pLayer));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pLayer, nullptr));
    EXPECT_EQ(pTrack->GetArpeggiatorWrap()->GetOwn(), pLayer->GetArpeggiatorWrap()->GetArpeggiator());
    EXPECT_EQ(S_FALSE, pLayer->GetArpeggiatorBlock(nullptr));
    // A track whose arpeggiator could not connect (no host site) goes on without one.
    CTrack* pBare = NewTrack(m_pDoc->NextTrackId(), FALSE);
    EXPECT_EQ(nullptr, pBare->GetArpeggiatorWrap()->GetOwn());
    EXPECT_EQ(S_FALSE, pBare->RegisterArpeggiatorParams());
}

TEST_F(TrackArpeggiatorTest, TheTrackChunkCarriesTheArpeggiatorOrKeepsItUnchanged)
{
    CTrack* pTrack = AddTrack();
    SetArp(pTrack, ARP_SHAPE, 5);
    SetArp(pTrack, ARP_GATE, 150);
    IStream* pStream = nullptr;
    ASSERT_EQ(S_OK, Save(pTrack, &pStream));

    // A track with an arpeggiator takes the settings into it and into its parameter set.
    CTrack* pLoaded = NewTrack(pTrack->GetId(), TRUE);
    ASSERT_EQ(S_OK, Load(pLoaded, pStream));
    EXPECT_EQ(5.0f, ArpValue(pLoaded, ARP_SHAPE));
    EXPECT_FLOAT_EQ(150.0f, ArpValue(pLoaded, ARP_GATE));
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pLoaded->GetArpeggiatorBlock(&dwFirst));
    float v = 0;
    ASSERT_EQ(S_OK, pLoaded->GetParamValue(dwFirst + ARP_SHAPE, &v));
    EXPECT_FLOAT_EQ(5.0f / 13.0f, v);

    // A track without one keeps the stored object, and the values of its parameters that no block
    // of this track holds, and writes the same bytes again.
    CTrack* pBare = NewTrack(pTrack->GetId(), FALSE);
    ASSERT_EQ(S_OK, Load(pBare, pStream));
    IStream* pAgain = nullptr;
    ASSERT_EQ(S_OK, Save(pBare, &pAgain));
    EXPECT_EQ(StreamBytes(pStream), StreamBytes(pAgain));
    pAgain->Release();

    // A chunk written without the arpeggiator object loads, the arpeggiator keeping its values.
    CTrack* pOld = NewTrack(m_pDoc->NextTrackId(), FALSE);
    IStream* pOldStream = nullptr;
    ASSERT_EQ(S_OK, Save(pOld, &pOldStream));
    CTrack* pFresh = NewTrack(pOld->GetId(), TRUE);
    ASSERT_EQ(S_OK, Load(pFresh, pOldStream));
    EXPECT_EQ(1.0f, ArpValue(pFresh, ARP_SHAPE));
    pOldStream->Release();
    pStream->Release();
}

TEST_F(TrackArpeggiatorTest, WarmedUpWindowsThroughTheArpeggiatorAllocateNothing)
{
    CTrack* pTrack = AddTrack();
    PlaceChord(pTrack, {48, 55, 60, 64}, 1900);
    SetArp(pTrack, ARP_ENABLED, 1);
    SetArp(pTrack, ARP_RATE, 21);
    std::vector<std::byte> arenaBytes(64 * 1024);
    std::pmr::monotonic_buffer_resource arena(arenaBytes.data(), arenaBytes.size(), std::pmr::null_memory_resource());
    m_context.pChaseMemory = &arena;
    LONG lNotes = 0;
    auto play = [&](LONG lStart) {
        arena.release();
        ASSERT_EQ(S_OK, pTrack->OnStart(lStart, m_context));
        for (LONG t = lStart; t < lStart + 3840; t += 120)
        {
            ASSERT_EQ(S_OK, pTrack->RenderWindow(t, t + 120, m_context));
            lNotes += pTrack->GetRenderer()->GetOutputQueue()->GetCount();
        }
        ASSERT_EQ(S_OK, pTrack->OnLoop(lStart, lStart + 3840));
        ASSERT_EQ(S_OK, pTrack->OnStop(lStart + 3840));
    };
    play(0);
    RenderChecks::Take();
    lNotes = 0;
    play(0);
    play(960);
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_GT(lNotes, 40);
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, pTrack->GetRenderer()->GetDroppedEventCount());
}

TEST_F(TrackArpeggiatorTest, NotesHeldLiveStepOnATrackWithNothingPlaced)
{
    CTrack* pTrack = AddTrack();
    SetArp(pTrack, ARP_ENABLED, 1);
    SetArp(pTrack, ARP_OCTAVES, 1);
    // A key held on the keyboard: the live pass takes it into the arpeggiator.
    CNivoDataQueue* pIn = CNivoDataQueue::Create();
    CNivoDataQueue* pOut = CNivoDataQueue::Create();
    const NivoData press{0, 0x90u | (62u << 8) | (127u << 16)};
    pIn->Add(&press);
    ASSERT_EQ(S_OK, pTrack->GetArpeggiatorWrap()->GetOwn()->OnInput(pIn, pOut));
    pIn->Release();
    pOut->Release();
    // The track has no pattern, so its render takes the idle way: the arpeggio sounds all the same.
    std::vector<LONG> times;
    for (const Note& n : Sounding(Play(pTrack, 0, 960)))
    {
        EXPECT_EQ(62, n.key);
        times.push_back(n.time);
    }
    EXPECT_EQ((std::vector<LONG>{0, 240, 480, 720}), times);
}
