/*
 * Checks the MFC-style arrays, lists, maps and typed pointer wrappers, mainly at the edges:
 * growth, self-insertion, missing keys and the end of iteration. Arrays are addressed by index,
 * while lists and maps are walked with a POSITION that the call itself advances and that turns
 * null after the last element. Each container is edited step by step, so the expected sizes follow
 * from the operations above them.
 */
#include "Afx.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace
{

TEST(CArray, GrowInsertRemove)
{
    CArray<int, int> a;
    a.SetSize(3);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[0] + a[1] + a[2], 0);  // new elements are zero
    // Index 5 lies past the size of 3, so the array grows to 6 and the skipped elements are zero.
    a.SetAtGrow(5, 7);
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a[4], 0);
    EXPECT_EQ(a[5], 7);
    // Add returns the index of the new element, not the size.
    EXPECT_EQ(a.Add(9), 6);
    // Inserts two copies of 5, taking the size from 7 to 9.
    a.InsertAt(1, 5, 2);
    EXPECT_EQ(a.GetSize(), 9);
    EXPECT_EQ(a[1], 5);
    EXPECT_EQ(a[2], 5);
    a.InsertAt(12, 1);  // past the end grows first
    EXPECT_EQ(a.GetSize(), 13);
    EXPECT_EQ(a[12], 1);
    a.RemoveAt(0, 3);
    EXPECT_EQ(a.GetSize(), 10);
    EXPECT_EQ(a.GetUpperBound(), 9);
    a.SetSize(2, 16);
    EXPECT_EQ(a.GetSize(), 2);

    CArray<int, int> b;
    b.Add(1);
    b.Add(2);
    // Append returns the index where the added part starts, here the old size of 2.
    EXPECT_EQ(b.Append(b), 2);  // appending itself doubles it
    EXPECT_EQ(b.GetSize(), 4);
    // The source is the array being changed. 1,2,1,2 goes in whole after the first element, so its
    // contents must be captured before the tail is moved.
    b.InsertAt(1, &b);
    EXPECT_EQ(b.GetSize(), 8);
    int expected[] = {1, 1, 2, 1, 2, 2, 1, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b[i], expected[i]);
    a.Copy(b);
    EXPECT_EQ(a.GetSize(), 8);
    b.RemoveAll();
    EXPECT_TRUE(b.IsEmpty());

    // Adding an element of the array itself while it grows.
    CStringArray s;
    s.Add(u"first");
    // s[0] refers into the array's own storage, which may be replaced while growing, so the value
    // has to be copied before the old block is released.
    for (int i = 0; i < 50; ++i)
        s.Add(s[0]);
    EXPECT_EQ(s[50], u"first");
    // The size goes from 51 to 61, and elements 51 to 59 are created empty.
    s.SetAtGrow(60, s[0]);
    EXPECT_EQ(s[60], u"first");
    EXPECT_TRUE(s[55].IsEmpty());

    CDWordArray d;
    d.Add(0xFFFFFFFF);
    EXPECT_EQ(d.GetData()[0], 0xFFFFFFFFu);
}

TEST(CList, PositionsAndEdits)
{
    CStringList list;
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail(u"b");
    list.AddTail(u"c");
    POSITION posA = list.AddHead(u"a");
    list.InsertAfter(posA, u"ab");
    list.InsertBefore(list.GetHeadPosition(), u"0");
    EXPECT_EQ(list.GetCount(), 5);

    std::u16string walk;
    // GetNext returns the element at pos and then advances pos, so the loop needs no step of its
    // own.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        walk += list.GetNext(pos).Str() + u",";
    EXPECT_EQ(walk, u"0,a,ab,b,c,");
    walk.clear();
    for (POSITION pos = list.GetTailPosition(); pos != nullptr;)
        walk += list.GetPrev(pos).Str();
    EXPECT_EQ(walk, u"cbaba0");

    POSITION posB = list.Find(u"b");
    ASSERT_NE(posB, nullptr);
    // The search begins after the given position, so the element at posB is not found again.
    EXPECT_EQ(list.Find(u"b", posB), nullptr);
    EXPECT_EQ(list.Find(u"zz"), nullptr);
    list.RemoveAt(posB);
    // With b removed the list is 0, a, ab, c, so index 3 is the last and 4 gives null.
    EXPECT_EQ(list.GetAt(list.FindIndex(3)), u"c");
    EXPECT_EQ(list.FindIndex(4), nullptr);
    EXPECT_EQ(list.RemoveHead(), u"0");
    EXPECT_EQ(list.RemoveTail(), u"c");
    EXPECT_EQ(list.GetHead(), u"a");
    EXPECT_EQ(list.GetTail(), u"ab");
    // Only the two elements present at the start are appended. Following the growing tail would
    // never end.
    list.AddTail(&list);
    EXPECT_EQ(list.GetCount(), 4);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetTailPosition(), nullptr);
}

