// The pixel blocks of deleted bitmaps: a large one comes back to the next bitmap of about its size,
// the pool keeps within its bounds, a new bitmap never shows what a deleted one held, and a kept
// block stays unaddressable to AddressSanitizer until it is taken again.

#include "CPixelBlockPool.h"
#include "SanitizerBuild.h"
#include "UiInternal.h"

#include <gtest/gtest.h>

#include <vector>

#if defined(MORVANE_UNDER_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// Sizes no other test of the process makes, so that no other kept block fits them.
constexpr size_t kLarge = 300007;

TEST(PixelBlockPool, ALargeBlockComesBackToTheNextBlockOfAboutItsSize)
{
    struct CCase
    {
        const char* what;
        size_t next;
        bool same;
    };
    const CCase cases[] = {
        {"the same size", kLarge, true},
        {"a fifth fewer pixels", kLarge - kLarge / 5, true},
        {"half the pixels", kLarge / 2, false},
        {"one pixel more", kLarge + 1, false},
    };
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPixelBlockPool::Block first = CPixelBlockPool::Take(kLarge);
        uint32_t* const raw = first.get();
        first.reset();
        CPixelBlockPool::Block next = CPixelBlockPool::Take(c.next);
        EXPECT_EQ(c.same, next.get() == raw);
        next[c.next - 1] = 1;
        if (!c.same)
        {
            next.reset();
            CPixelBlockPool::Block again = CPixelBlockPool::Take(kLarge);
            EXPECT_EQ(raw, again.get());
        }
    }
}

// Takes `count` blocks of `pixels` at once, then lets them go in the order taken.
void TakeAndLetGo(size_t count, size_t pixels)
{
    std::vector<CPixelBlockPool::Block> held;
    for (size_t i = 0; i < count; ++i)
        held.push_back(CPixelBlockPool::Take(pixels));
    for (CPixelBlockPool::Block& block : held)
        block.reset();
}

TEST(PixelBlockPool, SmallBlocksGoBackToTheHeapAndTheKeptOnesStayWithinBounds)
{
    const size_t before = CPixelBlockPool::KeptPixels();
    CPixelBlockPool::Take(CPixelBlockPool::kSmallest - 1).reset();
    EXPECT_EQ(before, CPixelBlockPool::KeptPixels());

    // Twice as many blocks as it keeps: the last ones let go are kept, and only they.
    TakeAndLetGo(2 * CPixelBlockPool::kMaxBlocks, CPixelBlockPool::kSmallest);
    EXPECT_EQ(CPixelBlockPool::kMaxBlocks * CPixelBlockPool::kSmallest, CPixelBlockPool::KeptPixels());

    // More bytes than it keeps: it keeps as many as fit.
    const size_t large = CPixelBlockPool::kMaxBytes / sizeof(uint32_t) / 10 + 3;
    TakeAndLetGo(12, large);
    EXPECT_LE(CPixelBlockPool::KeptPixels() * sizeof(uint32_t), CPixelBlockPool::kMaxBytes);
    EXPECT_GT(CPixelBlockPool::KeptPixels() + large, CPixelBlockPool::kMaxBytes / sizeof(uint32_t));

    // A block larger than the whole pool is never kept, and lets nothing else go.
    const size_t kept = CPixelBlockPool::KeptPixels();
    CPixelBlockPool::Take(CPixelBlockPool::kMaxBytes / sizeof(uint32_t) + 1).reset();
    EXPECT_EQ(kept, CPixelBlockPool::KeptPixels());
}

TEST(PixelBlockPool, ABitmapMadeWhereADeletedOneWasHoldsOnlyItsOwnPixels)
{
    HDC screen = GetDC(nullptr);
    ASSERT_NE(nullptr, screen);
    HDC mem = CreateCompatibleDC(screen);
    const int cx = 613, cy = 499;  // kLarge's neighbour in no test
    HBITMAP first = CreateCompatibleBitmap(screen, cx, cy);
    ASSERT_NE(nullptr, first);
    HGDIOBJ old = SelectObject(mem, first);
    PatBlt(mem, 0, 0, cx, cy, WHITENESS);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(mem, cx / 2, cy / 2));
    SelectObject(mem, old);
    const size_t before = CPixelBlockPool::KeptPixels();
    DeleteObject(first);
    EXPECT_EQ(before + static_cast<size_t>(cx) * cy, CPixelBlockPool::KeptPixels());

    HBITMAP second = CreateCompatibleBitmap(screen, cx, cy);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(before, CPixelBlockPool::KeptPixels()) << "the deleted bitmap's pixels were taken again";
    old = SelectObject(mem, second);
    for (POINT p : {POINT{0, 0}, POINT{cx / 2, cy / 2}, POINT{cx - 1, cy - 1}})
        EXPECT_EQ(RGB(0, 0, 0), GetPixel(mem, p.x, p.y)) << p.x << "," << p.y;
    SelectObject(mem, old);
    DeleteObject(second);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

#if defined(MORVANE_UNDER_ASAN)
TEST(PixelBlockPool, AKeptBlockIsUnaddressableAndATakenOneOnlyUpToItsCount)
{
    CPixelBlockPool::Block block = CPixelBlockPool::Take(kLarge + 11);
    uint32_t* const raw = block.get();
    EXPECT_FALSE(__asan_region_is_poisoned(raw, (kLarge + 11) * sizeof(uint32_t)));
    block.reset();
    EXPECT_TRUE(__asan_address_is_poisoned(raw));
    EXPECT_TRUE(__asan_address_is_poisoned(raw + kLarge));

    CPixelBlockPool::Block smaller = CPixelBlockPool::Take(kLarge);
    ASSERT_EQ(raw, smaller.get());
    EXPECT_FALSE(__asan_region_is_poisoned(raw, kLarge * sizeof(uint32_t)));
    EXPECT_TRUE(__asan_address_is_poisoned(raw + kLarge)) << "a write past the bitmap's pixels still faults";
}
#endif
}  // namespace
