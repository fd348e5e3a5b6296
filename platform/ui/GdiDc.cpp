// Device contexts: creation and deletion, attributes, coordinates, saved states, selection,
// palettes, device capabilities, system colours and the raster-operation arithmetic.

#include "GdiInternal.h"

#include <cstring>

namespace
{
// Maps handle values to contexts, and every handle passed in from outside is resolved here through
// GdiDC. The functions of this file that reach it through the public calls hold UiLock first.
std::unordered_map<uintptr_t, CGdiDC*>& DCs()
{
    // The table is allocated once and not destroyed at exit, so a context can still be looked up
    // or deleted while other static objects are being torn down.
    static auto* table = new std::unordered_map<uintptr_t, CGdiDC*>();
    return *table;
}

// The next handle value to give out. AddDC only moves it forward, by 4, so the first contexts get
// 0x30002, 0x30006 and 0x3000A, and a deleted context's handle does not come to name a newer one.
uintptr_t g_nextDC = 0x30002;

// The 1 x 1 bitmap shared by all memory contexts that have no other bitmap selected;
// GdiDefaultMonoBitmap creates it on first use.
CGdiBitmap* g_defaultMono = nullptr;

// Indexed by COLOR_*, from COLOR_SCROLLBAR (0) to COLOR_MENUBAR (30). The order must match those
// constants, and the size must match g_sysColors, because InitSysColors copies by byte count.
const COLORREF kDefaultSysColors[31] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
    RGB(236, 233, 216)};
COLORREF g_sysColors[31];
bool g_sysColorsInit = false;
// One cached brush per system colour, null until GetSysColorBrush is first asked for it.
HBRUSH g_sysBrushes[31] = {};

void InitSysColors()
{
    // The defaults are copied once only; a second copy would undo what SetSysColors has changed.
    if (!g_sysColorsInit)
    {
        std::memcpy(g_sysColors, kDefaultSysColors, sizeof(g_sysColors));
        g_sysColorsInit = true;
    }
}

// Registers the context and stores the handle in it. The table owns the object from here until
// DestroyDC; the caller must hold the lock.
HDC AddDC(CGdiDC* dc)
{
    uintptr_t h = g_nextDC;
    g_nextDC += 4;
    dc->handle = reinterpret_cast<HDC>(h);
    DCs()[h] = dc;
    return dc->handle;
}

// Fills a new context with the stock objects. The kind must be set before this call, since only a
// memory context receives a bitmap.
void SelectDefaults(CGdiDC* dc)
{
    dc->s.pen = GetStockObject(BLACK_PEN);
    dc->s.brush = GetStockObject(WHITE_BRUSH);
    dc->s.font = GetStockObject(SYSTEM_FONT);
    dc->s.palette = GetStockObject(DEFAULT_PALETTE);
    // Stock objects are counted like any others, so that ReleaseState can later drop one count per
    // handle without telling them apart. The result of GdiObject is used unchecked, so the stock
    // handles must be live.
    for (HGDIOBJ h : {dc->s.pen, dc->s.brush, dc->s.font, dc->s.palette})
        GdiObject(h)->selected++;
    if (dc->kind == GdiDCKind::Memory)
    {
        dc->s.bitmap = GdiDefaultMonoBitmap()->handle;
        GdiDefaultMonoBitmap()->selected++;
    }
}

// Gives back the one selection count the state holds on each of its objects. The handles stay in
// the struct, so the caller must overwrite or discard the state afterwards; releasing it twice
// would unbalance the counts.
void ReleaseState(CGdiDCState& s)
{
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.palette, s.bitmap})
        if (h)
            GdiReleaseSelected(h);
}

// The counterpart of ReleaseState, for a state that was copied: the copy needs counts of its own.
// Handles that no longer resolve are skipped.
void AddRefState(CGdiDCState& s)
{
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.palette, s.bitmap})
        if (CGdiObject* o = GdiObject(h))
            o->selected++;
}

