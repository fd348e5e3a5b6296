/*
 * Maintains a sorted list of half-open ranges with binary searches over their starts and ends. Add
 * and Remove edit coverage in place, while InsertGap and DeleteGap also shift the coordinates
 * behind the edit point. The searches rely on the ranges staying sorted and apart, so each edit
 * that could make neighbours touch has to merge them.
 */
#include "CRangeSet.h"

#include <algorithm>

namespace
{
    // The first index in [0, count) where below(index) is false; below holds for a leading run.
    template <typename TBelow>
    int PartitionPoint(int count, TBelow below)
    {
        int lo = 0;
        int hi = count;
        while (lo < hi)
        {
            int mid = lo + (hi - lo) / 2;
            if (below(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
}

int CRangeSet::FindByEnd(LONG v) const
{
    const int count = GetSize();
    if (count == 0)
        return -1;
    return PartitionPoint(count, [&](int i) { return Range(i)->lEnd < v; });
}

int CRangeSet::FindByStart(LONG v) const
{
    const int count = GetSize();
    if (count == 0)
        return -1;
    // The partition point is the first start above v, so the index before it is wanted; it becomes
    // -1 when every start is above v.
    return PartitionPoint(count, [&](int i) { return Range(i)->lStart <= v; }) - 1;
}

int CRangeSet::Add(LONG a, LONG b)
{
    if (a == b)
        return 1;
    if (a > b)
        return 0;
    const int count = GetSize();
    const int c = FindByEnd(a);
    const int d = FindByStart(b);
    // Ranges c to d are those that overlap or touch [a, b). With [0, 5) and [10, 15), Add(5, 10)
    // finds c = 0 and d = 1 and merges all into [0, 15). Add(6, 8) finds c = 1 and d = 0, so
    // nothing touches and the new range goes in at d + 1 = 1.
    if (c >= 0 && c < count && d >= 0 && d < count && d >= c)
    {
        RangeRecord merged{std::min(Range(c)->lStart, a), std::max(Range(d)->lEnd, b)};
        *Range(c) = merged;
        if (d > c)
            RemoveAt(c + 1, d - c);
        return 1;
    }
    const int at = d + 1;
    if (!InsertSpace(at, 1))
        return 0;
    *Range(at) = RangeRecord{a, b};
    return 1;
}

int CRangeSet::Intersects(LONG a, LONG b) const
{
    if (a == b)
        return 1;
    if (a > b)
        return 0;
    int i = FindByEnd(a);
    if (i < 0)
        return 0;
    // FindByEnd also accepts a range ending exactly at a, which touches [a, b) without overlapping
    // it.
    while (i < GetSize() && Range(i)->lEnd <= a)
        ++i;
    return i < GetSize() && Range(i)->lStart < b ? 1 : 0;
}

int CRangeSet::Remove(LONG a, LONG b)
{
    if (a >= b)
        return 0;
    if (GetSize() == 0)
        return 1;
    int i = FindByEnd(a);
    while (i < GetSize() && Range(i)->lEnd <= a)
        ++i;
    while (i < GetSize() && Range(i)->lStart < b)
    {
        RangeRecord r = *Range(i);
        if (r.lStart < a && r.lEnd > b)
        {
            if (!InsertSpace(i + 1, 1))
                return 0;
            *Range(i) = RangeRecord{r.lStart, a};
            *Range(i + 1) = RangeRecord{b, r.lEnd};
            return 1;
        }
        if (r.lStart < a)
        {
            Range(i)->lEnd = a;
            ++i;
        }
        else if (r.lEnd > b)
        {
            Range(i)->lStart = b;
            ++i;
        }
        else
        {
            // The index stays put, as the next range has moved into this slot.
            RemoveAt(i, 1);
        }
    }
    return 1;
}

int CRangeSet::InsertGap(LONG p, LONG n)
{
    if (n < 0)
        return 0;
    if (n == 0)
        return 1;
    for (int i = 0; i < GetSize(); ++i)
    {
        RangeRecord r = *Range(i);
        if (r.lStart >= p)
        {
            Range(i)->lStart = r.lStart + n;
            Range(i)->lEnd = r.lEnd + n;
        }
        else if (r.lEnd > p)
        {
            if (!InsertSpace(i + 1, 1))
                return 0;
            *Range(i) = RangeRecord{r.lStart, p};
            *Range(i + 1) = RangeRecord{p + n, r.lEnd + n};
            // Steps over the right half, which is already shifted; visiting it would add n again.
            // With p = 5 and n = 3, [2, 8) becomes [2, 5) and [8, 11).
            ++i;
        }
    }
    return 1;
}

int CRangeSet::DeleteGap(LONG p, LONG delta)
{
    if (delta == 0)
        return 1;
    if (delta > 0)
        return 0;
    const LONG len = -delta;
    // After this no range reaches into the gap, so the loop below can shift whole ranges.
    if (!Remove(p, p + len))
        return 0;
    int nTouchLeft = -1;
    for (int i = 0; i < GetSize(); ++i)
    {
        RangeRecord* pr = Range(i);
        if (pr->lStart >= p + len)
        {
            pr->lStart -= len;
            pr->lEnd -= len;
        }
        if (pr->lEnd == p)
            nTouchLeft = i;
    }
    // Closing the gap can make two ranges meet at p, and they must become one. With [0, 5) and [8,
    // 12), DeleteGap(5, -3) shifts the second to [5, 9) and merges both into [0, 9).
    if (nTouchLeft >= 0 && nTouchLeft + 1 < GetSize() && Range(nTouchLeft + 1)->lStart == p)
    {
        Range(nTouchLeft)->lEnd = Range(nTouchLeft + 1)->lEnd;
        RemoveAt(nTouchLeft + 1, 1);
    }
    return 1;
}
