/*
 * Runs the pointer arrays, sorted dictionary and set, linked list, growable buffer and range set
 * through their public calls and checks return codes, order and contents. Containers are local to
 * their test, so tests share no state and can run in any order. Small integers cast to pointers
 * stand in for real objects; the tests compare them but do not dereference them.
 */
#include "CDict.h"
#include "CGrowBuf.h"
#include "CPtrSet.h"
#include "CPtrToPtrDict.h"
#include "CRangeSet.h"
#include "CSet.h"
#include "QlArray.h"
#include "QlPtrArray.h"
#include "QlPtrList.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

namespace
{
    void* P(intptr_t v) { return reinterpret_cast<void*>(v); }
}

TEST(Containers, PtrArrayGrowsInGranulesAndShrinksOnlyWhenAllowed)
{
    QlPtrArray keep(8, 0, 0);
    for (int i = 1; i <= 9; ++i)
        ASSERT_EQ(1, keep.InsertAt(-1, P(i)));
    // The ninth element does not fit in one granule of 8, so capacity steps to 16.
    EXPECT_EQ(16, keep.GetCapacity());
    while (keep.GetCount())
        ASSERT_EQ(1, keep.RemoveAt(0));
    EXPECT_EQ(16, keep.GetCapacity());

    // With 1 as the third argument, emptying the array also gives its storage back.
    QlPtrArray shrink(8, 0, 1);
    for (int i = 1; i <= 9; ++i)
        shrink.InsertAt(-1, P(i));
    while (shrink.GetCount())
        shrink.RemoveAt(0);
    EXPECT_EQ(0, shrink.GetCapacity());

    QlPtrArray a(4);
    a.InsertAt(-1, P(1));
    a.InsertAt(-1, P(2));
    a.InsertAt(-1, P(1));
    // The search starts at the index passed in, so the P(1) at 0 is skipped and the one at 2
    // found.
    int pos = 1;
    EXPECT_EQ(1, a.Find(P(1), &pos));
    EXPECT_EQ(2, pos);
    // Index 5 lies past the three elements, and five cannot be removed from index 1; both calls
    // must change nothing.
    EXPECT_EQ(0, a.InsertAt(5, P(3)));
    EXPECT_EQ(0, a.RemoveAt(1, 5));
    // Removal by value takes the first match: {1, 2, 1} becomes {2, 1}.
    EXPECT_EQ(1, a.Remove(P(1)));
    EXPECT_EQ(P(2), a.GetAt(0));
    // A count the storage cannot hold is refused and leaves the array as it was.
    EXPECT_EQ(0, a.SetCount(INT_MAX));
    EXPECT_EQ(2, a.GetCount());
    EXPECT_EQ(P(2), a.GetAt(0));
}

TEST(Containers, DictAndSetKeepKeyOrder)
{
    CPtrToPtrDict d;
    EXPECT_EQ(1, d.Add(P(30), P(3)));
    EXPECT_EQ(1, d.Add(P(10), P(1)));
    // Keys order as signed values; compared as unsigned, P(-5) would come last instead of first.
    EXPECT_EQ(1, d.Add(P(-5), P(9)));
    // A duplicate key is refused and the old value P(1) stays.
    EXPECT_EQ(0, d.Add(P(10), P(100)));
    void* v = nullptr;
    EXPECT_EQ(1, d.Lookup(P(10), &v));
    EXPECT_EQ(P(1), v);
    EXPECT_EQ(P(-5), d.GetKeyAt(0));
    EXPECT_EQ(1, d.SetAt(P(10), P(11)));
    EXPECT_EQ(1, d.Lookup(P(10), nullptr));
    EXPECT_EQ(1, d.RemoveKey(P(30)));
    EXPECT_EQ(0, d.RemoveKey(P(30)));
    EXPECT_EQ(2, d.GetCount());

    CDict<int, int> typed;
    typed.Add(4, 40);
    EXPECT_EQ(40, typed.Lookup(4));
    EXPECT_EQ(0, typed.Lookup(5));

    CPtrSet s;
    EXPECT_EQ(1, s.Add(P(20)));
    EXPECT_EQ(1, s.Add(P(10)));
    // A duplicate is not stored either way; the second argument decides whether the answer is 1 or
    // 0.
    EXPECT_EQ(1, s.Add(P(10), 0));
    EXPECT_EQ(0, s.Add(P(10), 1));
    EXPECT_EQ(2, s.GetCount());
    EXPECT_EQ(P(10), s.GetAt(0));
    // For a missing value this is its insertion point: 15 belongs between 10 and 20, 25 after
    // both.
    EXPECT_EQ(1, s.FindIndex(P(15)));
    EXPECT_EQ(2, s.FindIndex(P(25)));
    EXPECT_EQ(0, s.Remove(P(15)));
}