// Releases the counts of the saved states and of the current one, then removes the handle from the
// table and frees the context. The pointer is invalid after this call.
void DestroyDC(CGdiDC* dc)
{
    for (auto& saved : dc->saved)
        ReleaseState(saved);
    // The link is cleared while the current state still holds its count on the bitmap. Looking at
    // the current bitmap is enough, because SelectObject and RestoreDC clear the link of a bitmap
    // they replace. Without this step the bitmap would stay bound to a dead handle and
    // SelectObject would refuse it in other contexts.
    if (CGdiBitmap* bmp = GdiObjectAs<CGdiBitmap>(dc->s.bitmap, OBJ_BITMAP))
        if (bmp->selectedInto == dc->handle)
            bmp->selectedInto = nullptr;
    for (auto& saved : dc->saved)
        (void)saved;
    ReleaseState(dc->s);
    DCs().erase(reinterpret_cast<uintptr_t>(dc->handle));
    delete dc;
}
}  // namespace

// Returns null for a null or unknown handle. It takes no lock, so the caller must hold UiLock for
// as long as it uses the pointer.
CGdiDC* GdiDC(HDC hdc)
{
    if (!hdc)
        return nullptr;
    auto& table = DCs();
    auto it = table.find(reinterpret_cast<uintptr_t>(hdc));
    return it == table.end() ? nullptr : it->second;
}

CGdiBitmap* GdiDefaultMonoBitmap()
{
    if (!g_defaultMono)
    {
        g_defaultMono = new CGdiBitmap();
        g_defaultMono->width = 1;
        g_defaultMono->height = 1;
        g_defaultMono->bpp = 1;
        g_defaultMono->own = CPixelBlockPool::Take(1);
        // The single pixel is opaque black, held as a 32-bit value although bpp says 1; hence the
        // stride of 4 bytes.
        g_defaultMono->own[0] = 0xFF000000u;
        g_defaultMono->mem = reinterpret_cast<BYTE*>(g_defaultMono->own.get());
        g_defaultMono->stride = 4;
        // The stock mark lets many memory contexts hold this bitmap at once: SelectObject does not
        // bind a stock bitmap to one context.
        g_defaultMono->stock = true;
        GdiAddObject(g_defaultMono);
    }
    return g_defaultMono;
}

HDC GdiCreateWindowDC(HWND hwnd, bool whole, DWORD dcxFlags, const CUiRegion* pExtraClip)
{
    CUiLockGuard lock(UiLock());
    auto* dc = new CGdiDC();
    dc->kind = GdiDCKind::Window;
    dc->hwnd = hwnd;
    dc->whole = whole;
    dc->dcxFlags = dcxFlags;
    // The clip is stored by value in the context, so the caller's region need not outlive this
    // call.
    if (pExtraClip)
        dc->extraClip = *pExtraClip;
    SelectDefaults(dc);
    return AddDC(dc);
}

// Returns null for an unknown handle and for memory and information contexts.
HWND GdiWindowOfDC(HDC hdc)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    return dc && dc->kind == GdiDCKind::Window ? dc->hwnd : nullptr;
}

// Accepts only window contexts, so a memory context passed here by mistake is left intact and
// false is returned.
bool GdiDeleteWindowDC(HDC hdc)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || dc->kind != GdiDCKind::Window)
        return false;
    DestroyDC(dc);
    return true;
}

HDC CreateCompatibleDC(HDC)
{
    CUiLockGuard lock(UiLock());
    auto* dc = new CGdiDC();
    // The kind comes first because SelectDefaults reads it to decide whether to select the default
    // bitmap.
    dc->kind = GdiDCKind::Memory;
    SelectDefaults(dc);
    return AddDC(dc);
}

HDC CreateDC(LPCWSTR, LPCWSTR, LPCWSTR, const void*)
{
    CUiLockGuard lock(UiLock());
    auto* dc = new CGdiDC();
    dc->kind = GdiDCKind::Window;  // the screen: no window, nothing visible to draw on
    SelectDefaults(dc);
    return AddDC(dc);
}

HDC CreateIC(LPCWSTR, LPCWSTR, LPCWSTR, const void*)
{
    CUiLockGuard lock(UiLock());
    auto* dc = new CGdiDC();
    dc->kind = GdiDCKind::Info;
    SelectDefaults(dc);
    return AddDC(dc);
}

