// Bitmaps, DIB sections, DIB transfers and the block transfers, all on the pixels.

#include "GdiInternal.h"
#include "SanitizerBuild.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// A bitmap of its own pixels, each `fill` (opaque black unless told otherwise).
CGdiBitmap* NewBitmap(int cx, int cy, int bpp, uint32_t fill = 0xFF000000u)
{
    // The object comes back as a plain pointer. The Create functions pass it on to GdiAddObject,
    // while UiCreateSurface hands it straight to its caller.
    auto* bmp = new CGdiBitmap();
    bmp->width = cx;
    bmp->height = cy;
    bmp->bpp = bpp;
    // Widened before the multiplication, so the pixel count is worked out in size_t and not in
    // int.
    const size_t count = static_cast<size_t>(cx) * cy;
    bmp->own = CPixelBlockPool::Take(count);
    // The block is filled at once, so no result depends on what the pool's memory held before.
    GdiFillPixels(bmp->own.get(), count, fill);
    bmp->mem = reinterpret_cast<BYTE*>(bmp->own.get());
    // Pixels take four bytes at every depth. A bitmap with bpp 1 is stored the same way, holding
    // only black or white values, which is why the blits and transfers can treat all rows as
    // uint32_t.
    bmp->stride = cx * 4;
    return bmp;
}

// Besides the limit on each side there is one on the total, counted in pixels: 32767 x 8192 is
// 268427264 and passes, 32767 x 8193 is 268460031 and fails, the limit being 268435456. The
// product is taken in long long so that it cannot overflow before the comparison.
bool ValidSize(int cx, int cy)
{
    return cx > 0 && cy > 0 && cx <= 32767 && cy <= 32767 && static_cast<long long>(cx) * cy <= 256LL * 1024 * 1024;
}

