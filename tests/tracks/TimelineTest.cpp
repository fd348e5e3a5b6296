// The timeline and the groove pane: order, active instance, owner notifications, queries,
// the write lock, and persistence.

#include "CGroovePaneGrooveNames.h"
#include "CGroovePaneList.h"
#include "CPattern.h"
#include "CTimeline.h"
#include "ITimelineOwner.h"
#include "PatternInstanceHooks.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
    // Pairs with CPattern::Create in SetUp: the pattern goes back through the class's own Destroy
    // instead of a plain delete.
    struct CPatternDeleter
    {
        void operator()(CPattern* p) const { CPattern::Destroy(p); }
    };
    using PatternPtr = std::unique_ptr<CPattern, CPatternDeleter>;

    // Stands in for the document. It logs each notification before returning the preset result, so
    // a test can make the owner fail by setting hrAdded or hrRemoved, and a refused removal is
    // still logged.
    struct TestOwner : ITimelineOwner
    {
        // Knows one pattern at most. With pattern 21 set, a request for 21 succeeds and any other
        // id yields null and E_INVALIDARG; with pPattern null every request fails.
        HRESULT GetPatternForLoad(short nId, CPattern** pp) override
        {
            *pp = (pPattern && pPattern->GetId() == nId) ? pPattern : nullptr;
            return *pp ? S_OK : E_INVALIDARG;
        }
        HRESULT OnInstanceAdded(DWORD dwId) override
        {
            added.push_back(dwId);
            return hrAdded;
        }
        HRESULT OnInstanceRemoved(DWORD dwId, LONG lKey) override
        {
            removed.push_back({dwId, lKey});
            return hrRemoved;
        }
        BOOL StreamHasGrooveClips() override { return bGrooveClips; }

        // Borrowed, not owned: the fixture's m_pattern holds the pattern and must outlive its use
        // here.
        CPattern* pPattern = nullptr;
        HRESULT hrAdded = S_OK;
        HRESULT hrRemoved = S_OK;
        BOOL bGrooveClips = FALSE;
        std::vector<DWORD> added;
        std::vector<std::pair<DWORD, LONG>> removed;
    };

    class TimelineTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CPattern* p = nullptr;
            ASSERT_EQ(S_OK, CPattern::Create(21, PATTERN_MIDI, &p));
            m_pattern.reset(p);
            p->SetDuration(960);
            // This key comes back as lKey in OnInstanceRemoved, where the first test expects 36.
            p->SetTriggerKey(36);
            m_owner.pPattern = p;
        }

        // Each call builds a new instance with its own id. Copies keep that id, which is how the
        // tests recognise an instance after it has gone into a timeline.
        CPatternInstance Make(LONG lStart, LONG lEnd)
        {
            CPatternInstance instance(m_pattern.get());
            instance.SetEnd(lEnd);   // the end first: the start may lie beyond the old end
            instance.SetStart(lStart);
            return instance;
        }

        // Timelines and instances are locals of the test bodies, so they are gone before the
        // fixture releases the pattern they refer to.
        PatternPtr m_pattern;
        TestOwner m_owner;
    };
}

TEST_F(TimelineTest, InsertRemoveActiveInstanceAndOwner)
{
    CTimeline timeline(&m_owner);
    CPatternInstance a = Make(0, 960);
    ASSERT_EQ(S_OK, timeline.Insert(0, a));
    // The first instance put into an empty timeline becomes the active one. The active id is
    // signed so that -1 can mean none, hence the cast.
    EXPECT_EQ(static_cast<LONG>(a.GetInstanceId()), timeline.GetActiveInstanceId());
    EXPECT_EQ(timeline[0].GetInstanceId(), a.GetInstanceId());   // a copy with the same id
    ASSERT_EQ(1u, m_owner.added.size());

    CPatternInstance b = Make(960, 1920);
    ASSERT_EQ(S_OK, timeline.Insert(1, b));
    EXPECT_EQ(static_cast<LONG>(a.GetInstanceId()), timeline.GetActiveInstanceId());
    // An insert index may equal the size, which appends, but not exceed it: with two instances 3
    // is refused. Remove needs an existing index, so 2 is already too far.
    EXPECT_EQ(E_INVALIDARG, timeline.Insert(3, b));
    EXPECT_EQ(E_INVALIDARG, timeline.Remove(2));

    ASSERT_EQ(S_OK, timeline.Remove(0));
    // Removing the active instance leaves none active; b is not promoted in its place.
    EXPECT_EQ(-1, timeline.GetActiveInstanceId());
    ASSERT_EQ(1u, m_owner.removed.size());
    EXPECT_EQ(a.GetInstanceId(), m_owner.removed[0].first);
    EXPECT_EQ(36, m_owner.removed[0].second);

    // The owner's failure is returned (the change stays made).
    m_owner.hrAdded = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, timeline.Insert(0, a));
    EXPECT_EQ(2u, timeline.size());

    CPatternInstance out;
    EXPECT_EQ(S_OK, timeline.CopyInstanceAt(1, &out));
    EXPECT_EQ(b.GetInstanceId(), out.GetInstanceId());
    EXPECT_EQ(E_INVALIDARG, timeline.CopyInstanceAt(2, &out));
    EXPECT_EQ(E_POINTER, timeline.CopyInstanceAt(0, nullptr));
}

