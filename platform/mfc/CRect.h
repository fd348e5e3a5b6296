/*
 * Wraps the Win32 SIZE, POINT and RECT structures in classes that add no data of their own, so
 * they pass wherever the plain structures are expected. Sizes and points convert into each other,
 * and a point less a point is a size, while a rectangle shifted by either stays a rectangle. The
 * rectangle operators rest on the named methods for shifting, inflating, intersecting and uniting.
 * Edges are stored as given, so a caller with swapped corners must normalize before testing for
 * containment or overlap.
 */
#pragma once

// CSize, CPoint and CRect: the MFC value types over SIZE, POINT and RECT, with their
// arithmetic. Right and bottom edges are exclusive; a rectangle is empty when right <= left
// or bottom <= top. Plain values: no ownership, no locks. Threads: [any], never block.

#include "WinTypes.h"

// Declared ahead because CSize names both as return types before they are defined.
class CPoint;
class CRect;

class CSize : public SIZE
{
public:
    CSize() noexcept { cx = 0; cy = 0; }
    CSize(int initCX, int initCY) noexcept { cx = initCX; cy = initCY; }
    CSize(SIZE initSize) noexcept { cx = initSize.cx; cy = initSize.cy; }
    CSize(POINT initPt) noexcept { cx = initPt.x; cy = initPt.y; }
    // Low word cx, high word cy, both signed.
    CSize(DWORD dwSize) noexcept
    {
        // The cast to short keeps the sign: 0xFFFE0005 gives cx = 5 and cy = -2, where the bare
        // high word would give 65534.
        cx = static_cast<short>(LOWORD(dwSize));
        cy = static_cast<short>(HIWORD(dwSize));
    }

