// Bitmap resources: decoding packed DIBs into 32-bit DIB sections, LoadBitmap and LoadImage.

#include "UiResources.h"
#include "UiResourceInternal.h"

#include "FileApi.h"
#include "GdiBitmap.h"
#include "GdiObjects.h"
#include "InputApi.h"
#include "SysMetrics.h"

#include <cstring>

namespace
{
    const int kMaxSide = 32767;

    // Expands a mask's bits to 8 bits.
    BYTE Channel(DWORD value, DWORD mask)
    {
        // A zero mask has no set bit, so the search below would never end.
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        DWORD max = mask >> shift;
        // Adding half of max rounds to nearest: with mask 0x7C00 the shift is 10 and max is 31, so
        // a field of 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
        return static_cast<BYTE>((((value & mask) >> shift) * 255 + max / 2) / max);
    }
}

// Both outputs are cleared first, so a failed call leaves null and 0. The bytes belong to the
// module and must not be freed by the caller.
bool UiResourceBytes(HINSTANCE hInstance, LPCWSTR lpName, LPCWSTR lpType, const BYTE** ppData, DWORD* pcbData)
{
    *ppData = nullptr;
    *pcbData = 0;
    HRSRC hRes = FindResource(hInstance, lpName, lpType);
    if (!hRes)
        return false;
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(hInstance, hRes)));
    DWORD cb = SizeofResource(hInstance, hRes);
    if (!p || cb == 0)
    {
        // An entry that was found but has no bytes is reported as missing data, so callers never
        // get an empty block.
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    *ppData = p;
    *pcbData = cb;
    return true;
}

