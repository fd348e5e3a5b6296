#pragma once

// CTiler: fills a rectangle with repeats of one bitmap of the bitmap cache (strip and pane
// backgrounds), row by row from the top-left, the last row and column clipped.
// Ownership: holds a cache reference for its bitmap id. Threads: [ui].

#include "AfxWin.h"

class CTiler
{
public:
    CTiler() = default;
    ~CTiler();
    CTiler(const CTiler&) = delete;
    CTiler& operator=(const CTiler&) = delete;

    // Takes a reference on the new id, releases the old one (0: none).
    void SetBitmap(int nBitmapId);
    int GetBitmap() const { return m_nBitmapId; }
    void Tile(CDC* pDC, RECT rect);

private:
    int m_nBitmapId = 0;
};