BOOL DeleteDC(HDC hdc)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DestroyDC(dc);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    // An unknown handle is not an error here: it is answered like the 32-bit screen. Only a memory
    // context takes its depth from its bitmap, so a fresh one reports 1 bit and 2 colours until
    // another bitmap is selected.
    int bpp = 32;
    if (dc && dc->kind == GdiDCKind::Memory)
        if (CGdiBitmap* bmp = GdiObjectAs<CGdiBitmap>(dc->s.bitmap, OBJ_BITMAP))
            bpp = bmp->bpp;
    switch (index)
    {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres at 96 dots per inch: pixels * 25.4 / 96, scaled by ten to stay in integers. A
    // width of 1920 gives 1920 * 254 / 960 = 508; fractions are cut off.
    case HORZSIZE: return GetSystemMetrics(SM_CXSCREEN) * 254 / 960;
    case VERTSIZE: return GetSystemMetrics(SM_CYSCREEN) * 254 / 960;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return bpp == 1 ? 2 : -1;
    // RC_PALETTE is left out, in line with the palette size of 0 reported below.
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case SIZEPALETTE: case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case SHADEBLENDCAPS: return 0x3;
    default: return 0;
    }
}

// The plain attributes of a context. Set stores value and returns the old one, or bad for an
// unknown context or a value valid() refuses; Get returns bad for an unknown context.
template <class T, class Valid>
static T SetDCAttr(HDC hdc, T CGdiDCState::*field, T value, T bad, Valid valid)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !valid(value))
        return bad;
    T old = dc->s.*field;
    dc->s.*field = value;
    return old;
}
// For attributes where any value is acceptable, such as colours and text alignment; only an
// unknown context yields bad.
template <class T>
static T SetDCAttr(HDC hdc, T CGdiDCState::*field, T value, T bad)
{
    return SetDCAttr(hdc, field, value, bad, [](T) { return true; });
}
template <class T>
static T GetDCAttr(HDC hdc, T CGdiDCState::*field, T bad)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    return dc ? dc->s.*field : bad;
}

COLORREF SetTextColor(HDC hdc, COLORREF value)
{
    return SetDCAttr(hdc, &CGdiDCState::textColor, value, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc)
{
    return GetDCAttr(hdc, &CGdiDCState::textColor, CLR_INVALID);
}
COLORREF SetBkColor(HDC hdc, COLORREF value)
{
    return SetDCAttr(hdc, &CGdiDCState::bkColor, value, CLR_INVALID);
}
COLORREF GetBkColor(HDC hdc)
{
    return GetDCAttr(hdc, &CGdiDCState::bkColor, CLR_INVALID);
}
UINT SetTextAlign(HDC hdc, UINT value)
{
    // The cast is needed because T is deduced from the field, the value and bad alike, and the
    // three must agree.
    return SetDCAttr(hdc, &CGdiDCState::textAlign, value, UINT(GDI_ERROR));
}
UINT GetTextAlign(HDC hdc)
{
    return GetDCAttr(hdc, &CGdiDCState::textAlign, UINT(GDI_ERROR));
}
int SetBkMode(HDC hdc, int mode)
{
    // 0 can signal failure because the valid modes start at 1; a refused mode leaves the old one
    // in place.
    return SetDCAttr(hdc, &CGdiDCState::bkMode, mode, 0, [](int m) { return m == TRANSPARENT || m == OPAQUE; });
}
int GetBkMode(HDC hdc)
{
    return GetDCAttr(hdc, &CGdiDCState::bkMode, 0);
}
int SetROP2(HDC hdc, int rop2)
{
    // Accepts 1 to 16, the full range of R2_* codes that GdiApplyRop2 handles.
    return SetDCAttr(hdc, &CGdiDCState::rop2, rop2, 0, [](int r) { return r >= R2_BLACK && r <= R2_WHITE; });
}
int GetROP2(HDC hdc)
{
    return GetDCAttr(hdc, &CGdiDCState::rop2, 0);
}
int SetStretchBltMode(HDC hdc, int mode)
{
    return SetDCAttr(hdc, &CGdiDCState::stretchMode, mode, 0,
                     [](int m) { return m >= BLACKONWHITE && m <= HALFTONE; });
}
int GetStretchBltMode(HDC hdc)
{
    return GetDCAttr(hdc, &CGdiDCState::stretchMode, 0);
}
int SetPolyFillMode(HDC hdc, int mode)
{
    return SetDCAttr(hdc, &CGdiDCState::polyFillMode, mode, 0, [](int m) { return m == ALTERNATE || m == WINDING; });
}
int GetPolyFillMode(HDC hdc)
{
    return GetDCAttr(hdc, &CGdiDCState::polyFillMode, 0);
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF color)
{
    return SetDCAttr(hdc, &CGdiDCState::dcBrushColor, color, CLR_INVALID);
}
COLORREF SetDCPenColor(HDC hdc, COLORREF color)
{
    return SetDCAttr(hdc, &CGdiDCState::dcPenColor, color, CLR_INVALID);
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return FALSE;
    // The old origin is copied out before it is overwritten.
    if (lppt)
        *lppt = dc->s.brushOrg;
    dc->s.brushOrg = POINT{x, y};
    return TRUE;
}
BOOL GetBrushOrgEx(HDC hdc, LPPOINT lppt)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !lppt)
        return FALSE;
    *lppt = dc->s.brushOrg;
    return TRUE;
}

