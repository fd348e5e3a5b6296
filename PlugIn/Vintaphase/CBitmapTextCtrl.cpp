/*
 * Paints one line of centred text over a stretched bitmap. Init builds the font, SetText keeps the
 * string and asks for a repaint, and OnPaint redraws background and text from that stored state.
 * Text may be set before CreateDisplay, which passes it on as the window's title.
 */
#include "CBitmapTextCtrl.h"

#include "CDC.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CBitmapTextCtrl, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CBitmapTextCtrl::~CBitmapTextCtrl()
{
    if (m_hFont != nullptr)
        ::DeleteObject(m_hFont);
}

void CBitmapTextCtrl::Init(HBITMAP hBackground, LPCTSTR face, int height, int textOffset, COLORREF colour, BOOL bold)
{
    m_hBackground = hBackground;
    m_textOffset = textOffset;
    m_colour = colour;
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = bold ? 700 : 500;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // Stops at 31 characters: lfFaceName holds 32, and the zeroed struct supplies the terminator.
    for (int i = 0; i < 31 && face != nullptr && face[i] != 0; ++i)
        lf.lfFaceName[i] = face[i];
    // A repeated Init replaces the font, so the former one is freed first.
    if (m_hFont != nullptr)
        ::DeleteObject(m_hFont);
    m_hFont = ::CreateFontIndirect(&lf);
}

BOOL CBitmapTextCtrl::CreateDisplay(CWnd* pParent, int x, int y, int width, int height, UINT id)
{
    CRect rc(x, y, x + width, y + height);
    return Create(AfxRegisterWndClass(0), m_text.c_str(), WS_CHILD | WS_VISIBLE, rc, pParent, id);
}

void CBitmapTextCtrl::SetText(const std::u16string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (m_hWnd != nullptr)
    {
        // The window text carries it too, for whoever reads the page (accessibility, tests).
        ::SetWindowText(m_hWnd, m_text.c_str());
        Invalidate(FALSE);
    }
}

void CBitmapTextCtrl::OnPaint()
{
    CPaintDC dc(this);
    HDC hdc = dc.GetSafeHdc();
    CRect rc;
    GetClientRect(&rc);
    if (m_hBackground != nullptr)
    {
        HDC mem = ::CreateCompatibleDC(hdc);
        HGDIOBJ old = ::SelectObject(mem, m_hBackground);
        BITMAP bm{};
        ::GetObject(m_hBackground, sizeof(bm), &bm);
        ::StretchBlt(hdc, 0, 0, rc.Width(), rc.Height(), mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
    }
    HGDIOBJ oldFont = ::SelectObject(hdc, m_hFont);
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, m_colour);
    CRect text = rc;
    // DT_SINGLELINE without a vertical flag puts the text at the top of its rectangle, so an
    // offset of 3 starts it at y = 3.
    text.OffsetRect(0, m_textOffset);
    ::DrawText(hdc, m_text.c_str(), -1, &text, DT_CENTER | DT_SINGLELINE);
    ::SelectObject(hdc, oldFont);
}
