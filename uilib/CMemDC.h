#pragma once

// CMemDC: an off-screen device context over a target device context: a compatible memory DC
// and bitmap the size of the target's clip box, its window origin at the clip box's top-left
// corner, so that the caller draws in the target's coordinates; the destructor copies the clip
// box back to the target (SRCCOPY) and frees the bitmap. When the memory DC or its bitmap cannot
// be made, drawing goes straight to the target.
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

private:
    CDC* m_pTarget;  // borrowed
    CBitmap m_bitmap;
    CBitmap* m_pOldBitmap = nullptr;
    CRect m_rcClip;
    BOOL m_bOffScreen = FALSE;
};
