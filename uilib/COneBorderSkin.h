#pragma once

// COneBorderSkin: a frame cut from one bitmap of the bitmap cache in nine-slice fashion: the
// bitmap is a picture of a framed box whose bands are the edges (tiled along the rectangle)
// and whose corners are the corners. The centre is never drawn.
// Ownership: holds a cache reference for its bitmap id. Threads: [ui].

#include "AfxWin.h"

// Edge flags of COneBorderSkin::DrawEdges.
enum : UINT
{
    OBS_TOP = 0x2,
    OBS_BOTTOM = 0x4,
    OBS_LEFT = 0x8,
    OBS_RIGHT = 0x10,
    OBS_TOPLEFT = 0x20,
    OBS_TOPRIGHT = 0x40,
    OBS_BOTTOMLEFT = 0x80,
    OBS_BOTTOMRIGHT = 0x100,
    OBS_ALL = 0x1FE
};

class COneBorderSkin
{
public:
    COneBorderSkin() = default;
    ~COneBorderSkin();
    COneBorderSkin(const COneBorderSkin&) = delete;
    COneBorderSkin& operator=(const COneBorderSkin&) = delete;

    // The bitmap and the widths of its left and right bands and heights of its top and bottom
    // bands. Takes a reference on the new id, releases the old one.
    void SetBitmap(int nBitmapId, int nLeftWidth, int nRightWidth, int nTopHeight, int nBottomHeight);
    // Every edge and corner.
    void Draw(CDC* pDC, RECT rect);
    void DrawEdges(CDC* pDC, RECT rect, UINT nEdges);

    int GetBitmap() const { return m_nBitmapId; }
    int GetLeftWidth() const { return m_nLeft; }
    int GetRightWidth() const { return m_nRight; }
    int GetTopHeight() const { return m_nTop; }
    int GetBottomHeight() const { return m_nBottom; }

private:
    int m_nBitmapId = 0;
    int m_nTop = 0;
    int m_nBottom = 0;
    int m_nLeft = 0;
    int m_nRight = 0;
};
