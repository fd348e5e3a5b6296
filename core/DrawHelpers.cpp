/*
 * Drawing helpers on plain GDI, with a cached colour depth as the only state kept between calls. A
 * bitmap button is painted from the back forward: face, picture, then edges. Its picture is read
 * from the module's resources on each draw, with the greys of its colour table exchanged for the
 * current system colours, and is deleted again afterwards. GDI objects are taken out of their
 * device context before they are deleted or handed on.
 */
#include "DrawHelpers.h"

#include "Win32.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

DWORD GetDisplayColorCount()
{
    // Zero means not asked yet; a computed count is at least 2, so the two cannot be confused.
    // Relaxed order is enough because no other data depends on this number.
    static std::atomic<DWORD> s_dwCount{0};
    DWORD dwCount = s_dwCount.load(std::memory_order_relaxed);
    if (dwCount)
        return dwCount;
    HDC hdc = GetDC(nullptr);
    int nBits = 1;
    if (hdc)
    {
        nBits = GetDeviceCaps(hdc, PLANES) * GetDeviceCaps(hdc, BITSPIXEL);
        ReleaseDC(nullptr, hdc);
    }
    // A 32-bit display is held to 31, giving 0x80000000, since shifting a DWORD by 32 is
    // undefined. Without a device context the 1 bit set above gives 2 colours.
    nBits = std::clamp(nBits, 1, 31);
    dwCount = DWORD(1) << nBits;
    s_dwCount.store(dwCount, std::memory_order_relaxed);
    return dwCount;
}