// Coordinates.
POINT GdiLPtoDP(const CGdiDC* dc, int x, int y)
{
    const CGdiDCState& s = dc->s;
    // With both extents at 1, only the origins matter, so the division is skipped.
    if (s.mapMode == MM_TEXT)
        return POINT{x - s.winOrg.x + s.vpOrg.x, y - s.winOrg.y + s.vpOrg.y};
    // The product is formed in 64 bits so that large coordinates do not overflow before the
    // division. A zero window extent divides by 1 instead. With MM_LOENGLISH and zero origins,
    // (50, 50) gives 50 * 96 / 100 = 48 and 50 * -96 / 100 = -48: logical y grows upwards.
    long long dx = static_cast<long long>(x - s.winOrg.x) * s.vpExt.cx / (s.winExt.cx ? s.winExt.cx : 1);
    long long dy = static_cast<long long>(y - s.winOrg.y) * s.vpExt.cy / (s.winExt.cy ? s.winExt.cy : 1);
    return POINT{static_cast<LONG>(dx + s.vpOrg.x), static_cast<LONG>(dy + s.vpOrg.y)};
}

POINT GdiDPtoLP(const CGdiDC* dc, int x, int y)
{
    const CGdiDCState& s = dc->s;
    if (s.mapMode == MM_TEXT)
        return POINT{x - s.vpOrg.x + s.winOrg.x, y - s.vpOrg.y + s.winOrg.y};
    // The inverse of GdiLPtoDP, with the extents swapped. Both divisions truncate towards zero, so
    // a round trip can lose precision: in MM_LOMETRIC, logical 1 becomes 96 / 254 = 0 and comes
    // back as 0.
    long long lx = static_cast<long long>(x - s.vpOrg.x) * s.winExt.cx / (s.vpExt.cx ? s.vpExt.cx : 1);
    long long ly = static_cast<long long>(y - s.vpOrg.y) * s.winExt.cy / (s.vpExt.cy ? s.vpExt.cy : 1);
    return POINT{static_cast<LONG>(lx + s.winOrg.x), static_cast<LONG>(ly + s.winOrg.y)};
}

// Scales a length rather than a position, so the origins play no part.
int GdiScaleX(const CGdiDC* dc, int cx)
{
    if (dc->s.mapMode == MM_TEXT || !dc->s.winExt.cx)
        return cx;
    long long v = static_cast<long long>(cx) * dc->s.vpExt.cx / dc->s.winExt.cx;
    // The sign is dropped because a mirrored axis has a negative extent while a width should not.
    // The early return above passes cx through with its sign.
    return static_cast<int>(v < 0 ? -v : v);
}

// As GdiScaleX, for heights. In MM_TWIPS a height of 240 gives 240 * -96 / 1440 = -16, returned as
// 16.
int GdiScaleY(const CGdiDC* dc, int cy)
{
    if (dc->s.mapMode == MM_TEXT || !dc->s.winExt.cy)
        return cy;
    long long v = static_cast<long long>(cy) * dc->s.vpExt.cy / dc->s.winExt.cy;
    return static_cast<int>(v < 0 ? -v : v);
}

