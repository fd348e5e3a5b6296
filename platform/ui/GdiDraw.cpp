// Lines, shapes and fills over the pixel surfaces: one-pixel pens are drawn exactly (Bresenham,
// end point excluded, styled pens with their dash patterns); wider pens and curved shapes are
// rasterised by cairo into a coverage mask; every pixel then goes through the DC's ROP2.

#include "GdiInternal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The selected pen reduced to what the pixel loops need, with its colours already turned into
// pixel values. PenOf fills it once per drawing call.
struct CPen
{
    // Starts true, so PenOf can return the untouched struct when the pen is missing or PS_NULL,
    // and the drawing code then leaves the outline out.
    bool null = true;
    // In surface pixels and at least 1; exactly 1 selects the Bresenham path, anything wider goes
    // through cairo.
    int width = 1;
    int style = PS_SOLID;
    uint32_t color = 0;
    // Colour of the gaps in a dashed line, used when opaqueBk is set; otherwise the gaps leave the
    // destination as it was.
    uint32_t bk = 0;
    bool opaqueBk = false;
};

// Reads the DC's current pen. Scaling, style reduction and colour resolution happen here, so
// changes to the DC afterwards do not affect a drawing already under way.
CPen PenOf(CGdiDC* dc)
{
    CPen p;
    CGdiPen* pen = GdiObjectAs<CGdiPen>(dc->s.pen, OBJ_PEN);
    if (!pen || (pen->style & PS_STYLE_MASK) == PS_NULL)
        return p;
    p.null = false;
    p.width = std::max(1, GdiScaleX(dc, pen->width));
    if ((pen->style & PS_TYPE_MASK) == PS_COSMETIC)
        p.width = 1;
    // A pen of width 0 or 1 stays one pixel wide whatever the DC's scale, which keeps it on the
    // exact line path and lets it keep its dash style.
    if (pen->width <= 1)
        p.width = 1;
    p.style = static_cast<int>(pen->style & PS_STYLE_MASK);
    if (p.width > 1 && p.style != PS_INSIDEFRAME)
        p.style = PS_SOLID;  // wide pens are solid, as on Windows
    // A pen flagged dcPen takes its colour from the DC's own pen colour at drawing time, not from
    // the pen object.
    p.color = GdiPixelOf(GdiResolveColor(dc, pen->dcPen ? dc->s.dcPenColor : pen->color));
    p.bk = GdiPixelOf(GdiResolveColor(dc, dc->s.bkColor));
    p.opaqueBk = dc->s.bkMode == OPAQUE;
    return p;
}

// Dash patterns in pixels: on, off, on, off ...
const std::vector<int>& DashOf(int style)
{
    // The empty pattern stands for a solid line: its period sums to 0, which DashOn reads as drawn
    // throughout, and PolylineDev tests it with empty().
    static const std::vector<int> solid;
    static const std::vector<int> dash{18, 6};
    static const std::vector<int> dot{3, 3};
    static const std::vector<int> dashDot{9, 6, 3, 6};
    static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
    static const std::vector<int> alternate{1, 1};
    switch (style)
    {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    case PS_ALTERNATE: return alternate;
    // PS_INSIDEFRAME and styles not listed above draw as solid lines.
    default: return solid;
    }
}

// Writes one pixel through the ROP2, dropping it if it lies outside the bitmap or the clip. It
// does not mark the bitmap dirty, so the caller must do that once its pixels are written.
void Plot(CGdiTarget& t, int x, int y, uint32_t color, int rop2)
{
    if (x < 0 || y < 0 || x >= t.bmp->width || y >= t.bmp->height || !t.clip.Contains(x, y))
        return;
    uint32_t* p = &t.bmp->Row(y)[x];
    GdiStore(t.bmp, p, GdiApplyRop2(rop2, color, *p));
}

// Whether the pixel at that step of a styled line is drawn with the pen (the dash pattern's "on"
// parts; always for a solid pen, whose period is 0).
bool DashOn(const std::vector<int>& dash, int period, long long step)
{
    if (!period)
        return true;
    // Example with PS_DASHDOT, pattern 9, 6, 3, 6 and period 24: step 40 gives position 16; taking
    // off 9 and then 6 leaves 1, which falls inside the third entry. Index 2 is even, so the pixel
    // is drawn.
    int pos = static_cast<int>(step % period);
    for (size_t i = 0; i < dash.size(); ++i)
    {
        if (pos < dash[i])
            return (i % 2) == 0;
        pos -= dash[i];
    }
    return false;
}

