/*
 * Keeps a packed copy of a window's pixels and compares each new surface with it row by row,
 * giving the rectangles that differ. Reset sizes the copy and must come first, since a copy of no
 * size yields no changes. The first comparison that covers any pixels after it takes them all as
 * changed, and later ones look only inside the given area.
 */
#include "PresenterShadow.h"

#include <algorithm>
#include <cstring>

namespace
{
// Unchanged rows between two changed ones up to which both go into one rectangle: each
// rectangle is one upload, and a few rows more cost less than another.
constexpr int kJoinRows = 8;
}  // namespace

void CPresenterShadow::Reset(int cx, int cy)
{
    m_cx = std::max(cx, 0);
    m_cy = std::max(cy, 0);
    m_pixels.assign(static_cast<size_t>(m_cx) * static_cast<size_t>(m_cy), 0);
    m_bValid = false;
    m_ullChangedPixels = 0;
}

void CPresenterShadow::TakeChanges(const BYTE* pSurface, int w, int h, int stride, const RECT& rcArea, std::vector<RECT>* pChanges)
{
    pChanges->clear();
    int x0 = 0, y0 = 0, x1 = std::min(w, m_cx), y1 = std::min(h, m_cy);
    // Without a valid copy rcArea is left out, so the first pass covers everything.
    if (m_bValid)
    {
        x0 = std::max<int>(x0, rcArea.left);
        y0 = std::max<int>(y0, rcArea.top);
        x1 = std::min<int>(x1, rcArea.right);
        y1 = std::min<int>(y1, rcArea.bottom);
    }
    if (!pSurface || x1 <= x0 || y1 <= y0)
        return;
    const size_t rowBytes = static_cast<size_t>(x1 - x0) * 4;
    RECT run{};
    bool bInRun = false;
    int lastChanged = -1;
    for (int y = y0; y < y1; ++y)
    {
        const auto* pNow = reinterpret_cast<const uint32_t*>(pSurface + static_cast<ptrdiff_t>(y) * stride);
        uint32_t* pCopy = m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_cx);
        int left = x0, right = x1;
        if (m_bValid)
        {
            if (std::memcmp(pNow + x0, pCopy + x0, rowBytes) == 0)
                continue;
            // Neither loop needs a bound: memcmp has just found a differing pixel in this row.
            while (pNow[left] == pCopy[left])
                ++left;
            while (pNow[right - 1] == pCopy[right - 1])
                --right;
        }
        std::memcpy(pCopy + left, pNow + left, static_cast<size_t>(right - left) * 4);
        // Changed rows 10 and 18 share a rectangle, 10 and 19 do not.
        if (bInRun && y - lastChanged <= kJoinRows)
        {
            run.left = std::min<LONG>(run.left, left);
            run.right = std::max<LONG>(run.right, right);
            run.bottom = y + 1;
        }
        else
        {
            if (bInRun)
                pChanges->push_back(run);
            run = RECT{left, y, right, y + 1};
            bInRun = true;
        }
        lastChanged = y;
    }
    if (bInRun)
        pChanges->push_back(run);
    m_bValid = true;
    // Unchanged pixels inside a joined rectangle count too.
    for (const RECT& r : *pChanges)
        m_ullChangedPixels += static_cast<uint64_t>(r.right - r.left) * static_cast<uint64_t>(r.bottom - r.top);
}