RECT GdiLRtoDR(const CGdiDC* dc, const RECT& rc)
{
    POINT a = GdiLPtoDP(dc, rc.left, rc.top);
    POINT b = GdiLPtoDP(dc, rc.right, rc.bottom);
    // The corners are sorted again because a negative extent swaps them. In MM_LOENGLISH with zero
    // origins, (0, 0, 100, 100) maps to the points (0, 0) and (96, -96), and the result is (0,
    // -96, 96, 0).
    RECT r{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
    return r;
}

int SetMapMode(HDC hdc, int iMode)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || iMode < MM_TEXT || iMode > MM_ANISOTROPIC)
        return 0;
    int old = dc->s.mapMode;
    dc->s.mapMode = iMode;
    // Each metric mode pairs the number of logical units in one inch with 96 pixels: 254 tenths of
    // a millimetre, 1000 thousandths of an inch or 1440 twips. The negative vertical extent makes
    // y point up. The origins are not touched.
    switch (iMode)
    {
    case MM_TEXT: dc->s.winExt = SIZE{1, 1}; dc->s.vpExt = SIZE{1, 1}; break;
    case MM_LOMETRIC: dc->s.winExt = SIZE{254, 254}; dc->s.vpExt = SIZE{96, -96}; break;
    case MM_HIMETRIC: dc->s.winExt = SIZE{2540, 2540}; dc->s.vpExt = SIZE{96, -96}; break;
    case MM_LOENGLISH: dc->s.winExt = SIZE{100, 100}; dc->s.vpExt = SIZE{96, -96}; break;
    case MM_HIENGLISH: dc->s.winExt = SIZE{1000, 1000}; dc->s.vpExt = SIZE{96, -96}; break;
    case MM_TWIPS: dc->s.winExt = SIZE{1440, 1440}; dc->s.vpExt = SIZE{96, -96}; break;
    // MM_ISOTROPIC and MM_ANISOTROPIC start from the extents of the previous mode, until SetExt
    // replaces them.
    default: break;
    }
    return old;
}

int GetMapMode(HDC hdc)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    return dc ? dc->s.mapMode : 0;
}

// Shared by the window and viewport origin calls: field selects the origin, and offset chooses
// between adding to it and replacing it.
BOOL GdiSetPointAttr(HDC hdc, POINT CGdiDCState::*field, int x, int y, LPPOINT lppt, bool offset)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return FALSE;
    POINT& p = dc->s.*field;
    // p refers to the live field, so the old value must be copied out before the change below.
    if (lppt)
        *lppt = p;
    if (offset)
    {
        p.x += x;
        p.y += y;
    }
    else
        p = POINT{x, y};
    return TRUE;
}

BOOL GdiGetPointAttr(HDC hdc, POINT CGdiDCState::*field, LPPOINT lppt)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !lppt)
        return FALSE;
    *lppt = dc->s.*field;
    return TRUE;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) { return GdiSetPointAttr(hdc, &CGdiDCState::winOrg, x, y, lppt, false); }
BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppt) { return GdiGetPointAttr(hdc, &CGdiDCState::winOrg, lppt); }
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) { return GdiSetPointAttr(hdc, &CGdiDCState::winOrg, x, y, lppt, true); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) { return GdiSetPointAttr(hdc, &CGdiDCState::vpOrg, x, y, lppt, false); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppt) { return GdiGetPointAttr(hdc, &CGdiDCState::vpOrg, lppt); }
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) { return GdiSetPointAttr(hdc, &CGdiDCState::vpOrg, x, y, lppt, true); }

static BOOL SetExt(HDC hdc, bool window, int x, int y, LPSIZE lpsz)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return FALSE;
    SIZE& ext = window ? dc->s.winExt : dc->s.vpExt;
    if (lpsz)
        *lpsz = ext;
    // In the other modes the extents are fixed: the call succeeds and reports the current extent
    // but changes nothing.
    if (dc->s.mapMode != MM_ISOTROPIC && dc->s.mapMode != MM_ANISOTROPIC)
        return TRUE;
    // Zero is refused because the extents serve as divisors in the conversions. The old extent has
    // already been written to lpsz by this point.
    if (x == 0 || y == 0)
        return FALSE;
    ext = SIZE{x, y};
    return TRUE;
}

