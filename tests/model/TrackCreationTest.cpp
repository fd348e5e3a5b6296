// New tracks with an instrument at a position of the track order.

#include "EditFixture.h"

namespace
{
    using TrackCreationTest = EditFixture;
}

TEST_F(TrackCreationTest, ANewTrackNeverSplitsAMasterFromItsLayersAndUndoes)
{
    CTrack* pMaster = AddTrack(u"Master");
    AddLayer(pMaster);
    AddLayer(pMaster);
    CTrack* pLast = AddTrack(u"Last");
    const std::vector<short> before = Order();
    ASSERT_EQ(4u, before.size());

    EXPECT_EQ(E_INVALIDARG, m_pDoc->AddTrack(5, TRUE, &CLSID_EditTestSynth, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->AddTrack(-1, TRUE, &CLSID_EditTestSynth, 0, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(1, TRUE, &CLSID_EditTestSynth, 0, nullptr));
    const std::vector<short> after = Order();
    ASSERT_EQ(5u, after.size());
    EXPECT_EQ((std::vector<short>{before[0], before[1], before[2], after[3], before[3]}), after);
    EXPECT_EQ(after[3], m_pDoc->GetActiveContainerId());
    CTrack* pNew = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrack(after[3], &pNew));
    EXPECT_FALSE(pNew->HasNullSynth());
    EXPECT_EQ(CString(u"Insert Track 4"), LastLabel());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(before, Order());
    EXPECT_EQ(pLast->GetId(), before[3]);
}

TEST_F(TrackCreationTest, TheThousandAndFirstTrackIsRefusedWithoutTakingAnId)
{
    while (m_pDoc->GetTrackCount() < MIDIDOC_MAX_TRACKS)
        ASSERT_EQ(S_OK, m_pDoc->AddTrack(m_pDoc->GetTrackCount(), FALSE, &CLSID_SynthlessTrack, 0, nullptr));
    short nTrack = 0, nMain = 0, nAux = 0;
    CMidiDoc::GetIdCounters(&nTrack, &nMain, &nAux);
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->AddTrack(0, TRUE, &CLSID_SynthlessTrack, 0, nullptr));
    short nAfter = 0;
    CMidiDoc::GetIdCounters(&nAfter, &nMain, &nAux);
    EXPECT_EQ(nTrack, nAfter);
    EXPECT_EQ(MIDIDOC_MAX_TRACKS, m_pDoc->GetTrackCount());
}

// The name given names the new track's instrument, which names the track, or the track itself
// when it gets no instrument; at most 127 characters are kept. Inside the caller's command the
// new track is one of its steps.
TEST_F(TrackCreationTest, TheNameGivenNamesTheNewTrack)
{
    const std::u16string strLong(200, u'n');
    struct Case
    {
        const char* what;
        const CLSID* pInstrument;
        LPCWSTR pszName;
        CString strExpected;
    };
    const Case cases[] = {
        {"an instrument", &CLSID_EditTestSynth, u"Lead", u"Lead"},
        {"no instrument", nullptr, u"Drums", u"Drums"},
        {"no instrument and no name", nullptr, nullptr, u"Audio Track"},
        {"a long name", nullptr, strLong.c_str(), CString(strLong.substr(0, 127).c_str())},
    };
    for (const Case& c : cases)
    {
        const int nTracks = m_pDoc->GetTrackCount();
        const int nHistory = HistoryCount();
        ASSERT_EQ(S_OK, m_pDoc->AddTrack(nTracks, TRUE, c.pInstrument, c.pszName, nullptr)) << c.what;
        CTrack* pNew = nullptr;
        ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(nTracks, &pNew)) << c.what;
        EXPECT_EQ(c.strExpected, pNew->GetName()) << c.what;
        EXPECT_EQ(nHistory + 1, HistoryCount()) << c.what;
    }

    // A step of the caller's command: its undo takes the named track away with the rest.
    const int nTracks = m_pDoc->GetTrackCount();
    const int nHistory = HistoryCount();
    CMvCommand* pCommand = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, m_pDoc, u"Drop Pattern In Arrangement", 11));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(nTracks, FALSE, nullptr, u"Snare", pCommand));
    ASSERT_EQ(S_OK, pCommand->Submit(GetCommandHistory()));
    EXPECT_EQ(nHistory + 1, HistoryCount());
    CTrack* pNew = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(nTracks, &pNew));
    EXPECT_EQ(CString(u"Snare"), pNew->GetName());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(nTracks, m_pDoc->GetTrackCount());
    ASSERT_EQ(S_OK, Redo());
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(nTracks, &pNew));
    EXPECT_EQ(CString(u"Snare"), pNew->GetName());
}

// An instrument that cannot be made leaves no track behind: the factory tells the user once,
// nothing is recorded, and a caller's command goes on and undoes as it would have.
TEST_F(TrackCreationTest, AnInstrumentThatCannotBeMadeAddsNoTrackAndIsToldOnce)
{
    AddTrack(u"First");
    const int nTracks = m_pDoc->GetTrackCount();
    const short nActive = m_pDoc->GetActiveContainerId();
    const std::vector<std::u16string> told = {u"An error occurred while creating Broken."};

    // In a command of its own: none is left open or recorded.
    int nHistory = HistoryCount();
    ShellLog().messages.clear();
    EXPECT_EQ(S_FALSE, m_pDoc->AddTrack(nTracks, TRUE, &CLSID_TestFailingSynth, u"Broken", nullptr));
    EXPECT_EQ(nTracks, m_pDoc->GetTrackCount());
    EXPECT_EQ(nActive, m_pDoc->GetActiveContainerId());
    EXPECT_EQ(nHistory, HistoryCount());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    EXPECT_EQ(told, ShellLog().messages);

    // Inside the caller's command: no step; the caller's other steps stand and undo together.
    CMvCommand* pCommand = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, m_pDoc, u"Drop Pattern In Arrangement", 11));
    ShellLog().messages.clear();
    EXPECT_EQ(S_FALSE, m_pDoc->AddTrack(nTracks, FALSE, &CLSID_TestFailingSynth, u"Broken", pCommand));
    EXPECT_EQ(told, ShellLog().messages);
    EXPECT_EQ(nTracks, m_pDoc->GetTrackCount());
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(nTracks, FALSE, nullptr, u"Snare", pCommand));
    ASSERT_EQ(S_OK, pCommand->Submit(GetCommandHistory()));
    EXPECT_EQ(nHistory + 1, HistoryCount());
    ASSERT_EQ(nTracks + 1, m_pDoc->GetTrackCount());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(nTracks, m_pDoc->GetTrackCount());
    ASSERT_EQ(S_OK, Redo());
    CTrack* pNew = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(nTracks, &pNew));
    EXPECT_EQ(CString(u"Snare"), pNew->GetName());
}
