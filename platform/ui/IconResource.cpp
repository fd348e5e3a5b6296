// Icon and cursor resources: the group directories, the images they list, shared icon
// handles, GetIconInfo and the standard icons.

#include "UiResources.h"
#include "UiResourceInternal.h"

#include "GdiBitmap.h"
#include "GdiDc.h"
#include "GdiObjects.h"
#include "InputApi.h"
#include "SysMetrics.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace
{
    // An icon handle is the address of its record; records live until the process ends, as
    // shared icons do.
    struct CUiIcon
    {
        // FALSE for a cursor's image; GetIconInfo then reports the stored hotspot instead of the
        // centre.
        BOOL fIcon = TRUE;
        MORVANE_ICON_IMAGE image;
    };

    // Guards the map of Icons(). The mutex is allocated once and not freed, so it still works
    // while static objects are being destroyed at exit.
    std::mutex& IconLock()
    {
        static auto* lock = new std::mutex();
        return *lock;
    }
    // Resource image data (or a standard icon's id) -> its icon.
    std::map<const void*, std::unique_ptr<CUiIcon>>& Icons()
    {
        static auto* icons = new std::map<const void*, std::unique_ptr<CUiIcon>>();
        return *icons;
    }

    // Call with IconLock held. The handle is only compared with the addresses of the records and
    // not dereferenced, so a cursor handle or a stale value simply gives nullptr.
    CUiIcon* FindIcon(HICON hIcon)
    {
        for (auto& entry : Icons())
        {
            if (reinterpret_cast<HICON>(entry.second.get()) == hIcon)
                return entry.second.get();
        }
        return nullptr;
    }

    // Gives one handle per key. The first image stored under a key stays: a later call with the
    // same key gets the same handle, and the image and kind it brought are dropped.
    HICON Share(const void* key, MORVANE_ICON_IMAGE&& image, BOOL fIcon)
    {
        std::lock_guard<std::mutex> guard(IconLock());
        auto& slot = Icons()[key];
        if (!slot)
        {
            slot = std::make_unique<CUiIcon>();
            slot->fIcon = fIcon;
            slot->image = std::move(image);
        }
        return reinterpret_cast<HICON>(slot.get());
    }

    // Picks the image of the group nearest cx x cy: its id and the key of its data.
    bool PickImage(const BYTE* p, DWORD cb, bool bCursor, int cx, int cy, WORD* pId)
    {
        // A group directory is a header of three 16-bit words (0, the type, the entry count)
        // followed by entries of 14 bytes. The type is 1 for icons and 2 for cursors.
        if (cb < 6 || UiRead16(p) != 0 || UiRead16(p + 2) != (bCursor ? 2 : 1))
            return false;
        const WORD count = UiRead16(p + 4);
        // The entries must fit in the data: 34 bytes hold (34 - 6) / 14 = 2 of them, so a count of
        // 3 is refused. Dividing rather than multiplying the count keeps the test free of
        // overflow.
        if (count == 0 || (cb - 6) / 14 < count)
            return false;
        long best = -1;
        WORD bestBits = 0;
        for (WORD i = 0; i < count; ++i)
        {
            const BYTE* e = p + 6 + 14 * i;
            // An icon entry has one byte for each side, in which 0 stands for 256. A cursor entry
            // has 16-bit sides, and its height counts the colour and mask halves together, so 64
            // means 32.
            int w = bCursor ? UiRead16(e) : (e[0] ? e[0] : 256);
            int h = bCursor ? UiRead16(e + 2) / 2 : (e[1] ? e[1] : 256);
            WORD bits = UiRead16(e + 6);
            // Without a wanted size the score is the index, so the first entry wins. Otherwise it
            // is the distance in width plus the distance in height: for 32 x 32 wanted, a 48 x 48
            // image scores 16 + 16 = 32.
            long score = (cx == 0 && cy == 0) ? static_cast<long>(i) : std::labs(w - cx) + std::labs(h - cy);
            // At equal distance the deeper image wins: 16 x 16 and 48 x 48 both score 32 for a
            // wanted 32 x 32, and the one with more bits a pixel is taken. With equal depth too,
            // the earlier entry stays.
            if (best < 0 || score < best || (score == best && bits > bestBits && !(cx == 0 && cy == 0)))
            {
                best = score;
                bestBits = bits;
                *pId = UiRead16(e + 12);
            }
        }
        return true;
    }

    // The fallback code matters: HRESULT_FROM_WIN32(0) is S_OK, so a failure that set no error
    // would otherwise be returned as success.
    HRESULT LastError()
    {
        DWORD error = GetLastError();
        return HRESULT_FROM_WIN32(error ? error : ERROR_INVALID_DATA);
    }

    // Goes from the name to the group directory, from there to the id of the best image, and from
    // that id to the image data. *ppImage gets the start of that data, which Share uses as key, so
    // two sizes that resolve to the same image share a handle.
    HRESULT LoadImageData(HINSTANCE hInstance, LPCWSTR lpName, bool bCursor, int cx, int cy, const BYTE** ppImage,
                          MORVANE_ICON_IMAGE* pImage)
    {
        const BYTE* p = nullptr;
        DWORD cb = 0;
        if (!UiResourceBytes(hInstance, lpName, bCursor ? RT_GROUP_CURSOR : RT_GROUP_ICON, &p, &cb))
            return LastError();
        WORD id = 0;
        if (!PickImage(p, cb, bCursor, cx, cy, &id))
            return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        const BYTE* pBits = nullptr;
        DWORD cbBits = 0;
        if (!UiResourceBytes(hInstance, MAKEINTRESOURCE(id), bCursor ? RT_CURSOR : RT_ICON, &pBits, &cbBits))
            return LastError();
        *ppImage = pBits;
        POINT hotspot{0, 0};
        if (bCursor)
        {
            // Cursor data begins with the hotspot as two 16-bit values; the bitmap header follows,
            // so the pointer moves on by 4 before decoding.
            if (cbBits < 4)
                return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
            hotspot.x = UiRead16(pBits);
            hotspot.y = UiRead16(pBits + 2);
            pBits += 4;
            cbBits -= 4;
        }
        CUiDib dib;
        if (!UiDecodeDib(pBits, cbBits, true, 0, &dib))
            return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        // A 32-bit image may have its alpha bytes left at zero throughout. One non-zero alpha is
        // enough to take the channel as real; otherwise the mask decides, as for lower depths.
        bool bAlpha = false;
        if (dib.bitCount == 32)
        {
            for (DWORD px : dib.pixels)
                bAlpha |= (px >> 24) != 0;
        }
        for (size_t i = 0; i < dib.pixels.size(); ++i)
        {
            // Without real alpha a masked pixel becomes 0 and an unmasked one fully opaque. With
            // real alpha the pixels stay as they are and the mask is not consulted.
            if (!bAlpha)
                dib.pixels[i] = dib.mask[i] ? 0 : (dib.pixels[i] | 0xFF000000u);
        }
        // The output is filled only here, after the last check that can fail.
        pImage->cx = dib.cx;
        pImage->cy = dib.cy;
        pImage->ptHotspot = hotspot;
        pImage->pixels = std::move(dib.pixels);
        return S_OK;
    }

    // A standard icon: a disc of its colour on a transparent 32 x 32 square.
    HICON StandardIcon(WORD id)
    {
        // Written as 0xRRGGBB, because the value goes straight into a pixel of the image.
        COLORREF colour;
        switch (id)
        {
        case 32512: colour = 0x808080; break;  // application
        case 32513: colour = 0xD02020; break;  // hand
        case 32514: colour = 0x2060D0; break;  // question
        case 32515: colour = 0xE0C020; break;  // exclamation
        case 32516: colour = 0x2060D0; break;  // asterisk
        default: SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND); return nullptr;
        }
        // Only the five addresses are used, as keys in the map that otherwise holds addresses of
        // resource data. The switch above limits id - 32512 to 0..4.
        static const BYTE kKeys[5] = {};
        MORVANE_ICON_IMAGE image;
        image.cx = image.cy = 32;
        image.pixels.resize(32 * 32);
        for (int y = 0; y < 32; ++y)
        {
            for (int x = 0; x < 32; ++x)
            {
                // Doubled coordinates put the centre between pixels 15 and 16 without fractions.
                // In row 15, column 0 gives 31 * 31 + 1 = 962, over 900 and so clear; column 1
                // gives 29 * 29 + 1 = 842 and is painted.
                int dx = 2 * x - 31, dy = 2 * y - 31;
                if (dx * dx + dy * dy <= 30 * 30)
                    image.pixels[static_cast<size_t>(y * 32 + x)] = 0xFF000000u | colour;
            }
        }
        return Share(&kKeys[id - 32512], std::move(image), TRUE);
    }
}