namespace
{
// Two one-pixel lines: the first colour along the top and left, the second along the bottom
// and right; the black stock pen is left selected.
void DrawEtchedBorder(HDC hdc, const RECT* pRect, int nTopLeft, int nBottomRight)
{
    if (!hdc || !pRect || pRect->right <= pRect->left || pRect->bottom <= pRect->top)
        return;
    // The right and bottom of a RECT lie outside it, so the last pixels drawn are one less.
    const int l = pRect->left, t = pRect->top, r = pRect->right - 1, b = pRect->bottom - 1;
    HPEN hTopLeft = CreatePen(PS_SOLID, 1, GetSysColor(nTopLeft));
    HPEN hBottomRight = CreatePen(PS_SOLID, 1, GetSysColor(nBottomRight));
    SelectObject(hdc, hTopLeft);
    // LineTo leaves out its end point. The first stroke therefore stops short of the top right
    // corner, and the second runs to l - 1 to cover the bottom left one, so both shared corners
    // end in the second colour.
    MoveToEx(hdc, l, b, nullptr);
    LineTo(hdc, l, t);
    LineTo(hdc, r, t);
    SelectObject(hdc, hBottomRight);
    MoveToEx(hdc, r, t, nullptr);
    LineTo(hdc, r, b);
    LineTo(hdc, l - 1, b);
    // A pen cannot be deleted while it is selected; the stock pen takes its place first.
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    DeleteObject(hTopLeft);
    DeleteObject(hBottomRight);
}

COLORREF QuadToColor(const RGBQUAD& q)
{
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

RGBQUAD ColorToQuad(COLORREF cr)
{
    // RGBQUAD stores blue first, the reverse of COLORREF, so the channels are swapped here.
    RGBQUAD q = {GetBValue(cr), GetGValue(cr), GetRValue(cr), 0};
    return q;
}
}  // namespace

void DrawEtchedBorderIn(HDC hdc, const RECT* pRect)
{
    DrawEtchedBorder(hdc, pRect, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
}

void DrawEtchedBorderOut(HDC hdc, const RECT* pRect)
{
    DrawEtchedBorder(hdc, pRect, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

HBITMAP LoadSysColorBitmap(HMODULE hModule, LPCWSTR pszName, int nBlackIndex, int nDarkGreyIndex, int nLightGreyIndex,
                           int nWhiteIndex)
{
    HRSRC hRes = FindResource(hModule, pszName, RT_BITMAP);
    if (!hRes)
        return nullptr;
    const BYTE* pData = static_cast<const BYTE*>(LockResource(LoadResource(hModule, hRes)));
    const size_t cbData = SizeofResource(hModule, hRes);
    BITMAPINFOHEADER header;
    if (!pData || cbData < sizeof(header))
        return nullptr;
    // A copy, because the size and colour count are rewritten below while the resource memory is
    // read-only.
    std::memcpy(&header, pData, sizeof(header));
    // A palette bitmap of 1, 4 or 8 bits, uncompressed, of a sane size.
    if (header.biSize < sizeof(header) || header.biSize > cbData || header.biCompression != BI_RGB ||
        (header.biBitCount != 1 && header.biBitCount != 4 && header.biBitCount != 8) || header.biWidth <= 0 ||
        header.biWidth > 0x4000 || header.biHeight == 0 || header.biHeight > 0x4000 || header.biHeight < -0x4000)
        return nullptr;
    const size_t nMaxColors = size_t(1) << header.biBitCount;
    // A biClrUsed of 0 stands for the full table, 16 entries at 4 bits. Entries beyond the maximum
    // are not copied, but cbTable still counts them so that the pixels are found after them.
    const size_t nColors = header.biClrUsed ? std::min<size_t>(header.biClrUsed, nMaxColors) : nMaxColors;
    const size_t cbTable = header.biClrUsed > nMaxColors ? size_t(header.biClrUsed) * 4 : nColors * 4;
    const size_t nRows = static_cast<size_t>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
    // Rows are padded to 4 bytes: 18 pixels at 4 bits are 72 bits, (72 + 31) / 32 = 3, so 12
    // bytes.
    const size_t cbStride = ((static_cast<size_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4;
    // Written as subtractions that cannot wrap: biSize was checked against cbData above, and the
    // second part runs only when the table fits.
    if (cbData - header.biSize < cbTable || cbData - header.biSize - cbTable < cbStride * nRows)
        return nullptr;

    // Our own header and colour table, with the greys replaced.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + nColors * sizeof(RGBQUAD));
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biClrUsed = static_cast<DWORD>(nColors);
    std::memcpy(info.data(), &header, sizeof(header));
    RGBQUAD* pTable = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    // The offset comes from the resource's own biSize, since header.biSize was just overwritten
    // and the original header may be longer.
    std::memcpy(pTable, pData + reinterpret_cast<const BITMAPINFOHEADER*>(pData)->biSize, nColors * sizeof(RGBQUAD));
    const struct
    {
        COLORREF crFrom;
        int nIndex;
    } map[] = {{RGB(0, 0, 0), nBlackIndex},
               {RGB(0x80, 0x80, 0x80), nDarkGreyIndex},
               {RGB(0xC0, 0xC0, 0xC0), nLightGreyIndex},
               {RGB(0xFF, 0xFF, 0xFF), nWhiteIndex}};
    for (size_t i = 0; i < nColors; ++i)
    {
        // Matching uses the colour as loaded, and the first match ends the search, so an entry is
        // replaced at most once. Black mapped to a white system colour is not then mapped again as
        // white.
        const COLORREF cr = QuadToColor(pTable[i]);
        for (const auto& entry : map)
        {
            if (cr == entry.crFrom)
            {
                pTable[i] = ColorToQuad(GetSysColor(entry.nIndex));
                break;
            }
        }
    }
    const BYTE* pBits = pData + reinterpret_cast<const BITMAPINFOHEADER*>(pData)->biSize + cbTable;

    HDC hdcScreen = GetDC(nullptr);
    const int cx = header.biWidth;
    const int cy = static_cast<int>(nRows);
    // Made from the screen's context, because a fresh memory context holds a monochrome bitmap and
    // would yield a monochrome result.
    HBITMAP hBitmap = CreateCompatibleBitmap(hdcScreen, cx, cy);
    if (hBitmap)
    {
        HDC hdcMem = CreateCompatibleDC(hdcScreen);
        HGDIOBJ hOld = SelectObject(hdcMem, hBitmap);
        StretchDIBits(hdcMem, 0, 0, cx, cy, 0, 0, cx, cy, pBits, reinterpret_cast<const BITMAPINFO*>(info.data()),
                      DIB_RGB_COLORS, SRCCOPY);
        // The bitmap is deselected so that the caller, who owns it and must delete it, receives it
        // free of any context.
        SelectObject(hdcMem, hOld);
        DeleteDC(hdcMem);
    }
    ReleaseDC(nullptr, hdcScreen);
    return hBitmap;
}

void DrawBitmapButtonItem(HMODULE hModule, LPCWSTR pszBitmap, HDC hdc, const RECT& rcItem, UINT nAction, UINT nState,
                          int nAlign)
{
    if (nAction == kOdaFocus || !hdc)
        return;
    RECT rc = rcItem;
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    const bool bPressed = (nState & kOdsSelected) != 0;
    const int cxItem = rc.right - rc.left;
    const int cyItem = rc.bottom - rc.top;

    HBITMAP hBitmap = LoadSysColorBitmap(hModule, pszBitmap, COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_BTNFACE,
                                         COLOR_BTNHIGHLIGHT);
    if (hBitmap && cxItem > 0 && cyItem > 0)
    {
        BITMAP bm = {};
        GetObject(hBitmap, sizeof(bm), &bm);
        // Scaled down (keeping the proportions) to at most the item's size.
        int cx = bm.bmWidth;
        int cy = bm.bmHeight;
        if (cx > cxItem || cy > cyItem)
        {
            // Compares cx / cxItem with cy / cyItem by cross products, without losing fractions;
            // the tighter side sets the scale. A 100 x 40 picture in a 50 x 30 item: 3000 > 2000,
            // so the width becomes 50 and the height 40 x 50 / 100 = 20. The minimum of 1 keeps a
            // very thin picture from vanishing.
            if (static_cast<LONGLONG>(cx) * cyItem > static_cast<LONGLONG>(cy) * cxItem)
            {
                cy = std::max(1, static_cast<int>(static_cast<LONGLONG>(cy) * cxItem / cx));
                cx = cxItem;
            }
            else
            {
                cx = std::max(1, static_cast<int>(static_cast<LONGLONG>(cx) * cyItem / cy));
                cy = cyItem;
            }
        }
        int x = rc.left + 1;
        if (nAlign == kBitmapButtonCentre)
            x = rc.left + (cxItem - cx) / 2;
        else if (nAlign == kBitmapButtonRight)
            x = rc.right - cx - 1;
        int y = rc.top + (cyItem - cy) / 2;
        if (bPressed)
        {
            ++x;
            ++y;
        }
        HDC hdcMem = CreateCompatibleDC(hdc);
        HGDIOBJ hOld = SelectObject(hdcMem, hBitmap);
        StretchBlt(hdc, x, y, cx, cy, hdcMem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        SelectObject(hdcMem, hOld);
        DeleteDC(hdcMem);
    }
    // Outside the drawing block, because a bitmap loaded for an item without area must be released
    // too.
    if (hBitmap)
        DeleteObject(hBitmap);

    // One-pixel edges, so that a picture 1 pixel from either side stays visible.
    if (bPressed)
    {
        DrawEdge(hdc, &rc, BDR_SUNKENOUTER, BF_TOPLEFT | BF_SOFT);
        DrawEdge(hdc, &rc, BDR_RAISEDOUTER, BF_BOTTOMRIGHT | BF_SOFT);
    }
    else
    {
        // Edges come after the picture, which may fill the whole item and would otherwise cover
        // them.
        DrawEdge(hdc, &rc, BDR_RAISEDOUTER, BF_RECT | BF_SOFT);
    }
}

BOOL TransparentBltCompat(HDC hdcDest, int xDest, int yDest, int cxDest, int cyDest, HDC hdcSrc, int xSrc, int ySrc,
                          int cxSrc, int cySrc, UINT crTransparent)
{
    return TransparentBlt(hdcDest, xDest, yDest, cxDest, cyDest, hdcSrc, xSrc, ySrc, cxSrc, cySrc, crTransparent);
}
