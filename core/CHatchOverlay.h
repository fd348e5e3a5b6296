#pragma once

#include "WinUser.h"

// CHatchOverlay: a pattern bitmap laid over shaded areas: a 50 % dot pattern, a sparse dot
// pattern or a constant-alpha solid colour. The dots sit on a grid fixed by the origin, so that
// overlays drawn in different windows (with their origins set to match) line up.
// Ownership: owns its bitmap (DeleteBitmap or the destructor frees it).
// Threads: [ui] never blocks. Locks: none.
class CHatchOverlay
{
public:
    enum Kind : int
    {
        kDots50 = 0,    // every second pixel, shifted by one on each row (a checkerboard)
        kDotsSparse = 1, // every third pixel on every second row, shifted by one per dotted row
        kSolid = 2      // the colour at the constant alpha
    };

    CHatchOverlay() = default;
    ~CHatchOverlay();
    CHatchOverlay(const CHatchOverlay&) = delete;
    CHatchOverlay& operator=(const CHatchOverlay&) = delete;

    // [ui] Makes the pattern bitmap of nWidth x nHeight for hdc (any earlier one is freed).
    // Kinds 0 and 1: a monochrome bitmap, white with black dots; kind 2: a bitmap compatible
    // with hdc filled with the colour. On a display of at most 256 colours the colour becomes
    // the nearest one hdc shows. FALSE for a bad size or kind, or when GDI refuses.
    BOOL Create(HDC hdc, int nWidth, int nHeight, int nOriginX, int nOriginY, int nKind, BYTE bAlpha, COLORREF crColor);
    // [ui] Tiles the pattern over the rectangle: kind 2 with AlphaBlend at the constant alpha,
    // kinds 0 and 1 with BitBlt SRCAND in the overlay colour, each tile starting at the pattern
    // phase ((position + origin) modulo the period). hdc's text colour is restored.
    void Fill(HDC hdc, const RECT* pRect) const;
    // [ui] The same for each of nCount rectangles in turn, through one memory DC: a shape made
    // of many rectangles in one pass (rectangles that overlap are laid twice there).
    void FillRects(HDC hdc, const RECT* pRects, int nCount) const;
    // [ui] Frees the bitmap when there is one.
    void DeleteBitmap();

    HBITMAP GetBitmap() const { return m_hBitmap; }
    int GetKind() const { return m_nKind; }

private:
    // Tiles the pattern over one rectangle from hdcMem, which holds the bitmap.
    void FillOne(HDC hdc, HDC hdcMem, const RECT& rect) const;

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nOriginX = 0;
    int m_nOriginY = 0;
    int m_nPeriodX = 1;
    int m_nPeriodY = 1;
    HBITMAP m_hBitmap = nullptr;
    int m_nKind = kSolid;
    BYTE m_bAlpha = 255;
    COLORREF m_crColor = 0;
};
