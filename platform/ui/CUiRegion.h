#pragma once

// A set of pixels as non-overlapping rectangles, the body of every region handle, update region
// and clip region of the window layer. Kept in bands: rectangles sorted by top, then left, with
// horizontally touching pieces of one band merged and equal neighbouring bands merged.
// Ownership: a plain value. Threads: [any], no locking (the owner guards it).

#include "WinTypes.h"

#include <vector>

class CUiRegion
{
public:
    enum Op { OpAnd = 1, OpOr = 2, OpXor = 3, OpDiff = 4, OpCopy = 5 };

    CUiRegion() = default;
    explicit CUiRegion(const RECT& rc) { SetRect(rc); }

    void SetEmpty() { m_rects.clear(); }
    void SetRect(const RECT& rc);
    bool IsEmpty() const { return m_rects.empty(); }
    const std::vector<RECT>& Rects() const { return m_rects; }
    RECT Bounds() const;
    // NULLREGION (1), SIMPLEREGION (2) or COMPLEXREGION (3).
    int Complexity() const { return m_rects.empty() ? 1 : (m_rects.size() == 1 ? 2 : 3); }
    bool Contains(LONG x, LONG y) const;
    bool Intersects(const RECT& rc) const;
    bool Equals(const CUiRegion& other) const { return Same(m_rects, other.m_rects); }

    void Offset(LONG dx, LONG dy);
    // this = this op other.
    void Combine(const CUiRegion& other, Op op);
    void Union(const RECT& rc) { Combine(CUiRegion(rc), OpOr); }
    void Intersect(const RECT& rc) { Combine(CUiRegion(rc), OpAnd); }
    void Subtract(const RECT& rc) { Combine(CUiRegion(rc), OpDiff); }

    static bool IsRectEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

private:
    static bool Same(const std::vector<RECT>& a, const std::vector<RECT>& b);

    std::vector<RECT> m_rects;
};
