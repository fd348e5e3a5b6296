/*
 * Makes one GDI bitmap in Create and then repeats it over rectangles of a device context. Create
 * also stores the size, origin, phase periods, colour and alpha that the fill calls depend on, and
 * those calls do nothing until it has succeeded. FillRects prepares one memory DC, passes each
 * non-empty rectangle to FillOne and afterwards puts back the colours it changed. The dot kinds
 * are ANDed onto the target from a monochrome bitmap, while the solid kind is blended.
 */
#include "CHatchOverlay.h"

#include "DrawHelpers.h"

#include <algorithm>
#include <vector>

namespace
{
// x and y moduli of the tiling phase of each kind.
const int kPeriodX[] = {2, 3, 1};
// Indexed by the kind value like kPeriodX, so the order must follow the Kind enum; Create rejects
// kinds outside 0 to 2 before it reads either table.
const int kPeriodY[] = {2, 2, 1};

int PositiveMod(int nValue, int nModulus)
{
    // The % operator keeps the sign of the dividend: -1 % 3 is -1, which becomes 2 here. Negative
    // coordinates so continue the same grid.
    int nResult = nValue % nModulus;
    return nResult < 0 ? nResult + nModulus : nResult;
}

// Monochrome rows (WORD-aligned, top row first, bit 7 is the leftmost pixel): 1 = white.
std::vector<BYTE> MakeDotRows(int nWidth, int nHeight, int nKind)
{
    // CreateBitmap expects rows padded to 16 bits: a width of 17 gives (32 / 16) * 2 = 4 bytes per
    // row.
    const int nStride = ((nWidth + 15) / 16) * 2;
    // All pixels start white, so the loop only has to clear the bits of the dots.
    std::vector<BYTE> rows(static_cast<size_t>(nStride) * static_cast<size_t>(nHeight), 0xFF);
    for (int y = 0; y < nHeight; ++y)
    {
        for (int x = 0; x < nWidth; ++x)
        {
            bool bDot;
            if (nKind == CHatchOverlay::kDots50)
                bDot = ((x + y) % 2) == 0;
            else
                bDot = (y % 2) == 0 && (x % 3) == ((y / 2) % 3);
            // For x = 10 this clears mask 0x20 in byte 1 of the row, the third pixel from the left
            // in that byte.
            if (bDot)
                rows[static_cast<size_t>(y * nStride + x / 8)] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
        }
    }
    return rows;
}
}  // namespace

CHatchOverlay::~CHatchOverlay()
{
    DeleteBitmap();
}

BOOL CHatchOverlay::Create(HDC hdc, int nWidth, int nHeight, int nOriginX, int nOriginY, int nKind, BYTE bAlpha,
                           COLORREF crColor)
{
    DeleteBitmap();
    if (nWidth <= 0 || nHeight <= 0 || nKind < kDots50 || nKind > kSolid)
        return FALSE;
    if (GetDisplayColorCount() <= 256 && hdc)
        crColor = GetNearestColor(hdc, crColor);

    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nOriginX = nOriginX;
    m_nOriginY = nOriginY;
    m_nPeriodX = kPeriodX[nKind];
    m_nPeriodY = kPeriodY[nKind];
    m_nKind = nKind;
    m_bAlpha = bAlpha;
    m_crColor = crColor;

    if (nKind == kSolid)
    {
        // The bitmap has to be compatible with hdc itself: a new memory DC holds a monochrome
        // bitmap, and one made from it would lose the colour.
        m_hBitmap = CreateCompatibleBitmap(hdc, nWidth, nHeight);
        if (!m_hBitmap)
            return FALSE;
        HDC hdcMem = CreateCompatibleDC(hdc);
        HGDIOBJ hOld = SelectObject(hdcMem, m_hBitmap);
        HBRUSH hBrush = CreateSolidBrush(crColor);
        RECT rc = {0, 0, nWidth, nHeight};
        FillRect(hdcMem, &rc, hBrush);
        DeleteObject(hBrush);
        // A bitmap can be selected into only one DC at a time, so it must leave this one before
        // FillRects selects it again.
        SelectObject(hdcMem, hOld);
        DeleteDC(hdcMem);
        return TRUE;
    }
    std::vector<BYTE> rows = MakeDotRows(nWidth, nHeight, nKind);
    // The bits are copied into the bitmap, so rows may go out of scope afterwards.
    m_hBitmap = CreateBitmap(nWidth, nHeight, 1, 1, rows.data());
    return m_hBitmap != nullptr;
}