static BOOL GetExt(HDC hdc, bool window, LPSIZE lpsz)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !lpsz)
        return FALSE;
    *lpsz = window ? dc->s.winExt : dc->s.vpExt;
    return TRUE;
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) { return SetExt(hdc, true, x, y, lpsz); }
BOOL GetWindowExtEx(HDC hdc, LPSIZE lpsize) { return GetExt(hdc, true, lpsize); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) { return SetExt(hdc, false, x, y, lpsz); }
BOOL GetViewportExtEx(HDC hdc, LPSIZE lpsize) { return GetExt(hdc, false, lpsize); }

BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    // A null array is accepted when there is nothing to convert; a zero or negative count then
    // succeeds without touching memory.
    if (!dc || (!lppt && c > 0))
        return FALSE;
    for (int i = 0; i < c; ++i)
        lppt[i] = GdiLPtoDP(dc, lppt[i].x, lppt[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || (!lppt && c > 0))
        return FALSE;
    for (int i = 0; i < c; ++i)
        lppt[i] = GdiDPtoLP(dc, lppt[i].x, lppt[i].y);
    return TRUE;
}

int SaveDC(HDC hdc)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->s);
    // The copy takes its own counts, so an object that is later replaced in the current state
    // still counts as selected while a saved state names it.
    AddRefState(dc->saved.back());
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return FALSE;
    int depth = static_cast<int>(dc->saved.size());
    // A negative number counts back from the newest state. At depth 3, -1 gives 3 and -3 gives 1,
    // while 0 and -4 both give 0 and are refused below.
    int target = nSavedDC < 0 ? depth + nSavedDC + 1 : nSavedDC;
    if (target < 1 || target > depth)
        return FALSE;
    CGdiBitmap* oldBmp = GdiObjectAs<CGdiBitmap>(dc->s.bitmap, OBJ_BITMAP);
    ReleaseState(dc->s);
    // The current state takes over the counts held by the saved one, which is why this entry is
    // neither counted again nor released.
    dc->s = dc->saved[static_cast<size_t>(target - 1)];
    // Only the states above the target are released. At depth 3 with target 2, the third is
    // released, the second becomes current and the first remains saved.
    for (int i = depth - 1; i >= target; --i)
        ReleaseState(dc->saved[static_cast<size_t>(i)]);
    // The restored entry is dropped too, so the same depth cannot be restored twice without
    // another SaveDC.
    dc->saved.resize(static_cast<size_t>(target - 1));
    if (oldBmp && oldBmp->handle != dc->s.bitmap && oldBmp->selectedInto == dc->handle)
        oldBmp->selectedInto = nullptr;
    // SelectObject cleared this link if the bitmap had been replaced since the save, so it is set
    // again. The stock bitmap is shared and stays unbound.
    if (CGdiBitmap* bmp = GdiObjectAs<CGdiBitmap>(dc->s.bitmap, OBJ_BITMAP))
        if (!bmp->stock)
            bmp->selectedInto = dc->handle;
    return TRUE;
}

