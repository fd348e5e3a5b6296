// GDI object tables, stock objects, pens, brushes, fonts, palettes, selection and deletion.

#include "GdiInternal.h"

#include <cstring>

namespace
{
// Maps handle values to the records that own the state behind them. Lookups, additions and
// removals go through this one table, so callers must hold UiLock() while using it or a pointer
// taken from it.
std::unordered_map<uintptr_t, CGdiObject*>& Objects()
{
    // Allocated on first use and not freed, so no static destructor can take the table away from
    // code that still runs during process exit.
    static auto* table = new std::unordered_map<uintptr_t, CGdiObject*>();
    return *table;
}

// Grows by 4 for each object (0x20000, 0x20004, ...) and is not wound back on deletion, so a stale
// handle fails its lookup instead of reaching a newer object.
uintptr_t g_nextGdiHandle = 0x20000;

// Indexed directly by the stock constants. Slot 9 has no constant and stays null, which
// GetStockObject reports as nullptr.
CGdiObject* g_stock[DC_PEN + 1] = {};

// Widths below 1 become 1, so a requested width of 0 gives a one-pixel pen. The colour mask keeps
// the three colour bytes and the PALETTEINDEX and PALETTERGB flag bits, which are needed when the
// colour is resolved against a DC.
CGdiPen* NewPen(DWORD style, int width, COLORREF color)
{
    auto* pen = new CGdiPen();
    pen->style = style;
    pen->width = width < 1 ? 1 : width;
    pen->color = color & 0x03FFFFFF;
    return pen;
}

CGdiBrush* NewSolid(COLORREF color)
{
    auto* brush = new CGdiBrush();
    brush->style = BS_SOLID;
    brush->color = color & 0x03FFFFFF;
    return brush;
}

// Sets the stock flag before the object gets its handle. DeleteObject and GdiReleaseSelected both
// test that flag and leave such objects alive.
HGDIOBJ AddStock(int index, CGdiObject* obj)
{
    obj->stock = true;
    g_stock[index] = obj;
    return GdiAddObject(obj);
}

// The handle is read from the object, so the table entry has to go before the delete. Callers
// first make sure that the object is not stock and is selected nowhere.
void DestroyObject(CGdiObject* obj)
{
    Objects().erase(reinterpret_cast<uintptr_t>(obj->handle));
    delete obj;
}
}  // namespace

// The table takes ownership of obj, which must come from new because DestroyObject deletes it.
// Several callers already hold UiLock() here, so the lock has to allow nested use by one thread.
HGDIOBJ GdiAddObject(CGdiObject* obj)
{
    CUiLockGuard lock(UiLock());
    uintptr_t h = g_nextGdiHandle;
    g_nextGdiHandle += 4;
    obj->handle = reinterpret_cast<HGDIOBJ>(h);
    Objects()[h] = obj;
    return obj->handle;
}

// Takes no lock itself: the caller must hold UiLock() for as long as it uses the returned pointer.
// Null, unknown and already destroyed handles all give nullptr.
CGdiObject* GdiObject(HGDIOBJ h)
{
    if (!h)
        return nullptr;
    auto& table = Objects();
    auto it = table.find(reinterpret_cast<uintptr_t>(h));
    return it == table.end() ? nullptr : it->second;
}

// Second half of a deferred DeleteObject. With an object selected into two DCs and then deleted,
// the first release lowers the count from 2 to 1 and the second reaches 0 and destroys it.
// Pointers to the object may be dangling after this call.
void GdiReleaseSelected(HGDIOBJ h)
{
    CGdiObject* obj = GdiObject(h);
    if (!obj)
        return;
    if (obj->selected > 0)
        --obj->selected;
    if (obj->selected == 0 && obj->deletePending && !obj->stock)
        DestroyObject(obj);
}

CGdiFont::~CGdiFont()
{
    if (desc)
        pango_font_description_free(desc);
}