// Checks the whole layout before filling *pDib, so a false return leaves it empty. Pixels and mask
// come out top row first whatever the stored order; bTopDown only records that order. A bitsOffset
// of 0 means that the pixels directly follow the palette.
bool UiDecodeDib(const BYTE* p, size_t cb, bool bIcon, size_t bitsOffset, CUiDib* pDib)
{
    *pDib = CUiDib{};
    if (!p || cb < 40)
        return false;
    const DWORD headerSize = UiRead32(p);
    // Holding the header within cb also keeps the later cb - at subtractions from wrapping below
    // zero.
    if (headerSize < 40 || headerSize > cb)
        return false;
    const int32_t width = static_cast<int32_t>(UiRead32(p + 4));
    int32_t height = static_cast<int32_t>(UiRead32(p + 8));
    const WORD planes = UiRead16(p + 12);
    const WORD bits = UiRead16(p + 14);
    const DWORD compression = UiRead32(p + 16);
    DWORD clrUsed = UiRead32(p + 32);
    // The height limit is doubled because an icon's height counts its colour rows and its mask
    // rows together.
    if (planes != 1 || width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide * 2)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // Run-length compressed images are refused; the row loop below reads only plain, fixed-size
    // rows.
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits == 16 || bits == 32)))
        return false;
    bool bTopDown = height < 0;
    if (bTopDown && bIcon)
        return false;
    if (bTopDown)
        height = -height;
    if (bIcon)
    {
        // An icon of 32 rows states 64 here and is halved, so an odd height cannot be split into
        // image and mask.
        if (height % 2)
            return false;
        height /= 2;
    }

    size_t at = headerSize;
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32)
    {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    if (compression == BI_BITFIELDS)
    {
        const BYTE* pMasks = p + 40;
        // A header of 52 bytes or more holds the three masks itself, at offset 40. After a 40-byte
        // header they take the next 12 bytes and push the palette back.
        if (headerSize < 52)
        {
            if (cb - at < 12)
                return false;
            at += 12;
        }
        for (int i = 0; i < 3; ++i)
            masks[i] = UiRead32(pMasks + 4 * i);
    }
    std::vector<DWORD> palette;
    if (bits <= 8)
    {
        const DWORD full = 1u << bits;
        // Zero means a full palette, 16 colours at 4 bits; a larger count than the depth can index
        // is cut to that.
        if (clrUsed == 0 || clrUsed > full)
            clrUsed = full;
    }
    // Deeper images may carry a palette too, which must be stepped over to reach the pixels.
    // Dividing the remaining bytes avoids an overflow that multiplying clrUsed could cause.
    if (clrUsed > 256 || (cb - at) / 4 < clrUsed)
        return false;
    // Entries are stored blue, green, red and a spare byte; the spare is dropped, so palette
    // pixels have a zero top byte.
    for (DWORD i = 0; i < clrUsed; ++i, at += 4)
        palette.push_back(p[at] | (p[at + 1] << 8) | (p[at + 2] << 16));
    if (bitsOffset)
    {
        // A stated offset may leave a gap after the palette but may not point back into it or past
        // the data.
        if (bitsOffset < at || bitsOffset > cb)
            return false;
        at = bitsOffset;
    }
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives
    // 16 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    const size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    const size_t need = stride * static_cast<size_t>(height) + (bIcon ? maskStride * static_cast<size_t>(height) : 0);
    // This one check covers every colour and mask row, which is why the loops below read without
    // bounds tests.
    if (cb - at < need)
        return false;

    pDib->cx = width;
    pDib->cy = height;
    pDib->bitCount = bits;
    pDib->bTopDown = bTopDown;
    pDib->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const BYTE* pBits = p + at;
    for (int32_t row = 0; row < height; ++row)
    {
        const BYTE* src = pBits + stride * static_cast<size_t>(row);
        // Bottom-up data starts with the lowest row, so stored row 0 goes to y = height - 1.
        const int32_t y = bTopDown ? row : height - 1 - row;
        DWORD* dst = pDib->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x)
        {
            DWORD px = 0;
            if (bits <= 8)
            {
                int perByte = 8 / bits;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                int shift = 8 - bits * (x % perByte + 1);
                DWORD index = (src[x / perByte] >> shift) & ((1u << bits) - 1);
                // A short palette can leave indexes without a colour; those pixels become black.
                px = index < palette.size() ? palette[index] : 0;
            }
            else if (bits == 24)
            {
                const BYTE* q = src + 3 * x;
                px = q[0] | (q[1] << 8) | (q[2] << 16);
            }
            else
            {
                DWORD value = bits == 16 ? UiRead16(src + 2 * x) : UiRead32(src + 4 * x);
                px = Channel(value, masks[2]) | (Channel(value, masks[1]) << 8) | (Channel(value, masks[0]) << 16);
                // Uncompressed 32-bit pixels keep their top byte, which may hold alpha; the other
                // formats leave it zero.
                if (bits == 32 && compression == BI_RGB)
                    px |= value & 0xFF000000u;
            }
            dst[x] = px;
        }
    }
    if (bIcon)
    {
        // The one-bit mask follows the colour rows with its own row padding, and is also stored
        // bottom-up. For x = 10 the bit is in byte 1, shifted down by 5.
        const BYTE* pMask = pBits + stride * static_cast<size_t>(height);
        pDib->mask.resize(pDib->pixels.size());
        for (int32_t row = 0; row < height; ++row)
        {
            const BYTE* src = pMask + maskStride * static_cast<size_t>(row);
            const int32_t y = height - 1 - row;
            for (int32_t x = 0; x < width; ++x)
                pDib->mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    (src[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return true;
}

// Takes pixels top row first; bTopDown chooses only the row order inside the new section. The
// caller owns the returned bitmap.
HBITMAP UiCreateDib32(int cx, int cy, bool bTopDown, const DWORD* pixels)
{
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = cx;
    bmi.bmiHeader.biHeight = bTopDown ? -cy : cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HBITMAP hBitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (!hBitmap || !pBits)
        return hBitmap;
    DWORD* dst = static_cast<DWORD*>(pBits);
    const size_t width = static_cast<size_t>(cx);
    for (int y = 0; y < cy; ++y)
    {
        size_t row = static_cast<size_t>(bTopDown ? y : cy - 1 - y);
        // Rows of 32-bit pixels need no padding, so a row starts at exactly row * width.
        std::memcpy(dst + row * width, pixels + static_cast<size_t>(y) * width, width * sizeof(DWORD));
    }
    return hBitmap;
}

namespace
{
    HBITMAP BitmapFromDib(const BYTE* p, size_t cb, size_t bitsOffset)
    {
        CUiDib dib;
        if (!UiDecodeDib(p, cb, false, bitsOffset, &dib))
        {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        return UiCreateDib32(dib.cx, dib.cy, dib.bTopDown, dib.pixels.data());
    }

    HBITMAP BitmapFromFile(LPCWSTR pszPath)
    {
        HANDLE hFile = CreateFile(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (hFile == INVALID_HANDLE_VALUE)
            return nullptr;
        DWORD high = 0;
        DWORD size = GetFileSize(hFile, &high);
        std::vector<BYTE> bytes;
        // The 14 bytes are the file header, which is read below without further length checks.
        bool bOk = high == 0 && size != INVALID_FILE_SIZE && size >= 14 && size <= 256u * 1024 * 1024;
        if (bOk)
        {
            bytes.resize(size);
            DWORD read = 0;
            bOk = ReadFile(hFile, bytes.data(), size, &read, nullptr) && read == size;
        }
        CloseHandle(hFile);
        // bOk is tested first because bytes may be empty after a failed size check.
        if (!bOk || bytes[0] != 'B' || bytes[1] != 'M')
        {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        DWORD offBits = UiRead32(bytes.data() + 10);
        if (offBits < 14)
        {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        // The stored offset counts from the start of the file, while the decoder counts from the
        // DIB: 54 becomes 40, just behind a 40-byte header.
        return BitmapFromDib(bytes.data() + 14, bytes.size() - 14, offBits - 14);
    }
}

HBITMAP LoadBitmap(HINSTANCE hInstance, LPCWSTR lpBitmapName)
{
    const BYTE* p = nullptr;
    DWORD cb = 0;
    if (!UiResourceBytes(hInstance, lpBitmapName, RT_BITMAP, &p, &cb))
        return nullptr;
    // A bitmap resource has no file header and so no stored offset; the pixels are taken from
    // behind the palette.
    return BitmapFromDib(p, cb, 0);
}

HANDLE LoadImage(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad)
{
    if (!name)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (type == IMAGE_BITMAP)
    {
        if (fuLoad & LR_LOADFROMFILE)
            return BitmapFromFile(name);
        return LoadBitmap(hInst, name);
    }
    if (type == IMAGE_CURSOR)
        return LoadCursor(hInst, name);
    if (type == IMAGE_ICON)
    {
        // With both sides zero and no LR_DEFAULTSIZE, LoadIcon decides. Otherwise each zero side
        // is filled in alone, so 0 by 16 becomes SM_CXICON by 16.
        if (cx == 0 && cy == 0 && !(fuLoad & LR_DEFAULTSIZE))
            return LoadIcon(hInst, name);
        if (cx == 0)
            cx = GetSystemMetrics(SM_CXICON);
        if (cy == 0)
            cy = GetSystemMetrics(SM_CYICON);
        return UiLoadIconSized(hInst, name, cx, cy);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}
