// The shared bar painting objects and the drawing of grips, bar edges, etched lines and
// drop-down triangles.

#include "BarPainting.h"

#include "SkinColors.h"

#include <memory>

namespace
{
const UINT kGripBitmapId = 296;

struct CBarPaintingObjects
{
    std::unique_ptr<CPen> pDark, pShadow, pLight, pHalfLight;
    std::unique_ptr<CBitmap> pGrip;
    // Stays 0 by 0 until a grip bitmap has loaded; DrawBarGrip takes that as nothing to draw.
    CSize gripSize{0, 0};
};

// The set is built empty at the first call, so the getters can be called before
// CreateBarPaintingObjects and then hand out null pens.
CBarPaintingObjects& Objects()
{
    static CBarPaintingObjects objects;
    return objects;
}

std::unique_ptr<CPen> MakePen(int nSkinColor)
{
    auto pPen = std::make_unique<CPen>();
    pPen->CreatePen(PS_SOLID, 1, GetSkinColor(nSkinColor));
    return pPen;
}

// A line from (x1, y1) to (x2, y2) in the pen, the last point left out.
void Line(CDC* pDC, CPen* pPen, int x1, int y1, int x2, int y2)
{
    // A missing pen draws nothing, which lets DrawBarEdges and DrawEtchedLine run before the pens
    // are made.
    if (pPen == nullptr)
        return;
    CPen* pOld = pDC->SelectObject(pPen);
    pDC->MoveTo(x1, y1);
    pDC->LineTo(x2, y2);
    pDC->SelectObject(pOld);
}
}  // namespace

void CreateBarPaintingObjects()
{
    // On a repeated call each assignment deletes the old object, so a pointer got earlier from a
    // getter dangles; fetch the pens anew for each drawing.
    CBarPaintingObjects& objects = Objects();
    objects.pDark = MakePen(150);
    objects.pShadow = MakePen(151);
    objects.pLight = MakePen(148);
    objects.pHalfLight = MakePen(149);
    objects.pGrip = std::make_unique<CBitmap>();
    // Cleared before loading, so a failed load can't leave the size of the former bitmap behind.
    objects.gripSize = CSize(0, 0);
    if (objects.pGrip->LoadBitmap(kGripBitmapId))
    {
        BITMAP bm{};
        if (objects.pGrip->GetBitmap(&bm) != 0)
            objects.gripSize = CSize(bm.bmWidth, bm.bmHeight);
    }
}

CPen* GetBarDarkPen()
{
    return Objects().pDark.get();
}

CPen* GetBarShadowPen()
{
    return Objects().pShadow.get();
}

CPen* GetBarLightPen()
{
    return Objects().pLight.get();
}

CPen* GetBarHalfLightPen()
{
    return Objects().pHalfLight.get();
}

int GetBarBitmapWidth()
{
    return Objects().gripSize.cx;
}

int GetBarBitmapWidthDouble()
{
    return 2 * GetBarBitmapWidth();
}

int GetTrackColumnDefaultWidth()
{
    return 280;
}

void DrawBarGrip(CDC* pDC, const CRect& rect)
{
    CBarPaintingObjects& objects = Objects();
    CSize size = objects.gripSize;
    if (pDC == nullptr || objects.pGrip == nullptr || size.cx <= 0 || size.cy <= 0)
        return;
    CDC source;
    if (!source.CreateCompatibleDC(pDC))
        return;
    CBitmap* pOld = source.SelectObject(objects.pGrip.get());
    int x = (rect.left + rect.right) / 2 - size.cx / 2;
    // Each copy overlaps the previous one by a pixel; a step of at least one keeps a
    // one-pixel bitmap from looping for ever.
    int nStep = size.cy > 1 ? size.cy - 1 : 1;
    // The last copy is not cut at the bottom: with a bitmap 10 high and a rectangle from 0 to 20,
    // copies start at 0, 9 and 18, and the last reaches 28.
    for (int y = rect.top; y < rect.bottom; y += nStep)
        pDC->TransparentBlt(x, y, size.cx, size.cy, &source, 0, 0, size.cx, size.cy, RGB(255, 0, 255));
    // The shared bitmap must leave this DC before the DC is destroyed, since GDI lets a bitmap be
    // selected into one memory DC at a time.
    source.SelectObject(pOld);
}

// Line leaves out its end point, so right and bottom are exclusive: a right side of 100 paints
// columns 98 and 99. The sides are drawn in the order bottom, top, left, right, and a later one
// covers the corner pixels it shares.
void DrawBarEdges(CDC* pDC, const CRect& rect, UINT nFlags)
{
    if (pDC == nullptr)
        return;
    if (nFlags & BAR_EDGE_BOTTOM)
    {
        Line(pDC, GetBarShadowPen(), rect.left, rect.bottom - 2, rect.right, rect.bottom - 2);
        Line(pDC, GetBarDarkPen(), rect.left, rect.bottom - 1, rect.right, rect.bottom - 1);
    }
    if (nFlags & BAR_EDGE_TOP)
    {
        Line(pDC, GetBarLightPen(), rect.left, rect.top, rect.right, rect.top);
        Line(pDC, GetBarHalfLightPen(), rect.left, rect.top + 1, rect.right, rect.top + 1);
    }
    if (nFlags & BAR_EDGE_LEFT)
    {
        Line(pDC, GetBarLightPen(), rect.left, rect.top, rect.left, rect.bottom);
        Line(pDC, GetBarHalfLightPen(), rect.left + 1, rect.top - 1, rect.left + 1, rect.bottom - 1);
    }
    if (nFlags & BAR_EDGE_RIGHT)
    {
        Line(pDC, GetBarShadowPen(), rect.right - 2, rect.top - 2, rect.right - 2, rect.bottom - 1);
        Line(pDC, GetBarDarkPen(), rect.right - 1, rect.top - 1, rect.right - 1, rect.bottom);
    }
}

void DrawEtchedLine(CDC* pDC, int x1, int y1, int x2, int y2, BOOL bRaised)
{
    if (pDC == nullptr)
        return;
    Line(pDC, bRaised ? GetBarLightPen() : GetBarDarkPen(), x1, y1, x2, y1);
    Line(pDC, bRaised ? GetBarDarkPen() : GetBarLightPen(), x1, y2, x2, y2);
}