// A horizontal or vertical one-pixel line: the pixels from (x0, y0) up to (x1, y1) excluded,
// the step of each counted from the start, written span by span inside each clip rectangle (the
// clip's rectangles do not overlap, so each pixel once, as the step-by-step walk writes it).
void AxisLine1(CGdiTarget& t, const CPen& pen, int rop2, const std::vector<int>& dash, int period, int x0, int y0, int x1,
               int y1, long long styleCount)
{
    const bool horizontal = y0 == y1;
    // Kept as long long so that adding 1 below cannot overflow at the end of the int range.
    const long long from = horizontal ? x0 : y0, to = horizontal ? x1 : y1;
    // The covered coordinates along the line, [lo, hi).
    const long long lo = from < to ? from : to + 1;
    // Going backwards the start pixel is included and the end left out, so the range shifts by
    // one: from 10 to 5 it is [6, 11), covering 10 down to 6. Forwards from 5 to 10 it is [5, 10).
    const long long hi = from < to ? to : from + 1;
    const long long dir = from < to ? 1 : -1;
    const int fixed = horizontal ? y0 : x0;
    // A solid copy gives the same value for each pixel, so one precomputed value can be written
    // directly. One-bit bitmaps are kept off this path and go through GdiStore pixel by pixel.
    const bool copy = rop2 == R2_COPYPEN && !period && t.bmp->bpp != 1;
    uint32_t stored = 0;
    GdiStore(t.bmp, &stored, pen.color);
    auto put = [&](uint32_t* p, int along) {
        // The step comes from the distance to the line's true start, not to the clipped span, so
        // the dashes stay in place when part of the line is cut off. On a line from 10 to 5, x = 8
        // is step 2.
        const long long step = (along - from) * dir;
        // In a dash gap the background colour also goes through the ROP2, and with a transparent
        // background the pixel is left alone.
        if (DashOn(dash, period, styleCount + step))
            GdiStore(t.bmp, p, GdiApplyRop2(rop2, pen.color, *p));
        else if (pen.opaqueBk)
            GdiStore(t.bmp, p, GdiApplyRop2(rop2, pen.bk, *p));
    };
    // The line's constant coordinate is outside the bitmap, so no rectangle of the clip could
    // yield a pixel.
    if (horizontal ? (fixed < 0 || fixed >= t.bmp->height) : (fixed < 0 || fixed >= t.bmp->width))
        return;
    for (const RECT& c : t.clip.Rects())
    {
        if (horizontal ? (fixed < c.top || fixed >= c.bottom) : (fixed < c.left || fixed >= c.right))
            continue;
        // The span is the overlap of three ranges: the line, this clip rectangle and the bitmap.
        // The casts back to int hold because the result is bounded by the bitmap wherever a < b.
        const int a = static_cast<int>(std::max<long long>({lo, horizontal ? c.left : c.top, 0}));
        const int b = static_cast<int>(
            std::min<long long>({hi, horizontal ? c.right : c.bottom, horizontal ? t.bmp->width : t.bmp->height}));
        if (a >= b)
            continue;
        if (horizontal)
        {
            uint32_t* row = t.bmp->Row(fixed);
            if (copy)
                std::fill(row + a, row + b, stored);
            else
                for (int x = a; x < b; ++x)
                    put(&row[x], x);
        }
        else
            for (int y = a; y < b; ++y)
            {
                uint32_t* p = &t.bmp->Row(y)[fixed];
                if (copy)
                    *p = stored;
                else
                    put(p, y);
            }
    }
}

// Whether every pixel of the segment's box lies in the bitmap and in one rectangle of the clip.
bool SegmentInsideOneClipRect(const CGdiTarget& t, int x0, int y0, int x1, int y1)
{
    const int left = std::min(x0, x1), right = std::max(x0, x1), top = std::min(y0, y1), bottom = std::max(y0, y1);
    // right and bottom are the last pixels themselves, not one past them, hence >= here and <
    // against the exclusive edges of the clip rectangles below.
    if (left < 0 || top < 0 || right >= t.bmp->width || bottom >= t.bmp->height)
        return false;
    // A segment that lies in the clip but crosses from one rectangle to another fails this test;
    // it then takes the slower walk with a clip test per pixel and gives the same pixels.
    for (const RECT& c : t.clip.Rects())
        if (left >= c.left && right < c.right && top >= c.top && bottom < c.bottom)
            return true;
    return false;
}

// Walks a slanted segment from (x0, y0) to (x1, y1), end point excluded, handing each pixel to
// plot(x, y); dx and dy are the segment's absolute extents.
template <class F>
void WalkSegment(int x0, int y0, int x1, int y1, int dx, int dy, F&& plot)
{
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // The Bresenham error term. From (0, 0) to (3, 1) dx is 3, dy is 1 and err starts at 2; the
    // walk plots (0, 0), (1, 0) and (2, 1), then stops on reaching (3, 1) without plotting it.
    int err = dx - dy;
    int x = x0, y = y0;
    while (!(x == x1 && y == y1))
    {
        plot(x, y);
        // Both tests use the value from before the step, so x and y can advance together in a
        // diagonal move. Using the updated err in the second test would change the line's shape.
        const int e2 = 2 * err;
        if (e2 > -dy)
        {
            err -= dy;
            x += sx;
        }
        if (e2 < dx)
        {
            err += dx;
            y += sy;
        }
    }
}

// A one-pixel line in surface coordinates, end point excluded; styleCount carries the dash
// position from one segment to the next.
void Line1(CGdiTarget& t, const CPen& pen, int rop2, int x0, int y0, int x1, int y1, int& styleCount)
{
    const std::vector<int>& dash = DashOf(pen.style);
    // The pattern's total length, 0 for a solid pen. DashOn divides by it, so it must be the sum
    // of the same pattern that is passed along.
    int period = 0;
    for (int d : dash)
        period += d;
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    // True when exactly one extent is zero. A segment of zero length goes on to the walk below,
    // which plots nothing.
    if ((dx == 0) != (dy == 0))
    {
        // Grid lines, rows and frames: along one axis, written as spans.
        AxisLine1(t, pen, rop2, dash, period, x0, y0, x1, y1, styleCount);
        // AxisLine1 takes the count by value, so the dash position is advanced here by the full
        // length, clipped pixels included; one of dx and dy is zero.
        if (period)
            styleCount += dx + dy;
        // The dirty area reported is the clip's bounding box, which may be much larger than the
        // line.
        t.bmp->MarkDirty(t.clip.Bounds());
        return;
    }
    // The walk does not leave the box of its two end points, so testing that box once covers each
    // pixel it writes. Dashed pens stay off this path because their gaps need the step count.
    if (!period && SegmentInsideOneClipRect(t, x0, y0, x1, y1))
    {
        // A solid line wholly inside the bitmap and one clip rectangle (a waveform's steep
        // strokes): the same walk without the per-pixel clip test.
        uint32_t stored = 0;
        GdiStore(t.bmp, &stored, pen.color);
        const bool copy = rop2 == R2_COPYPEN && t.bmp->bpp != 1;
        WalkSegment(x0, y0, x1, y1, dx, dy, [&](int x, int y) {
            uint32_t* p = &t.bmp->Row(y)[x];
            if (copy)
                *p = stored;
            else
                GdiStore(t.bmp, p, GdiApplyRop2(rop2, pen.color, *p));
        });
    }
    else
    {
        WalkSegment(x0, y0, x1, y1, dx, dy, [&](int x, int y) {
            const bool on = DashOn(dash, period, styleCount);
            // Counted before Plot's clip test, so pixels that are clipped away still advance the
            // pattern and the visible dashes do not shift with the clip.
            if (period)
                ++styleCount;
            if (on)
                Plot(t, x, y, pen.color, rop2);
            else if (pen.opaqueBk)
                Plot(t, x, y, pen.bk, rop2);
        });
    }
    t.bmp->MarkDirty(t.clip.Bounds());
}

