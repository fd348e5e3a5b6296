// CMemDC: the off-screen copy of a target's clip box.

#include "CMemDC.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// The off-screen bitmaps of a thread's window paints, kept for the next paint of the same
// window at the same size. One in use is not handed out again (a paint inside a paint).
struct CKeptBitmap
{
    HWND hWnd = nullptr;
    int cx = 0, cy = 0;
    HBITMAP hBitmap = nullptr;  // owned
    bool bInUse = false;
    uint64_t nLastUse = 0;
};

struct CKeptBitmaps
{
    std::vector<CKeptBitmap> items;
    uint64_t nUses = 0;

    ~CKeptBitmaps()
    {
        for (CKeptBitmap& item : items)
            ::DeleteObject(item.hBitmap);
    }

    // The kept bitmap of the window and size, marked in use; or a new one made and kept, the
    // least recently used one not in use let go when the list is full; null when none can be
    // made or every kept one is in use.
    HBITMAP Take(HDC hdcTarget, HWND hWnd, int cx, int cy)
    {
        ++nUses;
        for (CKeptBitmap& item : items)
            if (item.hWnd == hWnd && item.cx == cx && item.cy == cy && !item.bInUse)
            {
                item.bInUse = true;
                item.nLastUse = nUses;
                return item.hBitmap;
            }
        if (static_cast<int>(items.size()) >= CMemDC::kMaxKeptBitmaps)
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
        HBITMAP hBitmap = ::CreateCompatibleBitmap(hdcTarget, cx, cy);
        if (!hBitmap)
            return nullptr;
        items.push_back(CKeptBitmap{hWnd, cx, cy, hBitmap, true, nUses});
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
        if (hWnd && static_cast<long long>(cx) * cy >= kMinKeptPixels)
            m_hKept = KeptBitmaps().Take(pTarget->GetSafeHdc(), hWnd, cx, cy);
        HBITMAP hBitmap = m_hKept;
        if (!hBitmap && m_bitmap.CreateCompatibleBitmap(pTarget, cx, cy))
            hBitmap = static_cast<HBITMAP>(m_bitmap.GetSafeHandle());
        if (hBitmap)
        {
            m_hOldBitmap = ::SelectObject(GetSafeHdc(), hBitmap);
            SetWindowOrg(m_rcClip.left, m_rcClip.top);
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