TEST_F(TimelineTest, OrderQueriesAndConsistency)
{
    CTimeline timeline(&m_owner);
    CPatternInstance shorter = Make(0, 960);
    CPatternInstance longer = Make(0, 1920);
    CPatternInstance later = Make(100, 500);
    CPatternInstance earlier = Make(50, 200);
    // The insertion order is scrambled so that FindInsertIndex has to do the sorting: shorter goes
    // to 0, later to 1, longer to 0 ahead of shorter, and earlier to 2 between shorter and later.
    for (const CPatternInstance* p : {&shorter, &later, &longer, &earlier})
        ASSERT_EQ(S_OK, timeline.Insert(timeline.FindInsertIndex(*p), *p));
    ASSERT_EQ(4u, timeline.size());
    EXPECT_EQ(longer.GetInstanceId(), timeline[0].GetInstanceId());   // equal starts: the longer first
    EXPECT_EQ(shorter.GetInstanceId(), timeline[1].GetInstanceId());
    EXPECT_EQ(earlier.GetInstanceId(), timeline[2].GetInstanceId());
    EXPECT_EQ(later.GetInstanceId(), timeline[3].GetInstanceId());
    EXPECT_TRUE(timeline.IsConsistent());

    LONG lStart = -1;
    LONG lEnd = -1;
    ASSERT_EQ(S_OK, timeline.GetExtent(&lStart, &lEnd));
    EXPECT_EQ(0, lStart);
    // The extent's end is the largest end, not that of the last instance: later is last and ends
    // at 500, while longer at index 0 ends at 1920.
    EXPECT_EQ(1920, lEnd);

    // The end counts as inside; the active instance is preferred, else the highest index.
    CPatternInstance* pFound = nullptr;
    timeline.SetActiveInstanceId(-1);
    // Only longer (0 to 1920) and shorter (0 to 960) reach 960. With no active instance the higher
    // index wins, which is shorter at 1.
    ASSERT_EQ(S_OK, timeline.FindInstanceAt(960, &pFound));
    EXPECT_EQ(shorter.GetInstanceId(), pFound->GetInstanceId());
    timeline.SetActiveInstanceId(static_cast<LONG>(longer.GetInstanceId()));
    ASSERT_EQ(S_OK, timeline.FindInstanceAt(960, &pFound));
    EXPECT_EQ(longer.GetInstanceId(), pFound->GetInstanceId());
    // An active instance counts only if it covers the time. Later ends at 500, so the search falls
    // back to the highest index.
    timeline.SetActiveInstanceId(static_cast<LONG>(later.GetInstanceId()));
    ASSERT_EQ(S_OK, timeline.FindInstanceAt(960, &pFound));
    EXPECT_EQ(shorter.GetInstanceId(), pFound->GetInstanceId());
    // A miss is S_FALSE, which is a success code: callers must test for S_OK or check the pointer,
    // as SUCCEEDED would let the miss through.
    EXPECT_EQ(S_FALSE, timeline.FindInstanceAt(5000, &pFound));
    EXPECT_EQ(nullptr, pFound);
    std::vector<CPatternInstance*> at;
    EXPECT_EQ(S_OK, timeline.CollectInstancesAt(150, &at));
    EXPECT_EQ(4u, at.size());
    EXPECT_EQ(S_FALSE, timeline.CollectInstancesAt(5000, &at));

    // A duplicate id or a broken order is found.
    timeline.push_back(timeline[0]);
    // push_back bypasses Insert and its index. The appended copy repeats longer's id and also puts
    // start 0 after start 100.
    EXPECT_FALSE(timeline.IsConsistent());
}

TEST_F(TimelineTest, ReadersAreTurnedAwayWhileAnEditorWrites)
{
    CTimeline timeline(&m_owner);
    // Handshake between the threads: 1 means the editor has inserted and still holds the write
    // lock, 2 lets it release the lock.
    std::atomic<int> stage{0};
    std::thread editor([&] {
        timeline.GetLock().LockWrite();
        timeline.Insert(0, Make(0, 960));   // re-entrant for the editor
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        timeline.GetLock().UnlockWrite();
    });
    while (stage != 1)
        std::this_thread::yield();
    // Must run before stage becomes 2, while the lock is surely held. It is an EXPECT because an
    // ASSERT would return with the editor still spinning and its thread not joined, which ends the
    // process.
    EXPECT_FALSE(timeline.GetLock().TryLockRead());   // the render path skips this window
    stage = 2;
    // Joining first guarantees that UnlockWrite has run before the next attempt to read.
    editor.join();
    ASSERT_TRUE(timeline.GetLock().TryLockRead());
    timeline.GetLock().UnlockRead();
    EXPECT_EQ(1u, timeline.size());
}

