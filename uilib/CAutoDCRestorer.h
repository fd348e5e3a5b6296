#pragma once

// CAutoDCRestorer: remembers chosen attributes of a device context and puts them back when it
// goes out of scope (in the order background colour, text colour, background mode, ROP2,
// stretch mode, mapping mode, pen, brush, bitmap, font).
// Ownership: a scope record; borrows the DC. Threads: [ui].

#include "AfxWin.h"

// What a CAutoDCRestorer keeps.
enum : UINT
{
    ADR_BKCOLOR = 0x1,
    ADR_TEXTCOLOR = 0x2,
    ADR_BKMODE = 0x4,
    ADR_PEN = 0x8,
    ADR_BRUSH = 0x10,
    ADR_BITMAP = 0x20,
    ADR_FONT = 0x40,
    ADR_ROP2 = 0x100,
    ADR_STRETCHMODE = 0x200,
    ADR_MAPMODE = 0x400
};

class CAutoDCRestorer
{
public:
    CAutoDCRestorer(CDC* pDC, UINT nFlags);
    ~CAutoDCRestorer();
    CAutoDCRestorer(const CAutoDCRestorer&) = delete;
    CAutoDCRestorer& operator=(const CAutoDCRestorer&) = delete;

private:
    UINT m_nFlags;
    CDC* m_pDC;
    COLORREF m_crBk = 0;
    COLORREF m_crText = 0;
    int m_nBkMode = 0;
    int m_nRop2 = 0;
    int m_nStretchMode = 0;
    int m_nMapMode = 0;
    HGDIOBJ m_hBitmap = nullptr;
    HGDIOBJ m_hPen = nullptr;
    HGDIOBJ m_hBrush = nullptr;
    HGDIOBJ m_hFont = nullptr;
};