// The cairo surface uses the pixel memory without owning it, so it is released before the memory.
// dibMem must come from new[]; the pool block in own is released afterwards by its own destructor.
CGdiBitmap::~CGdiBitmap()
{
    if (surface)
        cairo_surface_destroy(surface);
    delete[] dibMem;
}

// Created on first use and then kept. Cairo draws straight into mem, so mem, the size and the
// stride must not change while the surface exists. Code that touches the pixels directly pairs
// this with Flush() before and MarkDirty() after.
cairo_surface_t* CGdiBitmap::Surface()
{
    if (!surface)
        surface = cairo_image_surface_create_for_data(mem, CAIRO_FORMAT_RGB24, width, height, stride);
    return surface;
}

static void EnsureStock()
{
    // The white brush is added first and doubles as the "already built" mark. This is sound only
    // because the caller holds UiLock() until the whole set exists.
    if (g_stock[WHITE_BRUSH])
        return;
    AddStock(WHITE_BRUSH, NewSolid(RGB(255, 255, 255)));
    AddStock(LTGRAY_BRUSH, NewSolid(RGB(192, 192, 192)));
    AddStock(GRAY_BRUSH, NewSolid(RGB(128, 128, 128)));
    AddStock(DKGRAY_BRUSH, NewSolid(RGB(64, 64, 64)));
    AddStock(BLACK_BRUSH, NewSolid(RGB(0, 0, 0)));
    auto* nullBrush = new CGdiBrush();
    nullBrush->style = BS_NULL;
    AddStock(NULL_BRUSH, nullBrush);
    AddStock(WHITE_PEN, NewPen(PS_SOLID, 1, RGB(255, 255, 255)));
    AddStock(BLACK_PEN, NewPen(PS_SOLID, 1, RGB(0, 0, 0)));
    AddStock(NULL_PEN, NewPen(PS_NULL, 1, 0));
    struct
    {
        int index;
        int height;
        int weight;
        BYTE pitch;
        const char16_t* face;
    } fonts[] = {
        {OEM_FIXED_FONT, 12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Terminal"},
        {ANSI_FIXED_FONT, 13, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Courier"},
        {ANSI_VAR_FONT, 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Sans Serif"},
        {SYSTEM_FONT, 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, u"System"},
        {DEVICE_DEFAULT_FONT, 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, u"System"},
        {SYSTEM_FIXED_FONT, 15, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Fixedsys"},
        {DEFAULT_GUI_FONT, -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Shell Dlg"},
    };
    for (const auto& f : fonts)
    {
        auto* font = new CGdiFont();
        font->lf.lfHeight = f.height;
        font->lf.lfWeight = f.weight;
        font->lf.lfPitchAndFamily = f.pitch;
        // The terminator is not copied; the zeroed LOGFONT supplies it. The names here are far
        // shorter than LF_FACESIZE.
        size_t n = std::char_traits<char16_t>::length(f.face);
        std::memcpy(font->lf.lfFaceName, f.face, n * sizeof(WCHAR));
        // Must follow the LOGFONT fields, which are its input.
        GdiFontInit(font);
        AddStock(f.index, font);
    }
    auto* pal = new CGdiPalette();
    const BYTE base[16][3] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
                              {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
                              {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (const auto& c : base)
        pal->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    AddStock(DEFAULT_PALETTE, pal);
    // The flag makes painting take the colour from the DC. The white stored here, like the black
    // of the DC pen below, equals the default in CGdiDCState and is what GetObject reports.
    auto* dcBrush = NewSolid(RGB(255, 255, 255));
    dcBrush->dcBrush = true;
    AddStock(DC_BRUSH, dcBrush);
    auto* dcPen = NewPen(PS_SOLID, 1, 0);
    dcPen->dcPen = true;
    AddStock(DC_PEN, dcPen);
}

// Builds the stock set on the first call, before the index is checked. The handle is shared by all
// callers, and a bad index returns nullptr without setting the last error.
HGDIOBJ GetStockObject(int i)
{
    CUiLockGuard lock(UiLock());
    EnsureStock();
    if (i < 0 || i > DC_PEN || !g_stock[i])
        return nullptr;
    return g_stock[i]->handle;
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color)
{
    CUiLockGuard lock(UiLock());
    // Only the low four bits hold the line style, so cap and join bits pass through: 0x0101 is a
    // dashed pen with square caps and is accepted, while 0x0109 has style 9 and is refused.
    if ((iStyle & PS_STYLE_MASK) > PS_ALTERNATE)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HPEN>(GdiAddObject(NewPen(static_cast<DWORD>(iStyle), cWidth, color)));
}

HPEN CreatePenIndirect(const LOGPEN* plpen)
{
    if (!plpen)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

// Takes only the style and colour from the brush; a BS_NULL brush turns the whole pen into
// PS_NULL. The result is an ordinary OBJ_PEN record.
HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD, const DWORD*)
{
    if (!plbrush)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CUiLockGuard lock(UiLock());
    DWORD style = plbrush->lbStyle == BS_NULL ? PS_NULL : iPenStyle;
    return static_cast<HPEN>(GdiAddObject(NewPen(style, static_cast<int>(cWidth), plbrush->lbColor)));
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    CUiLockGuard lock(UiLock());
    return static_cast<HBRUSH>(GdiAddObject(NewSolid(color)));
}

HBRUSH CreateHatchBrush(int iHatch, COLORREF color)
{
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CUiLockGuard lock(UiLock());
    // Starts as a solid brush to get the same colour masking, then becomes hatched before it is
    // given a handle.
    auto* brush = NewSolid(color);
    brush->style = BS_HATCHED;
    brush->hatch = iHatch;
    return static_cast<HBRUSH>(GdiAddObject(brush));
}

HBRUSH CreatePatternBrush(HBITMAP hbm)
{
    CUiLockGuard lock(UiLock());
    CGdiBitmap* bmp = GdiObjectAs<CGdiBitmap>(hbm, OBJ_BITMAP);
    if (!bmp || bmp->width <= 0 || bmp->height <= 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Cairo may still hold drawing back, so it is flushed before the pixels are read from memory.
    bmp->Flush();
    auto* brush = new CGdiBrush();
    brush->style = BS_PATTERN;
    brush->patW = bmp->width;
    brush->patH = bmp->height;
    // Records that the pixels stand for the DC's text and background colours, to be chosen when
    // painting. Monochrome bitmaps still store 32 bits per pixel, which is why the copy below uses
    // 4 bytes for both depths.
    brush->patMono = bmp->bpp == 1;
    brush->pattern.resize(static_cast<size_t>(bmp->width) * bmp->height);
    // Copies row by row because Row() hides the bottom-up order of some DIBs and any stride
    // padding; the pattern ends up top-down and tightly packed.
    for (int y = 0; y < bmp->height; ++y)
        std::memcpy(&brush->pattern[static_cast<size_t>(y) * bmp->width], bmp->Row(y), bmp->width * 4);
    return static_cast<HBRUSH>(GdiAddObject(brush));
}

// lbHatch has two meanings: a hatch index for BS_HATCHED and a bitmap handle for BS_PATTERN.
// BS_NULL returns the shared stock brush, which the caller may still pass to DeleteObject without
// effect.
HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush)
{
    if (!plbrush)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (plbrush->lbStyle)
    {
    case BS_SOLID:
        return CreateSolidBrush(plbrush->lbColor);
    case BS_NULL:
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HFONT CreateFontIndirect(const LOGFONT* lplf)
{
    if (!lplf)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CUiLockGuard lock(UiLock());
    auto* font = new CGdiFont();
    font->lf = *lplf;
    // The caller's name may fill all 32 characters, so the last one is forced to zero before the
    // font is initialised from it.
    font->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    GdiFontInit(font);
    return static_cast<HFONT>(GdiAddObject(font));
}

HFONT CreateFont(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic, DWORD bUnderline,
                 DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                 DWORD iPitchAndFamily, LPCWSTR pszFaceName)
{
    LOGFONT lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    // Reduced to 0 or 1 before narrowing: a plain cast would turn a true value such as 256 into 0.
    lf.lfItalic = static_cast<BYTE>(bItalic ? 1 : 0);
    lf.lfUnderline = static_cast<BYTE>(bUnderline ? 1 : 0);
    lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut ? 1 : 0);
    lf.lfCharSet = static_cast<BYTE>(iCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
    lf.lfQuality = static_cast<BYTE>(iQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
    // Copies at most 31 characters and leaves the zeroed end as terminator. A null name leaves the
    // face empty.
    if (pszFaceName)
        for (int i = 0; i < LF_FACESIZE - 1 && pszFaceName[i]; ++i)
            lf.lfFaceName[i] = pszFaceName[i];
    return CreateFontIndirect(&lf);
}

HPALETTE CreatePalette(const LOGPALETTE* plpal)
{
    if (!plpal || plpal->palNumEntries == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CUiLockGuard lock(UiLock());
    auto* pal = new CGdiPalette();
    // palPalEntry is declared with one element, but the caller must supply palNumEntries of them
    // in a row.
    pal->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return static_cast<HPALETTE>(GdiAddObject(pal));
}

// Builds a 6 x 6 x 6 cube of 216 colours in steps of 51, with blue changing fastest. Index 36r +
// 6g + b finds a colour: r=1, g=2, b=3 is entry 51, which is (51, 102, 153).
HPALETTE CreateHalftonePalette(HDC)
{
    CUiLockGuard lock(UiLock());
    auto* pal = new CGdiPalette();
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                pal->entries.push_back(PALETTEENTRY{static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(b * 51), 0});
    return static_cast<HPALETTE>(GdiAddObject(pal));
}

UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries)
{
    CUiLockGuard lock(UiLock());
    CGdiPalette* pal = GdiObjectAs<CGdiPalette>(hpal, OBJ_PAL);
    if (!pal)
        return 0;
    // Without a buffer the answer is the full entry count, whatever iStart and cEntries say.
    if (!pPalEntries)
        return static_cast<UINT>(pal->entries.size());
    UINT n = 0;
    // Stops at the end of the palette: asking for 20 entries from index 10 of a 16-entry palette
    // copies 6 and returns 6.
    for (; n < cEntries && iStart + n < pal->entries.size(); ++n)
        pPalEntries[n] = pal->entries[iStart + n];
    return n;
}

// Overwrites existing entries only and never grows the palette. The stock palette is refused
// because it is shared.
UINT SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pPalEntries)
{
    CUiLockGuard lock(UiLock());
    CGdiPalette* pal = GdiObjectAs<CGdiPalette>(hpal, OBJ_PAL);
    if (!pal || !pPalEntries || pal->stock)
        return 0;
    UINT n = 0;
    for (; n < cEntries && iStart + n < pal->entries.size(); ++n)
        pal->entries[iStart + n] = pPalEntries[n];
    return n;
}

// Picks the entry with the smallest squared RGB distance. In the default palette, RGB(200, 0, 0)
// is 72² = 5184 from (128, 0, 0) but 55² = 3025 from (255, 0, 0), so index 9 wins.
UINT GetNearestPaletteIndex(HPALETTE h, COLORREF color)
{
    CUiLockGuard lock(UiLock());
    CGdiPalette* pal = GdiObjectAs<CGdiPalette>(h, OBJ_PAL);
    if (!pal || pal->entries.empty())
        return CLR_INVALID;
    UINT best = 0;
    long bestDist = -1;
    for (UINT i = 0; i < pal->entries.size(); ++i)
    {
        const PALETTEENTRY& e = pal->entries[i];
        long dr = static_cast<long>(e.peRed) - GetRValue(color);
        long dg = static_cast<long>(e.peGreen) - GetGValue(color);
        long db = static_cast<long>(e.peBlue) - GetBValue(color);
        long d = dr * dr + dg * dg + db * db;
        // The negative start value lets the first entry in; the strict comparison then keeps the
        // lowest index on a tie.
        if (bestDist < 0 || d < bestDist)
        {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

BOOL DeleteObject(HGDIOBJ ho)
{
    CUiLockGuard lock(UiLock());
    CGdiObject* obj = GdiObject(ho);
    if (!obj)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (obj->stock)
        return TRUE;
    if (obj->selected > 0)
    {
        // The handle stays valid in the table until GdiReleaseSelected drops the last selection.
        obj->deletePending = true;
        return TRUE;
    }
    DestroyObject(obj);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ h)
{
    CUiLockGuard lock(UiLock());
    if (CGdiObject* obj = GdiObject(h))
        return obj->objType;
    // DCs are not found through the object table, so they are tried second. Window and information
    // contexts both report OBJ_DC.
    if (CGdiDC* dc = GdiDC(static_cast<HDC>(h)))
        return dc->kind == GdiDCKind::Memory ? OBJ_MEMDC : OBJ_DC;
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

int GetObject(HANDLE h, int c, LPVOID pv)
{
    CUiLockGuard lock(UiLock());
    CGdiObject* obj = GdiObject(h);
    if (!obj)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Shared size rule: no buffer returns the full size, a short buffer gets the leading bytes and
    // returns their number, and a count of zero or less copies nothing.
    auto copyOut = [&](const void* data, int size) {
        if (!pv)
            return size;
        int n = c < size ? c : size;
        if (n <= 0)
            return 0;
        std::memcpy(pv, data, static_cast<size_t>(n));
        return n;
    };
    switch (obj->objType)
    {
    case OBJ_PEN:
    {
        auto* pen = static_cast<CGdiPen*>(obj);
        LOGPEN lp{pen->style, POINT{pen->width, 0}, pen->color};
        return copyOut(&lp, sizeof(lp));
    }
    case OBJ_BRUSH:
    {
        auto* brush = static_cast<CGdiBrush*>(obj);
        LOGBRUSH lb{brush->style, brush->color, static_cast<ULONG_PTR>(brush->hatch)};
        return copyOut(&lb, sizeof(lb));
    }
    case OBJ_FONT:
        return copyOut(&static_cast<CGdiFont*>(obj)->lf, sizeof(LOGFONT));
    case OBJ_PAL:
    {
        WORD n = static_cast<WORD>(static_cast<CGdiPalette*>(obj)->entries.size());
        return copyOut(&n, sizeof(n));
    }
    case OBJ_BITMAP:
    {
        auto* bmp = static_cast<CGdiBitmap*>(obj);
        DIBSECTION ds{};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = bmp->width;
        ds.dsBm.bmHeight = bmp->height;
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = static_cast<WORD>(bmp->bpp);
        // Monochrome rows are reported as packed bits rounded up to 16-bit words: a width of 17
        // gives 2 words, so 4 bytes. This describes the reported depth, not the 32-bit storage.
        ds.dsBm.bmWidthBytes = bmp->bpp == 1 ? ((bmp->width + 15) / 16) * 2 : bmp->width * 4;
        // Only DIB sections expose their pixel address; for other bitmaps bmBits stays null. The
        // caller's size selects the structure: room for a DIBSECTION gets all of it, anything
        // smaller gets the BITMAP part.
        if (bmp->dib)
        {
            ds.dsBm.bmBits = bmp->mem;
            ds.dsBmih = bmp->bih;
            ds.dsBmih.biSizeImage = static_cast<DWORD>(bmp->stride * bmp->height);
            if (c >= static_cast<int>(sizeof(DIBSECTION)))
                return copyOut(&ds, sizeof(DIBSECTION));
        }
        return copyOut(&ds.dsBm, sizeof(BITMAP));
    }
    case OBJ_REGION:
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

// Only checks the handle. The brush origin lives in each DC's state, so the object has nothing to
// reset.
BOOL UnrealizeObject(HGDIOBJ h)
{
    CUiLockGuard lock(UiLock());
    return GdiObject(h) ? TRUE : FALSE;
}
