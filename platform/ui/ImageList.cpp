// Image lists: the images as premultiplied 32-bit pixels (alpha 0 where the mask makes them
// transparent), drawn from a strip bitmap made when the images change.

#include "UiInternal.h"
#include "ImageListApi.h"
#include "UiResources.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

// Once a list is in Lists(), its fields are read and changed with g_listsLock held.
struct MORVANE_IMAGELIST
{
    // Both are at least 1, because ImageList_Create refuses less; AddImages relies on that when it
    // divides by cx.
    int cx = 0, cy = 0;
    UINT flags = 0;
    COLORREF bk = CLR_NONE;
    std::vector<std::vector<uint32_t>> images;  // cx * cy pixels each, top row first
    HBITMAP strip = nullptr;                     // the images side by side; nullptr when stale
};

namespace
{
std::mutex g_listsLock;  // guards every list and the set of live lists
std::set<HIMAGELIST>& Lists()
{
    // Allocated once and not freed, so lists can still be checked while static objects are
    // destroyed at exit.
    static auto* lists = new std::set<HIMAGELIST>();
    return *lists;
}

// Call with g_listsLock held. The pointer is looked up and not dereferenced, so a handle of a
// destroyed list gives false instead of a read of freed memory.
bool Valid(HIMAGELIST himl)
{
    return himl && Lists().count(himl) != 0;
}

// Called after a change of the images and when the list goes; the next draw has StripOf build a
// new strip.
void DropStrip(MORVANE_IMAGELIST& list)
{
    if (list.strip)
        DeleteObject(list.strip);
    list.strip = nullptr;
}

// The bitmap's pixels, top row first, as 0x00RRGGBB; false when it cannot be read.
bool ReadPixels(HBITMAP hbm, int* pcx, int* pcy, std::vector<uint32_t>* pPixels)
{
    // The sizes are checked first, so on success there is at least one pixel, which AddImages
    // relies on when it reads pixels[0].
    BITMAP bm{};
    if (!hbm || GetObject(hbm, sizeof(bm), &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return false;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks GetDIBits for the top row first.
    bmi.bmiHeader.biHeight = -bm.bmHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    pPixels->assign(static_cast<size_t>(bm.bmWidth) * bm.bmHeight, 0);
    HDC hdc = CreateCompatibleDC(nullptr);
    int rows = GetDIBits(hdc, hbm, 0, static_cast<UINT>(bm.bmHeight), pPixels->data(), &bmi, DIB_RGB_COLORS);
    DeleteDC(hdc);
    if (rows != bm.bmHeight)
        return false;
    // The unused high byte is cleared so that a pixel can be compared directly with PixelOf(key).
    for (uint32_t& p : *pPixels)
        p &= 0x00FFFFFFu;
    *pcx = bm.bmWidth;
    *pcy = bm.bmHeight;
    return true;
}

// A COLORREF keeps red in its low byte, the pixels keep blue there: RGB(255, 0, 0) is 0x0000FF and
// becomes 0xFF0000.
uint32_t PixelOf(COLORREF c)
{
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// Cuts the bitmap into images; a pixel is transparent where the mask is white (mask given), or
// where it has the key colour (a key other than CLR_NONE given), in a list with a mask.
int AddImages(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask, COLORREF crKey)
{
    // The bitmaps are read before the lock is taken, so other threads can use their lists
    // meanwhile.
    int cx = 0, cy = 0;
    std::vector<uint32_t> pixels;
    if (!ReadPixels(hbmImage, &cx, &cy, &pixels))
        return -1;
    std::vector<uint32_t> mask;
    if (hbmMask)
    {
        // A mask may be larger than the picture but not smaller, or some pixels would have no mask
        // value.
        int mx = 0, my = 0;
        if (!ReadPixels(hbmMask, &mx, &my, &mask) || mx < cx || my < cy)
            return -1;
        if (mx != cx)
        {
            // Rows of a wider mask are cut to the picture's width, so that one index finds the
            // same pixel in both arrays.
            std::vector<uint32_t> cut(static_cast<size_t>(cx) * cy);
            for (int y = 0; y < cy; ++y)
                std::copy_n(mask.begin() + static_cast<ptrdiff_t>(y) * mx, cx, cut.begin() + static_cast<ptrdiff_t>(y) * cx);
            mask.swap(cut);
        }
    }
    if (crKey == CLR_DEFAULT)
        crKey = RGB((pixels[0] >> 16) & 0xFF, (pixels[0] >> 8) & 0xFF, pixels[0] & 0xFF);
    std::lock_guard<std::mutex> lock(g_listsLock);
    // Checked only now, under the lock under which the list is changed.
    if (!Valid(himl))
        return -1;
    MORVANE_IMAGELIST& list = *himl;
    bool masked = (list.flags & ILC_MASK) != 0;
    // Whole images only: a bitmap 70 wide gives 70 / 16 = 4 images of 16, and the last 6 columns
    // are dropped.
    int count = cx / list.cx;
    int first = static_cast<int>(list.images.size());
    for (int n = 0; n < count; ++n)
    {
        // Starts as zeros, so the rows below a bitmap lower than the list's images stay 0. Rows
        // beyond the list's height are not read.
        std::vector<uint32_t> image(static_cast<size_t>(list.cx) * list.cy, 0);
        for (int y = 0; y < std::min(cy, list.cy); ++y)
            for (int x = 0; x < list.cx; ++x)
            {
                // For image 2 of width 16 in a bitmap 64 wide, the pixel at x = 3, y = 1 is at 64
                // + 32 + 3 = 99.
                size_t src = static_cast<size_t>(y) * cx + static_cast<size_t>(n) * list.cx + x;
                // A list without ILC_MASK ignores mask and key. When a mask is given, the key
                // plays no part.
                bool clear = masked && ((hbmMask && (mask[src] & 0xFFFFFF) == 0xFFFFFF) ||
                                        (!hbmMask && crKey != CLR_NONE && pixels[src] == PixelOf(crKey)));
                // Alpha is either 0 with no colour or 255 with the full colour, so the pixels are
                // already premultiplied as AlphaBlend needs them.
                image[static_cast<size_t>(y) * list.cx + x] = clear ? 0u : (pixels[src] | 0xFF000000u);
            }
        list.images.push_back(std::move(image));
    }
    DropStrip(list);
    // A bitmap narrower than one image adds nothing and counts as failure.
    return count > 0 ? first : -1;
}

// The strip bitmap of the list (made now when stale). Called with g_listsLock held.
HBITMAP StripOf(MORVANE_IMAGELIST& list)
{
    // An empty list has no strip, so this gives nullptr for it.
    if (list.strip || list.images.empty())
        return list.strip;
    // Image n starts at column n * cx: three images of width 16 make a strip 48 wide, with the
    // last one at column 32. ImageList_DrawEx finds its source the same way.
    int width = list.cx * static_cast<int>(list.images.size());
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * list.cy);
    for (size_t n = 0; n < list.images.size(); ++n)
        for (int y = 0; y < list.cy; ++y)
            std::copy_n(list.images[n].begin() + static_cast<ptrdiff_t>(y) * list.cx, list.cx,
                        pixels.begin() + static_cast<ptrdiff_t>(y) * width + static_cast<ptrdiff_t>(n) * list.cx);
    list.strip = CreateBitmap(width, list.cy, 1, 32, pixels.data());
    return list.strip;
}
}  // namespace

// The two storage hints are ignored. The list is filled in before it enters the set, where other
// calls can first find it.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    if (cx <= 0 || cy <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* list = new MORVANE_IMAGELIST();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    std::lock_guard<std::mutex> lock(g_listsLock);
    Lists().insert(list);
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    {
        std::lock_guard<std::mutex> lock(g_listsLock);
        if (!Valid(himl))
            return FALSE;
        // Once the handle is out of the set, later calls with it fail in Valid, so the memory can
        // be freed after the lock is released.
        Lists().erase(himl);
        DropStrip(*himl);
    }
    delete himl;
    return TRUE;
}

// The list takes its height from the bitmap, so one row of pictures makes the whole list.
HIMAGELIST ImageList_LoadImage(HINSTANCE hi, LPCWSTR lpbmp, int cx, int cGrow, COLORREF crMask, UINT uType, UINT uFlags)
{
    if (uType != IMAGE_BITMAP || cx <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Of the caller's flags only LR_LOADFROMFILE is passed on.
    HBITMAP hbm = static_cast<HBITMAP>(LoadImage(hi, lpbmp, IMAGE_BITMAP, 0, 0, uFlags & LR_LOADFROMFILE));
    BITMAP bm{};
    if (!hbm || GetObject(hbm, sizeof(bm), &bm) == 0)
    {
        if (hbm)
            DeleteObject(hbm);
        return nullptr;
    }
    // Any crMask but CLR_NONE, CLR_DEFAULT included, makes a list with a mask.
    HIMAGELIST himl = ImageList_Create(cx, bm.bmHeight, crMask == CLR_NONE ? ILC_COLOR : ILC_MASK, bm.bmWidth / cx, cGrow);
    // A bitmap narrower than cx is no error here: the caller gets an empty list. Only a bitmap
    // that should have given an image fails the call.
    if (himl && AddImages(himl, hbm, nullptr, crMask) < 0 && bm.bmWidth >= cx)
    {
        ImageList_Destroy(himl);
        himl = nullptr;
    }
    DeleteObject(hbm);
    return himl;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask)
{
    return AddImages(himl, hbmImage, hbmMask, CLR_NONE);
}

// CLR_DEFAULT takes the top-left pixel's colour as the key here too.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask)
{
    return AddImages(himl, hbmImage, nullptr, crMask);
}

BOOL ImageList_Remove(HIMAGELIST himl, int i)
{
    std::lock_guard<std::mutex> lock(g_listsLock);
    // -1 is accepted even for an empty list. After a single removal the later images move down by
    // one index.
    if (!Valid(himl) || i < -1 || i >= static_cast<int>(himl->images.size()))
        return FALSE;
    if (i == -1)
        himl->images.clear();
    else
        himl->images.erase(himl->images.begin() + i);
    DropStrip(*himl);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl)
{
    std::lock_guard<std::mutex> lock(g_listsLock);
    // An invalid list counts as empty.
    return Valid(himl) ? static_cast<int>(himl->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy)
{
    std::lock_guard<std::mutex> lock(g_listsLock);
    if (!Valid(himl) || !cx || !cy)
        return FALSE;
    *cx = himl->cx;
    *cy = himl->cy;
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk)
{
    std::lock_guard<std::mutex> lock(g_listsLock);
    if (!Valid(himl))
        return CLR_NONE;
    // CLR_NONE is also what an invalid list returns, so the result alone does not tell the two
    // apart.
    COLORREF old = himl->bk;
    himl->bk = clrBk;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl)
{
    std::lock_guard<std::mutex> lock(g_listsLock);
    return Valid(himl) ? himl->bk : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle)
{
    return ImageList_DrawEx(himl, i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle);
}

// What drawing needs is copied under the lock, and the drawing itself runs without it. Fails for
// an index outside the list.
BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk, COLORREF,
                      UINT fStyle)
{
    HBITMAP strip;
    int cx, cy, xSrc;
    bool masked;
    COLORREF bk;
    {
        std::lock_guard<std::mutex> lock(g_listsLock);
        if (!Valid(himl) || i < 0 || i >= static_cast<int>(himl->images.size()))
            return FALSE;
        strip = StripOf(*himl);
        // dx and dy can only crop, from the image's top-left corner: 40 asked of an image 16 wide
        // still draws 16.
        cx = dx > 0 ? std::min(dx, himl->cx) : himl->cx;
        cy = dy > 0 ? std::min(dy, himl->cy) : himl->cy;
        masked = (himl->flags & ILC_MASK) != 0;
        bk = rgbBk == CLR_DEFAULT ? himl->bk : rgbBk;
        xSrc = i * himl->cx;
        // The strip is drawn outside the list's lock; a change of the list meanwhile makes a new
        // strip and deletes this one only once it is no longer selected (the GDI defers it).
        if (!strip)
            return FALSE;
    }
    HDC mem = CreateCompatibleDC(hdcDst);
    HGDIOBJ old = SelectObject(mem, strip);
    BOOL ok;
    // Without a mask the pixels are copied as they are, and neither the background colour nor
    // ILD_TRANSPARENT matters.
    if (!masked)
        ok = BitBlt(hdcDst, x, y, cx, cy, mem, xSrc, 0, SRCCOPY);
    else
    {
        // The background is filled first, so it shows where the blend below leaves the transparent
        // pixels out.
        if (!(fStyle & ILD_TRANSPARENT) && bk != CLR_NONE)
        {
            HBRUSH brush = CreateSolidBrush(bk);
            RECT rc{x, y, x + cx, y + cy};
            FillRect(hdcDst, &rc, brush);
            DeleteObject(brush);
        }
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // Source and destination have the same size, so nothing is stretched.
        ok = AlphaBlend(hdcDst, x, y, cx, cy, mem, xSrc, 0, cx, cy, blend);
    }
    // The strip has to leave the DC, because a deletion put off by a change of the list waits for
    // that.
    SelectObject(mem, old);
    DeleteDC(mem);
    return ok;
}