void CHatchOverlay::Fill(HDC hdc, const RECT* pRect) const
{
    FillRects(hdc, pRect, pRect ? 1 : 0);
}

void CHatchOverlay::FillRects(HDC hdc, const RECT* pRects, int nCount) const
{
    if (!m_hBitmap || !hdc || !pRects || nCount <= 0)
        return;
    HDC hdcMem = nullptr;
    HGDIOBJ hOld = nullptr;
    COLORREF crOldText = 0, crOldBk = 0;
    for (int i = 0; i < nCount; ++i)
    {
        const RECT& rect = pRects[i];
        if (rect.right <= rect.left || rect.bottom <= rect.top)
            continue;
        // The memory DC and the colours are set up at the first rectangle that draws.
        if (!hdcMem)
        {
            hdcMem = CreateCompatibleDC(hdc);
            if (!hdcMem)
                return;
            hOld = SelectObject(hdcMem, m_hBitmap);
            if (m_nKind != kSolid)
            {
                // When BitBlt converts monochrome to colour, 0 bits take the text colour and 1
                // bits the background colour. White ANDed with the target changes nothing, so only
                // the dots show.
                crOldText = SetTextColor(hdc, m_crColor);
                crOldBk = SetBkColor(hdc, RGB(255, 255, 255));
            }
        }
        FillOne(hdc, hdcMem, rect);
    }
    if (!hdcMem)
        return;
    if (m_nKind != kSolid)
    {
        SetBkColor(hdc, crOldBk);
        SetTextColor(hdc, crOldText);
    }
    // The bitmap must be deselected here, because DeleteObject fails on one that is still selected
    // into a DC.
    SelectObject(hdcMem, hOld);
    DeleteDC(hdcMem);
}

void CHatchOverlay::FillOne(HDC hdc, HDC hdcMem, const RECT& rect) const
{
    if (m_nKind == kSolid)
    {
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, m_bAlpha, 0};
        for (int y = rect.top; y < rect.bottom; y += m_nHeight)
        {
            const int cy = std::min(m_nHeight, static_cast<int>(rect.bottom) - y);
            for (int x = rect.left; x < rect.right; x += m_nWidth)
            {
                const int cx = std::min(m_nWidth, static_cast<int>(rect.right) - x);
                AlphaBlend(hdc, x, y, cx, cy, hdcMem, 0, 0, cx, cy, blend);
            }
        }
        return;
    }
    // Each tile starts at the phase of its position so that the dots keep to one grid; a tile
    // therefore covers at most (size - phase) pixels of the pattern.
    const int nTileW = m_nWidth - (m_nWidth > m_nPeriodX ? m_nPeriodX - 1 : 0);
    // With period 2 and a height of 8 the tile is 7 high, so phase 1 plus 7 rows ends exactly at
    // the bitmap's edge. A bitmap no larger than the period is not shortened, which keeps the loop
    // step above zero.
    const int nTileH = m_nHeight - (m_nHeight > m_nPeriodY ? m_nPeriodY - 1 : 0);
    for (int y = rect.top; y < rect.bottom; y += nTileH)
    {
        const int cy = std::min(nTileH, static_cast<int>(rect.bottom) - y);
        const int ySrc = PositiveMod(y + m_nOriginY, m_nPeriodY);
        for (int x = rect.left; x < rect.right; x += nTileW)
        {
            const int cx = std::min(nTileW, static_cast<int>(rect.right) - x);
            // With period 3, x = 5 with origin 10 and x = 15 with origin 0 both give phase 0,
            // which is how separate windows line up.
            const int xSrc = PositiveMod(x + m_nOriginX, m_nPeriodX);
            BitBlt(hdc, x, y, cx, cy, hdcMem, xSrc, ySrc, SRCAND);
        }
    }
}

void CHatchOverlay::DeleteBitmap()
{
    if (m_hBitmap)
    {
        DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
    }
}
