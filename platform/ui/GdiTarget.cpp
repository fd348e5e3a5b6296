// The target of a drawing operation: surface, origin and clip; brush pixels; mask fills.

#include "GdiInternal.h"

#include <algorithm>
#include <cstring>

// Resolves a DC to the surface it draws on, with an origin and a clip, and fills pixels there.
// GdiPrepare comes first: it sets the CGdiTarget that the other calls take, with the clip in
// surface coordinates, and a false result means there is nothing to draw. Fills then walk the
// clip's rectangles, ask a CGdiBrushPainter or a plain colour for each source pixel, combine it
// with the destination by the raster operation and end with MarkDirty. GdiCairo gives a cairo
// context limited to the same clip for drawing that goes through cairo.
bool GdiPrepare(CGdiDC* dc, CGdiTarget& t)
{
    t.dc = dc;
    t.bmp = nullptr;
    t.clip.SetEmpty();
    if (!dc)
        return false;
    if (dc->kind == GdiDCKind::Memory)
    {
        CGdiBitmap* bmp = GdiObjectAs<CGdiBitmap>(dc->s.bitmap, OBJ_BITMAP);
        if (!bmp)
            return false;
        t.bmp = bmp;
        t.org = POINT{0, 0};
        // A memory DC starts with its whole bitmap, and its surface and device coordinates are the
        // same.
        t.clip.SetRect(RECT{0, 0, bmp->width, bmp->height});
    }
    else if (dc->kind == GdiDCKind::Window)
    {
        if (!dc->hwnd)
        {
            // The screen itself: the drag overlay.
            t.bmp = UiOverlaySurface(&t.org);
            if (!t.bmp)
                return false;
            t.clip.SetRect(RECT{0, 0, GdiSurfaceWidth(t.bmp), GdiSurfaceHeight(t.bmp)});
        }
        else
            t.bmp = UiGetDrawArea(dc->hwnd, dc->whole, dc->dcxFlags, &t.org, &t.clip);
        if (!t.bmp)
            return false;
        if (dc->extraClip)
        {
            // A copy is moved, as the stored region has to stay in the DC's own coordinates for
            // the next call, when the origin may differ.
            CUiRegion extra = *dc->extraClip;
            extra.Offset(t.org.x, t.org.y);
            t.clip.Combine(extra, CUiRegion::OpAnd);
        }
    }
    else
        return false;
    if (dc->s.clip)
    {
        CUiRegion clip = *dc->s.clip;
        clip.Offset(t.org.x, t.org.y);
        t.clip.Combine(clip, CUiRegion::OpAnd);
    }
    // An empty clip counts as failure, so callers can skip their work and need not test for it.
    if (t.clip.IsEmpty())
        return false;
    // Done before a caller touches the pixels through Row; MarkDirty is its counterpart after
    // writing.
    t.bmp->Flush();
    return true;
}

// The surface to read from, with its origin in *pOrg. Unlike GdiPrepare it applies no clip, so a
// source DC with an empty clip can still be read; null means there is no surface.
CGdiBitmap* GdiSourceOf(CGdiDC* dc, POINT* pOrg)
{
    *pOrg = POINT{0, 0};
    if (!dc)
        return nullptr;
    if (dc->kind == GdiDCKind::Memory)
        return GdiObjectAs<CGdiBitmap>(dc->s.bitmap, OBJ_BITMAP);
    if (dc->kind == GdiDCKind::Window && !dc->hwnd)
        return UiOverlaySurface(pOrg);
    if (dc->kind == GdiDCKind::Window && dc->hwnd)
    {
        CUiRegion ignored;
        return UiGetDrawArea(dc->hwnd, dc->whole, DCX_CACHE, pOrg, &ignored);
    }
    return nullptr;
}

// Returns a new context that the caller must destroy.
cairo_t* GdiCairo(CGdiTarget& t)
{
    cairo_t* cr = cairo_create(t.bmp->Surface());
    if (t.bmp->flipped)
    {
        // Turns the y axis over for a bottom-up bitmap: with a height of 10, y = 2 lands on 8.
        // This precedes the clip path, so the clip's rectangles are turned over too.
        cairo_translate(cr, 0, t.bmp->height);
        cairo_scale(cr, 1, -1);
    }
    for (const RECT& r : t.clip.Rects())
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    return cr;
}

namespace
{
// Tells whether a pixel of the 8 x 8 hatch cell is on a line; x and y must already be reduced to
// 0..7.
bool HatchBit(int hatch, int x, int y)
{
    switch (hatch)
    {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
    }
}
}  // namespace

// Must succeed before At is called, since At uses the brush without a check. It takes the colours
// from the DC once, so later changes to the DC do not reach a painter in use. Without a DC the
// defaults are black text on an opaque white background.
bool CGdiBrushPainter::Init(CGdiDC* dc, HBRUSH hbr, const CGdiTarget& t)
{
    brush = GdiObjectAs<CGdiBrush>(GdiBrushFromClassBrush(hbr), OBJ_BRUSH);
    if (!brush || brush->style == BS_NULL)
        return false;
    COLORREF c = brush->dcBrush && dc ? dc->s.dcBrushColor : brush->color;
    color = GdiPixelOf(GdiResolveColor(dc, c));
    bk = GdiPixelOf(dc ? GdiResolveColor(dc, dc->s.bkColor) : RGB(255, 255, 255));
    text = GdiPixelOf(dc ? GdiResolveColor(dc, dc->s.textColor) : RGB(0, 0, 0));
    opaqueBk = dc ? dc->s.bkMode == OPAQUE : true;
    POINT bo = dc ? dc->s.brushOrg : POINT{0, 0};
    // The brush origin is added to the target's origin, because At gets surface coordinates; the
    // pattern thus stays fixed to the DC and not to the surface.
    org = POINT{t.org.x + bo.x, t.org.y + bo.y};
    return true;
}

