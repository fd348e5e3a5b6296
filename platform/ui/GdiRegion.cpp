// Region objects and the clip region of a DC.

#include "GdiInternal.h"

#include <algorithm>
#include <cmath>

// Builds regions from rectangles, ellipses, rounded rectangles and polygons, and maintains the
// clip region of a DC. Curved shapes and polygons become one-pixel-high spans, united in a local
// CUiRegion and turned into a handle by AddRegion, so the lock is taken just for that last step.
// Calls on existing handles take UiLock first and then resolve the handle to a pointer into the
// object, which must not be used once the lock is released. The clip calls change dc->s.clip,
// where an unset optional means no clip region; the visibility queries ask GdiPrepare for the clip
// that drawing would use.
const CUiRegion* GdiRegionOf(HRGN hrgn)
{
    CGdiRegionObj* r = GdiObjectAs<CGdiRegionObj>(hrgn, OBJ_REGION);
    return r ? &r->rgn : nullptr;
}

CUiRegion* GdiMutableRegionOf(HRGN hrgn)
{
    CGdiRegionObj* r = GdiObjectAs<CGdiRegionObj>(hrgn, OBJ_REGION);
    return r ? &r->rgn : nullptr;
}

// Puts swapped corners in order, so (10, 8, 2, 3) becomes {2, 3, 10, 8}. The row loops and the
// width calculations below rely on left <= right and top <= bottom.
static RECT Normalised(int x1, int y1, int x2, int y2)
{
    return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Copies the region into a new object and registers it under the lock; the caller gets the handle.
static HRGN AddRegion(const CUiRegion& rgn)
{
    CUiLockGuard lock(UiLock());
    auto* obj = new CGdiRegionObj();
    obj->rgn = rgn;
    return static_cast<HRGN>(GdiAddObject(obj));
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2)
{
    return AddRegion(CUiRegion(Normalised(x1, y1, x2, y2)));
}

HRGN CreateRectRgnIndirect(const RECT* lprect)
{
    if (!lprect)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

// One rectangle per row, spanning the shape's width at the row's centre.
template <class F>
static HRGN RowRegion(const RECT& rc, F&& halfWidthAt)
{
    CUiRegion rgn;
    for (int y = rc.top; y < rc.bottom; ++y)
    {
        double left, right;
        // The callback returns false for a row the shape does not reach, and that row adds
        // nothing.
        if (!halfWidthAt(y + 0.5, &left, &right))
            continue;
        int l = static_cast<int>(std::lround(left)), r = static_cast<int>(std::lround(right));
        // A span that rounds to no width is left out, so a very thin shape can end as an empty
        // region, still with a valid handle.
        if (r > l)
            rgn.Union(RECT{l, y, r, y + 1});
    }
    return AddRegion(rgn);
}

HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    RECT rc = Normalised(x1, y1, x2, y2);
    double cx = (rc.left + rc.right) / 2.0, cy = (rc.top + rc.bottom) / 2.0;
    double rx = (rc.right - rc.left) / 2.0, ry = (rc.bottom - rc.top) / 2.0;
    // Solves the ellipse equation for the half width at the row's centre. For (0, 0, 4, 4), row 0
    // has y = 0.5 and d = 1 - 2.25 / 4 = 0.4375, so hw is about 1.32 and the edges 0.68 and 3.32
    // round to the span [1, 3); row 1 gives [0, 4).
    return RowRegion(rc, [&](double y, double* l, double* r) {
        // A zero radius must be caught before the division by ry * ry.
        if (rx <= 0 || ry <= 0)
            return false;
        double d = 1.0 - ((y - cy) * (y - cy)) / (ry * ry);
        if (d <= 0)
            return false;
        double hw = rx * std::sqrt(d);
        *l = cx - hw;
        *r = cx + hw;
        return true;
    });
}

HRGN CreateEllipticRgnIndirect(const RECT* lprect)
{
    if (!lprect)
        return nullptr;
    return CreateEllipticRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h)
{
    RECT rc = Normalised(x1, y1, x2, y2);
    // The corner radii are half of w and h, limited to half the sides so that the top and bottom
    // corner bands cannot overlap.
    double rx = std::min(w / 2.0, (rc.right - rc.left) / 2.0), ry = std::min(h / 2.0, (rc.bottom - rc.top) / 2.0);
    return RowRegion(rc, [&](double y, double* l, double* r) {
        double inset = 0;
        if (rx > 0 && ry > 0)
        {
            // dy is how far the row reaches into a corner band, measured from the line through the
            // corner's centre; rows between the bands keep 0 and the full width. For a 10 x 10
            // rectangle with w = h = 4, row 0 has dy = 1.5 and an inset of about 0.68, which gives
            // the span [1, 9).
            double dy = 0;
            if (y < rc.top + ry)
                dy = rc.top + ry - y;
            else if (y > rc.bottom - ry)
                dy = y - (rc.bottom - ry);
            if (dy > 0)
                inset = rx - rx * std::sqrt(std::max(0.0, 1.0 - dy * dy / (ry * ry)));
        }
        *l = rc.left + inset;
        *r = rc.right - inset;
        return true;
    });
}

// Scan conversion: each row is cut with the polygon's edges at its centre line, the crossings are
// sorted by x, and the stretches that the fill mode counts as inside become spans. The last point
// is joined to the first, so the outline need not be closed by the caller.
HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode)
{
    if (!pptl || cPoint < 3)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LONG top = pptl[0].y, bottom = pptl[0].y;
    for (int i = 0; i < cPoint; ++i)
    {
        top = std::min(top, pptl[i].y);
        bottom = std::max(bottom, pptl[i].y);
    }
    CUiRegion rgn;
    for (LONG y = top; y < bottom; ++y)
    {
        // Vertices have integer coordinates, so a line at y + 0.5 never passes through one and no
        // crossing is counted twice.
        double sy = y + 0.5;
        std::vector<std::pair<double, int>> xs;
        for (int i = 0; i < cPoint; ++i)
        {
            const POINT& a = pptl[i];
            const POINT& b = pptl[(i + 1) % cPoint];
            // The edge crosses the line when its ends lie on different sides. A horizontal edge
            // never does, so b.y - a.y below is not zero.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
            {
                double x = a.x + (sy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
                // The second value is the edge's direction, +1 downwards and -1 upwards, for the
                // winding count.
                xs.push_back({x, a.y < b.y ? 1 : -1});
            }
        }
        std::sort(xs.begin(), xs.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i)
        {
            winding += xs[i].second;
            // WINDING fills where the directions passed so far do not cancel out; other modes fill
            // between crossings 0 and 1, 2 and 3, and so on.
            bool inside = iMode == WINDING ? winding != 0 : (i % 2) == 0;
            if (!inside)
                continue;
            // A pixel belongs to the span when its centre is at or right of the left crossing and
            // left of the right one. Crossings at 0 and 3.5 give [0, 3): the centre of pixel 3
            // lies on the right edge and is left out, so polygons sharing an edge do not both take
            // it.
            int l = static_cast<int>(std::ceil(xs[i].first - 0.5)), r = static_cast<int>(std::ceil(xs[i + 1].first - 0.5));
            if (r > l)
                rgn.Union(RECT{l, y, r, y + 1});
        }
    }
    return AddRegion(rgn);
}

BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom)
{
    CUiLockGuard lock(UiLock());
    CUiRegion* rgn = GdiMutableRegionOf(hrgn);
    if (!rgn)
        return FALSE;
    rgn->SetRect(Normalised(left, top, right, bottom));
    return TRUE;
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode)
{
    CUiLockGuard lock(UiLock());
    CUiRegion* dst = GdiMutableRegionOf(hrgnDst);
    const CUiRegion* a = GdiRegionOf(hrgnSrc1);
    const CUiRegion* b = GdiRegionOf(hrgnSrc2);
    // hrgnSrc2 is needed for each mode except RGN_COPY, which ignores it.
    if (!dst || !a || iMode < RGN_AND || iMode > RGN_COPY || (iMode != RGN_COPY && !b))
        return ERROR;
    // Worked out in a copy, because writing to dst directly would spoil an operand when hrgnDst is
    // also a source. The cast to Op needs that enum to keep the RGN_* numbers.
    CUiRegion result = *a;
    if (iMode != RGN_COPY)
        result.Combine(*b, static_cast<CUiRegion::Op>(iMode));
    *dst = result;
    return dst->Complexity();
}

