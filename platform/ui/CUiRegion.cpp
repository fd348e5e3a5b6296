#include "CUiRegion.h"

#include <algorithm>
#include <initializer_list>

void CUiRegion::SetRect(const RECT& rc)
{
    m_rects.clear();
    if (!IsRectEmpty(rc))
        m_rects.push_back(rc);
}

RECT CUiRegion::Bounds() const
{
    if (m_rects.empty())
        return RECT{0, 0, 0, 0};
    RECT b = m_rects[0];
    for (const RECT& r : m_rects)
    {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool CUiRegion::Contains(LONG x, LONG y) const
{
    for (const RECT& r : m_rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

bool CUiRegion::Intersects(const RECT& rc) const
{
    for (const RECT& r : m_rects)
        if (std::max(r.left, rc.left) < std::min(r.right, rc.right) && std::max(r.top, rc.top) < std::min(r.bottom, rc.bottom))
            return true;
    return false;
}

void CUiRegion::Offset(LONG dx, LONG dy)
{
    for (RECT& r : m_rects)
    {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

bool CUiRegion::Same(const std::vector<RECT>& a, const std::vector<RECT>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right || a[i].bottom != b[i].bottom)
            return false;
    return true;
}

namespace
{
bool Covers(const RECT& outer, const RECT& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right && outer.bottom >= inner.bottom;
}

struct CSpan
{
    LONG left, right;
};

// The bands of a region's rectangles, in order: each a run of rectangles sharing top and bottom.
struct CBand
{
    LONG top, bottom;
    size_t begin, end;
};

void BandsOf(const std::vector<RECT>& rects, std::vector<CBand>& out)
{
    out.clear();
    for (size_t i = 0; i < rects.size(); ++i)
        if (out.empty() || rects[i].top != out.back().top || rects[i].bottom != out.back().bottom)
            out.push_back(CBand{rects[i].top, rects[i].bottom, i, i + 1});
        else
            out.back().end = i + 1;
}

// The spans of a region across the slab [top, bottom), whose edges are among the slab edges, so
// that one band at most holds it; *pBand walks the bands downwards from slab to slab.
void SpansInSlab(const std::vector<RECT>& rects, const std::vector<CBand>& bands, size_t* pBand, LONG top,
                 std::vector<CSpan>& out)
{
    out.clear();
    size_t& k = *pBand;
    while (k < bands.size() && bands[k].bottom <= top)
        ++k;
    if (k >= bands.size() || bands[k].top > top)
        return;
    for (size_t i = bands[k].begin; i < bands[k].end; ++i)
        out.push_back(CSpan{rects[i].left, rects[i].right});
}

bool Holds(CUiRegion::Op op, bool a, bool b)
{
    switch (op)
    {
    case CUiRegion::OpAnd: return a && b;
    case CUiRegion::OpOr: return a || b;
    case CUiRegion::OpXor: return a != b;
    case CUiRegion::OpDiff: return a && !b;
    default: return false;
    }
}

// The operation on two sorted lists of disjoint spans, as maximal spans (touching pieces
// joined): the line is cut at every span edge of both, and each piece kept when the operation
// holds for it. xs: room for the edges.
void CombineSpans(const std::vector<CSpan>& a, const std::vector<CSpan>& b, CUiRegion::Op op, std::vector<LONG>& xs,
                  std::vector<CSpan>& out)
{
    out.clear();
    // Each list's edges are in order (left, right, next left, ...): merged, they are all in order.
    xs.resize(2 * (a.size() + b.size()));
    auto edges = [](const std::vector<CSpan>& spans, LONG* p) {
        for (const CSpan& span : spans)
        {
            *p++ = span.left;
            *p++ = span.right;
        }
        return p;
    };
    LONG* mid = edges(a, xs.data());
    edges(b, mid);
    std::inplace_merge(xs.begin(), xs.begin() + (mid - xs.data()), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    size_t ia = 0, ib = 0;
    for (size_t k = 0; k + 1 < xs.size(); ++k)
    {
        const LONG x0 = xs[k], x1 = xs[k + 1];
        while (ia < a.size() && a[ia].right <= x0)
            ++ia;
        while (ib < b.size() && b[ib].right <= x0)
            ++ib;
        const bool inA = ia < a.size() && a[ia].left <= x0;
        const bool inB = ib < b.size() && b[ib].left <= x0;
        if (!Holds(op, inA, inB))
            continue;
        if (!out.empty() && out.back().right == x0)
            out.back().right = x1;
        else
            out.push_back(CSpan{x0, x1});
    }
}
}  // namespace

void CUiRegion::Combine(const CUiRegion& other, Op op)
{
    if (op == OpCopy)
    {
        m_rects = other.m_rects;
        return;
    }
    if (op == OpAnd && (m_rects.empty() || other.m_rects.empty()))
    {
        m_rects.clear();
        return;
    }
    if ((op == OpOr || op == OpXor) && m_rects.empty())
    {
        m_rects = other.m_rects;
        return;
    }
    if ((op == OpOr || op == OpXor || op == OpDiff) && other.m_rects.empty())
        return;
    // Clips that change nothing (a DC's clip and update region are often the whole window).
    if (op == OpAnd && other.m_rects.size() == 1 && Covers(other.m_rects[0], Bounds()))
        return;
    if (op == OpAnd && m_rects.size() == 1 && Covers(m_rects[0], other.Bounds()))
    {
        m_rects = other.m_rects;
        return;
    }
    if (op == OpDiff && !Intersects(other.Bounds()))
        return;
    if (op == OpOr && other.m_rects.size() == 1 && m_rects.size() == 1)
    {
        const RECT& a = m_rects[0];
        const RECT& b = other.m_rects[0];
        if (b.left <= a.left && b.top <= a.top && b.right >= a.right && b.bottom >= a.bottom)
        {
            m_rects[0] = b;
            return;
        }
        if (a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom)
            return;
    }

    // Every region is kept in bands (only SetRect, Combine and Offset make one), so each slab
    // meets one band of each operand at most, found by walking their bands along; the bands'
    // edges are in order, so the slab edges are the two lists merged.
    std::vector<CBand> bandsA, bandsB;
    BandsOf(m_rects, bandsA);
    BandsOf(other.m_rects, bandsB);
    std::vector<LONG> ys;
    ys.reserve(2 * (bandsA.size() + bandsB.size()));
    for (const std::vector<CBand>* bands : {&bandsA, &bandsB})
        for (const CBand& band : *bands)
        {
            ys.push_back(band.top);
            ys.push_back(band.bottom);
        }
    std::inplace_merge(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(2 * bandsA.size()), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<RECT> result;
    std::vector<RECT> prevBand;
    std::vector<RECT> band;
    size_t nBandA = 0, nBandB = 0;
    std::vector<CSpan> spansA, spansB, spans;
    std::vector<LONG> xs;
    result.reserve(m_rects.size() + other.m_rects.size());
    for (size_t j = 0; j + 1 < ys.size(); ++j)
    {
        SpansInSlab(m_rects, bandsA, &nBandA, ys[j], spansA);
        SpansInSlab(other.m_rects, bandsB, &nBandB, ys[j], spansB);
        CombineSpans(spansA, spansB, op, xs, spans);
        band.clear();
        for (const CSpan& span : spans)
            band.push_back(RECT{span.left, ys[j], span.right, ys[j + 1]});
        // Merge with the previous band when the spans are identical and the bands touch.
        bool merged = false;
        if (!band.empty() && band.size() == prevBand.size() && prevBand[0].bottom == ys[j])
        {
            bool same = true;
            for (size_t k = 0; k < band.size() && same; ++k)
                same = band[k].left == prevBand[k].left && band[k].right == prevBand[k].right;
            if (same)
            {
                size_t start = result.size() - prevBand.size();
                for (size_t k = 0; k < band.size(); ++k)
                    result[start + k].bottom = ys[j + 1];
                for (RECT& r : prevBand)
                    r.bottom = ys[j + 1];
                merged = true;
            }
        }
        if (!merged)
        {
            result.insert(result.end(), band.begin(), band.end());
            prevBand = band;
        }
    }
    m_rects = std::move(result);
}
