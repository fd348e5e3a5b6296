/*
 * Tests that undoable changes to vectors and maps keep track of who owns a heap object: the
 * container while the object is in it, the step while a done or undone change holds it out. Steps
 * are run directly through Do and Undo, then through UndoRecord and CCommand, and last through
 * CCommandHistory. The fixture's map can be told to refuse changes, which shows what a step does
 * when the container says no. A live count of the items reveals an object that nobody freed.
 */
#include "CCommand.h"
#include "CCommandHistory.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoInsertStep.h"
#include "CUndoMap.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoRemoveStep.h"
#include "CUndoSetAttributeStep.h"
#include "CUndoSetPtrStep.h"
#include "CUndoSetStep.h"
#include "CUndoVector.h"
#include "UndoRecord.h"

#include "LiveCount.h"

#include <gtest/gtest.h>

namespace
{
    struct CItem : LiveCount<CItem>
    {
        explicit CItem(int n = 0) : nValue(n) {}
        int nValue;
    };

    // A map whose container changes can be refused, as the document's track map refuses
    // when a track cannot leave or join the document.
    class CRefusingMap : public CUndoMap<short, CItem*>
    {
    public:
        // The refusal comes before the base class is reached, so the map is left unchanged. Insert
        // is not overridden and still works while bRefuse is set.
        HRESULT Remove(const short& key) override { return bRefuse ? E_FAIL : CUndoMap::Remove(key); }
        HRESULT Set(const short& key, CItem* const& value) override { return bRefuse ? E_FAIL : CUndoMap::Set(key, value); }
        bool bRefuse = false;
    };

    // Supplies the read and write of one int inside a map element; the base class looks the
    // element up by key and handles undo.
    class CSetValueStep : public CUndoSetAttributeStep<short, CItem, int>
    {
    public:
        using CUndoSetAttributeStep::CUndoSetAttributeStep;
        HRESULT SetAttribute(CItem* p, const int& v) override
        {
            p->nValue = v;
            return S_OK;
        }
        HRESULT GetAttribute(CItem* p, int* pOut) override
        {
            *pOut = p->nValue;
            return S_OK;
        }
    };

    class UndoContainers : public testing::Test
    {
    protected:
        void TearDown() override
        {
            // Items still in the map belong to it and are freed here, so the count that follows is
            // nonzero if a step or test left one behind.
            for (auto& entry : m_map)
                delete entry.second;
            m_map.clear();
            EXPECT_EQ(0, CItem::Live());
        }
        CRefusingMap m_map;
    };
}

TEST(UndoVector, PositionRules)
{
    CUndoVector<short> v;
    EXPECT_EQ(S_OK, v.Insert(0, 1));
    EXPECT_EQ(S_OK, v.Insert(1, 2));   // size appends
    // The size is 2, so position 3 would leave a gap.
    EXPECT_EQ(E_INVALIDARG, v.Insert(3, 9));
    EXPECT_EQ(E_INVALIDARG, v.Insert(-1, 9));
    // Set needs an existing element: position 2 equals the size, which Insert would accept as an
    // append.
    EXPECT_EQ(E_INVALIDARG, v.Set(2, 9));
    // Position 99 is out of range too, so this shows that the null output pointer is reported
    // first.
    EXPECT_EQ(E_POINTER, v.Get(99, nullptr));
    short out = 0;
    EXPECT_EQ(E_INVALIDARG, v.Get(2, &out));
    // Removing position 0 moves the 2 down into its place.
    EXPECT_EQ(S_OK, v.Remove(0));
    EXPECT_EQ(S_OK, v.Get(0, &out));
    EXPECT_EQ(2, out);

    CUndoMap<short, int> m;
    EXPECT_EQ(S_OK, m.Insert(5, 50));
    // A duplicate key is refused and the stored 50 stays.
    EXPECT_EQ(E_INVALIDARG, m.Insert(5, 51));
    int value = 0;
    EXPECT_EQ(S_OK, m.Get(5, &value));
    EXPECT_EQ(50, value);
    EXPECT_EQ(E_INVALIDARG, m.Set(6, 1));
    EXPECT_EQ(E_INVALIDARG, m.Remove(6));
    EXPECT_EQ(E_POINTER, m.Get(6, nullptr));
}

