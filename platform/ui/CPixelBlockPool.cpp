// The kept pixel blocks: a short list searched for the best fit, oldest first.

#include "CPixelBlockPool.h"

#include "SanitizerBuild.h"

#include <mutex>
#include <vector>

#if defined(MORVANE_UNDER_ASAN)
#include <sanitizer/asan_interface.h>
// Kept blocks are poisoned so that AddressSanitizer reports a use after they were given back.
#define MORVANE_POISON(p, n) __asan_poison_memory_region((p), (n))
#define MORVANE_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define MORVANE_POISON(p, n) ((void)(p), (void)(n))
#define MORVANE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace
{
struct CKept
{
    uint32_t* block;
    size_t capacity;
};

struct CKeptBlocks
{
    std::mutex lock;
    std::vector<CKept> blocks;  // guarded by lock, oldest first
    size_t pixels = 0;          // guarded by lock: the blocks' capacities summed
};

// Never destroyed: bitmaps deleted by other objects' destructors at exit still give theirs back.
CKeptBlocks& Kept()
{
    static auto* kept = new CKeptBlocks();
    return *kept;
}
}  // namespace

// Returns the tightest kept block of at most a quarter more than asked, so 4000 pixels accept up
// to 5000, or else a new one. The contents are not cleared either way.
CPixelBlockPool::Block CPixelBlockPool::Take(size_t count)
{
    if (count >= kSmallest)
    {
        CKeptBlocks& kept = Kept();
        std::lock_guard<std::mutex> guard(kept.lock);
        auto best = kept.blocks.end();
        for (auto it = kept.blocks.begin(); it != kept.blocks.end(); ++it)
            if (it->capacity >= count && it->capacity <= count + count / 4 && (best == kept.blocks.end() || it->capacity < best->capacity))
                best = it;
        if (best != kept.blocks.end())
        {
            const CKept found = *best;
            kept.blocks.erase(best);
            kept.pixels -= found.capacity;
            // Only the requested part is opened; the surplus stays poisoned, so overruns into it
            // are still reported.
            MORVANE_UNPOISON(found.block, count * sizeof(uint32_t));
            // The real capacity travels with the block, not count, so that the sums stay right
            // when it comes back.
            return Block(found.block, Return{found.capacity});
        }
    }
    return Block(new uint32_t[count], Return{count});
}

void CPixelBlockPool::Give(uint32_t* block, size_t capacity)
{
    if (block == nullptr)
        return;
    // A block over the byte limit would push out all the others and then itself.
    if (capacity < kSmallest || capacity > kMaxBytes / sizeof(uint32_t))
    {
        delete[] block;
        return;
    }
    CKeptBlocks& kept = Kept();
    std::vector<uint32_t*> dropped;
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        // Poisoned before it is listed and under the lock, so that no other thread can take and
        // open it first.
        MORVANE_POISON(block, capacity * sizeof(uint32_t));
        kept.blocks.push_back(CKept{block, capacity});
        kept.pixels += capacity;
        size_t oldest = 0;
        // Drops the oldest until both limits hold; the sum reaches zero at the latest when the
        // list runs out.
        while (kept.blocks.size() - oldest > kMaxBlocks || kept.pixels * sizeof(uint32_t) > kMaxBytes)
        {
            kept.pixels -= kept.blocks[oldest].capacity;
            dropped.push_back(kept.blocks[oldest].block);
            ++oldest;
        }
        kept.blocks.erase(kept.blocks.begin(), kept.blocks.begin() + static_cast<ptrdiff_t>(oldest));
    }
    // Freed after the lock is released, so that other threads need not wait for it.
    for (uint32_t* old : dropped)
        delete[] old;
}

size_t CPixelBlockPool::KeptPixels()
{
    CKeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    return kept.pixels;
}