// Gives the brush's pixel at a surface position. False means the destination pixel must be left as
// it is, as between the lines of a hatch in transparent mode.
bool CGdiBrushPainter::At(int x, int y, uint32_t* px) const
{
    switch (brush->style)
    {
    case BS_SOLID:
        *px = color;
        return true;
    case BS_HATCHED:
    {
        // The remainder of a negative number is negative in C++, so 8 is added and the remainder
        // taken again: x = 5 with org.x = 8 gives -3, then 5.
        int hx = ((x - org.x) % 8 + 8) % 8;
        int hy = ((y - org.y) % 8 + 8) % 8;
        if (HatchBit(brush->hatch, hx, hy))
        {
            *px = color;
            return true;
        }
        if (!opaqueBk)
            return false;
        *px = bk;
        return true;
    }
    case BS_PATTERN:
    {
        int px0 = ((x - org.x) % brush->patW + brush->patW) % brush->patW;
        int py0 = ((y - org.y) % brush->patH + brush->patH) % brush->patH;
        // The pattern is stored row by row, patW pixels to a row. In a monochrome one, zero pixels
        // take the text colour and the others the background colour.
        uint32_t v = brush->pattern[static_cast<size_t>(py0) * brush->patW + px0];
        if (brush->patMono)
            *px = (v & 0xFFFFFF) ? bk : text;
        else
            *px = v;
        return true;
    }
    default:
        return false;
    }
}

void GdiFillMask(CGdiTarget& t, const BYTE* mask, int maskStride, int x0, int y0, int w, int h,
                 const CGdiBrushPainter* brush, uint32_t color, int rop2)
{
    // The mask's top-left corner lies at (x0, y0) on the surface. The loops are cut to the clip,
    // but the mask is still indexed from that corner: with y0 = 10 and a clip starting at 12,
    // reading begins at mask row 2.
    RECT area{x0, y0, x0 + w, y0 + h};
    for (const RECT& c : t.clip.Rects())
    {
        int left = std::max(area.left, c.left), right = std::min(area.right, c.right);
        int top = std::max(area.top, c.top), bottom = std::min(area.bottom, c.bottom);
        for (int y = top; y < bottom; ++y)
        {
            const BYTE* m = mask + static_cast<ptrdiff_t>(y - y0) * maskStride;
            uint32_t* row = t.bmp->Row(y);
            for (int x = left; x < right; ++x)
            {
                // The mask holds one byte per pixel, and coverage below half leaves the pixel
                // alone; there is no blending.
                if (m[x - x0] < 128)
                    continue;
                uint32_t src = color;
                if (brush && !brush->At(x, y, &src))
                    continue;
                // The operation may read the old pixel, so a pixel visited twice would be combined
                // twice; this relies on the clip's rectangles not overlapping.
                GdiStore(t.bmp, &row[x], GdiApplyRop2(rop2, src, row[x]));
            }
        }
    }
    t.bmp->MarkDirty(t.clip.Bounds());
}

void GdiFillRectPixels(CGdiTarget& t, const RECT& rc, const CGdiBrushPainter* brush, uint32_t color, int rop2)
{
    // Possible because R2_COPYPEN ignores the old pixels and the source is the same everywhere.
    if (rop2 == R2_COPYPEN && (brush == nullptr || brush->brush->style == BS_SOLID))
    {
        // One colour copied: the first row's segment filled, then copied onto the rows below.
        uint32_t stored = 0;
        // One store into a local variable gives the value in the bitmap's stored form, ready to be
        // copied.
        GdiStore(t.bmp, &stored, brush != nullptr ? brush->color : color);
        for (const RECT& c : t.clip.Rects())
        {
            int left = std::max(rc.left, c.left), right = std::min(rc.right, c.right);
            int top = std::max(rc.top, c.top), bottom = std::min(rc.bottom, c.bottom);
            // Needed before the width is made unsigned and Row(top) is used; a clip rectangle
            // outside rc would give a negative width.
            if (left >= right || top >= bottom)
                continue;
            const size_t width = static_cast<size_t>(right - left);
            uint32_t* first = t.bmp->Row(top) + left;
            GdiFillPixels(first, width, stored);
            for (int y = top + 1; y < bottom; ++y)
                std::memcpy(t.bmp->Row(y) + left, first, width * sizeof(uint32_t));
        }
        t.bmp->MarkDirty(t.clip.Bounds());
        return;
    }
    for (const RECT& c : t.clip.Rects())
    {
        int left = std::max(rc.left, c.left), right = std::min(rc.right, c.right);
        int top = std::max(rc.top, c.top), bottom = std::min(rc.bottom, c.bottom);
        for (int y = top; y < bottom; ++y)
        {
            uint32_t* row = t.bmp->Row(y);
            for (int x = left; x < right; ++x)
            {
                uint32_t src = color;
                if (brush && !brush->At(x, y, &src))
                    continue;
                GdiStore(t.bmp, &row[x], GdiApplyRop2(rop2, src, row[x]));
            }
        }
    }
    t.bmp->MarkDirty(t.clip.Bounds());
}
