/*
 * Loads the bitmap anew for each draw, blits it through a temporary memory DC and frees both
 * again.
 */
#include "OwnerDrawnBitmap.h"

#include "GdiDc.h"
#include "GdiObjects.h"
#include "UiResources.h"

BOOL DrawOwnerDrawnMenuBitmap(HINSTANCE hModule, UINT nBitmapId, const DRAWITEMSTRUCT* pItem, BOOL bButton)
{
    if (pItem == nullptr)
        return FALSE;
    RECT rc = pItem->rcItem;
    if (bButton)
        DrawEdge(pItem->hDC, &rc, (pItem->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    HBITMAP hBitmap = LoadBitmap(hModule, MAKEINTRESOURCE(nBitmapId));
    if (hBitmap == nullptr)
        return FALSE;
    BITMAP bm = {};
    GetObject(hBitmap, sizeof(bm), &bm);
    HDC hMem = CreateCompatibleDC(pItem->hDC);
    HGDIOBJ hOld = SelectObject(hMem, hBitmap);
    // A 16-pixel bitmap in a 20-pixel item starts 2 pixels in; a larger one overhangs both sides
    // equally.
    const int x = rc.left + (rc.right - rc.left - bm.bmWidth) / 2;
    const int y = rc.top + (rc.bottom - rc.top - bm.bmHeight) / 2;
    TransparentBlt(pItem->hDC, x, y, bm.bmWidth, bm.bmHeight, hMem, 0, 0, bm.bmWidth, bm.bmHeight, RGB(255, 0, 255));
    // The old bitmap goes back first, because GDI does not delete a bitmap still selected into a
    // DC.
    SelectObject(hMem, hOld);
    DeleteDC(hMem);
    DeleteObject(hBitmap);
    return TRUE;
}