    BOOL operator==(SIZE size) const noexcept { return cx == size.cx && cy == size.cy; }
    BOOL operator!=(SIZE size) const noexcept { return !(*this == size); }
    void operator+=(SIZE size) noexcept { cx += size.cx; cy += size.cy; }
    void operator-=(SIZE size) noexcept { cx -= size.cx; cy -= size.cy; }
    void SetSize(int CX, int CY) noexcept { cx = CX; cy = CY; }
    CSize operator+(SIZE size) const noexcept { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const noexcept { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const noexcept { return CSize(-cx, -cy); }
    // These four return classes that are still incomplete here, so their bodies follow CRect at
    // the end of the header.
    inline CPoint operator+(POINT point) const noexcept;
    inline CPoint operator-(POINT point) const noexcept;
    inline CRect operator+(const RECT* lpRect) const noexcept;
    inline CRect operator-(const RECT* lpRect) const noexcept;
};

// Must stay free of data members and virtual functions: CRect::TopLeft and BottomRight view two
// adjacent RECT fields as a CPoint, which needs the exact layout of POINT.
class CPoint : public POINT
{
public:
    CPoint() noexcept { x = 0; y = 0; }
    CPoint(int initX, int initY) noexcept { x = initX; y = initY; }
    CPoint(POINT initPt) noexcept { x = initPt.x; y = initPt.y; }
    CPoint(SIZE initSize) noexcept { x = initSize.cx; y = initSize.cy; }
    // Low word x, high word y, both signed: the point of a mouse message's lParam.
    CPoint(DWORD dwPoint) noexcept
    {
        // Signed, because a captured mouse or a monitor left of the primary one gives negative
        // coordinates: 0xFFF60014 is x = 20, y = -10.
        x = static_cast<short>(LOWORD(dwPoint));
        y = static_cast<short>(HIWORD(dwPoint));
    }

    void Offset(int xOffset, int yOffset) noexcept { x += xOffset; y += yOffset; }
    void Offset(POINT point) noexcept { Offset(point.x, point.y); }
    void Offset(SIZE size) noexcept { Offset(size.cx, size.cy); }
    void SetPoint(int X, int Y) noexcept { x = X; y = Y; }

    BOOL operator==(POINT point) const noexcept { return x == point.x && y == point.y; }
    BOOL operator!=(POINT point) const noexcept { return !(*this == point); }
    void operator+=(SIZE size) noexcept { x += size.cx; y += size.cy; }
    void operator-=(SIZE size) noexcept { x -= size.cx; y -= size.cy; }
    void operator+=(POINT point) noexcept { x += point.x; y += point.y; }
    void operator-=(POINT point) noexcept { x -= point.x; y -= point.y; }
    CPoint operator+(SIZE size) const noexcept { return CPoint(x + size.cx, y + size.cy); }
    CPoint operator-(SIZE size) const noexcept { return CPoint(x - size.cx, y - size.cy); }
    CPoint operator-() const noexcept { return CPoint(-x, -y); }
    CPoint operator+(POINT point) const noexcept { return CPoint(x + point.x, y + point.y); }
    // The distance between two points, hence a CSize; taking a SIZE away instead moves the point
    // and gives a CPoint.
    CSize operator-(POINT point) const noexcept { return CSize(x - point.x, y - point.y); }
    inline CRect operator+(const RECT* lpRect) const noexcept;
    inline CRect operator-(const RECT* lpRect) const noexcept;
};

// Four edges with no order enforced: constructors and setters store what they get, so left may
// exceed right until NormalizeRect is called.
class CRect : public RECT
{
public:
    CRect() noexcept { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& srcRect) noexcept { ::CRect::CopyRect(&srcRect); }
    // The pointer is read without a check and must not be null; the same holds for the other
    // methods taking a RECT pointer.
    CRect(const RECT* lpSrcRect) noexcept { ::CRect::CopyRect(lpSrcRect); }
    CRect(POINT point, SIZE size) noexcept
    {
        left = point.x;
        top = point.y;
        // The far edges lie one past the last covered pixel: point (10, 20) with size 30 x 40
        // gives (10, 20, 40, 60).
        right = point.x + size.cx;
        bottom = point.y + size.cy;
    }
    CRect(POINT topLeft, POINT bottomRight) noexcept
    {
        left = topLeft.x;
        top = topLeft.y;
        right = bottomRight.x;
        bottom = bottomRight.y;
    }

    // Negative when the edges are swapped; nothing here takes the absolute value.
    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    CSize Size() const noexcept { return CSize(Width(), Height()); }
    // The corners as points that alias the rectangle's own fields, as in MFC.
    CPoint& TopLeft() noexcept { return *reinterpret_cast<CPoint*>(&left); }
    // Works because right and bottom follow each other in RECT as x and y do in POINT. Writing
    // through the reference moves that corner and so resizes the rectangle.
    CPoint& BottomRight() noexcept { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const noexcept { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const noexcept { return *reinterpret_cast<const CPoint*>(&right); }
    // Integer division drops the fraction toward zero: edges 3 and 8 give 5, edges -3 and 0 give
    // -1.
    CPoint CenterPoint() const noexcept { return CPoint((left + right) / 2, (top + bottom) / 2); }
    void SwapLeftRight() noexcept { SwapLeftRight(this); }
    static void SwapLeftRight(LPRECT lpRect) noexcept
    {
        LONG temp = lpRect->left;
        lpRect->left = lpRect->right;
        lpRect->right = temp;
    }

    // Hands out the rectangle's own address, so a Win32 call that fills a RECT writes straight
    // into this object; the pointer lasts as long as the object does.
    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    BOOL IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
    // Stricter than IsRectEmpty: (5, 5, 5, 9) is empty but not null, since null means that all
    // four edges are zero.
    BOOL IsRectNull() const noexcept { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    BOOL PtInRect(POINT point) const noexcept
    {
        // Left and top are inside, right and bottom are not: from 0 to 10, 0 hits and 10 misses,
        // so neighbours sharing an edge never both claim a point. With swapped edges no point is
        // inside.
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }

    void SetRect(int x1, int y1, int x2, int y2) noexcept { left = x1; top = y1; right = x2; bottom = y2; }
    void SetRect(POINT topLeft, POINT bottomRight) noexcept { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
    void SetRectEmpty() noexcept { left = top = right = bottom = 0; }
    void CopyRect(const RECT* lpSrcRect) noexcept
    {
        left = lpSrcRect->left;
        top = lpSrcRect->top;
        right = lpSrcRect->right;
        bottom = lpSrcRect->bottom;
    }
    BOOL EqualRect(const RECT* lpRect) const noexcept
    {
        return left == lpRect->left && top == lpRect->top && right == lpRect->right && bottom == lpRect->bottom;
    }

    // Each side moves, so the width grows by twice x: (10, 10, 20, 20) inflated by 3 is (7, 7, 23,
    // 23). Negative amounts shrink it, and nothing stops the edges from crossing.
    void InflateRect(int x, int y) noexcept { left -= x; top -= y; right += x; bottom += y; }
    void InflateRect(SIZE size) noexcept { InflateRect(size.cx, size.cy); }
    void InflateRect(const RECT* lpRect) noexcept
    {
        // The RECT serves as four separate margins here, one per side, not as an area.
        left -= lpRect->left;
        top -= lpRect->top;
        right += lpRect->right;
        bottom += lpRect->bottom;
    }
    void InflateRect(int l, int t, int r, int b) noexcept { left -= l; top -= t; right += r; bottom += b; }
    void DeflateRect(int x, int y) noexcept { InflateRect(-x, -y); }
    void DeflateRect(SIZE size) noexcept { InflateRect(-size.cx, -size.cy); }
    void DeflateRect(const RECT* lpRect) noexcept
    {
        left += lpRect->left;
        top += lpRect->top;
        right -= lpRect->right;
        bottom -= lpRect->bottom;
    }
    void DeflateRect(int l, int t, int r, int b) noexcept { left += l; top += t; right -= r; bottom -= b; }

    void OffsetRect(int x, int y) noexcept { left += x; top += y; right += x; bottom += y; }
    void OffsetRect(SIZE size) noexcept { OffsetRect(size.cx, size.cy); }
    void OffsetRect(POINT point) noexcept { OffsetRect(point.x, point.y); }
    // The bottom is set first because Height() still needs the old top; the other order would
    // change the height. MoveToX does the same with the right edge.
    void MoveToY(int y) noexcept { bottom = Height() + y; top = y; }
    void MoveToX(int x) noexcept { right = Width() + x; left = x; }
    void MoveToXY(int x, int y) noexcept { MoveToX(x); MoveToY(y); }
    void MoveToXY(POINT point) noexcept { MoveToXY(point.x, point.y); }
    void NormalizeRect() noexcept
    {
        // The two axes are put in order independently, so a rectangle swapped only vertically
        // keeps its left and right.
        if (left > right)
            SwapLeftRight();
        if (top > bottom)
        {
            LONG temp = top;
            top = bottom;
            bottom = temp;
        }
    }

    // FALSE (and this rectangle emptied) when the two do not overlap.
    BOOL IntersectRect(const RECT* lpRect1, const RECT* lpRect2) noexcept
    {
        // The overlap runs from the larger left and top to the smaller right and bottom: (0, 0,
        // 10, 10) and (5, 5, 20, 20) share (5, 5, 10, 10). The edges are held in locals, so either
        // argument may be this rectangle.
        LONG l = lpRect1->left > lpRect2->left ? lpRect1->left : lpRect2->left;
        LONG t = lpRect1->top > lpRect2->top ? lpRect1->top : lpRect2->top;
        LONG r = lpRect1->right < lpRect2->right ? lpRect1->right : lpRect2->right;
        LONG b = lpRect1->bottom < lpRect2->bottom ? lpRect1->bottom : lpRect2->bottom;
        // Equal edges count as no overlap, so rectangles that merely touch give FALSE.
        if (r <= l || b <= t || IsEmpty(lpRect1) || IsEmpty(lpRect2))
        {
            SetRectEmpty();
            return FALSE;
        }
        SetRect(l, t, r, b);
        return TRUE;
    }
    // The smallest rectangle holding both; empty ones are ignored. FALSE when both are empty.
    BOOL UnionRect(const RECT* lpRect1, const RECT* lpRect2) noexcept
    {
        // Empty inputs are sorted out first, since an all-zero rectangle would otherwise stretch
        // the union to the origin.
        BOOL bEmpty1 = IsEmpty(lpRect1);
        BOOL bEmpty2 = IsEmpty(lpRect2);
        if (bEmpty1 && bEmpty2)
        {
            SetRectEmpty();
            return FALSE;
        }
        if (bEmpty1)
        {
            CopyRect(lpRect2);
            return TRUE;
        }
        if (bEmpty2)
        {
            CopyRect(lpRect1);
            return TRUE;
        }
        // Built aside and copied at the end, because this rectangle may be one of the arguments
        // and must not change while it is still being read.
        RECT r;
        r.left = lpRect1->left < lpRect2->left ? lpRect1->left : lpRect2->left;
        r.top = lpRect1->top < lpRect2->top ? lpRect1->top : lpRect2->top;
        r.right = lpRect1->right > lpRect2->right ? lpRect1->right : lpRect2->right;
        r.bottom = lpRect1->bottom > lpRect2->bottom ? lpRect1->bottom : lpRect2->bottom;
        CopyRect(&r);
        return TRUE;
    }
    // lpRectSrc1 less lpRectSrc2 when what is left is a rectangle, else lpRectSrc1.
    BOOL SubtractRect(const RECT* lpRectSrc1, const RECT* lpRectSrc2) noexcept
    {
        // Working on a copy lets the caller pass this rectangle as the source.
        RECT src1 = *lpRectSrc1;
        if (IsEmpty(&src1))
        {
            SetRectEmpty();
            return FALSE;
        }
        CRect inter;
        if (inter.IntersectRect(&src1, lpRectSrc2))
        {
            // An overlap across the full width can leave one rectangle: (0, 0, 100, 50) less (0,
            // 0, 100, 20) is (0, 20, 100, 50). Less (10, 0, 100, 20) would leave an L shape, so
            // the source stays whole.
            if (inter.left <= src1.left && inter.right >= src1.right)
            {
                if (inter.top <= src1.top && inter.bottom >= src1.bottom)
                {
                    SetRectEmpty();
                    return FALSE;
                }
                // A band touching neither top nor bottom would leave two pieces; both tests then
                // fail and the source is kept.
                if (inter.top <= src1.top)
                    src1.top = inter.bottom;
                else if (inter.bottom >= src1.bottom)
                    src1.bottom = inter.top;
            }
            else if (inter.top <= src1.top && inter.bottom >= src1.bottom)
            {
                // The same trimming for an overlap of full height, now from the left or the right
                // side.
                if (inter.left <= src1.left)
                    src1.left = inter.right;
                else if (inter.right >= src1.right)
                    src1.right = inter.left;
            }
        }
        // TRUE means that something remains, not that anything was cut off.
        CopyRect(&src1);
        return TRUE;
    }

    CRect& operator=(const RECT& srcRect) noexcept
    {
        CopyRect(&srcRect);
        return *this;
    }
    BOOL operator==(const RECT& rect) const noexcept { return EqualRect(&rect); }
    BOOL operator!=(const RECT& rect) const noexcept { return !EqualRect(&rect); }
    void operator+=(POINT point) noexcept { OffsetRect(point.x, point.y); }
    void operator+=(SIZE size) noexcept { OffsetRect(size.cx, size.cy); }
    // Adding a RECT pointer pushes the sides out by its margins; to unite two rectangles use |=.
    void operator+=(const RECT* lpRect) noexcept { InflateRect(lpRect); }
    void operator-=(POINT point) noexcept { OffsetRect(-point.x, -point.y); }
    void operator-=(SIZE size) noexcept { OffsetRect(-size.cx, -size.cy); }
    void operator-=(const RECT* lpRect) noexcept { DeflateRect(lpRect); }
    void operator&=(const RECT& rect) noexcept
    {
        // Intersects with a snapshot of itself. The BOOL is dropped, so the caller learns of a
        // miss from IsRectEmpty.
        RECT a = *this;
        IntersectRect(&a, &rect);
    }
    void operator|=(const RECT& rect) noexcept
    {
        RECT a = *this;
        UnionRect(&a, &rect);
    }
    CRect operator+(POINT pt) const noexcept
    {
        CRect rect(*this);
        rect.OffsetRect(pt.x, pt.y);
        return rect;
    }
    CRect operator-(POINT pt) const noexcept
    {
        CRect rect(*this);
        rect.OffsetRect(-pt.x, -pt.y);
        return rect;
    }
    CRect operator+(SIZE size) const noexcept
    {
        CRect rect(*this);
        rect.OffsetRect(size.cx, size.cy);
        return rect;
    }
    CRect operator-(SIZE size) const noexcept
    {
        CRect rect(*this);
        rect.OffsetRect(-size.cx, -size.cy);
        return rect;
    }
    CRect operator+(const RECT* lpRect) const noexcept
    {
        // From a pointer to this const object, so the copy takes the margins and the original
        // keeps its edges.
        CRect rect(this);
        rect.InflateRect(lpRect);
        return rect;
    }
    CRect operator-(const RECT* lpRect) const noexcept
    {
        CRect rect(this);
        rect.DeflateRect(lpRect);
        return rect;
    }
    CRect operator&(const RECT& rect2) const noexcept
    {
        // Without an overlap the result is the empty rectangle (0, 0, 0, 0).
        CRect rect;
        rect.IntersectRect(this, &rect2);
        return rect;
    }
    CRect operator|(const RECT& rect2) const noexcept
    {
        CRect rect;
        rect.UnionRect(this, &rect2);
        return rect;
    }

private:
    // Same rule as IsRectEmpty, but static so that it can test plain RECT arguments.
    static BOOL IsEmpty(const RECT* p) noexcept { return p->right <= p->left || p->bottom <= p->top; }
};

inline CPoint CSize::operator+(POINT point) const noexcept
{
    return CPoint(cx + point.x, cy + point.y);
}
inline CPoint CSize::operator-(POINT point) const noexcept
{
    return CPoint(cx - point.x, cy - point.y);
}
inline CRect CSize::operator+(const RECT* lpRect) const noexcept
{
    // Turning the pointer into a CRect first selects the SIZE operator, which shifts the rectangle
    // and leaves its size alone.
    return CRect(lpRect) + *this;
}
inline CRect CSize::operator-(const RECT* lpRect) const noexcept
{
    // The operands swap roles: the rectangle moves by minus the size, although the size stands on
    // the left.
    return CRect(lpRect) - *this;
}
inline CRect CPoint::operator+(const RECT* lpRect) const noexcept
{
    return CRect(lpRect) + *this;
}
inline CRect CPoint::operator-(const RECT* lpRect) const noexcept
{
    // As with CSize, the rectangle moves by the negated point.
    return CRect(lpRect) - *this;
}
