#pragma once

// Inside GDI (not for callers): the object records, device contexts, the drawing target of
// an operation and the pixel helpers. Every record is guarded by UiLock(); each GDI call holds
// it for its whole length (drawing included).

#include "CPixelBlockPool.h"
#include "UiInternal.h"
#include "WinGdi.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <optional>

struct CGdiObject
{
    explicit CGdiObject(DWORD type) : objType(type) {}
    virtual ~CGdiObject() = default;
    DWORD objType;
    HGDIOBJ handle = nullptr;
    bool stock = false;
    int selected = 0;         // number of DCs it is selected into
    bool deletePending = false;
};

struct CGdiPen : CGdiObject
{
    CGdiPen() : CGdiObject(OBJ_PEN) {}
    DWORD style = PS_SOLID;   // full style (type, caps, joins)
    int width = 1;
    COLORREF color = 0;
    bool dcPen = false;       // DC_PEN: the colour comes from the DC
};

struct CGdiBrush : CGdiObject
{
    CGdiBrush() : CGdiObject(OBJ_BRUSH) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    std::vector<uint32_t> pattern;  // BS_PATTERN pixels
    int patW = 0, patH = 0;
    bool patMono = false;           // monochrome pattern: 0 text colour, 1 background colour
    bool dcBrush = false;
};

struct CGdiFont : CGdiObject
{
    CGdiFont() : CGdiObject(OBJ_FONT) {}
    ~CGdiFont() override;
    LOGFONT lf{};
    PangoFontDescription* desc = nullptr;
    int ascent = 0, descent = 0, emPx = 0, aveWidth = 0, maxWidth = 0;
};

struct CGdiBitmap : CGdiObject
{
    CGdiBitmap() : CGdiObject(OBJ_BITMAP) {}
    ~CGdiBitmap() override;
    int width = 0, height = 0;
    int bpp = 32;                    // reported depth: 1 or 32
    BYTE* mem = nullptr;             // first row in memory
    int stride = 0;                  // bytes per row
    bool flipped = false;            // memory row 0 is the bottom row (bottom-up DIB)
    bool dib = false;
    BITMAPINFOHEADER bih{};
    CPixelBlockPool::Block own;      // the pixels, unless a DIB section owns them
    BYTE* dibMem = nullptr;          // DIB section memory (freed with the bitmap)
    cairo_surface_t* surface = nullptr;
    HDC selectedInto = nullptr;

    uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(mem + static_cast<ptrdiff_t>(flipped ? height - 1 - y : y) * stride); }
    cairo_surface_t* Surface();
    void Flush() { if (surface) cairo_surface_flush(surface); }
    void MarkDirty() { MarkDirty(RECT{0, 0, width, height}); }
    // The pixels changed inside `area` (which may be larger than what changed, never smaller).
    void MarkDirty(const RECT& area)
    {
        ++version;
        const RECT r{area.left > 0 ? area.left : 0, area.top > 0 ? area.top : 0, area.right < width ? area.right : width,
                     area.bottom < height ? area.bottom : height};
        if (r.left < r.right && r.top < r.bottom)
        {
            if (dirty.left >= dirty.right || dirty.top >= dirty.bottom)
                dirty = r;
            else
                dirty = RECT{r.left < dirty.left ? r.left : dirty.left, r.top < dirty.top ? r.top : dirty.top,
                             r.right > dirty.right ? r.right : dirty.right, r.bottom > dirty.bottom ? r.bottom : dirty.bottom};
        }
        if (surface)
            cairo_surface_mark_dirty(surface);
    }
    uint32_t version = 0;  // bumped at every change of the pixels (for the presenter)
    RECT dirty{};          // around every change since the presenter last took it
};

struct CGdiRegionObj : CGdiObject
{
    CGdiRegionObj() : CGdiObject(OBJ_REGION) {}
    CUiRegion rgn;
};

