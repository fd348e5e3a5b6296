// CAutoDCRestorer: chosen DC attributes kept for a scope.

#include "CAutoDCRestorer.h"

// A null DC leaves nothing to restore. Otherwise only the flagged attributes are read, and the
// destructor tests the same flags, so the zero defaults of the others never reach the DC. ADR_PEN
// | ADR_FONT, for example, is 0x48 and keeps just those two.
CAutoDCRestorer::CAutoDCRestorer(CDC* pDC, UINT nFlags) : m_nFlags(pDC != nullptr ? nFlags : 0), m_pDC(pDC)
{
    if (pDC == nullptr)
        return;
    HDC hdc = pDC->m_hDC;
    if (nFlags & ADR_BKCOLOR)
        m_crBk = ::GetBkColor(hdc);
    if (nFlags & ADR_TEXTCOLOR)
        m_crText = ::GetTextColor(hdc);
    if (nFlags & ADR_BKMODE)
        m_nBkMode = ::GetBkMode(hdc);
    if (nFlags & ADR_ROP2)
        m_nRop2 = ::GetROP2(hdc);
    if (nFlags & ADR_STRETCHMODE)
        m_nStretchMode = ::GetStretchBltMode(hdc);
    if (nFlags & ADR_MAPMODE)
        m_nMapMode = ::GetMapMode(hdc);
    // These are borrowed handles: the selected objects must still exist when the scope ends.
    if (nFlags & ADR_BITMAP)
        m_hBitmap = ::GetCurrentObject(hdc, OBJ_BITMAP);
    if (nFlags & ADR_PEN)
        m_hPen = ::GetCurrentObject(hdc, OBJ_PEN);
    if (nFlags & ADR_BRUSH)
        m_hBrush = ::GetCurrentObject(hdc, OBJ_BRUSH);
    if (nFlags & ADR_FONT)
        m_hFont = ::GetCurrentObject(hdc, OBJ_FONT);
}

CAutoDCRestorer::~CAutoDCRestorer()
{
    if (m_pDC == nullptr)
        return;
    // The handle is read again here, so the CDC has to outlive this object.
    HDC hdc = m_pDC->m_hDC;
    if (m_nFlags & ADR_BKCOLOR)
        ::SetBkColor(hdc, m_crBk);
    if (m_nFlags & ADR_TEXTCOLOR)
        ::SetTextColor(hdc, m_crText);
    if (m_nFlags & ADR_BKMODE)
        ::SetBkMode(hdc, m_nBkMode);
    if (m_nFlags & ADR_ROP2)
        ::SetROP2(hdc, m_nRop2);
    if (m_nFlags & ADR_STRETCHMODE)
        ::SetStretchBltMode(hdc, m_nStretchMode);
    if (m_nFlags & ADR_MAPMODE)
        ::SetMapMode(hdc, m_nMapMode);
    // Selecting the old object also releases the one chosen within the scope, which can then be
    // deleted.
    if (m_nFlags & ADR_PEN)
        ::SelectObject(hdc, m_hPen);
    if (m_nFlags & ADR_BRUSH)
        ::SelectObject(hdc, m_hBrush);
    if (m_nFlags & ADR_BITMAP)
        ::SelectObject(hdc, m_hBitmap);
    if (m_nFlags & ADR_FONT)
        ::SelectObject(hdc, m_hFont);
}