// Rasterises a cairo path (built by the callback in surface coordinates) into a coverage mask
// and fills it.
template <class F>
void FillPath(CGdiTarget& t, const RECT& bounds, F&& build, bool stroke, double lineWidth, cairo_fill_rule_t rule,
              const CGdiBrushPainter* brush, uint32_t color, int rop2)
{
    RECT clipBox = t.clip.Bounds();
    // The mask covers just the part of the bounds inside the clip box. The margin of 2 leaves room
    // for path edges that reach slightly past the given bounds; a caller stroking a wide line must
    // enlarge the bounds itself.
    int x0 = std::max(bounds.left - 2, clipBox.left), y0 = std::max(bounds.top - 2, clipBox.top);
    int x1 = std::min(bounds.right + 2, clipBox.right), y1 = std::min(bounds.bottom + 2, clipBox.bottom);
    if (x1 <= x0 || y1 <= y0)
        return;
    int w = x1 - x0, h = y1 - y0;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(mask);
    // Without antialiasing a pixel is either covered or not, so the ROP2 is applied to whole
    // pixels, with no partly covered edges.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Lets build keep working in surface coordinates while the mask's own origin sits at (x0, y0).
    cairo_translate(cr, -x0, -y0);
    build(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    if (stroke)
    {
        cairo_set_line_width(cr, lineWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    else
    {
        cairo_set_fill_rule(cr, rule);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Cairo requires the flush before the pixel data is read directly. The surface must also
    // outlive GdiFillMask, which reads its memory.
    cairo_surface_flush(mask);
    GdiFillMask(t, cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), x0, y0, w, h, brush, color, rop2);
    cairo_surface_destroy(mask);
}

// Adds the figure through pts (surface coordinates, through the pixel centres) to the path;
// closes it if asked.
void PolyPath(cairo_t* cr, const std::vector<POINT>& pts, bool close)
{
    // Reads pts[0] unchecked, so pts must not be empty; the callers ensure at least two points.
    // The half pixel puts the path through pixel centres, so that a stroke is centred on the
    // pixels named.
    cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
    for (size_t i = 1; i < pts.size(); ++i)
        cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
    if (close)
        cairo_close_path(cr);
}

// The same pixels from fewer segments, for a solid one-pixel pen whose ROP2 writes what the
// destination had no part in (so that a pixel written twice is as a pixel written once): a run
// of points on one vertical (or horizontal) line, followed by another point, covers every pixel
// between the run's lowest and highest point, as the run's first point, the lowest, the highest
// and its last point do (a waveform's many points per column). A run ending the open figure
// keeps its points: the figure's end point is not drawn.
void MergeAxisRuns(const std::vector<POINT>& pts, std::vector<POINT>& out)
{
    out.clear();
    out.reserve(pts.size());
    size_t i = 0;
    while (i < pts.size())
    {
        // The next point decides which way the run is followed. If it shares x the run is
        // vertical; otherwise the loop below looks for a shared y, and a slanted step leaves a run
        // of one point.
        const bool vertical = i + 1 < pts.size() && pts[i + 1].x == pts[i].x;
        size_t j = i;
        LONG lo = vertical ? pts[i].y : pts[i].x, hi = lo;
        while (j + 1 < pts.size() && (vertical ? pts[j + 1].x == pts[i].x : pts[j + 1].y == pts[i].y))
        {
            ++j;
            lo = std::min(lo, vertical ? pts[j].y : pts[j].x);
            hi = std::max(hi, vertical ? pts[j].y : pts[j].x);
        }
        // A run of four points or fewer would gain nothing from being replaced by four. The second
        // condition is what keeps a final run unchanged.
        if (j - i + 1 > 4 && j + 1 < pts.size())
        {
            // Example: y values 10, 14, 8, 12, 11 in one column become 10, 8, 14, 11. The segments
            // between them and the one leaving 11 still cover 8 to 14. Keeping the last point also
            // leaves the slanted segment to the next run as it was.
            out.push_back(pts[i]);
            out.push_back(vertical ? POINT{pts[i].x, lo} : POINT{lo, pts[i].y});
            out.push_back(vertical ? POINT{pts[i].x, hi} : POINT{hi, pts[i].y});
            out.push_back(pts[j]);
        }
        else
            out.insert(out.end(), pts.begin() + static_cast<std::ptrdiff_t>(i), pts.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        // The next run starts after this one's last point; the segment joining them appears when
        // the caller connects consecutive output points.
        i = j + 1;
    }
}

// The thread's point buffer for a polyline's surface points or merged runs, kept between calls
// so that a long waveform allocates nothing per paint; one grown past a few megabytes goes back.
class CPointScratch
{
public:
    // Clearing keeps the capacity, which is what saves the allocation. The object only borrows the
    // vector, so two live scratches on one buffer would wipe each other's points.
    explicit CPointScratch(std::vector<POINT>& points) : m_points(points) { m_points.clear(); }
    ~CPointScratch()
    {
        // clear() would keep the memory, so the vector is swapped with an empty temporary that
        // frees it.
        if (m_points.capacity() > kKeptPoints)
            std::vector<POINT>().swap(m_points);
    }
    CPointScratch(const CPointScratch&) = delete;
    CPointScratch& operator=(const CPointScratch&) = delete;
    std::vector<POINT>& Get() { return m_points; }

private:
    // 524288 points, which is 4 MB at eight bytes a point.
    static constexpr size_t kKeptPoints = size_t{1} << 19;
    std::vector<POINT>& m_points;
};

// Each buffer serves one level: a polyline's surface points, and the runs PolylineDev merges
// from them (the drawing under both never draws another polyline).
thread_local std::vector<POINT> t_surfacePoints;
// Separate from t_surfacePoints because MergeAxisRuns reads that buffer while filling this one.
thread_local std::vector<POINT> t_mergedPoints;

// Draws connected segments (surface coordinates) with the pen; closes the figure if asked.
void PolylineDev(CGdiTarget& t, const CPen& pen, int rop2, const std::vector<POINT>& pts, bool close)
{
    if (pen.null || pts.size() < 2)
        return;
    if (pen.width <= 1)
    {
        // Operations whose result does not depend on the destination, or that leave it alone. With
        // something like R2_XORPEN a pixel crossed twice must be written twice, so merging would
        // change the picture.
        const bool overwrites = rop2 == R2_COPYPEN || rop2 == R2_NOTCOPYPEN || rop2 == R2_BLACK || rop2 == R2_WHITE || rop2 == R2_NOP;
        if (!close && overwrites && DashOf(pen.style).empty() && pts.size() > 4)
        {
            CPointScratch scratch(t_mergedPoints);
            std::vector<POINT>& merged = scratch.Get();
            MergeAxisRuns(pts, merged);
            int styleCount = 0;
            for (size_t i = 0; i + 1 < merged.size(); ++i)
                Line1(t, pen, rop2, merged[i].x, merged[i].y, merged[i + 1].x, merged[i + 1].y, styleCount);
            return;
        }
        // One counter for the whole figure, so a dash pattern runs on round the corners instead of
        // starting again at each point.
        int styleCount = 0;
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            Line1(t, pen, rop2, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, styleCount);
        // This segment draws the last point, which an open figure leaves out, and stops short of
        // the first point, which is already drawn.
        if (close)
            Line1(t, pen, rop2, pts.back().x, pts.back().y, pts[0].x, pts[0].y, styleCount);
        return;
    }
    RECT b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const POINT& p : pts)
    {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    // The box above holds the points alone, while the stroke reaches half the pen's width beyond
    // them. Growing it by the full width keeps FillPath from cutting off the round caps and joins.
    InflateRect(&b, pen.width, pen.width);
    FillPath(t, b, [&](cairo_t* cr) { PolyPath(cr, pts, close); }, true, pen.width, CAIRO_FILL_RULE_WINDING, nullptr,
             pen.color, rop2);
}

// Logical to device coordinates by the DC's mapping, then to bitmap pixels by the target's origin.
// GdiPrepare must have filled t first.
POINT ToSurface(CGdiDC* dc, const CGdiTarget& t, int x, int y)
{
    POINT p = GdiLPtoDP(dc, x, y);
    return POINT{p.x + t.org.x, p.y + t.org.y};
}

RECT ToSurfaceRect(CGdiDC* dc, const CGdiTarget& t, int l, int tp, int r, int b)
{
    RECT rc = GdiLRtoDR(dc, RECT{l, tp, r, b});
    OffsetRect(&rc, t.org.x, t.org.y);
    return rc;
}

// Common start of the box figures: takes the lock, prepares the surface and hands the box in
// surface pixels, the selected pen and the selected brush (hasBrush false for a null brush) to
// paint(t, rc, pen, brush, hasBrush, rop2), with the lock held.
template <class F>
BOOL PaintBox(HDC hdc, int left, int top, int right, int bottom, F&& paint)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return FALSE;
    CGdiTarget t;
    // With no surface to draw on the call still reports success, as the other drawing functions
    // here do; FALSE is kept for a bad DC or bad arguments.
    if (!GdiPrepare(dc, t))
        return TRUE;
    RECT rc = ToSurfaceRect(dc, t, left, top, right, bottom);
    CPen pen = PenOf(dc);
    CGdiBrushPainter brush;
    bool hasBrush = brush.Init(dc, static_cast<HBRUSH>(dc->s.brush), t);
    int rop2 = dc->s.rop2;
    return paint(t, rc, pen, brush, hasBrush, rop2);
}

// A shape whose outline is a closed curve: pen ring between the outer and inner outline,
// brush inside. makePath adds the outline of the box (inset) to the context.
template <class F>
BOOL DrawShape(HDC hdc, int left, int top, int right, int bottom, F&& makePath)
{
    return PaintBox(hdc, left, top, right, bottom,
                    [&](CGdiTarget& t, RECT rc, const CPen& pen, CGdiBrushPainter& brush, bool hasBrush, int rop2) -> BOOL {
        if (pen.null)
        {
            // Without a pen the figure loses its last column and row, as Rectangle does in the
            // same case.
            rc.right -= 1;
            rc.bottom -= 1;
            if (hasBrush)
                FillPath(t, rc, [&](cairo_t* cr) { makePath(cr, rc, 0.0); }, false, 0, CAIRO_FILL_RULE_WINDING, &brush, 0, rop2);
            return TRUE;
        }
        double w = pen.width;
        // The brush fills just the inside of the inner outline and the ring below covers the rest,
        // so the two fills are meant to meet rather than overlap, which matters for a ROP2 that
        // depends on the destination.
        if (hasBrush)
            FillPath(t, rc, [&](cairo_t* cr) { makePath(cr, rc, w); }, false, 0, CAIRO_FILL_RULE_WINDING, &brush, 0, rop2);
        FillPath(t, rc,
                 [&](cairo_t* cr) {
                     // Two nested outlines under the even-odd rule leave the band between them. If
                     // the pen is too wide for the box, the inner call adds nothing and the whole
                     // figure is filled in the pen's colour.
                     makePath(cr, rc, 0.0);
                     makePath(cr, rc, w);
                 },
                 false, 0, CAIRO_FILL_RULE_EVEN_ODD, nullptr, pen.color, rop2);
        return TRUE;
                    });
}

void EllipsePath(cairo_t* cr, const RECT& rc, double inset)
{
    double cx = (rc.left + rc.right) / 2.0, cy = (rc.top + rc.bottom) / 2.0;
    double rx = (rc.right - rc.left) / 2.0 - inset, ry = (rc.bottom - rc.top) / 2.0 - inset;
    if (rx <= 0 || ry <= 0)
        return;
    // The unit circle is stretched to the ellipse by the transform. Path points are fixed as they
    // are added, so restoring the matrix afterwards does not alter the outline.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // Starts a separate figure; otherwise cairo would join the arc to the current point left by an
    // earlier outline with a straight line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, const RECT& rc, double inset, double ew, double eh)
{
    double l = rc.left + inset, t = rc.top + inset, r = rc.right - inset, b = rc.bottom - inset;
    if (r <= l || b <= t)
        return;
    // The corner radii are limited to half the box, so that opposite corners cannot overlap; at
    // the limit the shape becomes an ellipse.
    double rx = std::min(ew / 2.0, (r - l) / 2.0), ry = std::min(eh / 2.0, (b - t) / 2.0);
    if (rx <= 0 || ry <= 0)
    {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    cairo_new_sub_path(cr);
    auto corner = [&](double cx, double cy, double a0, double a1) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a1);
        cairo_restore(cr);
    };
    // The corners run clockwise on screen from the top right. Cairo joins the start of each arc to
    // the end of the one before, which draws the straight sides.
    corner(r - rx, t + ry, -M_PI / 2, 0);
    corner(r - rx, b - ry, 0, M_PI / 2);
    corner(l + rx, b - ry, M_PI / 2, M_PI);
    corner(l + rx, t + ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

BOOL FillRectWith(HDC hdc, const RECT* lprc, HBRUSH hbr, int rop2, bool useBrush)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !lprc)
        return FALSE;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return TRUE;
    RECT rc = ToSurfaceRect(dc, t, lprc->left, lprc->top, lprc->right, lprc->bottom);
    if (!useBrush)
    {
        // The colour of 0 has no effect with R2_NOT, the operation InvertRect passes here, because
        // the result depends on the destination alone.
        GdiFillRectPixels(t, rc, nullptr, 0, rop2);
        return TRUE;
    }
    CGdiBrushPainter brush;
    // Unlike the shapes, where a null selected brush just means no filling, a brush that cannot be
    // used here makes the call fail.
    if (!brush.Init(dc, hbr, t))
        return FALSE;
    GdiFillRectPixels(t, rc, &brush, 0, rop2);
    return TRUE;
}
}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    return GdiSetPointAttr(hdc, &CGdiDCState::curPos, x, y, lppt, false);
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt)
{
    return GdiGetPointAttr(hdc, &CGdiDCState::curPos, lppt);
}

BOOL LineTo(HDC hdc, int x, int y)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return FALSE;
    POINT from = dc->s.curPos;
    // The position moves before the surface is prepared, so it advances even when nothing can be
    // drawn. It is kept in logical units, and a later change of mapping applies to it.
    dc->s.curPos = POINT{x, y};
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return TRUE;
    PolylineDev(t, PenOf(dc), dc->s.rop2, {ToSurface(dc, t, from.x, from.y), ToSurface(dc, t, x, y)}, false);
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !apt || cpt < 2)
        return FALSE;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return TRUE;
    CPointScratch scratch(t_surfacePoints);
    std::vector<POINT>& pts = scratch.Get();
    pts.reserve(static_cast<size_t>(cpt));
    for (int i = 0; i < cpt; ++i)
        pts.push_back(ToSurface(dc, t, apt[i].x, apt[i].y));
    PolylineDev(t, PenOf(dc), dc->s.rop2, pts, false);
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* apt, DWORD cpt)
{
    if (!apt || cpt == 0)
        return FALSE;
    POINT start;
    // Also serves as the check of the DC. The position becomes the first point of one polyline, so
    // a dash pattern runs through all the segments.
    if (!GetCurrentPositionEx(hdc, &start))
        return FALSE;
    std::vector<POINT> pts{start};
    pts.insert(pts.end(), apt, apt + cpt);
    BOOL ok = Polyline(hdc, pts.data(), static_cast<int>(pts.size()));
    MoveToEx(hdc, apt[cpt - 1].x, apt[cpt - 1].y, nullptr);
    return ok;
}