// Finds the slot for the object's type, moves the selection count from the old object to the new
// one and returns the old handle. Regions and bitmaps are handled apart, inside the switch.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    CGdiObject* obj = GdiObject(h);
    // An object whose deletion is pending cannot gain a new selection.
    if (!dc || !obj || obj->deletePending)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ* slot = nullptr;
    switch (obj->objType)
    {
    case OBJ_PEN: slot = &dc->s.pen; break;
    case OBJ_BRUSH: slot = &dc->s.brush; break;
    case OBJ_FONT: slot = &dc->s.font; break;
    case OBJ_PAL: slot = &dc->s.palette; break;
    case OBJ_REGION:
    {
        // A region becomes the clip instead of filling a slot. No selection is counted, and the
        // result is the region's complexity code, not a handle, so it must not be selected back
        // later.
        dc->s.clip = static_cast<CGdiRegionObj*>(obj)->rgn;
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(dc->s.clip->Complexity()));
    }
    case OBJ_BITMAP:
    {
        auto* bmp = static_cast<CGdiBitmap*>(obj);
        if (dc->kind != GdiDCKind::Memory)
            return nullptr;
        if (!bmp->stock && bmp->selectedInto && bmp->selectedInto != hdc)
            return nullptr;  // a bitmap lives in one DC at a time
        HGDIOBJ old = dc->s.bitmap;
        // Selecting the current bitmap again changes nothing: counts, link and clip all stay as
        // they are.
        if (old == h)
            return old;
        if (CGdiBitmap* oldBmp = GdiObjectAs<CGdiBitmap>(old, OBJ_BITMAP))
            if (oldBmp->selectedInto == hdc)
                oldBmp->selectedInto = nullptr;
        bmp->selected++;
        if (!bmp->stock)
            bmp->selectedInto = hdc;
        dc->s.bitmap = h;
        // The clip set for the previous bitmap does not carry over to the new one.
        dc->s.clip.reset();
        GdiReleaseSelected(old);
        return old;
    }
    default:
        return nullptr;
    }
    HGDIOBJ old = *slot;
    // Without this exit, selecting the same object again would go through a needless count and
    // release.
    if (old == h)
        return old;
    // The new object is counted and stored before the old one is released, so the context does not
    // name an object it holds no count on.
    obj->selected++;
    *slot = h;
    GdiReleaseSelected(old);
    return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return nullptr;
    switch (type)
    {
    case OBJ_PEN: return dc->s.pen;
    case OBJ_BRUSH: return dc->s.brush;
    case OBJ_FONT: return dc->s.font;
    case OBJ_PAL: return dc->s.palette;
    case OBJ_BITMAP: return dc->s.bitmap;
    // Regions end up here as well: the clip has no handle to return.
    default: return nullptr;
    }
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL)
{
    CUiLockGuard lock(UiLock());
    // SelectObject goes by the object's own type, so without this check a pen handle passed here
    // would replace the pen.
    if (!GdiObjectAs<CGdiPalette>(hPal, OBJ_PAL))
        return nullptr;
    // SelectObject takes the lock again on the same thread, so UiLock has to be recursive.
    return static_cast<HPALETTE>(SelectObject(hdc, hPal));
}

UINT RealizePalette(HDC hdc)
{
    CUiLockGuard lock(UiLock());
    // 0 is the number of palette entries mapped, not a failure; GDI_ERROR marks an unknown
    // context.
    return GdiDC(hdc) ? 0 : GDI_ERROR;
}

COLORREF GetNearestColor(HDC hdc, COLORREF color)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return CLR_INVALID;
    return GdiResolveColor(dc, color);
}

COLORREF GdiResolveColor(CGdiDC* dc, COLORREF c)
{
    // A top byte of 1 marks a palette index in the low 16 bits: 0x01000005 means entry 5 of the
    // selected palette. An index past the end, a missing palette or a null dc gives black.
    if ((c & 0xFF000000u) == 0x01000000u)
    {
        if (CGdiPalette* pal = GdiObjectAs<CGdiPalette>(dc ? dc->s.palette : nullptr, OBJ_PAL))
        {
            size_t i = c & 0xFFFF;
            if (i < pal->entries.size())
                return RGB(pal->entries[i].peRed, pal->entries[i].peGreen, pal->entries[i].peBlue);
        }
        return RGB(0, 0, 0);
    }
    // Any other top byte is stripped and the rest is taken as plain RGB: 0x02FF8040 becomes
    // 0x00FF8040.
    return c & 0x00FFFFFFu;
}

DWORD GetSysColor(int nIndex)
{
    CUiLockGuard lock(UiLock());
    InitSysColors();
    // An index out of range returns 0, which cannot be told apart from black.
    if (nIndex < 0 || nIndex > COLOR_MENUBAR)
        return 0;
    return g_sysColors[nIndex];
}

HBRUSH GetSysColorBrush(int nIndex)
{
    CUiLockGuard lock(UiLock());
    InitSysColors();
    if (nIndex < 0 || nIndex > COLOR_MENUBAR)
        return nullptr;
    if (!g_sysBrushes[nIndex])
    {
        auto* brush = new CGdiBrush();
        brush->color = g_sysColors[nIndex];
        // Marked as stock because the handle is cached and shared: each later call for this index
        // returns the same brush.
        brush->stock = true;
        g_sysBrushes[nIndex] = static_cast<HBRUSH>(GdiAddObject(brush));
    }
    return g_sysBrushes[nIndex];
}