int OffsetRgn(HRGN hrgn, int x, int y)
{
    CUiLockGuard lock(UiLock());
    CUiRegion* rgn = GdiMutableRegionOf(hrgn);
    if (!rgn)
        return ERROR;
    rgn->Offset(x, y);
    return rgn->Complexity();
}

int GetRgnBox(HRGN hrgn, LPRECT lprc)
{
    CUiLockGuard lock(UiLock());
    const CUiRegion* rgn = GdiRegionOf(hrgn);
    if (!rgn || !lprc)
        return ERROR;
    *lprc = rgn->Bounds();
    return rgn->Complexity();
}

BOOL PtInRegion(HRGN hrgn, int x, int y)
{
    CUiLockGuard lock(UiLock());
    const CUiRegion* rgn = GdiRegionOf(hrgn);
    return rgn && rgn->Contains(x, y);
}

BOOL RectInRegion(HRGN hrgn, const RECT* lprect)
{
    CUiLockGuard lock(UiLock());
    const CUiRegion* rgn = GdiRegionOf(hrgn);
    if (!rgn || !lprect)
        return FALSE;
    // The corners may come in either order.
    RECT rc = Normalised(lprect->left, lprect->top, lprect->right, lprect->bottom);
    return rgn->Intersects(rc);
}

BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2)
{
    CUiLockGuard lock(UiLock());
    const CUiRegion* a = GdiRegionOf(hrgn1);
    const CUiRegion* b = GdiRegionOf(hrgn2);
    return a && b && a->Equals(*b);
}

// The DC's whole drawable area in device coordinates, for clip operations on a DC without a
// clip region.
static CUiRegion DeviceArea(CGdiDC* dc)
{
    CGdiTarget t;
    // The DC's own clip is taken off while GdiPrepare runs, as it would otherwise limit the
    // result, and is put back before the outcome is checked.
    std::optional<CUiRegion> saved = dc->s.clip;
    dc->s.clip.reset();
    bool ok = GdiPrepare(dc, t);
    dc->s.clip = saved;
    // With nothing to draw on, the area is empty.
    if (!ok)
        return CUiRegion();
    CUiRegion area = t.clip;
    area.Offset(-t.org.x, -t.org.y);
    // The whole surface, not only what is visible now: the clip region outlives window moves.
    area.SetRect(RECT{-t.org.x, -t.org.y, t.bmp->width - t.org.x, t.bmp->height - t.org.y});
    return area;
}

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    return ExtSelectClipRgn(hdc, hrgn, RGN_COPY);
}

int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return ERROR;
    const CUiRegion* rgn = GdiRegionOf(hrgn);
    if (!rgn)
    {
        // A handle that gives no region removes the clip under RGN_COPY; the combining modes have
        // no operand then and fail.
        if (mode != RGN_COPY)
            return ERROR;
        dc->s.clip.reset();
        return SIMPLEREGION;
    }
    if (mode == RGN_COPY)
        dc->s.clip = *rgn;
    else
    {
        // A DC without a clip region behaves as if clipped to its whole surface, so that a
        // difference or an intersection has something to start from.
        CUiRegion current = dc->s.clip ? *dc->s.clip : DeviceArea(dc);
        current.Combine(*rgn, static_cast<CUiRegion::Op>(mode));
        dc->s.clip = current;
    }
    return dc->s.clip->Complexity();
}

static int ClipRectOp(HDC hdc, int left, int top, int right, int bottom, CUiRegion::Op op)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return ERROR;
    // The rectangle comes in logical units, while the clip region is kept in device units.
    RECT rc = GdiLRtoDR(dc, RECT{left, top, right, bottom});
    CUiRegion current = dc->s.clip ? *dc->s.clip : DeviceArea(dc);
    current.Combine(CUiRegion(rc), op);
    dc->s.clip = current;
    return current.Complexity();
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ClipRectOp(hdc, left, top, right, bottom, CUiRegion::OpDiff);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ClipRectOp(hdc, left, top, right, bottom, CUiRegion::OpAnd);
}

int OffsetClipRgn(HDC hdc, int x, int y)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return ERROR;
    if (!dc->s.clip)
        return SIMPLEREGION;
    // The offset is logical. Converting both (0, 0) and (x, y) and subtracting cancels the
    // mapping's origin: if they map to 10 and 30, the clip moves by 20.
    POINT a = GdiLPtoDP(dc, 0, 0), b = GdiLPtoDP(dc, x, y);
    dc->s.clip->Offset(b.x - a.x, b.y - a.y);
    return dc->s.clip->Complexity();
}

int GetClipBox(HDC hdc, LPRECT lprect)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !lprect)
        return ERROR;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
    {
        *lprect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    RECT b = t.clip.Bounds();
    // The target's clip is in surface coordinates; taking off the origin gives the DC's device
    // coordinates, which GdiDPtoLP expects.
    OffsetRect(&b, -t.org.x, -t.org.y);
    POINT a = GdiDPtoLP(dc, b.left, b.top);
    // An axis may run the other way in logical units, so the corners are put in order again after
    // the conversion.
    POINT c = GdiDPtoLP(dc, b.right, b.bottom);
    *lprect = RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    return t.clip.Complexity();
}

int GetClipRgn(HDC hdc, HRGN hrgn)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    // hrgn must be an existing region; its contents are replaced, and it stays untouched when the
    // DC has no clip.
    CUiRegion* out = GdiMutableRegionOf(hrgn);
    if (!dc || !out)
        return -1;
    if (!dc->s.clip)
        return 0;
    *out = *dc->s.clip;
    return 1;
}

BOOL RectVisible(HDC hdc, const RECT* lprect)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !lprect)
        return FALSE;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return FALSE;
    RECT rc = GdiLRtoDR(dc, *lprect);
    // Moved to surface coordinates, the space of t.clip.
    OffsetRect(&rc, t.org.x, t.org.y);
    return t.clip.Intersects(rc);
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return FALSE;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return FALSE;
    POINT p = GdiLPtoDP(dc, x, y);
    return t.clip.Contains(p.x + t.org.x, p.y + t.org.y);
}
