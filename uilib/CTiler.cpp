// CTiler: a rectangle filled with tiles of one bitmap.

#include "CTiler.h"

#include "CBitmapCache.h"
#include "NWDraw.h"

#include <algorithm>

CTiler::~CTiler()
{
    // Setting id 0 gives back the reference held on the current bitmap.
    SetBitmap(0);
}

void CTiler::SetBitmap(int nBitmapId)
{
    CBitmapCache::GetInstance()->Replace(&m_nBitmapId, nBitmapId);
}

void CTiler::Tile(CDC* pDC, RECT rect)
{
    if (pDC == nullptr)
        return;
    CRect rc(rect);
    rc.NormalizeRect();
    CNWBitmapDC bitmap(pDC, m_nBitmapId);
    int w = bitmap.Size().cx, h = bitmap.Size().cy;
    // A tile height of zero would keep y from advancing in the loop below.
    if (!bitmap.Ok() || w <= 0 || h <= 0)
        return;
    // With 32-pixel tiles a 100-pixel-high rectangle gets rows at 0, 32, 64 and 96, the last 4
    // high.
    for (int y = rc.top; y < rc.bottom; y += h)
        NWTileRow(pDC, bitmap.DC(), rc.left, rc.right, y, 0, 0, w, std::min(h, static_cast<int>(rc.bottom) - y));
}