TEST_F(UndoContainers, InsertUndoneThenDroppedDestroysTheObject)
{
    auto* pItem = new CItem;
    auto* pStep = new CUndoInsertPtrStep<short, CItem>(&m_map, 1, pItem);
    ASSERT_EQ(S_OK, pStep->Do());
    ASSERT_EQ(S_OK, pStep->Undo());
    EXPECT_TRUE(pStep->OwnsObject());
    delete pStep;
    EXPECT_EQ(0, CItem::Live());

    auto* pKept = new CItem;
    auto* pDone = new CUndoInsertPtrStep<short, CItem>(&m_map, 2, pKept);
    ASSERT_EQ(S_OK, pDone->Do());
    // A done insert has handed its object to the map, so dropping the step must not free it.
    delete pDone;
    EXPECT_EQ(1u, m_map.count(2));
    EXPECT_EQ(1, CItem::Live());
}

TEST_F(UndoContainers, RemoveDroppedWhileDoneDestroysUndoneKeeps)
{
    m_map.Insert(1, new CItem);
    m_map.Insert(2, new CItem);
    auto* pDone = new CUndoRemovePtrStep<short, CItem>(&m_map, 1);
    ASSERT_EQ(S_OK, pDone->Do());
    // While the removal is done the step holds the object, so dropping it leaves just the item
    // under key 2.
    delete pDone;
    EXPECT_EQ(1, CItem::Live());

    auto* pUndone = new CUndoRemovePtrStep<short, CItem>(&m_map, 2);
    ASSERT_EQ(S_OK, pUndone->Do());
    ASSERT_EQ(S_OK, pUndone->Undo());
    delete pUndone;
    EXPECT_EQ(1u, m_map.count(2));
    EXPECT_EQ(1, CItem::Live());
}

// A container that refuses to let an object go keeps it: the step must not take it.
TEST_F(UndoContainers, RefusedContainerChangeLeavesOwnershipWithContainer)
{
    m_map.Insert(1, new CItem(1));
    m_map.bRefuse = true;

    auto* pRemove = new CUndoRemovePtrStep<short, CItem>(&m_map, 1);
    EXPECT_EQ(E_FAIL, pRemove->Do());
    EXPECT_FALSE(pRemove->OwnsObject());
    delete pRemove;
    ASSERT_EQ(1u, m_map.count(1));
    EXPECT_EQ(1, m_map[1]->nValue);   // still alive and in the map

    m_map.bRefuse = false;
    auto* pInsert = new CUndoInsertPtrStep<short, CItem>(&m_map, 2, new CItem(2));
    ASSERT_EQ(S_OK, pInsert->Do());
    m_map.bRefuse = true;
    // The failed undo leaves the item in the map, so deleting the step must leave it alive.
    EXPECT_EQ(E_FAIL, pInsert->Undo());
    delete pInsert;
    EXPECT_EQ(2, m_map[2]->nValue);

    auto* pNew = new CItem(3);
    auto* pSet = new CUndoSetPtrStep<short, CItem>(&m_map, 2, pNew);
    EXPECT_EQ(E_FAIL, pSet->Do());
    delete pSet;
    EXPECT_EQ(2, m_map[2]->nValue);
    // The refused Do left the new object with the caller, so the test frees it; items 1 and 2
    // remain.
    delete pNew;
    EXPECT_EQ(2, CItem::Live());
}

