// CRect, CPoint and CSize: the rectangle arithmetic with Windows' rules (exclusive right and
// bottom edges, empty rectangles ignored by a union), and points from message parameters.

#include "CRect.h"

#include <gtest/gtest.h>

namespace
{
// Checks rectangle arithmetic by comparing results with hand-computed rectangles. Intersection and
// union run from a table of these cases, each through both the member function and the operator
// where there is one; subtraction, corner access and point conversion are checked on single
// values. The right and bottom edges lie outside a rectangle throughout, which decides the
// touching and hit-test results.
struct RectCase
{
    const char* name;
    CRect a;
    CRect b;
    BOOL bIntersect;
    CRect intersection;
    CRect unionRect;
};

TEST(CRectTest, IntersectionAndUnionFollowTheWindowsRules)
{
    const RectCase cases[] = {
        {"overlap", CRect(0, 0, 10, 10), CRect(5, 5, 20, 20), TRUE, CRect(5, 5, 10, 10), CRect(0, 0, 20, 20)},
        {"touching edges do not intersect", CRect(0, 0, 10, 10), CRect(10, 0, 20, 10), FALSE, CRect(), CRect(0, 0, 20, 10)},
        {"inside", CRect(0, 0, 10, 10), CRect(2, 3, 4, 5), TRUE, CRect(2, 3, 4, 5), CRect(0, 0, 10, 10)},
        {"empty one is ignored by the union", CRect(0, 0, 10, 10), CRect(50, 50, 50, 60), FALSE, CRect(), CRect(0, 0, 10, 10)},
        {"inverted counts as empty", CRect(0, 0, 10, 10), CRect(8, 8, 2, 2), FALSE, CRect(), CRect(0, 0, 10, 10)},
    };
    for (const RectCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRect inter;
        EXPECT_EQ(c.bIntersect, inter.IntersectRect(&c.a, &c.b));
        EXPECT_TRUE(inter == c.intersection);
        EXPECT_TRUE((c.a & c.b) == c.intersection);
        EXPECT_TRUE((c.a | c.b) == c.unionRect);
    }
    CRect both;
    // With both inputs empty there is nothing to unite: the call returns FALSE and sets the result
    // to all zeros.
    EXPECT_FALSE(both.UnionRect(CRect(5, 5, 5, 5), CRect(1, 1, 0, 0)));
    EXPECT_TRUE(both.IsRectNull());
}

TEST(CRectTest, SubtractLeavesARectangleOnlyWhenOneSideIsCovered)
{
    CRect rect;
    // The second rectangle spans the full width, so cutting rows 0 to 3 leaves one rectangle
    // starting at row 4.
    EXPECT_TRUE(rect.SubtractRect(CRect(0, 0, 10, 10), CRect(0, 0, 10, 4)));
    EXPECT_TRUE(rect == CRect(0, 4, 10, 10));
    // A hole in the middle leaves no rectangle: the first one stays whole.
    EXPECT_TRUE(rect.SubtractRect(CRect(0, 0, 10, 10), CRect(2, 2, 4, 4)));
    EXPECT_TRUE(rect == CRect(0, 0, 10, 10));
    EXPECT_FALSE(rect.SubtractRect(CRect(0, 0, 10, 10), CRect(-1, -1, 11, 11)));
    EXPECT_TRUE(rect.IsRectEmpty());
}

TEST(CRectTest, CornersAliasTheRectangleAndPointsComeSignedFromParameters)
{
    CRect rect(1, 2, 3, 4);
    // TopLeft and BottomRight return references into the rectangle, so these lines change rect
    // itself: the far corner goes from (3, 4) to (13, 14).
    rect.TopLeft() = CPoint(-5, -6);
    rect.BottomRight() += CSize(10, 10);
    EXPECT_TRUE(rect == CRect(-5, -6, 13, 14));
    EXPECT_EQ(18, rect.Width());
    EXPECT_TRUE(rect.PtInRect(CPoint(-5, -6)));
    EXPECT_FALSE(rect.PtInRect(CPoint(13, 0)));

    // A mouse message's lParam carries signed 16-bit coordinates.
    CPoint point(static_cast<DWORD>(MAKELPARAM(-3, 70)));
    // -3 travels as the low word 0xFFFD; without sign extension x would come out as 65533.
    EXPECT_EQ(-3, point.x);
    EXPECT_EQ(70, point.y);
    EXPECT_TRUE(CPoint(5, 5) - CPoint(2, 1) == CSize(3, 4));
    CRect moved = CRect(0, 0, 4, 4) + CPoint(10, 20);
    EXPECT_TRUE(moved == CRect(10, 20, 14, 24));
    CRect normal(10, 10, 0, 0);
    // Normalizing swaps left with right and top with bottom where they are inverted.
    normal.NormalizeRect();
    EXPECT_TRUE(normal == CRect(0, 0, 10, 10));
}
} // namespace