TEST_F(TimelineTest, TimelinePersistence)
{
    CTimeline timeline(&m_owner);
    CPatternInstance a = Make(0, 960);
    CPatternInstance b = Make(960, 2880);
    timeline.Insert(0, a);
    timeline.Insert(1, b);
    CTestMemStream stream;
    ASSERT_EQ(S_OK, timeline.Save(&stream, TRUE));

    // The document has no patterns here: the owner supplies them.
    CTestMemStream copy(stream.Data());
    // A fresh owner starts with an empty log, whereas m_owner already holds the two inserts above.
    TestOwner owner;
    owner.pPattern = m_pattern.get();
    CTimeline loaded(&owner);
    ASSERT_EQ(S_OK, loaded.Load(&copy));
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ(b.GetInstanceId(), loaded[1].GetInstanceId());
    EXPECT_EQ(2880, loaded[1].GetEnd());
    EXPECT_TRUE(owner.added.empty());   // loading appends without notifications
    EXPECT_TRUE(loaded.IsConsistent());

    // Groove clips stored after the timeline by older projects cannot be read without the
    // grooves installed: such a load is refused, not misread. Without groove instances the
    // flag does not matter.
    owner.bGrooveClips = TRUE;
    CTestMemStream midiOnly(stream.Data());
    CTimeline plain(&owner);
    EXPECT_EQ(S_OK, plain.Load(&midiOnly));
    // The stored bytes stay the same; only the type of the pattern the owner supplies changes, and
    // that alone turns the load from accepted to refused.
    ASSERT_EQ(S_OK, m_pattern->SetType(PATTERN_GROOVE));
    CTestMemStream grooves(stream.Data());
    CTimeline refused(&owner);
    EXPECT_EQ(E_NOTIMPL, refused.Load(&grooves));
    // Back to MIDI, so that the last load fails for want of a pattern and not because of its type.
    ASSERT_EQ(S_OK, m_pattern->SetType(PATTERN_MIDI));

    // A pattern nobody has fails the load.
    CTestMemStream again(stream.Data());
    TestOwner none;
    CTimeline failed(&none);
    EXPECT_TRUE(FAILED(failed.Load(&again)));
}

TEST_F(TimelineTest, GroovePaneOrderRemovalAndPersistence)
{
    CGroovePaneList pane(&m_owner);
    CPatternInstanceGroove first(m_pattern.get());
    CPatternInstanceGroove second(m_pattern.get());
    // The pane orders cells by id, and ids rise with creation. Inserting second before first
    // therefore makes FindInsertIndex put first in front.
    ASSERT_LT(first.GetInstanceId(), second.GetInstanceId());
    ASSERT_EQ(S_OK, pane.Insert(pane.FindInsertIndex(second), second));
    ASSERT_EQ(S_OK, pane.Insert(pane.FindInsertIndex(first), first));
    EXPECT_EQ(first.GetInstanceId(), pane[0].GetInstanceId());
    EXPECT_TRUE(m_owner.added.empty());   // the owner is not told of inserts

    // A removal the owner refuses keeps the cell and returns the owner's error.
    m_owner.hrRemoved = E_ACCESSDENIED;
    // Unlike a timeline insert, whose change stands when the owner fails, a pane removal takes
    // effect only if the owner agrees.
    EXPECT_EQ(E_ACCESSDENIED, pane.Remove(0));
    EXPECT_EQ(2u, pane.size());
    m_owner.hrRemoved = S_OK;
    EXPECT_EQ(E_INVALIDARG, pane.Remove(2));

    CTestMemStream stream;
    ASSERT_EQ(S_OK, pane.Save(&stream, TRUE));
    CTestMemStream copy(stream.Data());
    CGroovePaneList loaded(&m_owner);
    ASSERT_EQ(S_OK, loaded.Load(&copy));
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ(second.GetInstanceId(), loaded[1].GetInstanceId());

    ASSERT_EQ(S_OK, pane.Remove(0));
    EXPECT_EQ(1u, pane.size());
    CPatternInstanceGroove cell;
    EXPECT_EQ(S_OK, pane.CopyCellAt(0, &cell));
    // With first removed, second has moved down to index 0, and index 1 is out of range.
    EXPECT_EQ(second.GetInstanceId(), cell.GetInstanceId());
    EXPECT_EQ(E_INVALIDARG, pane.CopyCellAt(1, &cell));

    CGroovePaneGrooveNames names;
    names.push_back(CString(u"Drums"));
    names.push_back(CString(u"Bass"));
    CTestMemStream namesStream;
    ASSERT_EQ(S_OK, names.Save(&namesStream, TRUE));
    CTestMemStream namesCopy(namesStream.Data());
    CGroovePaneGrooveNames loadedNames;
    // Three old names against two saved ones show that loading replaces the list: appending would
    // give five, and overwriting in place would leave three.
    loadedNames.push_back(CString(u"old"));
    loadedNames.push_back(CString(u"old"));
    loadedNames.push_back(CString(u"old"));
    ASSERT_EQ(S_OK, loadedNames.Load(&namesCopy));
    ASSERT_EQ(2u, loadedNames.size());
    EXPECT_EQ(CString(u"Bass"), loadedNames[1]);
}