TEST_F(UndoContainers, SetPtrStepOwnsWhicheverObjectIsOut)
{
    m_map.Insert(1, new CItem(1));
    auto* pStep = new CUndoSetPtrStep<short, CItem>(&m_map, 1, new CItem(2));
    ASSERT_EQ(S_OK, pStep->Do());
    EXPECT_EQ(2, m_map[1]->nValue);
    ASSERT_EQ(S_OK, pStep->Undo());
    EXPECT_EQ(1, m_map[1]->nValue);
    delete pStep;   // destroys the new object, which is out
    EXPECT_EQ(1, CItem::Live());
}

TEST_F(UndoContainers, RecordingRules)
{
    CUndoVector<short> ids;
    // Without a command the change is made and nothing can be undone.
    UndoRecord::Record(static_cast<CCommand*>(nullptr), new CUndoInsertStep<int, short>(&ids, 0, 7));
    EXPECT_EQ(1u, ids.size());

    // A failing step cancels the whole open command and surfaces as the thrown HRESULT.
    CCommand command(u"Edit", 0, 0, 0, 0, 0);
    UndoRecord::Record(&command, new CUndoInsertStep<int, short>(&ids, 1, 8));
    UndoRecord::Record(&command, new CUndoSetStep<int, short>(&ids, 0, 9));
    EXPECT_EQ(9, ids[0]);
    long thrown = 0;
    try
    {
        // Position 5 does not exist. The earlier steps are undone in reverse: {9, 8} goes back to
        // {7, 8}, then to {7}, the state before the command opened.
        UndoRecord::Record(&command, new CUndoRemoveStep<int, short>(&ids, 5));
    }
    catch (long hr)
    {
        thrown = hr;
    }
    EXPECT_EQ(E_INVALIDARG, thrown);
    EXPECT_EQ(0, command.GetStepCount());
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ(7, ids[0]);
}

TEST_F(UndoContainers, AttributeStepFollowsTheKey)
{
    m_map.Insert(1, new CItem(1));
    // The step is given the key and not the item's address, so it can outlive the item it first
    // changed.
    CSetValueStep step(&m_map, 1, 5);
    ASSERT_EQ(S_OK, step.Do());
    EXPECT_EQ(5, m_map[1]->nValue);
    // The element is replaced under the same key by another step of the history.
    delete m_map[1];
    m_map[1] = new CItem(5);
    ASSERT_EQ(S_OK, step.Undo());
    EXPECT_EQ(1, m_map[1]->nValue);
    ASSERT_EQ(S_OK, step.Redo());
    EXPECT_EQ(5, m_map[1]->nValue);
    // Erasing the entry does not free the item, so its pointer is kept for the delete.
    CItem* pReplaced = m_map[1];
    m_map.erase(1);
    delete pReplaced;
    // With no element under key 1, the step reports an error instead of touching a freed item.
    EXPECT_EQ(E_INVALIDARG, step.Undo());
}

// A command of several pointer steps, undone and redone through the history, then dropped.
TEST_F(UndoContainers, CommandOfPointerStepsThroughHistory)
{
    CCommandHistory history;
    auto* pCommand = new CCommand(u"Add Two", 0, 0, 0, 0, 0);
    UndoRecord::Record(pCommand, new CUndoInsertPtrStep<short, CItem>(&m_map, 1, new CItem(1)));
    UndoRecord::Record(pCommand, new CUndoInsertPtrStep<short, CItem>(&m_map, 2, new CItem(2)));
    // Both inserts were already carried out when they were recorded.
    ASSERT_EQ(S_OK, history.Add(pCommand));
    ASSERT_EQ(S_OK, history.Undo());
    EXPECT_TRUE(m_map.empty());
    // The map is empty, yet both items live on in their steps, ready for redo.
    EXPECT_EQ(2, CItem::Live());
    ASSERT_EQ(S_OK, history.Redo());
    EXPECT_EQ(2u, m_map.size());
    // Undone again first, so that the steps own the items when the history is cleared; done
    // inserts would leave them in the map.
    ASSERT_EQ(S_OK, history.Undo());
    history.Clear();   // the undone inserts free their objects
    EXPECT_EQ(0, CItem::Live());
}
