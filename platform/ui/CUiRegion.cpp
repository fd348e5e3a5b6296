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
bool InSet(const std::vector<RECT>& rects, LONG x, LONG y)
{
    for (const RECT& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}
}  // namespace

// Cuts the plane along every edge of both operands and keeps each cell for which the operation
// holds, then merges cells into spans per band and equal bands into taller rectangles.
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

    std::vector<LONG> xs, ys;
    for (const std::vector<RECT>* set : std::initializer_list<const std::vector<RECT>*>{&m_rects, &other.m_rects})
        for (const RECT& r : *set)
        {
            xs.push_back(r.left);
            xs.push_back(r.right);
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<RECT> result;
    std::vector<RECT> prevBand;
    for (size_t j = 0; j + 1 < ys.size(); ++j)
    {
        std::vector<RECT> band;
        for (size_t i = 0; i + 1 < xs.size(); ++i)
        {
            bool a = InSet(m_rects, xs[i], ys[j]);
            bool b = InSet(other.m_rects, xs[i], ys[j]);
            bool in = false;
            switch (op)
            {
            case OpAnd: in = a && b; break;
            case OpOr: in = a || b; break;
            case OpXor: in = a != b; break;
            case OpDiff: in = a && !b; break;
            default: break;
            }
            if (!in)
                continue;
            if (!band.empty() && band.back().right == xs[i])
                band.back().right = xs[i + 1];
            else
                band.push_back(RECT{xs[i], ys[j], xs[i + 1], ys[j + 1]});
        }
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