TEST(Containers, PtrListCachedWalk)
{
    QlPtrList list;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(1, list.InsertAt(-1, P(i)));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(P(i), list.GetAt(i));
    for (int i = 99; i >= 0; --i)
        ASSERT_EQ(P(i), list.GetAt(i));
    EXPECT_EQ(0, list.GetCachedIndex());
    // Inserting in front of the cached node moves its index from 0 to 1, so the cache still names
    // P(0).
    EXPECT_EQ(1, list.InsertAt(0, P(-1)));
    EXPECT_EQ(1, list.GetCachedIndex());
    EXPECT_EQ(P(0), list.GetAt(1));
    // Reading one past the end gives null and drops the cached position.
    EXPECT_EQ(nullptr, list.GetAt(list.GetCount()));
    EXPECT_EQ(-1, list.GetCachedIndex());
    EXPECT_EQ(nullptr, list.ElementAt(500));
    // The front insertion put P(50) at index 51; once it goes, P(51) moves down from 52.
    EXPECT_EQ(1, list.Remove(P(50)));
    EXPECT_EQ(P(51), list.GetAt(51));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

// Lists owned by different threads allocate and free nodes at the same time.
TEST(Containers, PtrListsOnSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            QlPtrList list;
            for (int round = 0; round < 50; ++round)
            {
                for (int i = 0; i < 500; ++i)
                    ASSERT_EQ(1, list.InsertAt(-1, P(t * 1000 + i)));
                for (int i = 0; i < 500; ++i)
                    ASSERT_EQ(P(t * 1000 + i), list.GetAt(i));
                list.RemoveAll();
            }
        });
    for (auto& t : threads)
        t.join();
}

TEST(Containers, GrowBuf)
{
    CGrowBuf buf(4, 4, 0);
    ASSERT_EQ(1, buf.SetSize(3));
    for (int i = 0; i < 3; ++i)
        *reinterpret_cast<int*>(buf.ElementAt(i)) = i + 1;
    // The new space is zeroed: {1, 2, 3} becomes {0, 0, 1, 2, 3}.
    ASSERT_EQ(1, buf.InsertSpace(0, 2));
    ASSERT_EQ(5, buf.GetSize());
    EXPECT_EQ(0, *reinterpret_cast<int*>(buf.ElementAt(0)));
    EXPECT_EQ(0, *reinterpret_cast<int*>(buf.ElementAt(1)));
    EXPECT_EQ(1, *reinterpret_cast<int*>(buf.ElementAt(2)));
    CGrowBuf copy(8, 2, 1);
    // Assignment also takes over the element size, replacing 8 with 4.
    copy = buf;
    EXPECT_EQ(4, copy.GetElementSize());
    EXPECT_EQ(3, *reinterpret_cast<int*>(copy.ElementAt(4)));
    // Source elements 2 and 3 (end 4 excluded) land at 4 and 5, giving {0, 0, 1, 2, 1, 2}.
    ASSERT_EQ(1, copy.CopyFrom(4, buf, 2, 4));
    EXPECT_EQ(6, copy.GetSize());
    EXPECT_EQ(2, *reinterpret_cast<int*>(copy.ElementAt(5)));
}

namespace
{
    std::vector<std::pair<LONG, LONG>> Ranges(const CRangeSet& set)
    {
        std::vector<std::pair<LONG, LONG>> v;
        for (int i = 0; i < set.GetCount(); ++i)
            v.emplace_back(set.GetAt(i).lStart, set.GetAt(i).lEnd);
        return v;
    }
    using R = std::vector<std::pair<LONG, LONG>>;
}

TEST(Containers, RangeSet)
{
    CRangeSet s;
    EXPECT_EQ(-1, s.FindByEnd(0));
    EXPECT_EQ(1, s.Add(0, 10));
    EXPECT_EQ(1, s.Add(10, 20));
    EXPECT_EQ((R{{0, 20}}), Ranges(s));
    EXPECT_EQ(1, s.Add(30, 40));
    // 15..35 overlaps both ranges and joins them into one.
    EXPECT_EQ(1, s.Add(15, 35));
    EXPECT_EQ((R{{0, 40}}), Ranges(s));
    EXPECT_EQ(0, s.Add(5, 4));
    EXPECT_EQ(1, s.Add(5, 5));

    CRangeSet t;
    t.Add(0, 20);
    t.Add(30, 40);
    // Ends are exclusive, so 20..30 fits exactly between the ranges, while 19 is still inside the
    // first.
    EXPECT_EQ(0, t.Intersects(20, 30));
    EXPECT_EQ(1, t.Intersects(19, 30));
    EXPECT_EQ(1, t.Add(50, 60));
    EXPECT_EQ(1, t.Remove(35, 55));
    EXPECT_EQ((R{{0, 20}, {30, 35}, {55, 60}}), Ranges(t));
    EXPECT_EQ(1, t.Remove(5, 10));
    EXPECT_EQ((R{{0, 5}, {10, 20}, {30, 35}, {55, 60}}), Ranges(t));
    // The gap splits 10..20 at 15 and moves everything behind it up by 100.
    EXPECT_EQ(1, t.InsertGap(15, 100));
    EXPECT_EQ((R{{0, 5}, {10, 15}, {115, 120}, {130, 135}, {155, 160}}), Ranges(t));
    // A negative length closes the gap again, and the two halves that meet at 15 merge.
    EXPECT_EQ(1, t.DeleteGap(15, -100));
    EXPECT_EQ((R{{0, 5}, {10, 20}, {30, 35}, {55, 60}}), Ranges(t));
    // Deleting 3..13 leaves 0..3 and 13..20; the latter moves down to 3..10 and merges into 0..10.
    EXPECT_EQ(1, t.DeleteGap(3, -10));
    EXPECT_EQ((R{{0, 10}, {20, 25}, {45, 50}}), Ranges(t));
    CRangeSet copy(t);
    EXPECT_EQ(Ranges(t), Ranges(copy));
}