BOOL SetSysColors(int cElements, const INT* lpaElements, const COLORREF* lpaRgbValues)
{
    CUiLockGuard lock(UiLock());
    InitSysColors();
    if (cElements < 0 || (cElements > 0 && (!lpaElements || !lpaRgbValues)))
        return FALSE;
    for (int i = 0; i < cElements; ++i)
    {
        int index = lpaElements[i];
        // A bad index is skipped; the remaining pairs are still applied and the call returns TRUE.
        if (index < 0 || index > COLOR_MENUBAR)
            continue;
        g_sysColors[index] = lpaRgbValues[i] & 0xFFFFFF;
        // An existing brush is recoloured in place, so handles already given out follow the
        // change. A brush not yet created picks up the colour when GetSysColorBrush makes it.
        if (CGdiBrush* brush = GdiObjectAs<CGdiBrush>(g_sysBrushes[index], OBJ_BRUSH))
            brush->color = g_sysColors[index];
    }
    return TRUE;
}

HBRUSH GdiBrushFromClassBrush(HBRUSH hbr)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(hbr);
    // A class brush may be a system colour index plus one in place of a handle: 6 stands for
    // COLOR_WINDOW (5). The added one keeps colour 0 distinct from a null brush. Null and larger
    // values are returned unchanged.
    if (v >= 1 && v <= COLOR_MENUBAR + 1)
        return GetSysColorBrush(static_cast<int>(v - 1));
    return hbr;
}

BOOL GdiFlush()
{
    return TRUE;
}

// Raster operations on 24-bit colours (the alpha byte is set by the store).
uint32_t GdiApplyRop2(int rop2, uint32_t pen, uint32_t dst)
{
    // The operations act on all 32 bits, so inversions also change the top byte: ~0x00FFFFFF is
    // 0xFF000000. Callers must not rely on that byte.
    switch (rop2)
    {
    case R2_COPYPEN: return pen;
    case R2_XORPEN: return pen ^ dst;
    case R2_NOT: return ~dst;
    case R2_NOP: return dst;
    case R2_BLACK: return 0;
    case R2_WHITE: return 0xFFFFFFFFu;
    case R2_NOTXORPEN: return ~(pen ^ dst);
    case R2_MASKPEN: return pen & dst;
    case R2_MERGEPEN: return pen | dst;
    case R2_NOTCOPYPEN: return ~pen;
    case R2_NOTMERGEPEN: return ~(pen | dst);
    case R2_MASKNOTPEN: return ~pen & dst;
    case R2_MASKPENNOT: return pen & ~dst;
    case R2_NOTMASKPEN: return ~(pen & dst);
    case R2_MERGENOTPEN: return ~pen | dst;
    case R2_MERGEPENNOT: return pen | ~dst;
    // An unknown code acts like R2_COPYPEN.
    default: return pen;
    }
}

uint32_t GdiApplyRop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst)
{
    // The common codes are matched as whole values and skip the loop. A code with extra flag bits
    // misses these cases but gets the same result below, where only bits 16 to 23 count.
    switch (rop)
    {
    case SRCCOPY: return src;
    case SRCPAINT: return src | dst;
    case SRCAND: return src & dst;
    case SRCINVERT: return src ^ dst;
    case PATCOPY: return pat;
    case PATINVERT: return pat ^ dst;
    case DSTINVERT: return ~dst;
    case BLACKNESS: return 0;
    case WHITENESS: return 0xFFFFFFFFu;
    case NOTSRCCOPY: return ~src;
    default: break;
    }
    // Any other ternary operation from its truth table (index bit = P<<2 | S<<1 | D).
    uint32_t code = (rop >> 16) & 0xFF;
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i)
    {
        if (!(code & (1u << i)))
            continue;
        // At each bit position exactly one of the eight terms is set, the one matching the
        // pattern, source and destination bits there; i = 6 gives pat & src & ~dst. Joining the
        // terms chosen by code builds the operation: 0xBB has bits 0, 1, 3, 4, 5 and 7 set, which
        // amounts to ~src | dst.
        uint32_t term = ((i & 4) ? pat : ~pat) & ((i & 2) ? src : ~src) & ((i & 1) ? dst : ~dst);
        result |= term;
    }
    return result;
}
