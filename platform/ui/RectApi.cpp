// Rectangle and point helpers.

#include "RectApi.h"

#include <algorithm>

// Plain coordinate arithmetic on rectangles that the caller owns; no state is kept between calls.
// The functions that write a rectangle answer FALSE and write nothing when a pointer is null,
// while the tests treat null as empty, not containing and not equal. IsRectEmpty is the common
// rule under the set operations: intersection, union and subtraction use it to decide their
// result. Those three finish reading their sources before they store, so the destination may be
// one of the sources.
BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom)
{
    if (!lprc)
        return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT lprc)
{
    return SetRect(lprc, 0, 0, 0, 0);
}

BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc)
{
    if (!lprcDst || !lprcSrc)
        return FALSE;
    *lprcDst = *lprcSrc;
    return TRUE;
}

BOOL OffsetRect(LPRECT lprc, int dx, int dy)
{
    if (!lprc)
        return FALSE;
    lprc->left += dx;
    lprc->right += dx;
    lprc->top += dy;
    lprc->bottom += dy;
    return TRUE;
}

// Each side moves by the full amount, so the width changes by 2 * dx; negative values shrink.
// Nothing stops the edges from crossing: {0,0,4,4} with dx = -3 gets left 3 and right 1, which
// IsRectEmpty then reports as empty.
BOOL InflateRect(LPRECT lprc, int dx, int dy)
{
    if (!lprc)
        return FALSE;
    lprc->left -= dx;
    lprc->right += dx;
    lprc->top -= dy;
    lprc->bottom += dy;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* lprc)
{
    return !lprc || lprc->right <= lprc->left || lprc->bottom <= lprc->top;
}

BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2)
{
    if (!lprcDst || !lprcSrc1 || !lprcSrc2)
        return FALSE;
    // The inner edges win: {0,0,10,10} and {5,5,20,20} give {5,5,10,10}. Rectangles that only
    // touch at x = 10 give left 10 and right 10, which is empty.
    RECT r{std::max(lprcSrc1->left, lprcSrc2->left), std::max(lprcSrc1->top, lprcSrc2->top),
           std::min(lprcSrc1->right, lprcSrc2->right), std::min(lprcSrc1->bottom, lprcSrc2->bottom)};
    if (IsRectEmpty(&r))
    {
        *lprcDst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *lprcDst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2)
{
    if (!lprcDst || !lprcSrc1 || !lprcSrc2)
        return FALSE;
    bool e1 = IsRectEmpty(lprcSrc1), e2 = IsRectEmpty(lprcSrc2);
    if (e1 && e2)
    {
        *lprcDst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (e1)
        *lprcDst = *lprcSrc2;
    else if (e2)
        *lprcDst = *lprcSrc1;
    else
        *lprcDst = RECT{std::min(lprcSrc1->left, lprcSrc2->left), std::min(lprcSrc1->top, lprcSrc2->top),
                        std::max(lprcSrc1->right, lprcSrc2->right), std::max(lprcSrc1->bottom, lprcSrc2->bottom)};
    return TRUE;
}

BOOL SubtractRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2)
{
    if (!lprcDst || !lprcSrc1 || !lprcSrc2)
        return FALSE;
    RECT r = *lprcSrc1;
    const RECT& s = *lprcSrc2;
    RECT inter;
    if (IntersectRect(&inter, &r, &s))
    {
        // A cut across the full width can leave one rectangle: {0,0,10,10} less {0,0,10,4} becomes
        // {0,4,10,10}. A band from 3 to 6 would leave two pieces, so no branch matches and r stays
        // whole.
        if (inter.left <= r.left && inter.right >= r.right)
        {
            if (inter.top <= r.top && inter.bottom >= r.bottom)
                r = RECT{0, 0, 0, 0};
            else if (inter.top <= r.top)
                r.top = inter.bottom;
            else if (inter.bottom >= r.bottom)
                r.bottom = inter.top;
        }
        else if (inter.top <= r.top && inter.bottom >= r.bottom)
        {
            if (inter.left <= r.left)
                r.left = inter.right;
            else if (inter.right >= r.right)
                r.right = inter.left;
        }
    }
    *lprcDst = r;
    return !IsRectEmpty(&r);
}

BOOL PtInRect(const RECT* lprc, POINT pt)
{
    return lprc && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom;
}

BOOL EqualRect(const RECT* lprc1, const RECT* lprc2)
{
    return lprc1 && lprc2 && lprc1->left == lprc2->left && lprc1->top == lprc2->top && lprc1->right == lprc2->right &&
           lprc1->bottom == lprc2->bottom;
}
