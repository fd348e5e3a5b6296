// CMemDC: the off-screen copy of a target's clip box.

#include "CMemDC.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// The off-screen bitmaps of a thread's window paints, kept for the window's next paints: a paint
// takes the smallest kept bitmap of its window that holds its clip box (a larger one is clipped
// to it), so the steps of a live resize and the partial repaints between them make none. One in
// use is not handed out again (a paint inside a paint).
struct CKeptBitmap
{
    HWND hWnd = nullptr;
    int cx = 0, cy = 0;
    HBITMAP hBitmap = nullptr;  // owned
    bool bInUse = false;
    uint64_t nLastUse = 0;
};

// A kept bitmap outgrown by its window is made again this much larger in the direction it grew
// (rounded up to this step), so that the next steps of a growing window still fit in it.
constexpr int kGrowStep = 64;

int GrownSize(int nNeeded, int nKept)
{
    if (nNeeded <= nKept)
        return nKept;
    return (nNeeded + kGrowStep - 1) / kGrowStep * kGrowStep;
}

struct CKeptBitmaps
{
    std::vector<CKeptBitmap> items;
    uint64_t nUses = 0;

    ~CKeptBitmaps()
    {
        for (CKeptBitmap& item : items)
            ::DeleteObject(item.hBitmap);
    }

    // The smallest kept bitmap of the window holding cx x cy, marked in use; or a new one made
    // and kept (in place of the window's outgrown one, or of the least recently used one not in
    // use when the list is full); null when none can be made or every kept one is in use.
    // *pbLarger tells whether the bitmap is larger than cx x cy.
    HBITMAP Take(HDC hdcTarget, HWND hWnd, int cx, int cy, bool* pbLarger)
    {
        ++nUses;
        CKeptBitmap* pBest = nullptr;
        CKeptBitmap* pOutgrown = nullptr;
        for (CKeptBitmap& item : items)
        {
            if (item.hWnd != hWnd || item.bInUse)
                continue;
            if (item.cx >= cx && item.cy >= cy)
            {
                if (!pBest || static_cast<long long>(item.cx) * item.cy < static_cast<long long>(pBest->cx) * pBest->cy)
                    pBest = &item;
            }
            else if (!pOutgrown)
                pOutgrown = &item;
        }
        if (pBest)
        {
            pBest->bInUse = true;
            pBest->nLastUse = nUses;
            *pbLarger = pBest->cx != cx || pBest->cy != cy;
            return pBest->hBitmap;
        }
        int cxNew = cx, cyNew = cy;
        if (pOutgrown)
        {
            cxNew = GrownSize(cx, pOutgrown->cx);
            cyNew = GrownSize(cy, pOutgrown->cy);
            ::DeleteObject(pOutgrown->hBitmap);
            items.erase(items.begin() + (pOutgrown - items.data()));
        }
        else if (static_cast<int>(items.size()) >= CMemDC::kMaxKeptBitmaps)
        {
            auto oldest = items.end();
            for (auto it = items.begin(); it != items.end(); ++it)
                if (!it->bInUse && (oldest == items.end() || it->nLastUse < oldest->nLastUse))
                    oldest = it;
            if (oldest == items.end())
                return nullptr;
            ::DeleteObject(oldest->hBitmap);
            items.erase(oldest);
        }
        HBITMAP hBitmap = ::CreateCompatibleBitmap(hdcTarget, cxNew, cyNew);
        if (!hBitmap)
            return nullptr;
        items.push_back(CKeptBitmap{hWnd, cxNew, cyNew, hBitmap, true, nUses});
        *pbLarger = cxNew != cx || cyNew != cy;
        return hBitmap;
    }

    void Give(HBITMAP hBitmap)
    {
        for (CKeptBitmap& item : items)
            if (item.hBitmap == hBitmap)
                item.bInUse = false;
    }
};

CKeptBitmaps& KeptBitmaps()
{
    thread_local CKeptBitmaps t_kept;
    return t_kept;
}
}  // namespace

int CMemDC::GetKeptBitmapCount()
{
    return static_cast<int>(KeptBitmaps().items.size());
}

CMemDC::CMemDC(CDC* pTarget) : m_pTarget(pTarget)
{
    m_rcClip.SetRectEmpty();
    if (!pTarget)
        return;
    pTarget->GetClipBox(&m_rcClip);
    if (!m_rcClip.IsRectEmpty() && CreateCompatibleDC(pTarget))
    {
        const int cx = m_rcClip.Width(), cy = m_rcClip.Height();
        const HWND hWnd = ::WindowFromDC(pTarget->GetSafeHdc());
        bool bLarger = false;
        if (hWnd && static_cast<long long>(cx) * cy >= kMinKeptPixels)
            m_hKept = KeptBitmaps().Take(pTarget->GetSafeHdc(), hWnd, cx, cy, &bLarger);
        HBITMAP hBitmap = m_hKept;
        if (!hBitmap && m_bitmap.CreateCompatibleBitmap(pTarget, cx, cy))
            hBitmap = static_cast<HBITMAP>(m_bitmap.GetSafeHandle());
        if (hBitmap)
        {
            m_hOldBitmap = ::SelectObject(GetSafeHdc(), hBitmap);
            SetWindowOrg(m_rcClip.left, m_rcClip.top);
            // A kept bitmap larger than the clip box: drawing stays inside the clip box, as
            // on a bitmap of its size.
            if (m_hKept && bLarger)
                IntersectClipRect(&m_rcClip);
            m_bOffScreen = TRUE;
            return;
        }
    }
    // No memory DC: the target is drawn into directly.
    if (GetSafeHdc())
        DeleteDC();
    Attach(pTarget->GetSafeHdc());
}

CMemDC::~CMemDC()
{
    if (m_bOffScreen)
    {
        m_pTarget->BitBlt(m_rcClip.left, m_rcClip.top, m_rcClip.Width(), m_rcClip.Height(), this, m_rcClip.left, m_rcClip.top,
                          SRCCOPY);
        ::SelectObject(GetSafeHdc(), m_hOldBitmap);
        if (m_hKept)
            KeptBitmaps().Give(m_hKept);
    }
    else if (GetSafeHdc())
        Detach();
}