BOOL PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz)
{
    if (!apt || !asz)
        return FALSE;
    // The pointer must advance by asz[i] before i changes, and the comma guarantees that order. A
    // figure of fewer than two points ends the call with FALSE, while the figures before it stay
    // drawn.
    for (DWORD i = 0; i < csz; apt += asz[i], ++i)
        if (!Polyline(hdc, apt, static_cast<int>(asz[i])))
            return FALSE;
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !apt || cpt < 2)
        return FALSE;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return TRUE;
    std::vector<POINT> pts;
    // Starts inverted, so the first point sets all four sides. Right and bottom are one past the
    // last pixel, as FillPath expects.
    RECT b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < cpt; ++i)
    {
        POINT p = ToSurface(dc, t, apt[i].x, apt[i].y);
        pts.push_back(p);
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x + 1);
        b.bottom = std::max(b.bottom, p.y + 1);
    }
    CGdiBrushPainter brush;
    // Filled first, so the outline drawn afterwards lies over the edge of the filling. A null
    // brush skips this step and leaves the outline alone.
    if (brush.Init(dc, static_cast<HBRUSH>(dc->s.brush), t))
        FillPath(t, b, [&](cairo_t* cr) { PolyPath(cr, pts, true); }, false, 0,
                 dc->s.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD, &brush, 0,
                 dc->s.rop2);
    PolylineDev(t, PenOf(dc), dc->s.rop2, pts, true);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    return PaintBox(hdc, left, top, right, bottom,
                    [&](CGdiTarget& t, RECT rc, const CPen& pen, CGdiBrushPainter& brush, bool hasBrush, int rop2) -> BOOL {
        if (pen.null)
        {
            if (hasBrush)
                GdiFillRectPixels(t, RECT{rc.left, rc.top, rc.right - 1, rc.bottom - 1}, &brush, 0, rop2);
            return TRUE;
        }
        int w = pen.width;
        // The interior excludes the band the pen will cover, so for an ordinary box a ROP2 such as
        // XOR does not hit a pixel twice.
        if (hasBrush)
            GdiFillRectPixels(t, RECT{rc.left + w, rc.top + w, rc.right - w, rc.bottom - w}, &brush, 0, rop2);
        if (rc.right - rc.left <= 0 || rc.bottom - rc.top <= 0)
            return TRUE;
        if (w == 1)
        {
            // Goes through the line code so that dashed pens work. The corners are the last pixels
            // inside the box: for 0, 0, 10, 5 they are (0, 0), (9, 0), (9, 4) and (0, 4). Each
            // side leaves out its end, which the next side draws as its start.
            PolylineDev(t, pen, rop2,
                        {POINT{rc.left, rc.top}, POINT{rc.right - 1, rc.top}, POINT{rc.right - 1, rc.bottom - 1},
                         POINT{rc.left, rc.bottom - 1}},
                        true);
            return TRUE;
        }
        // A wide pen is solid, so its frame is plain rectangles: the box less its interior, which
        // keeps the corners square where a cairo stroke would round them.
        CUiRegion frame(rc);
        frame.Subtract(RECT{rc.left + w, rc.top + w, rc.right - w, rc.bottom - w});
        for (const RECT& r : frame.Rects())
            GdiFillRectPixels(t, r, nullptr, pen.color, rop2);
        return TRUE;
                    });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    return DrawShape(hdc, left, top, right, bottom,
                     [&](cairo_t* cr, const RECT& rc, double inset) { RoundRectPath(cr, rc, inset, width, height); });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    return DrawShape(hdc, left, top, right, bottom, [](cairo_t* cr, const RECT& rc, double inset) { EllipsePath(cr, rc, inset); });
}

