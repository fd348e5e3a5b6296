// The pattern cache: patterns by ID, index and file name, their 25-second lease on the tick
// count (also across its wrap and in its first seconds), and purges that spare what is selected
// or queued for preview.

#include "EditFixture.h"

#include "CPatternCache.h"
#include "CTrackRenderer.h"
#include "ManualClock.h"

#include <chrono>

namespace
{
    constexpr LONGLONG kPerMs = 10000;   // the clock's 100 ns units per millisecond

    class PatternCacheTest : public EditFixture
    {
    protected:
        void TearDown() override
        {
            CPatternCache::Release();
            EditFixture::TearDown();
        }
        static CPattern* NewPattern()
        {
            CPattern* pPattern = nullptr;
            EXPECT_EQ(S_OK, CPattern::Create(CPattern::GetNextFreeId(), PATTERN_MIDI, &pPattern));
            return pPattern;
        }
        static void Advance(ManualClock& clock, int nMs) { clock.AdvanceBy(std::chrono::milliseconds(nMs)); }
    };
}

TEST_F(PatternCacheTest, ALeaseRunsTwentyFiveSecondsFromTheLastLookupAcrossTheTickCountsWrap)
{
    // Tick counts 1,000 (the clock's first seconds) and just below the 32-bit wrap.
    for (LONGLONG llStartMs : {1000LL, 0xFFFFFFFFLL - 5000})
    {
        SCOPED_TRACE(llStartMs);
        ManualClock clock(llStartMs * kPerMs);
        CPatternCache* pCache = CPatternCache::Get();
        ASSERT_NE(nullptr, pCache);
        CPattern* pKept = NewPattern();
        CPattern* pDropped = NewPattern();
        ASSERT_EQ(S_OK, pCache->AddNamed(pKept, u"Kept.ptn"));
        ASSERT_EQ(S_OK, pCache->AddNamed(pDropped, u"Dropped.ptn"));
        Advance(clock, 20000);
        std::vector<CPattern*> found;
        ASSERT_EQ(S_OK, pCache->LoadByName(u"Kept.ptn", &found));
        ASSERT_EQ((std::vector<CPattern*>{pKept}), found);
        // 25 s after adding: still leased.
        Advance(clock, 5000);
        ASSERT_EQ(S_OK, pCache->Purge());
        EXPECT_EQ(2, pCache->GetCount());
        // One millisecond later the unused one goes; the one looked up 5 s ago stays.
        Advance(clock, 1);
        ASSERT_EQ(S_OK, pCache->Purge());
        ASSERT_EQ(1, pCache->GetCount());
        CPattern* pAt = nullptr;
        ASSERT_EQ(S_OK, pCache->GetByIndex(0, &pAt));
        EXPECT_EQ(pKept, pAt);
        found.clear();
        EXPECT_EQ(E_INVALIDARG, pCache->LoadByName(u"Dropped.ptn", &found));
        // Nobody asks for it for 25 s more: it goes too.
        Advance(clock, 25001);
        ASSERT_EQ(S_OK, pCache->Purge());
        EXPECT_EQ(0, pCache->GetCount());
        CPatternCache::Release();
    }
}

TEST_F(PatternCacheTest, APurgeSparesSelectedAndPreviewedPatterns)
{
    ManualClock clock(5000 * kPerMs);
    CTrack* pTrack = AddTrack(u"1");
    CPatternCache* pCache = CPatternCache::Get();
    CPattern* pSelected = NewPattern();
    CPattern* pPreviewed = NewPattern();
    CPattern* pIdle = NewPattern();
    ASSERT_EQ(S_OK, pCache->AddNamed(pSelected, u"a"));
    ASSERT_EQ(S_OK, pCache->AddNamed(pPreviewed, u"b"));
    ASSERT_EQ(S_OK, pCache->AddNamed(pIdle, u"c"));
    ASSERT_EQ(S_OK, pCache->ToggleSelected(pSelected->GetId()));
    EXPECT_TRUE(pCache->IsSelectedByName(u"a"));
    EXPECT_EQ(1, pCache->CountSelected());
    ASSERT_EQ(S_OK, pTrack->GetRenderer()->AddPreviewInstance(pPreviewed));
    // The document counts the cache's selection with its own.
    std::vector<short> ids;
    ASSERT_EQ(S_OK, m_pDoc->GetSelectedPatternIds(&ids));
    EXPECT_EQ((std::vector<short>{pSelected->GetId()}), ids);

    Advance(clock, 60000);
    ASSERT_EQ(S_OK, pCache->Purge());
    std::map<short, CPattern*> all;
    ASSERT_EQ(S_OK, pCache->CollectAll(&all));
    EXPECT_EQ((std::map<short, CPattern*>{{pSelected->GetId(), pSelected}, {pPreviewed->GetId(), pPreviewed}}), all);

    // Once neither, the next purge drops them.
    pTrack->GetRenderer()->ClearPreviewInstances();
    ASSERT_EQ(S_OK, pCache->ToggleSelected(pSelected->GetId()));
    ASSERT_EQ(S_OK, pCache->Purge());
    EXPECT_EQ(0, pCache->GetCount());
}

TEST_F(PatternCacheTest, RemoveHandsThePatternOverAndRefusalsChangeNothing)
{
    CPatternCache* pCache = CPatternCache::Get();
    CPattern* pPattern = NewPattern();
    ASSERT_EQ(S_OK, pCache->AddNamed(pPattern, u"Loop.ptn"));
    // The same ID again fails at the pattern map and leaves the list as it was.
    EXPECT_TRUE(FAILED(pCache->Add(pPattern)));
    EXPECT_EQ(1, pCache->GetCount());
    EXPECT_EQ(E_INVALIDARG, pCache->Add(nullptr));
    CPattern* pUnnamed = NewPattern();
    EXPECT_EQ(E_INVALIDARG, pCache->AddNamed(pUnnamed, u""));
    CPattern::Destroy(pUnnamed);
    CPattern* pOut = nullptr;
    EXPECT_EQ(E_INVALIDARG, pCache->Lookup(pPattern->GetId() + 1, &pOut));
    EXPECT_EQ(E_INVALIDARG, pCache->GetByIndex(1, &pOut));
    EXPECT_EQ(E_INVALIDARG, pCache->ToggleSelected(-1));

    ASSERT_EQ(S_OK, pCache->Remove(pPattern->GetId(), &pOut));
    EXPECT_EQ(pPattern, pOut);
    EXPECT_EQ(0, pCache->GetCount());
    std::vector<CPattern*> found;
    EXPECT_EQ(E_INVALIDARG, pCache->LoadByName(u"Loop.ptn", &found));
    EXPECT_FALSE(pCache->IsSelectedByName(u"Loop.ptn"));
    CPattern::Destroy(pOut);
}