// Gives the caller a copy of its own and makes no shared handle. *pImage is emptied first, so it
// holds no old picture after a failure.
HRESULT MorvaneLoadIconImage(HINSTANCE hInstance, LPCWSTR lpName, BOOL bCursor, int cx, int cy,
                             MORVANE_ICON_IMAGE* pImage)
{
    if (!pImage)
        return E_POINTER;
    *pImage = MORVANE_ICON_IMAGE{};
    const BYTE* pKey = nullptr;
    return LoadImageData(hInstance, lpName, bCursor != FALSE, cx, cy, &pKey, pImage);
}

// The size only steers which image of the group is chosen; the image is not scaled to it.
HICON UiLoadIconSized(HINSTANCE hInstance, LPCWSTR lpName, int cx, int cy)
{
    if (!lpName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Integer ids without a module are the standard icons. A string name without a module goes on
    // to the ordinary resource lookup.
    if (!hInstance && IS_INTRESOURCE(lpName))
        return StandardIcon(static_cast<WORD>(reinterpret_cast<uintptr_t>(lpName)));
    const BYTE* pKey = nullptr;
    MORVANE_ICON_IMAGE image;
    HRESULT hr = LoadImageData(hInstance, lpName, false, cx, cy, &pKey, &image);
    if (FAILED(hr))
    {
        // HRESULT_CODE takes the low 16 bits, which gives back the Win32 code that
        // HRESULT_FROM_WIN32 wrapped.
        SetLastError(HRESULT_CODE(hr));
        return nullptr;
    }
    return Share(pKey, std::move(image), TRUE);
}

HICON LoadIcon(HINSTANCE hInstance, LPCWSTR lpIconName)
{
    return UiLoadIconSized(hInstance, lpIconName, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
}

// A known icon is left alone and reported as destroyed. The inner block lets IconLock go before
// DestroyCursor takes the window layer's lock, so the two are not held together here.
BOOL DestroyIcon(HICON hIcon)
{
    {
        std::lock_guard<std::mutex> guard(IconLock());
        if (FindIcon(hIcon))
            return TRUE;  // shared: stays for the life of the process
    }
    return DestroyCursor(hIcon);
}

namespace
{
    // The image of an icon handle, or of a cursor loaded from a module.
    bool ImageOfHandle(HICON hIcon, MORVANE_ICON_IMAGE* pImage, BOOL* pfIcon)
    {
        MORVANE_ICON_IMAGE& image = *pImage;
        BOOL& fIcon = *pfIcon;
        fIcon = TRUE;
        {
            // The image is copied under the lock, so the callers can work on their copy without
            // holding it.
            std::lock_guard<std::mutex> guard(IconLock());
            if (CUiIcon* pIcon = FindIcon(hIcon))
            {
                image = pIcon->image;
                fIcon = pIcon->fIcon;
                return true;
            }
        }
        HINSTANCE hInstance = nullptr;
        WORD wId = 0;
        // A standard cursor has no module and a cursor loaded by name has id 0; neither can be
        // looked up again here, so both end as an invalid handle.
        if (!hIcon || !MorvaneGetCursorInfo(hIcon, &hInstance, &wId) || !hInstance || !wId)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // No size is wanted, so this takes the first image of the cursor's group.
        HRESULT hr = MorvaneLoadIconImage(hInstance, MAKEINTRESOURCE(wId), TRUE, 0, 0, &image);
        if (FAILED(hr))
        {
            SetLastError(HRESULT_CODE(hr));
            return false;
        }
        fIcon = FALSE;
        return true;
    }
}

// On success the caller owns both bitmaps and must delete them. On failure past the null check
// *piconinfo is left zeroed.
BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo)
{
    if (!piconinfo)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *piconinfo = ICONINFO{};
    MORVANE_ICON_IMAGE image;
    BOOL fIcon = TRUE;
    if (!ImageOfHandle(hIcon, &image, &fIcon))
        return FALSE;
    // The mask: 1 bit a pixel, rows padded to 16 bits, 1 (white) where transparent.
    const int maskStride = ((image.cx + 15) / 16) * 2;
    // The stride is in bytes: a width of 17 gives (17 + 15) / 16 * 2 = 4, a width of 16 gives 2.
    // Starting from 0 makes each pixel opaque until its bit is set.
    std::vector<BYTE> mask(static_cast<size_t>(maskStride) * static_cast<size_t>(image.cy), 0);
    for (int y = 0; y < image.cy; ++y)
    {
        for (int x = 0; x < image.cx; ++x)
        {
            // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. Only
            // alpha 0 counts as transparent; a partly transparent pixel stays opaque in the mask.
            if ((image.pixels[static_cast<size_t>(y * image.cx + x)] >> 24) == 0)
                mask[static_cast<size_t>(y * maskStride + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    piconinfo->fIcon = fIcon;
    // An icon's hotspot is its centre, (16, 16) for 32 x 32; a cursor's is the one read from its
    // resource.
    piconinfo->xHotspot = fIcon ? static_cast<DWORD>(image.cx / 2) : static_cast<DWORD>(image.ptHotspot.x);
    piconinfo->yHotspot = fIcon ? static_cast<DWORD>(image.cy / 2) : static_cast<DWORD>(image.ptHotspot.y);
    piconinfo->hbmColor = UiCreateDib32(image.cx, image.cy, false, image.pixels.data());
    piconinfo->hbmMask = CreateBitmap(image.cx, image.cy, 1, 1, mask.data());
    // Either bitmap may have been made without the other, so whichever exists is deleted before
    // failing.
    if (!piconinfo->hbmColor || !piconinfo->hbmMask)
    {
        if (piconinfo->hbmColor)
            DeleteObject(piconinfo->hbmColor);
        if (piconinfo->hbmMask)
            DeleteObject(piconinfo->hbmMask);
        *piconinfo = ICONINFO{};
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

// The animation step and the flicker brush are ignored, and of the flags only DI_DEFAULTSIZE has
// an effect. The picture is blended over what the DC already shows.
BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT, HBRUSH, UINT diFlags)
{
    MORVANE_ICON_IMAGE image;
    BOOL fIcon = TRUE;
    if (!hdc || !ImageOfHandle(hIcon, &image, &fIcon))
        return FALSE;
    // A zero side means the system icon size with DI_DEFAULTSIZE, else the image's own size. Width
    // and height are settled separately.
    if (cxWidth == 0)
        cxWidth = (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : image.cx;
    if (cyWidth == 0)
        cyWidth = (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : image.cy;
    // Premultiplied for the blend.
    std::vector<DWORD> pixels(image.pixels);
    for (DWORD& px : pixels)
    {
        // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by alpha: red 200 at
        // alpha 51 becomes 200 * 51 / 255 = 40. The loop changes a copy, so the plain colours in
        // the image remain.
        DWORD a = px >> 24;
        DWORD r = ((px >> 16) & 0xFF) * a / 255, g = ((px >> 8) & 0xFF) * a / 255, b = (px & 0xFF) * a / 255;
        px = (a << 24) | (r << 16) | (g << 8) | b;
    }
    HBITMAP hBitmap = UiCreateDib32(image.cx, image.cy, false, pixels.data());
    if (!hBitmap)
        return FALSE;
    HDC hdcImage = CreateCompatibleDC(hdc);
    HGDIOBJ hOld = SelectObject(hdcImage, hBitmap);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Stretches the whole image to the wanted size. The constant alpha of 255 leaves the pixels'
    // own alpha as the only weight.
    BOOL bOk = AlphaBlend(hdc, xLeft, yTop, cxWidth, cyWidth, hdcImage, 0, 0, image.cx, image.cy, blend);
    // The bitmap has to leave the DC before it is deleted.
    SelectObject(hdcImage, hOld);
    DeleteDC(hdcImage);
    DeleteObject(hBitmap);
    return bOk;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon)
{
    // Zero sides together with DI_DEFAULTSIZE draw at the system icon size, whatever size the
    // stored image has.
    return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