TEST(CMap, LookupIterateRemove)
{
    CMap<int, int, CString, const CString&> map;
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    for (int i = 0; i < 1000; ++i)
    {
        CString value;
        value.Format(u"v%d", i);
        // The keys are multiples of 7, so 3 is certain to be missing in the lookup below.
        map.SetAt(i * 7, value);
    }
    EXPECT_EQ(map.GetCount(), 1000);
    CString value;
    EXPECT_TRUE(map.Lookup(7 * 500, value));
    EXPECT_EQ(value, u"v500");
    EXPECT_FALSE(map.Lookup(3, value));
    // Indexing with a missing key inserts it, which raises the count to 1001.
    map[3] = u"three";
    EXPECT_EQ(map.GetCount(), 1001);
    EXPECT_TRUE(map.RemoveKey(3));
    EXPECT_FALSE(map.RemoveKey(3));

    std::set<int> seen;
    // The order of a map walk is not fixed, so each value is checked against its own key, and the
    // set proves that 1000 different keys were visited.
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;)
    {
        int key = 0;
        map.GetNextAssoc(pos, key, value);
        CString expected;
        expected.Format(u"v%d", key / 7);
        EXPECT_EQ(value, expected);
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 1000u);
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
}

TEST(CMap, TypedMaps)
{
    CMapStringToString names;
    names.SetAt(u"Kick", u"Bass drum");
    names[u"Snare"] = u"Snare drum";
    CString value;
    EXPECT_TRUE(names.Lookup(u"Kick", value));
    EXPECT_EQ(value, u"Bass drum");
    EXPECT_FALSE(names.Lookup(u"kick", value));  // keys are case sensitive
    EXPECT_TRUE(names.Lookup(CString(u"Snare"), value));
    EXPECT_EQ(value, u"Snare drum");

    int a = 1, b = 2;
    CMapPtrToPtr ptrs;
    ptrs.SetAt(&a, &b);
    void* p = nullptr;
    EXPECT_TRUE(ptrs.Lookup(&a, p));
    EXPECT_EQ(p, &b);
    EXPECT_FALSE(ptrs.Lookup(&b, p));

    CMapWordToPtr words;
    // The table size is chosen while the map is still empty, before the first entry is placed.
    words.InitHashTable(31);
    EXPECT_EQ(words.GetHashTableSize(), 31u);
    words.SetAt(0xFFFF, &a);
    EXPECT_TRUE(words.Lookup(0xFFFF, p));
    EXPECT_EQ(p, &a);

    CTypedPtrMap<CMapStringToPtr, CString, int*> typed;
    typed.SetAt(u"a", &a);
    int* pInt = &b;
    EXPECT_FALSE(typed.Lookup(u"b", pInt));
    EXPECT_EQ(pInt, &b);  // untouched when missing
    EXPECT_TRUE(typed.Lookup(u"a", pInt));
    EXPECT_EQ(pInt, &a);
    POSITION pos = typed.GetStartPosition();
    CString key;
    typed.GetNextAssoc(pos, key, pInt);
    EXPECT_EQ(key, u"a");
    // The only entry has been read, so the position is already null.
    EXPECT_EQ(pos, nullptr);
}

TEST(CTypedPtr, ArraysAndLists)
{
    int values[3] = {10, 20, 30};
    CTypedPtrArray<CPtrArray, int*> array;
    for (int& v : values)
        array.Add(&v);
    EXPECT_EQ(*array[1], 20);
    EXPECT_EQ(*array.GetAt(2), 30);
    // Removes the pointer only; the int it points to is untouched.
    array.RemoveAt(0);
    EXPECT_EQ(*array[0], 20);

    CTypedPtrList<CPtrList, int*> list;
    list.AddTail(&values[0]);
    list.AddHead(&values[2]);
    EXPECT_EQ(*list.GetHead(), 30);
    POSITION pos = list.GetHeadPosition();
    // Steps past the head, which points to 30, so the next call returns the pointer to 10.
    list.GetNext(pos);
    EXPECT_EQ(*list.GetNext(pos), 10);
    EXPECT_EQ(list.Find(&values[0]), list.GetTailPosition());
}

}  // namespace
