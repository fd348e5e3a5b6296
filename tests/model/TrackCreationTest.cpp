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
