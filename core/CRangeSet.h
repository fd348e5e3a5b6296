#pragma once

#include "CGrowBuf.h"

// One half-open range [lStart, lEnd).
struct RangeRecord
{
    LONG lStart;
    LONG lEnd;
};
static_assert(sizeof(RangeRecord) == 8);

// CRangeSet: sorted, non-overlapping, non-touching half-open ranges (touching ranges are
// merged when added). Results: 1 done, 0 refused. Threads: its owner's.
class CRangeSet : public CGrowBuf
{
public:
    CRangeSet() : CGrowBuf(sizeof(RangeRecord), 4, 0) {}
    CRangeSet(const CRangeSet& other) = default;
    CRangeSet& operator=(const CRangeSet& other) = default;

    int Add(LONG a, LONG b);
    // The index of the last range whose start is <= v; -1 when none.
    int FindByStart(LONG v) const;
    // The index of the first range whose end is >= v (count when none); -1 for an empty set.
    int FindByEnd(LONG v) const;
    // 1 when some range overlaps [a, b) (1 for a == b, 0 for a > b).
    int Intersects(LONG a, LONG b) const;
    // Takes [a, b) out of every range (splitting one that strictly contains it).
    int Remove(LONG a, LONG b);
    // Moves everything at or after p up by n, splitting a range that contains p.
    int InsertGap(LONG p, LONG n);
    // Removes [p, p - delta) (delta negative) and closes the gap.
    int DeleteGap(LONG p, LONG delta);

    int GetCount() const { return GetSize(); }
    RangeRecord GetAt(int nIndex) const { return *Range(nIndex); }

private:
    RangeRecord* Range(int nIndex) const { return reinterpret_cast<RangeRecord*>(ElementAt(nIndex)); }
};