struct CGdiPalette : CGdiObject
{
    CGdiPalette() : CGdiObject(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

// The attributes SaveDC keeps.
struct CGdiDCState
{
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr, palette = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF dcBrushColor = RGB(255, 255, 255);
    COLORREF dcPenColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int charExtra = 0;
    int mapMode = MM_TEXT;
    POINT winOrg{0, 0}, vpOrg{0, 0};
    SIZE winExt{1, 1}, vpExt{1, 1};
    POINT curPos{0, 0};
    POINT brushOrg{0, 0};
    std::optional<CUiRegion> clip;   // device coordinates of the DC
};

enum class GdiDCKind { Memory, Window, Info };

struct CGdiDC
{
    HDC handle = nullptr;
    GdiDCKind kind = GdiDCKind::Memory;
    HWND hwnd = nullptr;
    bool whole = false;              // GetWindowDC
    DWORD dcxFlags = 0;
    std::optional<CUiRegion> extraClip;  // BeginPaint's update region, device coordinates
    CGdiDCState s;
    std::vector<CGdiDCState> saved;
};

// The target of one drawing operation: a surface, the DC origin in it and the clip, all in
// surface coordinates.
struct CGdiTarget
{
    CGdiDC* dc = nullptr;
    CGdiBitmap* bmp = nullptr;
    POINT org{0, 0};
    CUiRegion clip;
    bool Empty() const { return bmp == nullptr || clip.IsEmpty(); }
};

// Tables (UiLock held).
HGDIOBJ GdiAddObject(CGdiObject* obj);
CGdiObject* GdiObject(HGDIOBJ h);
template <class T> T* GdiObjectAs(HGDIOBJ h, DWORD type)
{
    CGdiObject* o = GdiObject(h);
    return (o && o->objType == type) ? static_cast<T*>(o) : nullptr;
}
CGdiDC* GdiDC(HDC hdc);
// A point attribute of a context (origins, current position): Set stores (x, y), or adds it when
// offset, after giving the old value through lppt (may be null); Get needs lppt. FALSE for an
// unknown context.
BOOL GdiSetPointAttr(HDC hdc, POINT CGdiDCState::*field, int x, int y, LPPOINT lppt, bool offset);
BOOL GdiGetPointAttr(HDC hdc, POINT CGdiDCState::*field, LPPOINT lppt);
CGdiBitmap* GdiDefaultMonoBitmap();
void GdiReleaseSelected(HGDIOBJ h);

// Coordinates.
POINT GdiLPtoDP(const CGdiDC* dc, int x, int y);
POINT GdiDPtoLP(const CGdiDC* dc, int x, int y);
int GdiScaleX(const CGdiDC* dc, int cx);
int GdiScaleY(const CGdiDC* dc, int cy);
// A logical rectangle in device coordinates, normalised.
RECT GdiLRtoDR(const CGdiDC* dc, const RECT& rc);

// Prepares the target of a drawing operation; false when nothing can be drawn.
bool GdiPrepare(CGdiDC* dc, CGdiTarget& t);
// The surface a DC reads from (source of a blit): bitmap and origin, no clip.
CGdiBitmap* GdiSourceOf(CGdiDC* dc, POINT* pOrg);

// Colours.
inline uint32_t GdiPixelOf(COLORREF c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF GdiColorOf(uint32_t px)
{
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}
COLORREF GdiResolveColor(CGdiDC* dc, COLORREF c);  // palette indexes, flags stripped
uint32_t GdiApplyRop2(int rop2, uint32_t pen, uint32_t dst);
uint32_t GdiApplyRop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);
inline uint32_t GdiToMono(uint32_t px)
{
    uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    return (r * 30 + g * 59 + b * 11) >= 12800 ? 0xFFFFFFFFu : 0xFF000000u;
}
// Stores a pixel in a surface, reducing it to black or white on a monochrome bitmap.
inline void GdiStore(CGdiBitmap* bmp, uint32_t* p, uint32_t px)
{
    *p = bmp->bpp == 1 ? GdiToMono(px) : (px | 0xFF000000u);
}

// Brush pixels: false where a hatch leaves the background transparent.
struct CGdiBrushPainter
{
    CGdiBrush* brush = nullptr;
    uint32_t color = 0, bk = 0, text = 0;
    bool opaqueBk = true;
    POINT org{0, 0};   // brush origin in surface coordinates
    bool Init(CGdiDC* dc, HBRUSH hbr, const CGdiTarget& t);
    bool At(int x, int y, uint32_t* px) const;
};

// Fills the pixels of an 8-bit coverage mask (x0, y0 in surface coordinates) with a brush
// (or a single colour) through a ROP2, within the target's clip.
void GdiFillMask(CGdiTarget& t, const BYTE* mask, int maskStride, int x0, int y0, int w, int h,
                 const CGdiBrushPainter* brush, uint32_t color, int rop2);
// Fills count pixels with one value (GdiBitmap.cpp): a block copy that doubles, checked once
// by the sanitizers where a loop had each store checked.
void GdiFillPixels(uint32_t* pixels, size_t count, uint32_t value);
// Fills a surface rectangle (clipped) with a brush or a colour through a ROP2.
void GdiFillRectPixels(CGdiTarget& t, const RECT& rc, const CGdiBrushPainter* brush, uint32_t color, int rop2);

// Text (GdiText.cpp).
CGdiFont* GdiFontOf(CGdiDC* dc);
void GdiFontInit(CGdiFont* font);

// Cairo on a target: a context clipped to the target's clip, in surface coordinates.
cairo_t* GdiCairo(CGdiTarget& t);
