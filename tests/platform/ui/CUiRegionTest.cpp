// The region body: every operation on random regions gives the pixels it must, in the one form
// the pixels allow (bands sorted by top, each a maximal run of rows with the same spans, the
// spans of a band sorted and not touching): so the result of an operation never depends on how
// its operands were built.

#include "CUiRegion.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
constexpr LONG kGrid = 24;

RECT RandomRect(std::mt19937& rng)
{
    std::uniform_int_distribution<LONG> pos(0, kGrid - 1), size(1, 12);
    const LONG x = pos(rng), y = pos(rng);
    return RECT{x, y, x + size(rng), y + size(rng)};
}

CUiRegion RandomRegion(std::mt19937& rng)
{
    std::uniform_int_distribution<int> ops(0, 6), op(1, 4);
    CUiRegion r(RandomRect(rng));
    for (int n = ops(rng); n > 0; --n)
        r.Combine(CUiRegion(RandomRect(rng)), static_cast<CUiRegion::Op>(op(rng)));
    return r;
}

bool Holds(CUiRegion::Op op, bool a, bool b)
{
    switch (op)
    {
    case CUiRegion::OpAnd: return a && b;
    case CUiRegion::OpOr: return a || b;
    case CUiRegion::OpXor: return a != b;
    case CUiRegion::OpDiff: return a && !b;
    default: return a;
    }
}

// Empty when the rectangles are in the one form; else what is wrong.
std::string FormFault(const std::vector<RECT>& rects)
{
    size_t bandStart = 0;
    for (size_t i = 0; i < rects.size(); ++i)
    {
        const RECT& r = rects[i];
        if (CUiRegion::IsRectEmpty(r))
            return "an empty rectangle";
        if (i == bandStart)
            continue;
        const RECT& p = rects[i - 1];
        if (r.top == p.top && r.bottom == p.bottom)
        {
            if (r.left <= p.right)
                return "spans of a band out of order or touching";
            continue;
        }
        // A new band: below the last, and not the same spans as a band it touches.
        if (r.top < p.bottom)
            return "bands overlapping or out of order";
        size_t next = i;
        while (next < rects.size() && rects[next].top == r.top)
            ++next;
        if (r.top == p.bottom && next - i == i - bandStart)
        {
            bool same = true;
            for (size_t k = 0; k < next - i && same; ++k)
                same = rects[i + k].left == rects[bandStart + k].left && rects[i + k].right == rects[bandStart + k].right;
            if (same)
                return "two touching bands with the same spans";
        }
        bandStart = i;
    }
    return {};
}

TEST(CUiRegionTest, EveryOperationGivesItsPixelsInTheOneFormThePixelsAllow)
{
    std::mt19937 rng(20261215);
    const CUiRegion::Op ops[] = {CUiRegion::OpAnd, CUiRegion::OpOr, CUiRegion::OpXor, CUiRegion::OpDiff, CUiRegion::OpCopy};
    for (int round = 0; round < 200; ++round)
    {
        const CUiRegion a = RandomRegion(rng), b = RandomRegion(rng);
        ASSERT_EQ("", FormFault(a.Rects()));
        for (CUiRegion::Op op : ops)
        {
            CUiRegion c = a;
            c.Combine(b, op);
            SCOPED_TRACE("round " + std::to_string(round) + ", operation " + std::to_string(op));
            ASSERT_EQ("", FormFault(c.Rects()));
            for (LONG y = -1; y <= 2 * kGrid; ++y)
                for (LONG x = -1; x <= 2 * kGrid; ++x)
                {
                    const bool expected = op == CUiRegion::OpCopy ? b.Contains(x, y) : Holds(op, a.Contains(x, y), b.Contains(x, y));
                    ASSERT_EQ(expected, c.Contains(x, y)) << "at " << x << "," << y;
                }
            // The same pixels built another way have the same rectangles.
            CUiRegion rebuilt;
            for (const RECT& r : c.Rects())
                rebuilt.Combine(CUiRegion(r), CUiRegion::OpOr);
            EXPECT_TRUE(rebuilt.Equals(c));
        }
    }
}

// A window's area with many windows taken out of it, as a pane with a hundred children gives:
// the pixels between the holes stay, the holes go.
TEST(CUiRegionTest, AnAreaWithManyHolesKeepsThePixelsBetweenThem)
{
    CUiRegion area(RECT{0, 0, 2000, 100});
    for (LONG i = 0; i < 100; ++i)
        area.Subtract(RECT{i * 20 + 2, 10 + i % 7, i * 20 + 18, 90 - i % 5});
    EXPECT_EQ("", FormFault(area.Rects()));
    for (LONG i = 0; i < 100; ++i)
    {
        EXPECT_FALSE(area.Contains(i * 20 + 10, 50));
        EXPECT_TRUE(area.Contains(i * 20 + 1, 50));
        EXPECT_TRUE(area.Contains(i * 20 + 10, 5));
    }
    EXPECT_EQ(2000, area.Bounds().right);
}
}  // namespace
