// The drag overlay: what is drawn on the screen itself (the desktop window's DC, GetDC(nullptr),
// CreateDC("DISPLAY")), as docking trackers draw their XOR frames. It is a surface over the
// whole virtual screen, black where nothing is drawn; headless, tests read it; with a display,
// the presenter shows what is not black as a topmost outline that takes no input.

#include "UiInternal.h"
#include "MonitorsInternal.h"

#include <algorithm>

namespace
{
CGdiBitmap* s_pOverlay = nullptr;  // guarded by UiLock()
RECT s_rcOverlay{};                // the virtual screen it covers

void FillBlack(CGdiBitmap* surface)
{
    GdiSurfaceFlush(surface);
    for (int y = 0; y < GdiSurfaceHeight(surface); ++y)
    {
        uint32_t* row = GdiSurfaceRow(surface, y);
        for (int x = 0; x < GdiSurfaceWidth(surface); ++x)
            row[x] = 0xFF000000u;
    }
    GdiSurfaceMarkDirty(surface);
}
}  // namespace

CGdiBitmap* UiOverlaySurface(POINT* pOrigin)
{
    RECT vs = UiVirtualScreenRect();
    if (s_pOverlay == nullptr || !EqualRect(&vs, &s_rcOverlay))
    {
        if (s_pOverlay != nullptr)
            UiDeleteSurface(s_pOverlay);
        s_rcOverlay = vs;
        s_pOverlay = UiCreateSurface(std::max<int>(1, vs.right - vs.left), std::max<int>(1, vs.bottom - vs.top));
        FillBlack(s_pOverlay);
    }
    if (pOrigin != nullptr)
        *pOrigin = POINT{-s_rcOverlay.left, -s_rcOverlay.top};
    return s_pOverlay;
}

uint32_t UiOverlayVersion(RECT* pBounds)
{
    CUiLockGuard lock(UiLock());
    if (s_pOverlay == nullptr)
        return 0;
    if (pBounds != nullptr)
    {
        // The box around what is drawn, in screen coordinates (empty for nothing).
        GdiSurfaceFlush(s_pOverlay);
        int w = GdiSurfaceWidth(s_pOverlay), h = GdiSurfaceHeight(s_pOverlay);
        RECT box{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
        {
            const uint32_t* row = GdiSurfaceRow(s_pOverlay, y);
            for (int x = 0; x < w; ++x)
                if (row[x] & 0xFFFFFF)
                {
                    box.left = std::min<LONG>(box.left, x);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.top = std::min<LONG>(box.top, y);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        }
        if (box.left >= box.right)
            SetRectEmpty(pBounds);
        else
            *pBounds = RECT{box.left + s_rcOverlay.left, box.top + s_rcOverlay.top, box.right + s_rcOverlay.left, box.bottom + s_rcOverlay.top};
    }
    return GdiSurfaceVersion(s_pOverlay);
}

BOOL UiOverlayCopy(const RECT& rcScreen, uint32_t* pPixels)
{
    CUiLockGuard lock(UiLock());
    if (s_pOverlay == nullptr)
        return FALSE;
    GdiSurfaceFlush(s_pOverlay);
    int w = GdiSurfaceWidth(s_pOverlay), h = GdiSurfaceHeight(s_pOverlay);
    for (LONG y = rcScreen.top; y < rcScreen.bottom; ++y)
        for (LONG x = rcScreen.left; x < rcScreen.right; ++x)
        {
            int sx = static_cast<int>(x - s_rcOverlay.left), sy = static_cast<int>(y - s_rcOverlay.top);
            *pPixels++ = sx >= 0 && sy >= 0 && sx < w && sy < h ? GdiSurfaceRow(s_pOverlay, sy)[sx] : 0;
        }
    return TRUE;
}

COLORREF HeadlessGetOverlayPixel(int xScreen, int yScreen)
{
    CUiLockGuard lock(UiLock());
    POINT org;
    CGdiBitmap* surface = UiOverlaySurface(&org);
    int x = xScreen + org.x, y = yScreen + org.y;
    if (!surface || x < 0 || y < 0 || x >= GdiSurfaceWidth(surface) || y >= GdiSurfaceHeight(surface))
        return CLR_INVALID;
    GdiSurfaceFlush(surface);
    uint32_t px = GdiSurfaceRow(surface, y)[x];
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

HRESULT HeadlessSaveOverlayPng(const char* pszPath)
{
    CUiLockGuard lock(UiLock());
    CGdiBitmap* surface = UiOverlaySurface(nullptr);
    if (!surface)
        return E_FAIL;
    return GdiSaveSurfacePng(surface, RECT{0, 0, GdiSurfaceWidth(surface), GdiSurfaceHeight(surface)}, pszPath);
}

void HeadlessClearOverlay()
{
    CUiLockGuard lock(UiLock());
    if (CGdiBitmap* surface = UiOverlaySurface(nullptr))
        FillBlack(surface);
}