static BOOL ArcShape(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2, bool pie)
{
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    // Windows draws counter-clockwise from the start radial to the end radial (y grows down).
    double a1 = std::atan2(y1 - cy, x1 - cx), a2 = std::atan2(y2 - cy, x2 - cx);
    auto path = [&](cairo_t* cr, const RECT& rc, double inset) {
        double rx = (rc.right - rc.left) / 2.0 - inset, ry = (rc.bottom - rc.top) / 2.0 - inset;
        if (rx <= 0 || ry <= 0)
            return;
        double ccx = (rc.left + rc.right) / 2.0, ccy = (rc.top + rc.bottom) / 2.0;
        cairo_save(cr);
        cairo_translate(cr, ccx, ccy);
        cairo_scale(cr, rx, ry);
        cairo_new_sub_path(cr);
        // Starting from the centre makes the arc call add the first radius and the closing call
        // add the second. An arc stays open.
        if (pie)
            cairo_move_to(cr, 0, 0);
        cairo_arc_negative(cr, 0, 0, 1, a1, a2);
        if (pie)
            cairo_close_path(cr);
        cairo_restore(cr);
    };
    // A pie is a closed shape and uses the common brush and ring drawing. An arc has no inside, so
    // below it is stroked with the pen and the brush is ignored.
    if (pie)
        return DrawShape(hdc, l, t, r, b, path);
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return FALSE;
    CGdiTarget tg;
    if (!GdiPrepare(dc, tg))
        return TRUE;
    CPen pen = PenOf(dc);
    if (pen.null)
        return TRUE;
    RECT rc = ToSurfaceRect(dc, tg, l, t, r, b);
    RECT inner{rc.left, rc.top, rc.right - 1, rc.bottom - 1};
    FillPath(tg, rc, [&](cairo_t* cr) { path(cr, inner, 0.0); }, true, pen.width, CAIRO_FILL_RULE_WINDING, nullptr, pen.color,
             dc->s.rop2);
    return TRUE;
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2)
{
    return ArcShape(hdc, left, top, right, bottom, xr1, yr1, xr2, yr2, true);
}

BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return ArcShape(hdc, x1, y1, x2, y2, x3, y3, x4, y4, false);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return CLR_INVALID;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return CLR_INVALID;
    POINT p = ToSurface(dc, t, x, y);
    if (!t.clip.Contains(p.x, p.y))
        return CLR_INVALID;
    uint32_t* px = &t.bmp->Row(p.y)[p.x];
    // Writes the colour directly, without the DC's ROP2.
    GdiStore(t.bmp, px, GdiPixelOf(GdiResolveColor(dc, color)));
    t.bmp->MarkDirty(t.clip.Bounds());
    // Read back from the bitmap, so the caller gets the colour as actually stored, which may
    // differ from the one asked for when the bitmap holds fewer colours.
    return GdiColorOf(*px);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color)
{
    return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return CLR_INVALID;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return CLR_INVALID;
    POINT p = ToSurface(dc, t, x, y);
    if (!t.clip.Contains(p.x, p.y))
        return CLR_INVALID;
    return GdiColorOf(t.bmp->Row(p.y)[p.x]);
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    return FillRectWith(hDC, lprc, hbr, R2_COPYPEN, true);
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    if (!lprc)
        return FALSE;
    const RECT& r = *lprc;
    if (r.right <= r.left || r.bottom <= r.top)
        return TRUE;
    // The sides are one logical unit thick and share their corner pixels, which is harmless
    // because R2_COPYPEN gives the same result when repeated.
    RECT sides[4] = {{r.left, r.top, r.right, r.top + 1}, {r.left, r.bottom - 1, r.right, r.bottom},
                     {r.left, r.top, r.left + 1, r.bottom}, {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT& s : sides)
        if (!FillRectWith(hDC, &s, hbr, R2_COPYPEN, true))
            return FALSE;
    return TRUE;
}

BOOL InvertRect(HDC hDC, const RECT* lprc)
{
    return FillRectWith(hDC, lprc, nullptr, R2_NOT, false);
}

static BOOL RegionOp(HDC hdc, HRGN hrgn, HBRUSH hbr, int rop2, bool useBrush, bool selectedBrush)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    const CUiRegion* rgn = GdiRegionOf(hrgn);
    if (!dc || !rgn)
        return FALSE;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return TRUE;
    CGdiBrushPainter brush;
    // A selected null brush means there is nothing to paint, which is success for PaintRgn; a
    // brush passed by the caller that cannot be used is a failure.
    if (useBrush && !brush.Init(dc, selectedBrush ? static_cast<HBRUSH>(dc->s.brush) : hbr, t))
        return selectedBrush ? TRUE : FALSE;
    for (RECT r : rgn->Rects())
    {
        // Region coordinates are taken as device units, so they get the surface origin but not the
        // logical mapping that ToSurfaceRect applies to rectangles.
        OffsetRect(&r, t.org.x, t.org.y);
        GdiFillRectPixels(t, r, useBrush ? &brush : nullptr, 0, rop2);
    }
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
{
    return RegionOp(hdc, hrgn, hbr, R2_COPYPEN, true, false);
}

BOOL PaintRgn(HDC hdc, HRGN hrgn)
{
    int rop2 = GetROP2(hdc);
    // A result of 0 from GetROP2 is replaced by plain copying; a bad DC is then rejected by
    // RegionOp itself.
    return RegionOp(hdc, hrgn, nullptr, rop2 ? rop2 : R2_COPYPEN, true, true);
}

BOOL InvertRgn(HDC hdc, HRGN hrgn)
{
    return RegionOp(hdc, hrgn, nullptr, R2_NOT, false, false);
}

BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h)
{
    CUiRegion frame;
    {
        CUiLockGuard lock(UiLock());
        const CUiRegion* rgn = GdiRegionOf(hrgn);
        if (!rgn)
            return FALSE;
        CUiRegion inner = *rgn;
        // What remains in all four shifted copies is the region shrunk by w at the sides and h at
        // top and bottom. For 0, 0, 10, 10 with w = 2 and h = 1 that is 2, 1, 8, 9, and
        // subtracting it leaves the border.
        for (POINT d : {POINT{w, 0}, POINT{-w, 0}, POINT{0, h}, POINT{0, -h}})
        {
            CUiRegion shifted = *rgn;
            shifted.Offset(d.x, d.y);
            inner.Combine(shifted, CUiRegion::OpAnd);
        }
        frame = *rgn;
        frame.Combine(inner, CUiRegion::OpDiff);
    }
    // FillRgn takes a handle, so the border is put into a temporary region, which has to be
    // deleted after the fill. The lock is held just while region data is read or written.
    HRGN tmp = CreateRectRgn(0, 0, 0, 0);
    {
        CUiLockGuard lock(UiLock());
        *GdiMutableRegionOf(tmp) = frame;
    }
    BOOL ok = FillRgn(hdc, tmp, hbr);
    DeleteObject(tmp);
    return ok;
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags)
{
    if (!qrc)
        return FALSE;
    RECT rc = *qrc;
    auto line = [&](int l, int t, int r, int b, int color) {
        RECT side{l, t, r, b};
        FillRect(hdc, &side, GetSysColorBrush(color));
    };
    // Draws one ring of the edge and shrinks rc by the sides it drew, so the second pass lands
    // inside the first. EDGE_RAISED with BF_RECT on 0, 0, 100, 20 leaves 1, 1, 99, 19 and then 2,
    // 2, 98, 18.
    auto pass = [&](UINT bdr, int tl, int br) {
        if (!bdr)
            return;
        // Both flags replace the two-tone colours with a single one; when both are given, BF_MONO
        // wins.
        if (grfFlags & BF_MONO)
            tl = br = COLOR_WINDOWFRAME;
        else if (grfFlags & BF_FLAT)
            tl = br = COLOR_BTNSHADOW;
        if (grfFlags & BF_TOP)
            line(rc.left, rc.top, rc.right, rc.top + 1, tl);
        if (grfFlags & BF_LEFT)
            line(rc.left, rc.top, rc.left + 1, rc.bottom, tl);
        // Drawn after top and left, so the shared corners at bottom left and top right take the
        // bottom and right colour.
        if (grfFlags & BF_BOTTOM)
            line(rc.left, rc.bottom - 1, rc.right, rc.bottom, br);
        if (grfFlags & BF_RIGHT)
            line(rc.right - 1, rc.top, rc.right, rc.bottom, br);
        // The sides are moved in after the drawing; doing it earlier would shorten the lines that
        // follow. Sides not asked for stay put, so the middle reaches the border there.
        if (grfFlags & BF_TOP)
            rc.top++;
        if (grfFlags & BF_LEFT)
            rc.left++;
        if (grfFlags & BF_BOTTOM)
            rc.bottom--;
        if (grfFlags & BF_RIGHT)
            rc.right--;
    };
    UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    // In each ring the raised form has its light side at top left, and the other bits reverse it.
    // BF_SOFT exchanges the two light colours between the outer and inner raised rings.
    if (outer == BDR_RAISEDOUTER)
        pass(outer, (grfFlags & BF_SOFT) ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    else if (outer)
        pass(outer, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    if (inner == BDR_RAISEDINNER)
        pass(inner, (grfFlags & BF_SOFT) ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    else if (inner)
        pass(inner, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    if ((grfFlags & BF_MIDDLE) && rc.right > rc.left && rc.bottom > rc.top)
        FillRect(hdc, &rc, GetSysColorBrush((grfFlags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
    // The caller receives what is left inside the rings drawn; without the flag its rectangle is
    // untouched.
    if (grfFlags & BF_ADJUST)
        *qrc = rc;
    return TRUE;
}

BOOL DrawFocusRect(HDC hDC, const RECT* lprc)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hDC);
    if (!dc || !lprc)
        return FALSE;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return TRUE;
    RECT rc = ToSurfaceRect(dc, t, lprc->left, lprc->top, lprc->right, lprc->bottom);
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return TRUE;
    // Every second pixel is XORed with white, so drawing the same rectangle again removes it. The
    // pattern depends on surface coordinates, so the second call must fall on the same pixels.
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0)
            Plot(t, x, y, 0xFFFFFFu, R2_XORPEN);
    };
    for (int x = rc.left; x < rc.right; ++x)
    {
        dot(x, rc.top);
        // In a rectangle one pixel high both edges are the same row; a second XOR would erase the
        // dots just drawn. The test for the right column below does the same for a width of one.
        if (rc.bottom - 1 != rc.top)
            dot(x, rc.bottom - 1);
    }
    // Leaves out the first and last rows, whose corner pixels the loop above has already drawn.
    for (int y = rc.top + 1; y < rc.bottom - 1; ++y)
    {
        dot(rc.left, y);
        if (rc.right - 1 != rc.left)
            dot(rc.right - 1, y);
    }
    t.bmp->MarkDirty(t.clip.Bounds());
    return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState)
{
    if (!lprc)
        return FALSE;
    RECT rc = *lprc;
    bool pushed = (uState & DFCS_PUSHED) != 0;
    bool inactive = (uState & DFCS_INACTIVE) != 0;
    int glyphColor = inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT;
    // The glyph strokes go through the DC's selected pen, so it is replaced here for the whole
    // call and put back at the end.
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(glyphColor));
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    auto face = [&](bool sunken) {
        RECT r = rc;
        if (uState & DFCS_FLAT)
            DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST | BF_MIDDLE | BF_FLAT);
        else
            DrawEdge(hdc, &r, sunken ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST | BF_MIDDLE);
        return r;
    };
    // LineTo leaves out the end point, which is why many of the calls below pass an end one pixel
    // past the last pixel wanted.
    auto seg = [&](int x0, int y0, int x1, int y1) {
        MoveToEx(hdc, x0, y0, nullptr);
        LineTo(hdc, x1, y1);
    };
    // The glyph of a pushed control moves one unit right and down with its face, through the
    // centre computed below.
    int off = pushed ? 1 : 0;
    int cx = (rc.left + rc.right) / 2 + off, cy = (rc.top + rc.bottom) / 2 + off;
    // Half the glyph's size: a quarter of the shorter side, but at least 2 so that it stays
    // visible on tiny controls.
    int s = std::max(2, std::min(rc.right - rc.left, rc.bottom - rc.top) / 4);
    switch (uType)
    {
    case DFC_CAPTION:
        face(pushed);
        switch (uState & 0xFF)
        {
        case DFCS_CAPTIONCLOSE:
            seg(cx - s, cy - s, cx + s + 1, cy + s + 1);
            seg(cx + s, cy - s, cx - s - 1, cy + s + 1);
            break;
        case DFCS_CAPTIONMIN:
            // Two adjacent rows make the bar two units thick.
            seg(cx - s, cy + s, cx + s, cy + s);
            seg(cx - s, cy + s - 1, cx + s, cy + s - 1);
            break;
        case DFCS_CAPTIONMAX:
        case DFCS_CAPTIONRESTORE:
        {
            POINT box[5] = {{cx - s, cy - s}, {cx + s, cy - s}, {cx + s, cy + s}, {cx - s, cy + s}, {cx - s, cy - s}};
            Polyline(hdc, box, 5);
            // A second row under the top side gives the box a thicker title edge.
            seg(cx - s, cy - s + 1, cx + s, cy - s + 1);
            break;
        }
        default:
            break;
        }
        break;
    case DFC_SCROLL:
    {
        face(pushed);
        UINT kind = uState & 0xFF;
        // The arrow is built from s lines, starting at the tip and growing by two pixels a line:
        // with s = 4 they are 1, 3, 5 and 7 pixels long.
        for (int i = 0; i < s; ++i)
        {
            switch (kind)
            {
            case DFCS_SCROLLUP: seg(cx - i, cy - s / 2 + i, cx + i + 1, cy - s / 2 + i); break;
            case DFCS_SCROLLDOWN:
            case DFCS_SCROLLCOMBOBOX: seg(cx - i, cy + s / 2 - i, cx + i + 1, cy + s / 2 - i); break;
            case DFCS_SCROLLLEFT: seg(cx - s / 2 + i, cy - i, cx - s / 2 + i, cy + i + 1); break;
            case DFCS_SCROLLRIGHT: seg(cx + s / 2 - i, cy - i, cx + s / 2 - i, cy + i + 1); break;
            default: break;
            }
        }
        break;
    }
    case DFC_BUTTON:
    {
        UINT kind = uState & 0xFF;
        if (kind & DFCS_BUTTONPUSH)
            face(pushed || (uState & DFCS_CHECKED));
        else if (kind & DFCS_BUTTONRADIO)
        {
            HBRUSH white = GetSysColorBrush(inactive || pushed ? COLOR_BTNFACE : COLOR_WINDOW);
            HGDIOBJ oldBrush = SelectObject(hdc, white);
            HPEN edgePen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HGDIOBJ prev = SelectObject(hdc, edgePen);
            Ellipse(hdc, rc.left, rc.top, rc.right, rc.bottom);
            // The edge pen must be out of the DC before it is deleted. This also brings back the
            // glyph pen, which then outlines the dot of a checked button.
            SelectObject(hdc, prev);
            DeleteObject(edgePen);
            if (uState & DFCS_CHECKED)
            {
                SelectObject(hdc, GetSysColorBrush(glyphColor));
                Ellipse(hdc, cx - s / 2 - 1, cy - s / 2 - 1, cx + s / 2 + 1, cy + s / 2 + 1);
            }
            // Puts back the brush selected on entry, whether or not the dot replaced the
            // background brush. System colour brushes belong to the system, so they are not
            // deleted.
            SelectObject(hdc, oldBrush);
        }
        else
        {
            RECT r = rc;
            DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            // r was shrunk by BF_ADJUST above, so the background fills just the inside of the
            // sunken edge.
            FillRect(hdc, &r, GetSysColorBrush(inactive || pushed ? COLOR_BTNFACE : COLOR_WINDOW));
            // The tick is two strokes, a short one down and a long one up, drawn three times with
            // each copy one unit lower to make it thicker.
            if (uState & DFCS_CHECKED)
                for (int i = 0; i < 3; ++i)
                {
                    seg(cx - s + off, cy - 1 + i, cx - s / 3, cy + s / 2 + i);
                    seg(cx - s / 3, cy + s / 2 + i, cx + s + 1, cy - s + i);
                }
        }
        break;
    }
    case DFC_MENU:
    default:
        break;
    }
    // The original pen goes back first, because an object still selected into a DC must not be
    // deleted.
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    // Two units a side is the thickness of the two rings of a normal edge, so the caller gets the
    // area inside it.
    if (uState & DFCS_ADJUSTRECT)
        InflateRect(lprc, -2, -2);
    return TRUE;
}