// Reads DIB rows (any of 1, 4, 8, 16, 24, 32 bits, BI_RGB or BI_BITFIELDS) into 32-bit pixels,
// top row first. Returns false for a format it does not know.
bool ReadDib(const BITMAPINFO* bmi, const void* bits, UINT usage, UINT startScan, UINT lines, CGdiBitmap* dst)
{
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    int w = h.biWidth;
    int hgt = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // A positive height means the first row in memory is the bottom one of the picture, a negative
    // height that it is the top one.
    bool bottomUp = h.biHeight > 0;
    int bpp = h.biBitCount;
    if (w <= 0 || hgt <= 0 || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS))
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    // DIB rows are padded to a multiple of four bytes. Ten pixels at 24 bits are 240 bits, (240 +
    // 31) / 32 = 8 words, so 32 bytes for 30 bytes of pixels.
    size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    // The colour table is found through biSize and not through the size of the struct, so a longer
    // header is stepped over correctly.
    const RGBQUAD* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(bmi) + h.biSize);
    // The layout of a 16-bit BI_RGB pixel: five bits each for red, green and blue, the top bit
    // unused.
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (h.biCompression == BI_BITFIELDS)
    {
        // With BI_BITFIELDS three DWORD masks stand where the colour table would be. The table
        // pointer is cleared so that the masks are never read as colours.
        std::memcpy(masks, colors, sizeof(masks));
        colors = nullptr;
    }
    else if (bpp == 32)
    {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    // Takes one colour field out of v and stretches it to 0..255. For mask 0x03E0 the shift is 5
    // and m is 31, so a field of 16 gives 16 * 255 / 31 = 131 and a full field of 31 gives 255. An
    // empty mask must return early, because the search for its lowest set bit would never end.
    auto channel = [](DWORD v, DWORD mask) -> uint32_t {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        DWORD m = mask >> shift;
        return static_cast<uint32_t>(((v >> shift) & m) * 255 / m);
    };
    const BYTE* p = static_cast<const BYTE*>(bits);
    for (UINT i = 0; i < lines; ++i)
    {
        int dibRow = static_cast<int>(startScan + i);  // in the DIB's own order
        // Lines asked for beyond the DIB's own height end the loop, so the bits are not read past
        // its last row.
        if (dibRow >= hgt)
            break;
        // In a bottom-up DIB of 10 rows, row 0 goes to y = 9 and row 9 to y = 0.
        int y = bottomUp ? hgt - 1 - dibRow : dibRow;
        // Skipped rather than ended: when a bottom-up DIB is taller than the bitmap, its first
        // rows fall below the bitmap while later ones still fit.
        if (y < 0 || y >= dst->height)
            continue;
        // The buffer begins with row startScan, so its rows are counted by i and not by dibRow.
        const BYTE* src = p + i * stride;
        uint32_t* out = dst->Row(y);
        for (int x = 0; x < w && x < dst->width; ++x)
        {
            uint32_t px = 0xFF000000u;
            if (bpp <= 8)
            {
                int index;
                // The leftmost pixel sits in the highest bits of its byte. At 1 bit, x = 10 is bit
                // 5 of byte 1. At 4 bits, an even x is the high half of the byte and an odd x the
                // low half.
                if (bpp == 1)
                    index = (src[x / 8] >> (7 - x % 8)) & 1;
                else if (bpp == 4)
                    index = (src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
                else
                    index = src[x];
                // With DIB_PAL_COLORS the table holds palette indices and not RGBQUADs, so it
                // cannot be read as colours. Index 0 then becomes black and every other index
                // white.
                if (usage == DIB_PAL_COLORS || !colors)
                    px = index ? 0xFFFFFFFFu : 0xFF000000u;
                else
                {
                    const RGBQUAD& q = colors[index];
                    px = 0xFF000000u | (static_cast<uint32_t>(q.rgbRed) << 16) | (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
                }
            }
            else if (bpp == 16)
            {
                DWORD v = src[x * 2] | (src[x * 2 + 1] << 8);
                px = 0xFF000000u | (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
            }
            else if (bpp == 24)
                px = 0xFF000000u | (static_cast<uint32_t>(src[x * 3 + 2]) << 16) | (static_cast<uint32_t>(src[x * 3 + 1]) << 8) | src[x * 3];
            else
            {
                DWORD v;
                // Copied by bytes, since the caller's buffer need not be aligned for a DWORD.
                std::memcpy(&v, src + x * 4, 4);
                if (h.biCompression == BI_BITFIELDS)
                    px = 0xFF000000u | (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
                else
                    px = v;  // keep the alpha byte: per-pixel alpha bitmaps need it
            }
            // A one-bit destination must hold only its two colours, so the pixel is reduced before
            // it is stored.
            if (dst->bpp == 1)
                px = GdiToMono(px);
            out[x] = px;
        }
    }
    dst->MarkDirty();
    return true;
}

// The source of a blit, converted to the destination's depth.
struct CSource
{
    CGdiBitmap* bmp = nullptr;
    CGdiDC* dc = nullptr;
    // What GdiSourceOf reports for the DC. Blit adds it to the source rectangle after the mapping
    // to device units, which turns that rectangle into coordinates of bmp.
    POINT org{0, 0};
    uint32_t monoBk = 0;    // colour source to mono: this colour becomes white
    uint32_t toText = 0, toBk = 0;  // mono source to colour
    // Blit sets one of these when exactly one of the two bitmaps has a single bit per pixel. With
    // equal depths both stay false and Get returns the pixel as stored.
    bool monoToColor = false, colorToMono = false;

    // Fetches one pixel in the destination's colours. Outside the bitmap it returns false and
    // leaves *px alone. Blit takes that as "no source here" and keeps the destination pixel.
    bool Get(int x, int y, uint32_t* px) const
    {
        if (x < 0 || y < 0 || x >= bmp->width || y >= bmp->height)
            return false;
        uint32_t v = bmp->Row(y)[x];
        if (monoToColor)
            v = (v & 0xFFFFFF) ? toBk : toText;
        else if (colorToMono)
            v = ((v & 0xFFFFFF) == (monoBk & 0xFFFFFF)) ? 0xFFFFFFFFu : 0xFF000000u;
        *px = v;
        return true;
    }
};

bool RopUsesSource(DWORD rop)
{
    DWORD code = (rop >> 16) & 0xFF;
    // The code byte is a truth table whose bit number is 4 * pattern + 2 * source + destination.
    // Shifting by two lays the entries with source 1 over those with source 0, and any difference
    // means the source matters. SRCCOPY (0xCC) gives 0x33 and so true, PATCOPY (0xF0) gives 0 and
    // so false.
    return ((code >> 2) ^ code) & 0x33;
}

bool RopUsesPattern(DWORD rop)
{
    DWORD code = (rop >> 16) & 0xFF;
    // The same test for the pattern, whose two halves lie four bits apart: PATCOPY (0xF0) gives
    // 0x0F and so true, SRCCOPY (0xCC) gives 0 and so false.
    return ((code >> 4) ^ code) & 0x0F;
}

// How Blit makes a pixel: Rop combines brush, source and destination by the raster code,
// Transparent copies all but one key colour, and Alpha mixes source into destination. The last two
// read the source whatever the raster code says.
enum class BlitMode { Rop, Transparent, Alpha };

// Four pixels at once, loaded and stored as one 16-byte block.
using Pixels4 = uint32_t __attribute__((vector_size(16)));
using Lanes2 = uint64_t __attribute__((vector_size(16)));

// The row kernels below are left out of ThreadSanitizer's instrumentation, which checks every
// byte, pixel or block they load and store, one call each (a quarter of a view test's time went
// to it); each kernel declares the whole rows it reads and writes to the sanitizer instead, so
// the same accesses are checked, once per row.
#if defined(MORVANE_UNDER_TSAN)
}  // namespace
// These name functions of the sanitizer's runtime and so need C linkage at global scope. The
// unnamed namespace is closed before them and opened again after.
extern "C" void __tsan_read_range(void* addr, unsigned long size);
extern "C" void __tsan_write_range(void* addr, unsigned long size);
namespace
{
#define ROW_KERNEL __attribute__((no_sanitize("thread")))
void RowsRead(const uint32_t* p, int n)
{
    // The runtime counts in bytes, hence four for each pixel. The cast only satisfies its
    // parameter type.
    __tsan_read_range(const_cast<uint32_t*>(p), static_cast<unsigned long>(n) * 4);
}
void RowsWritten(uint32_t* p, int n)
{
    __tsan_write_range(p, static_cast<unsigned long>(n) * 4);
}
#else
#define ROW_KERNEL
// Empty without the sanitizer, so that the kernels can call both functions unconditionally.
void RowsRead(const uint32_t*, int)
{
}
void RowsWritten(uint32_t*, int)
{
}
#endif

// Blends n source pixels over n destination pixels at one alpha a: each colour channel becomes
// (sc * a + dc * (255 - a) + 127) / 255, the alpha byte 0xFF. The sum t is at most
// 255 * 255 + 127 = 65152, for which t / 255 is exactly (t + 1 + (t >> 8)) >> 8, all inside
// 16 bits: so the bytes are spread over 16-bit lanes (every other byte of a block, then the
// others) and blended four at a time in each 64-bit half, the alpha bytes too, then set.
ROW_KERNEL void BlendRowConstant(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, uint32_t a)
{
    // The clipping in Blit can pass a row whose right end lies left of its start. A negative n
    // must stop here, because RowsRead would turn it into an enormous length.
    if (n <= 0)
        return;
    RowsRead(src, n);
    RowsRead(dst, n);
    RowsWritten(dst, n);
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;   // the low byte of each 16-bit lane
    constexpr uint64_t kHalf = 0x007F007F007F007Full;  // 127 in each lane
    constexpr uint64_t kOne = 0x0001000100010001ull;   // 1 in each lane
    constexpr uint64_t kOpaque = 0xFF000000FF000000ull;
    const uint64_t sa = a, da = 255 - a;
    // Generic, so that one formula serves both the blocks of four pixels and the single pixels
    // left over.
    const auto blend = [&](auto s, auto d) {
        // t carries bytes 0 and 2 of each pixel and u carries bytes 1 and 3, so each product has
        // 16 bits to itself. With source 200, destination 100 and a = 128, t is 25600 + 12700 +
        // 127 = 38427.
        const auto t = (s & kLow) * sa + (d & kLow) * da + kHalf;
        const auto u = ((s >> 8) & kLow) * sa + ((d >> 8) & kLow) * da + kHalf;
        // Continuing the example: (38427 + 1 + 150) >> 8 = 150, the same as 38427 / 255. The inner
        // mask removes the bits that the shift brings down from the neighbouring lane. The largest
        // sum is 65152 + 1 + 254 = 65407, so no lane carries into the next.
        const auto lo = ((t + kOne + ((t >> 8) & kLow)) >> 8) & kLow;
        const auto hi = ((u + kOne + ((u >> 8) & kLow)) >> 8) & kLow;
        return lo | (hi << 8) | kOpaque;
    };
    int x = 0;
    for (; x + 4 <= n; x += 4)
    {
        Lanes2 s, d;
        // The rows may start at any pixel, so the blocks go through memcpy, which asks for no
        // 16-byte alignment.
        std::memcpy(&s, src + x, sizeof s);
        std::memcpy(&d, dst + x, sizeof d);
        const Lanes2 out = blend(s, d);
        std::memcpy(dst + x, &out, sizeof out);
    }
    // The last one to three pixels are widened to 64 bits one by one. The upper half then works on
    // zeros and is dropped by the cast.
    for (; x < n; ++x)
        dst[x] = static_cast<uint32_t>(blend(uint64_t{src[x]}, uint64_t{dst[x]}));
}

// Copies n pixels, each made opaque.
ROW_KERNEL void CopyRowOpaque(uint32_t* __restrict dst, const uint32_t* __restrict src, int n)
{
    // As in BlendRowConstant, a row that clipping has emptied arrives with n at or below zero.
    if (n <= 0)
        return;
    RowsRead(src, n);
    RowsWritten(dst, n);
    const Pixels4 opaque = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    int x = 0;
    for (; x + 4 <= n; x += 4)
    {
        Pixels4 v;
        std::memcpy(&v, src + x, sizeof v);
        v |= opaque;
        std::memcpy(dst + x, &v, sizeof v);
    }
    for (; x < n; ++x)
        dst[x] = src[x] | 0xFF000000u;
}

// The common path of the block transfers. It resolves the DCs, maps both rectangles to bitmap
// pixels, and then either takes a same-size fast path or gathers the source into a buffer and
// composes each pixel inside the clip. FALSE comes back only when a DC or the source bitmap cannot
// be had; a transfer that has nothing to draw succeeds.
BOOL Blit(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop,
          BlitMode mode, UINT transparent, BLENDFUNCTION blend)
{
    // Held to the end, since the DC state, the clip and the pixels of both bitmaps are used all
    // the way through.
    CUiLockGuard lock(UiLock());
    CGdiDC* dst = GdiDC(hdcDest);
    if (!dst)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The top byte of a raster operation can hold flags such as CAPTUREBLT. They are removed so
    // that the code can be compared with SRCCOPY below.
    rop &= 0x00FFFFFF;
    // A raster code that ignores the source leaves hdcSrc unread, which is what allows PatBlt to
    // pass a null one.
    bool needSrc = mode != BlitMode::Rop || RopUsesSource(rop);
    CSource src;
    if (needSrc)
    {
        src.dc = GdiDC(hdcSrc);
        if (!src.dc)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        src.bmp = GdiSourceOf(src.dc, &src.org);
        if (!src.bmp)
            return FALSE;
        // The source is flushed before any of its rows is read below, the same order that
        // GdiScrollSurface, GetDIBits and GetBitmapBits keep.
        src.bmp->Flush();
    }
    // Checked after the handles, so an empty transfer with a bad DC still fails.
    if (wd == 0 || hd == 0)
        return TRUE;
    CGdiTarget t;
    if (!GdiPrepare(dst, t))
        return TRUE;
    RECT dr = GdiLRtoDR(dst, RECT{xd, yd, xd + wd, yd + hd});
    // Moves the rectangle from the DC's device units to the target bitmap's own pixels, the units
    // used by Row and by the clip below.
    OffsetRect(&dr, t.org.x, t.org.y);
    int W = dr.right - dr.left, H = dr.bottom - dr.top;
    if (W <= 0 || H <= 0)
        return TRUE;
    RECT sr{0, 0, 0, 0};
    bool mirrorX = false, mirrorY = false;
    if (needSrc)
    {
        sr = GdiLRtoDR(src.dc, RECT{xs, ys, xs + ws, ys + hs});
        OffsetRect(&sr, src.org.x, src.org.y);
        // Only a difference in sign mirrors. Widths of -10 and 10 flip the picture, while -10 and
        // -10 cancel out and draw it upright.
        mirrorX = (wd < 0) != (ws < 0);
        mirrorY = (hd < 0) != (hs < 0);
        if (sr.right <= sr.left || sr.bottom <= sr.top)
            return TRUE;
        // A mono source takes the destination DC's text colour for its black pixels and the
        // background colour for the others. In the other direction it is the source DC's
        // background colour that turns white and everything else black.
        bool srcMono = src.bmp->bpp == 1, dstMono = t.bmp->bpp == 1;
        if (srcMono && !dstMono)
        {
            src.monoToColor = true;
            src.toText = GdiPixelOf(GdiResolveColor(dst, dst->s.textColor));
            src.toBk = GdiPixelOf(GdiResolveColor(dst, dst->s.bkColor));
        }
        else if (!srcMono && dstMono)
        {
            src.colorToMono = true;
            src.monoBk = GdiPixelOf(GdiResolveColor(src.dc, src.dc->s.bkColor));
        }
    }
    int SW = sr.right - sr.left, SH = sr.bottom - sr.top;
    // Averaging is worth its cost only when the size changes. At equal sizes the stretch mode
    // makes no difference and the fast paths stay open.
    bool halftone = dst->s.stretchMode == HALFTONE && needSrc && (SW != W || SH != H);

    // Only the part of the destination inside the clip is written: the source is gathered for
    // that part alone (a view painting a small invalid area blits its whole background).
    RECT area{dr.right, dr.bottom, dr.left, dr.top};
    // The area starts inside out and grows with each clip rectangle. For a destination of 0..100
    // and clip pieces at 40..60 and 70..80 it ends as 40..80. It may cover more than the pieces
    // themselves, since the final loops cut to each rectangle again.
    for (const RECT& c : t.clip.Rects())
    {
        area.left = std::min(area.left, std::max(dr.left, c.left));
        area.top = std::min(area.top, std::max(dr.top, c.top));
        area.right = std::max(area.right, std::min(dr.right, c.right));
        area.bottom = std::max(area.bottom, std::min(dr.bottom, c.bottom));
    }
    if (area.right <= area.left || area.bottom <= area.top)
        return TRUE;
    // The row length of buf and valid. Both the gathering and the composing loop index with it.
    const int AW = area.right - area.left;

    // The fast paths between two colour surfaces at the same size: each destination row inside
    // the clip with its source row, cut where the source bitmap ends (source pixels outside it
    // leave the destination as it is).
    auto forEachSameSizeRow = [&](auto fnRow) {
        for (const RECT& c : t.clip.Rects())
        {
            int left = std::max(dr.left, c.left), right = std::min(dr.right, c.right);
            int top = std::max(dr.top, c.top), bottom = std::min(dr.bottom, c.bottom);
            // dr.left - sr.left is the destination x on which source column 0 falls. With dr.left
            // = 100, sr.left = -5 and a source 50 wide, the row is cut to 105..155.
            left = std::max(left, dr.left - sr.left);
            right = std::min(right, dr.left - sr.left + src.bmp->width);
            top = std::max(top, dr.top - sr.top);
            bottom = std::min(bottom, dr.top - sr.top + src.bmp->height);
            // The source pointer is shifted by sr.left - dr.left, so the same x indexes both rows.
            // left can be at or beyond right here, and the functions passed in must accept that as
            // an empty row.
            for (int y = top; y < bottom; ++y)
                fnRow(t.bmp->Row(y), src.bmp->Row(sr.top + (y - dr.top)) + (sr.left - dr.left), left, right);
        }
    };

    // A plain copy between two colour surfaces at the same size (the off-screen paints' one
    // copy to the screen, tiles, bitmaps drawn as they are): row by row, as the general path
    // below would write it, without its per-pixel scaling and gathering.
    if (mode == BlitMode::Rop && rop == (SRCCOPY & 0x00FFFFFF) && needSrc && !halftone && !mirrorX && !mirrorY &&
        SW == W && SH == H && !src.monoToColor && !src.colorToMono && src.bmp != t.bmp && t.bmp->bpp != 1)
    {
        // The condition above rules out a source that is also the target. That matters because the
        // kernel's pointers are __restrict and overlapping rows would break that promise. Such
        // copies go through the buffer below.
        forEachSameSizeRow([](uint32_t* row, const uint32_t* from, int left, int right) {
            CopyRowOpaque(row + left, from + left, right - left);
        });
        // Only what the copy can have changed: the destination inside the clip.
        const RECT bounds = t.clip.Bounds();
        t.bmp->MarkDirty(RECT{std::max(dr.left, bounds.left), std::max(dr.top, bounds.top), std::min(dr.right, bounds.right),
                              std::min(dr.bottom, bounds.bottom)});
        return TRUE;
    }

    // A blend between two colour surfaces at the same size (translucent fills, tiles blended
    // over a paint): pixel by pixel in place, as the general path below would blend it, without
    // its gathering.
    if (mode == BlitMode::Alpha && !halftone && !mirrorX && !mirrorY && SW == W && SH == H && !src.monoToColor &&
        !src.colorToMono && src.bmp != t.bmp && t.bmp->bpp != 1)
    {
        // Read once for the whole transfer. It scales every pixel, on top of the pixel's own alpha
        // when AC_SRC_ALPHA is set.
        const uint32_t sca = blend.SourceConstantAlpha;
        const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
        if (!perPixel)
        {
            // One alpha for every pixel (the translucent fills): each channel is the rounded
            // mean sc * a + dc * (255 - a) over 255. BlendRowConstant does it on the bytes in
            // 16-bit lanes, many channels at once.
            forEachSameSizeRow([&](uint32_t* row, const uint32_t* from, int left, int right) {
                BlendRowConstant(row + left, from + left, right - left, sca);
            });
            t.bmp->MarkDirty(t.clip.Bounds());
            return TRUE;
        }
        forEachSameSizeRow([&](uint32_t* row, const uint32_t* from, int left, int right) {
            for (int x = left; x < right; ++x)
            {
                const uint32_t s = from[x], d = row[x];
                // With per-pixel alpha the source colours are already premultiplied, so they are
                // scaled by the constant alpha only. For alpha 128, constant 255, source 100 and
                // destination 200, sa is 128, the parts are 100 and 200 * 127 / 255 = 100, and the
                // result is 200.
                const uint32_t sa = perPixel ? ((s >> 24) * sca + 127) / 255 : sca;
                uint32_t out = 0;
                for (int sh = 0; sh < 24; sh += 8)
                {
                    const uint32_t sc = (s >> sh) & 0xFF, dc = (d >> sh) & 0xFF;
                    const uint32_t v = perPixel ? (sc * sca + 127) / 255 + (dc * (255 - sa) + 127) / 255
                                                : (sc * sca + dc * (255 - sca) + 127) / 255;
                    // A source colour larger than its own alpha can push the sum past 255. Without
                    // the cap it would spill into the next channel.
                    out |= std::min<uint32_t>(v, 255) << sh;
                }
                row[x] = out | 0xFF000000u;
            }
        });
        t.bmp->MarkDirty(t.clip.Bounds());
        return TRUE;
    }

    // The source pixels for each destination pixel of that part, gathered first (source and
    // destination may be the same surface).
    std::vector<uint32_t> buf;
    // Marks which entries of buf came from inside the source bitmap. A separate flag is needed
    // because zero is also a possible pixel value.
    std::vector<BYTE> valid;
    if (needSrc)
    {
        const size_t count = static_cast<size_t>(AW) * (area.bottom - area.top);
        buf.assign(count, 0);
        valid.assign(count, 0);
        for (int j = area.top - dr.top; j < area.bottom - dr.top; ++j)
        {
            // Mirroring turns the destination index round before the scaling, so for H = 10 row 0
            // reads what row 9 would have read.
            int jj = mirrorY ? H - 1 - j : j;
            for (int i = area.left - dr.left; i < area.right - dr.left; ++i)
            {
                int ii = mirrorX ? W - 1 - i : i;
                uint32_t px = 0;
                bool ok;
                if (!halftone)
                {
                    // Each destination pixel takes one source pixel, rounded down. From 2 columns
                    // to 4, the indices 0, 1, 2, 3 read columns 0, 0, 1, 1. The product is formed
                    // in long long because index times size can exceed an int.
                    int sx = sr.left + static_cast<int>(static_cast<long long>(ii) * SW / W);
                    int sy = sr.top + static_cast<int>(static_cast<long long>(jj) * SH / H);
                    ok = src.Get(sx, sy, &px);
                }
                else
                {
                    // HALFTONE averages every source pixel that the destination pixel touches, the
                    // start rounded down and the end rounded up. From 10 columns to 4, index 1
                    // covers 2.5 to 5, so x0 = 2 and x1 = (20 + 3) / 4 = 5, which means columns 2,
                    // 3 and 4 with equal weight.
                    int x0 = sr.left + static_cast<int>(static_cast<long long>(ii) * SW / W);
                    int x1 = sr.left + static_cast<int>((static_cast<long long>(ii + 1) * SW + W - 1) / W);
                    int y0 = sr.top + static_cast<int>(static_cast<long long>(jj) * SH / H);
                    int y1 = sr.top + static_cast<int>((static_cast<long long>(jj + 1) * SH + H - 1) / H);
                    uint32_t r = 0, g = 0, b = 0, a = 0, n = 0;
                    for (int sy = y0; sy < std::max(y1, y0 + 1); ++sy)
                        for (int sx = x0; sx < std::max(x1, x0 + 1); ++sx)
                        {
                            uint32_t v;
                            // Pixels outside the bitmap are left out of both the sums and the
                            // count, so the mean at the edge is not darkened by them.
                            if (!src.Get(sx, sy, &v))
                                continue;
                            a += v >> 24;
                            r += (v >> 16) & 0xFF;
                            g += (v >> 8) & 0xFF;
                            b += v & 0xFF;
                            ++n;
                        }
                    ok = n > 0;
                    if (ok)
                        px = ((a / n) << 24) | ((r / n) << 16) | ((g / n) << 8) | (b / n);
                }
                if (ok)
                {
                    // The position inside the gathered area, not inside the whole destination. If
                    // the area starts 30 columns into the destination and is 20 wide, column 35 of
                    // its row 2 is entry 2 * 20 + 5 = 45.
                    const size_t k = static_cast<size_t>(j - (area.top - dr.top)) * AW + (i - (area.left - dr.left));
                    buf[k] = px;
                    valid[k] = 1;
                }
            }
        }
    }
    CGdiBrushPainter brush;
    bool usePat = mode == BlitMode::Rop && RopUsesPattern(rop);
    // The brush is set up only when the raster code depends on the pattern. The result is kept
    // apart from usePat because a failed Init still draws, with white as the pattern.
    bool hasPat = usePat && brush.Init(dst, static_cast<HBRUSH>(dst->s.brush), t);
    // Only the three colour bytes are compared with the key, so a source pixel's alpha does not
    // stop it from matching.
    uint32_t transparentPx = GdiPixelOf(transparent) & 0xFFFFFF;
    for (const RECT& c : t.clip.Rects())
    {
        int left = std::max(dr.left, c.left), right = std::min(dr.right, c.right);
        int top = std::max(dr.top, c.top), bottom = std::min(dr.bottom, c.bottom);
        for (int y = top; y < bottom; ++y)
        {
            uint32_t* row = t.bmp->Row(y);
            for (int x = left; x < right; ++x)
            {
                // The same index as in the gathering loop, now reached from target coordinates.
                // The two must change together.
                size_t k = static_cast<size_t>(y - area.top) * AW + (x - area.left);
                uint32_t s = 0;
                if (needSrc)
                {
                    // No source pixel lies behind this one, so the destination keeps its value.
                    if (!valid[k])
                        continue;
                    s = buf[k];
                }
                uint32_t d = row[x];
                uint32_t out;
                switch (mode)
                {
                case BlitMode::Transparent:
                    // The key is compared with the gathered pixel. After HALFTONE averaging, a
                    // pixel mixed from the key and another colour no longer matches the key and is
                    // drawn.
                    if ((s & 0xFFFFFF) == transparentPx)
                        continue;
                    out = s;
                    break;
                case BlitMode::Alpha:
                {
                    uint32_t sca = blend.SourceConstantAlpha;
                    // The same arithmetic as in the fast paths, so a blend looks the same whether
                    // or not it is stretched or reads from its own target.
                    uint32_t sa = (blend.AlphaFormat & AC_SRC_ALPHA) ? ((s >> 24) * sca + 127) / 255 : sca;
                    out = 0;
                    for (int sh = 0; sh < 24; sh += 8)
                    {
                        uint32_t sc = (s >> sh) & 0xFF, dc = (d >> sh) & 0xFF;
                        uint32_t v = (blend.AlphaFormat & AC_SRC_ALPHA) ? (sc * sca + 127) / 255 + (dc * (255 - sa) + 127) / 255
                                                                         : (sc * sca + dc * (255 - sca) + 127) / 255;
                        out |= std::min<uint32_t>(v, 255) << sh;
                    }
                    break;
                }
                default:
                {
                    uint32_t p = 0;
                    if (usePat)
                    {
                        // When the brush has no pixel at this place, At returns false and the
                        // destination stays as it is.
                        if (!hasPat)
                            p = 0xFFFFFFu;  // a null brush patterns as white
                        else if (!brush.At(x, y, &p))
                            continue;
                    }
                    out = GdiApplyRop3(rop, p, s, d);
                    break;
                }
                }
                GdiStore(t.bmp, &row[x], out);
            }
        }
    }
    t.bmp->MarkDirty(t.clip.Bounds());
    return TRUE;
}
}  // namespace

// The first pixel is written, then copied onto the rest in blocks that double. A window's
// surface and a memory DC's double buffer are bitmaps of up to the screen's size, made again and
// again: a loop storing each pixel cost milliseconds a bitmap under the sanitizers.
void GdiFillPixels(uint32_t* pixels, size_t count, uint32_t value)
{
    // The first store below needs room for at least one pixel.
    if (count == 0)
        return;
    pixels[0] = value;
    for (size_t done = 1; done < count;)
    {
        // A block is never longer than what is already filled, so source and target of the memcpy
        // do not overlap. For 10 pixels the blocks are 1, 2, 4 and then the remaining 2.
        const size_t block = std::min(done, count - done);
        std::memcpy(pixels + done, pixels, block * sizeof(uint32_t));
        done += block;
    }
}

// The bitmap functions below call this with UiLock held and treat a null result as a bad handle.
CGdiBitmap* GdiBitmapOf(HBITMAP hbm)
{
    return GdiObjectAs<CGdiBitmap>(hbm, OBJ_BITMAP);
}

// Makes a white 32-bit surface that is not entered as a GDI object: the caller keeps the pointer
// and gives it back through UiDeleteSurface. Sizes below one are raised to one, so an empty window
// still gets a surface with a pixel in it.
CGdiBitmap* UiCreateSurface(int cx, int cy)
{
    CUiLockGuard lock(UiLock());
    return NewBitmap(std::max(cx, 1), std::max(cy, 1), 32, 0xFFFFFFFFu);
}

void UiDeleteSurface(CGdiBitmap* surface)
{
    CUiLockGuard lock(UiLock());
    delete surface;
}

// This and the small accessors after it take no lock and use the pointer as given, so the caller
// must pass a live surface and keep other threads from changing it meanwhile.
uint32_t* GdiSurfaceRow(CGdiBitmap* surface, int y)
{
    return surface->Row(y);
}
int GdiSurfaceWidth(CGdiBitmap* surface)
{
    return surface->width;
}
int GdiSurfaceHeight(CGdiBitmap* surface)
{
    return surface->height;
}
uint32_t GdiSurfaceVersion(CGdiBitmap* surface)
{
    return surface->version;
}

void GdiSurfaceFlush(CGdiBitmap* surface)
{
    surface->Flush();
}
void GdiSurfaceMarkDirty(CGdiBitmap* surface)
{
    surface->MarkDirty();
}
// Reading the dirty rectangle also empties it, so each change is handed out once. A second call
// with no change in between returns an empty rectangle.
RECT GdiSurfaceTakeDirty(CGdiBitmap* surface)
{
    const RECT dirty = surface->dirty;
    surface->dirty = RECT{};
    return dirty;
}

// Moves pixels by (dx, dy) within one surface. It first works out the region whose pixels both
// start and land inside the surface and the clip, then copies that region out and back in at its
// new place. Pixels that are uncovered keep their old contents.
void GdiScrollSurface(CGdiBitmap* surface, const RECT& src, int dx, int dy, const CUiRegion& clip)
{
    surface->Flush();
    // Nothing moves when the offset is zero (a scroll bar's owner resized without scrolling
    // scrolls by (0, 0)): copying the whole source onto itself would cost a resize step its
    // largest share.
    if (src.right <= src.left || src.bottom <= src.top || (dx == 0 && dy == 0))
        return;
    // The pixels that move: inside the source rectangle, the surface and the clip, with their
    // targets inside the surface and the clip too. Every other pixel stays.
    const RECT bounds{0, 0, surface->width, surface->height};
    RECT from;
    IntersectRect(&from, &src, &bounds);
    // The surface's bounds moved back by the offset are the places from which a pixel still lands
    // inside. On a surface 100 wide with dx = 10, only columns 0 to 89 can move.
    RECT targetsInside = bounds;
    OffsetRect(&targetsInside, -dx, -dy);
    IntersectRect(&from, &from, &targetsInside);
    CUiRegion moving(from);
    moving.Combine(clip, CUiRegion::OpAnd);
    // The same step back for the clip, so that a pixel whose target is clipped away is not moved.
    CUiRegion targetsInClip = clip;
    targetsInClip.Offset(-dx, -dy);
    moving.Combine(targetsInClip, CUiRegion::OpAnd);
    // Every moving pixel is read before any is written (the target may overlap the source),
    // a row of a rectangle at a time.
    size_t cPixels = 0;
    for (const RECT& r : moving.Rects())
        cPixels += static_cast<size_t>(r.right - r.left) * (r.bottom - r.top);
    // Reserved at its full size beforehand, so the inserts do not reallocate while rows are added.
    std::vector<uint32_t> buf;
    buf.reserve(cPixels);
    for (const RECT& r : moving.Rects())
        for (int y = r.top; y < r.bottom; ++y)
            buf.insert(buf.end(), surface->Row(y) + r.left, surface->Row(y) + r.right);
    // The buffer holds bare pixels with no positions, so the write loop has to visit rectangles
    // and rows in exactly the order of the read loop.
    const uint32_t* pFrom = buf.data();
    for (const RECT& r : moving.Rects())
        for (int y = r.top; y < r.bottom; ++y)
        {
            const size_t cRow = static_cast<size_t>(r.right - r.left);
            std::memcpy(surface->Row(y + dy) + r.left + dx, pFrom, cRow * sizeof(uint32_t));
            pFrom += cRow;
        }
    surface->MarkDirty();
}

// Writes part of a surface as a PNG with one alpha for the whole picture. The result is
// E_INVALIDARG for a missing argument or an area outside the surface, and E_FAIL when cairo cannot
// write the file.
HRESULT GdiSaveSurfacePng(CGdiBitmap* surface, const RECT& rc, const char* path, BYTE alpha)
{
    if (!surface || !path)
        return E_INVALIDARG;
    // An area that sticks out is cropped, so the picture can be smaller than rc.
    RECT r{std::max<LONG>(rc.left, 0), std::max<LONG>(rc.top, 0), std::min<LONG>(rc.right, surface->width),
           std::min<LONG>(rc.bottom, surface->height)};
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return E_INVALIDARG;
    surface->Flush();
    // In RGB24 cairo ignores the top byte, so at alpha 255 the rows can be copied as they are.
    cairo_surface_t* out = cairo_image_surface_create(alpha == 255 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
    BYTE* data = cairo_image_surface_get_data(out);
    int stride = cairo_image_surface_get_stride(out);
    for (int y = 0; y < h; ++y)
    {
        // The row length is the one cairo reports for its image, which need not equal w * 4.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        std::memcpy(row, surface->Row(r.top + y) + r.left, static_cast<size_t>(w) * 4);
        if (alpha == 255)
            continue;
        // Premultiplied, as cairo keeps its pixels.
        for (int x = 0; x < w; ++x)
        {
            const uint32_t p = row[x];
            // Rounded scaling of one channel: at alpha 128 a value of 200 becomes (25600 + 127) /
            // 255 = 100. The alpha byte stored in the surface takes no part.
            const auto scale = [alpha](uint32_t c) { return (c * alpha + 127) / 255; };
            row[x] = (static_cast<uint32_t>(alpha) << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
        }
    }
    // The pixels were written behind cairo's back, and it has to be told before it uses the
    // surface again.
    cairo_surface_mark_dirty(out);
    cairo_status_t st = cairo_surface_write_to_png(out, path);
    // The status is taken first, so the image is released on success and on failure alike.
    cairo_surface_destroy(out);
    return st == CAIRO_STATUS_SUCCESS ? S_OK : E_FAIL;
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits)
{
    if (!ValidSize(nWidth, nHeight) || nPlanes != 1)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CUiLockGuard lock(UiLock());
    // There are only two kinds of bitmap here: mono stays mono and every other depth is kept as
    // 32-bit.
    int bpp = nBitCount == 1 ? 1 : 32;
    CGdiBitmap* bmp = NewBitmap(nWidth, nHeight, bpp);
    if (lpBits)
    {
        const BYTE* p = static_cast<const BYTE*>(lpBits);
        if (nBitCount == 1)
        {
            // Rows given to CreateBitmap are padded to 16 bits, not to 32 as in a DIB: 17 mono
            // pixels take (17 + 15) / 16 = 2 words, so 4 bytes.
            size_t stride = ((nWidth + 15) / 16) * 2;
            for (int y = 0; y < nHeight; ++y)
                for (int x = 0; x < nWidth; ++x)
                    bmp->Row(y)[x] = ((p[y * stride + x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
        }
        else if (nBitCount == 32)
            for (int y = 0; y < nHeight; ++y)
                std::memcpy(bmp->Row(y), p + static_cast<size_t>(y) * nWidth * 4, static_cast<size_t>(nWidth) * 4);
        else if (nBitCount == 24)
        {
            // The same 16-bit padding at three bytes a pixel: 3 pixels are 9 bytes and take 10.
            size_t stride = ((static_cast<size_t>(nWidth) * 3 + 1) / 2) * 2;
            for (int y = 0; y < nHeight; ++y)
                for (int x = 0; x < nWidth; ++x)
                {
                    const BYTE* q = p + y * stride + x * 3;
                    bmp->Row(y)[x] = 0xFF000000u | (q[2] << 16) | (q[1] << 8) | q[0];
                }
        }
    }
    return static_cast<HBITMAP>(GdiAddObject(bmp));
}

HBITMAP CreateBitmapIndirect(const BITMAP* pbm)
{
    if (!pbm)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !ValidSize(cx, cy))
    {
        // The one check covers two failures, and the error code tells them apart: an unknown DC or
        // an unusable size.
        SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A memory DC passes on the depth of the bitmap selected into it, so one holding a mono bitmap
    // yields another mono bitmap. Every other kind of DC gives 32 bits.
    int bpp = 32;
    if (dc->kind == GdiDCKind::Memory)
        if (CGdiBitmap* cur = GdiObjectAs<CGdiBitmap>(dc->s.bitmap, OBJ_BITMAP))
            bpp = cur->bpp;
    return static_cast<HBITMAP>(GdiAddObject(NewBitmap(cx, cy, bpp)));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT, void** ppvBits, HANDLE, DWORD)
{
    // Cleared before any check, so that every failure leaves the caller with a null pointer.
    if (ppvBits)
        *ppvBits = nullptr;
    if (!pbmi)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    int w = h.biWidth, hgt = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // The caller writes straight into the memory the bitmap draws from, with no conversion in
    // between. Only the layout used internally can therefore be accepted: 32 bits with red, green
    // and blue in the usual order.
    bool okFormat = h.biBitCount == 32 && (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS);
    if (okFormat && h.biCompression == BI_BITFIELDS)
    {
        const DWORD* masks = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(pbmi) + h.biSize);
        okFormat = masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    }
    if (!okFormat || !ValidSize(w, hgt) || h.biPlanes != 1)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CUiLockGuard lock(UiLock());
    auto* bmp = new CGdiBitmap();
    bmp->width = w;
    bmp->height = hgt;
    bmp->bpp = 32;
    bmp->dib = true;
    bmp->bih = h;
    bmp->stride = w * 4;
    // The empty parentheses zero the block, so a new section starts with all its bytes at 0.
    bmp->dibMem = new BYTE[static_cast<size_t>(bmp->stride) * hgt]();
    bmp->mem = bmp->dibMem;
    // A positive height puts the bottom row first in the caller's memory. The flag records that
    // the rows of mem run upwards.
    bmp->flipped = h.biHeight > 0;
    if (ppvBits)
        *ppvBits = bmp->mem;
    return static_cast<HBITMAP>(GdiAddObject(bmp));
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits, const BITMAPINFO* pbmi,
                       UINT iUsage)
{
    if (!pbmih)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int hgt = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
    HBITMAP hbm = CreateCompatibleBitmap(hdc ? hdc : nullptr, pbmih->biWidth, hgt);
    // Without a DC there is nothing to be compatible with, so a 32-bit bitmap is made. When a DC
    // was given, its failure stands.
    if (!hbm && !hdc)
        hbm = CreateBitmap(pbmih->biWidth, hgt, 1, 32, nullptr);
    // The contents are filled in only if CBM_INIT asks for it and both the bits and their
    // description are present.
    if (hbm && (flInit & CBM_INIT) && pjBits && pbmi)
        SetDIBits(hdc, hbm, 0, static_cast<UINT>(hgt), pjBits, pbmi, iUsage);
    return hbm;
}

int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi, UINT ColorUse)
{
    CUiLockGuard lock(UiLock());
    CGdiBitmap* bmp = GdiBitmapOf(hbm);
    if (!bmp || !lpBits || !lpbmi)
        return 0;
    // Flushed before ReadDib writes to the rows. ReadDib itself marks the bitmap dirty afterwards.
    bmp->Flush();
    if (!ReadDib(lpbmi, lpBits, ColorUse, start, cLines, bmp))
        return 0;
    return static_cast<int>(cLines);
}

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT)
{
    CUiLockGuard lock(UiLock());
    CGdiBitmap* bmp = GdiBitmapOf(hbm);
    if (!bmp || !lpbmi)
        return 0;
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    // Without a buffer this is a question about size. A bit count of 0 asks for the whole
    // description; otherwise the caller's format stays and only biSizeImage is worked out for it.
    if (!lpvBits)
    {
        if (h.biBitCount == 0)
        {
            h.biWidth = bmp->width;
            h.biHeight = bmp->height;
            h.biPlanes = 1;
            h.biBitCount = static_cast<WORD>(bmp->bpp);
            h.biCompression = BI_RGB;
        }
        h.biSizeImage = static_cast<DWORD>(((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4 *
                                           static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight));
        return bmp->height;
    }
    int bpp = h.biBitCount;
    // Rows are written without scaling or cropping, so the width asked for must be the bitmap's
    // own.
    if ((bpp != 1 && bpp != 24 && bpp != 32) || h.biCompression != BI_RGB || h.biWidth != bmp->width)
        return 0;
    bmp->Flush();
    bool bottomUp = h.biHeight > 0;
    size_t stride = ((static_cast<size_t>(bmp->width) * bpp + 31) / 32) * 4;
    BYTE* out = static_cast<BYTE*>(lpvBits);
    if (bpp == 1)
    {
        RGBQUAD* colors = lpbmi->bmiColors;
        // Entry 0 is black and entry 1 white, matching the bits set below. The caller's structure
        // must have room for both entries after the header.
        colors[0] = RGBQUAD{0, 0, 0, 0};
        colors[1] = RGBQUAD{255, 255, 255, 0};
    }
    UINT n = 0;
    for (; n < cLines && static_cast<int>(start + n) < bmp->height; ++n)
    {
        int dibRow = static_cast<int>(start + n);
        int y = bottomUp ? bmp->height - 1 - dibRow : dibRow;
        const uint32_t* src = bmp->Row(y);
        BYTE* dst = out + n * stride;
        // Clears the padding at the end of the row, and lets the one-bit case merely set the bits
        // of its white pixels.
        std::memset(dst, 0, stride);
        for (int x = 0; x < bmp->width; ++x)
        {
            uint32_t px = src[x];
            if (bpp == 32)
                std::memcpy(dst + x * 4, &px, 4);
            else if (bpp == 24)
            {
                dst[x * 3] = static_cast<BYTE>(px);
                dst[x * 3 + 1] = static_cast<BYTE>(px >> 8);
                dst[x * 3 + 2] = static_cast<BYTE>(px >> 16);
            }
            else if (GdiToMono(px) & 0xFFFFFF)
                dst[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    // The number of rows written, which is smaller than cLines when the bitmap ends first.
    return static_cast<int>(n);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop)
{
    if (!lpbmi || !lpBits)
        return 0;
    int w = lpbmi->bmiHeader.biWidth;
    int h = lpbmi->bmiHeader.biHeight < 0 ? -lpbmi->bmiHeader.biHeight : lpbmi->bmiHeader.biHeight;
    HDC mem = CreateCompatibleDC(hdc);
    // The DIB is unpacked into a temporary 32-bit bitmap of its full size, so StretchBlt can do
    // the scaling, clipping and raster operation as for any other source.
    HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
    if (!bmp || SetDIBits(hdc, bmp, 0, static_cast<UINT>(h), lpBits, lpbmi, iUsage) == 0)
    {
        // The DC exists by now whichever of the two steps failed, while the bitmap may not.
        DeleteDC(mem);
        if (bmp)
            DeleteObject(bmp);
        return 0;
    }
    HGDIOBJ old = SelectObject(mem, bmp);
    BOOL ok = StretchBlt(hdc, xDest, yDest, DestWidth, DestHeight, mem, xSrc, ySrc, SrcWidth, SrcHeight, rop);
    // The temporary bitmap is taken out of the DC before both are deleted, since a bitmap should
    // not be deleted while it is selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    return ok ? SrcHeight : 0;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan, UINT cLines,
                      const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse)
{
    (void)StartScan;
    (void)cLines;
    return StretchDIBits(hdc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), xSrc, ySrc, static_cast<int>(w),
                         static_cast<int>(h), lpvBits, lpbmi, ColorUse, SRCCOPY);
}

LONG GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits)
{
    CUiLockGuard lock(UiLock());
    CGdiBitmap* bmp = GdiBitmapOf(hbit);
    if (!bmp || cb < 0)
        return 0;
    bmp->Flush();
    // Rows are handed over as stored, four bytes a pixel with no padding, for mono bitmaps too.
    // SetBitmapBits expects the same layout.
    LONG rowBytes = bmp->width * 4;
    LONG total = rowBytes * bmp->height;
    // A null buffer asks how many bytes are needed.
    if (!lpvBits)
        return total;
    LONG n = std::min(cb, total);
    BYTE* out = static_cast<BYTE*>(lpvBits);
    // The last row may be cut short. With rows of 8 bytes and cb = 10, the first pass copies 8
    // bytes and the second 2.
    for (LONG off = 0; off < n; off += rowBytes)
        std::memcpy(out + off, bmp->Row(off / rowBytes), static_cast<size_t>(std::min(rowBytes, n - off)));
    return n;
}

LONG SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits)
{
    CUiLockGuard lock(UiLock());
    CGdiBitmap* bmp = GdiBitmapOf(hbm);
    if (!bmp || !pvBits)
        return 0;
    bmp->Flush();
    LONG rowBytes = bmp->width * 4;
    // More bytes than the bitmap holds are ignored; with fewer, the pixels after them stay as they
    // were.
    LONG n = std::min(static_cast<LONG>(cb), rowBytes * bmp->height);
    const BYTE* in = static_cast<const BYTE*>(pvBits);
    for (LONG off = 0; off < n; off += rowBytes)
        std::memcpy(bmp->Row(off / rowBytes), in + off, static_cast<size_t>(std::min(rowBytes, n - off)));
    bmp->MarkDirty();
    return n;
}

BOOL GetBitmapDimensionEx(HBITMAP hbit, LPSIZE lpsize)
{
    CUiLockGuard lock(UiLock());
    // The handle is checked even though the answer is the same zero size for every bitmap.
    if (!GdiBitmapOf(hbit) || !lpsize)
        return FALSE;
    *lpsize = SIZE{0, 0};
    return TRUE;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    // Source and destination get the same logical size, but each is mapped by its own DC, so
    // differing mappings can still make this a stretch.
    return Blit(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, BlitMode::Rop, 0, BLENDFUNCTION{});
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc,
                DWORD rop)
{
    // Negative sizes are let through on purpose, because Blit reads mirroring from their signs.
    return Blit(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, BlitMode::Rop, 0, BLENDFUNCTION{});
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    // No source DC is passed on, so a raster code that needs one is turned away here as a bad
    // parameter.
    if (RopUsesSource(rop & 0x00FFFFFF))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Blit(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, rop, BlitMode::Rop, 0, BLENDFUNCTION{});
}

BOOL TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc, int xoriginSrc,
                    int yoriginSrc, int wSrc, int hSrc, UINT crTransparent)
{
    // Unlike StretchBlt, this call does not mirror, so negative sizes are refused before Blit sees
    // them.
    if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // SRCCOPY only fills the parameter: outside the Rop mode Blit does not consult the raster
    // code.
    return Blit(hdcDest, xoriginDest, yoriginDest, wDest, hDest, hdcSrc, xoriginSrc, yoriginSrc, wSrc, hSrc, SRCCOPY,
                BlitMode::Transparent, crTransparent, BLENDFUNCTION{});
}

BOOL AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc, int xoriginSrc,
                int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn)
{
    // AC_SRC_OVER is the only operation that the blend arithmetic in Blit implements.
    if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0 || ftn.BlendOp != AC_SRC_OVER)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Blit(hdcDest, xoriginDest, yoriginDest, wDest, hDest, hdcSrc, xoriginSrc, yoriginSrc, wSrc, hSrc, SRCCOPY,
                BlitMode::Alpha, 0, ftn);
}

BOOL MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc, HBITMAP hbmMask,
             int, int, DWORD rop)
{
    // Without a mask it is a BitBlt with the foreground operation.
    if (hbmMask)
    {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    // In a MaskBlt code the top byte holds the background operation, which applies only where a
    // mask says so and is dropped here.
    return BitBlt(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, rop & 0x00FFFFFF);
}
