#pragma once

// CMemDC: an off-screen device context over a target device context: a compatible memory DC
// and bitmap the size of the target's clip box, its window origin at the clip box's top-left
// corner, so that the caller draws in the target's coordinates; the destructor copies the clip
// box back to the target (SRCCOPY) and lets the bitmap go. When the memory DC or its bitmap cannot
// be made, drawing goes straight to the target.
// A window's paint of a large clip box takes a bitmap one of its earlier paints used, kept by the
// thread (a few at most, the least recently used let go first), instead of making one each time:
// the smallest kept one of the window that holds the clip box, clipped to it when larger (the
// steps of a live resize make no bitmap); one the window outgrew is made again a little larger.
// Its pixels start as that paint left them, which a painter covering its clip box never sees.
// Ownership: a scoped object on the painter's stack; the target is borrowed. Threads: [ui].

#include "AfxWin.h"

class CMemDC : public CDC
{
public:
    explicit CMemDC(CDC* pTarget);
    ~CMemDC() override;
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // The clip box drawn into (empty: nothing to draw), and whether drawing is off screen.
    const CRect& GetClipBox() const { return m_rcClip; }
    BOOL IsOffScreen() const { return m_bOffScreen; }

    // [ui] never blocks. The bitmaps the calling thread keeps for the next paints, and the
    // smallest clip box area (in pixels) whose bitmap is kept.
    static int GetKeptBitmapCount();
    static constexpr int kMaxKeptBitmaps = 4;
    static constexpr int kMinKeptPixels = 256 * 256;

private:
    CDC* m_pTarget;  // borrowed
    CBitmap m_bitmap;
    HBITMAP m_hKept = nullptr;     // a kept bitmap in use (the thread's list owns it)
    HGDIOBJ m_hOldBitmap = nullptr;
    CRect m_rcClip;
    BOOL m_bOffScreen = FALSE;
};
