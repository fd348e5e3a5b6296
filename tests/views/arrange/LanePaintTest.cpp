// The lanes' paint sets some shapes' pixels by cheaper means than the pen and brush calls they
// stand for: a strip's plain outline by a fill and a frame instead of a rectangle's polygon, and
// the one-pixel measure and lane lines by fills instead of the pen's line. Each pair, drawn on
// a canvas of its own, sets the same pixels exactly.
#include "CDC.h"
#include "CGdiObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// A top-down 32-bit canvas with its own memory DC, filled with a pattern to draw over.
class CCanvas
{
public:
    CCanvas(int cx, int cy) : m_cx(cx), m_cy(cy)
    {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = cx;
        bmi.bmiHeader.biHeight = -cy;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        m_dc = CreateCompatibleDC(nullptr);
        m_bmp = CreateDIBSection(m_dc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_old = SelectObject(m_dc, m_bmp);
        for (int i = 0; i < cx * cy; ++i)
            m_bits[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u & 0xFFFFFF);
    }
    ~CCanvas()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_dc);
    }
    CDC* Dc() { return CDC::FromHandle(m_dc); }
    std::vector<uint32_t> Pixels() const { return std::vector<uint32_t>(m_bits, m_bits + m_cx * m_cy); }

private:
    int m_cx;
    int m_cy;
    HDC m_dc = nullptr;
    HBITMAP m_bmp = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
};

const COLORREF kFill = RGB(200, 120, 40);
const COLORREF kOutline = RGB(150, 90, 30);
}

TEST(LanePaint, APlainStripsFillAndFrameSetThePixelsOfItsRectanglePolygon)
{
    const CRect rects[] = {{10, 10, 13, 13}, {10, 10, 14, 46}, {0, 0, 60, 36}, {5, 3, 45, 4 + 36}, {10, 10, 11, 46},
                           {10, 10, 50, 11}};
    for (const CRect& rc : rects)
    {
        CCanvas polygon(80, 60);
        {
            CPen pen(PS_SOLID, 1, kOutline);
            CBrush brush(kFill);
            CDC* pDC = polygon.Dc();
            CPen* pOldPen = pDC->SelectObject(&pen);
            CBrush* pOldBrush = pDC->SelectObject(&brush);
            const POINT pts[4] = {{rc.left, rc.top}, {rc.right - 1, rc.top}, {rc.right - 1, rc.bottom - 1}, {rc.left, rc.bottom - 1}};
            pDC->Polygon(pts, 4);
            pDC->SelectObject(pOldBrush);
            pDC->SelectObject(pOldPen);
        }
        CCanvas filled(80, 60);
        {
            CBrush frame(kOutline);
            filled.Dc()->FillSolidRect(&rc, kFill);
            filled.Dc()->FrameRect(&rc, &frame);
        }
        EXPECT_EQ(polygon.Pixels(), filled.Pixels()) << rc.left << "," << rc.top << " " << rc.Width() << " x " << rc.Height();
    }
}

TEST(LanePaint, AOnePixelFillSetsThePixelsOfThePensLine)
{
    struct Case
    {
        POINT from;
        POINT to;
        CRect fill;
    };
    const Case cases[] = {
        {{17, 0}, {17, 60}, {17, 0, 18, 60}},   // a measure line down the height
        {{0, 36}, {80, 36}, {0, 36, 80, 37}},   // a lane separator across the width
        {{3, 5}, {3, 6}, {3, 5, 4, 6}},         // one pixel long
    };
    for (const Case& c : cases)
    {
        CCanvas line(80, 60);
        {
            CPen pen(PS_SOLID, 1, kOutline);
            CPen* pOld = line.Dc()->SelectObject(&pen);
            line.Dc()->MoveTo(c.from.x, c.from.y);
            line.Dc()->LineTo(c.to.x, c.to.y);
            line.Dc()->SelectObject(pOld);
        }
        CCanvas filled(80, 60);
        filled.Dc()->FillSolidRect(c.fill.left, c.fill.top, c.fill.Width(), c.fill.Height(), kOutline);
        EXPECT_EQ(line.Pixels(), filled.Pixels()) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    }
}
