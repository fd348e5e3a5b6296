#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The pixel blocks of the layer's bitmaps and window surfaces. A large block goes back here when
// its bitmap is deleted, and the next bitmap of about its size takes it again: a window repainted
// through a double buffer, or made again at the same size, reuses memory the process already has
// (fresh memory costs a page fault per page, and more under the sanitizers' shadow memory).
// Owns the blocks it keeps, at most kMaxBlocks of them and kMaxBytes together, oldest let go
// first; small blocks are plain heap memory. A kept block is marked unaddressable to
// AddressSanitizer until it is taken again, so a stale pointer into a deleted bitmap still faults.
// [any] may block, briefly: one lock guards the kept blocks.
class CPixelBlockPool
{
public:
    // Gives a block back to the pool when the bitmap that holds it lets it go.
    struct Return
    {
        size_t capacity = 0;  // pixels the block holds
        void operator()(uint32_t* block) const { CPixelBlockPool::Give(block, capacity); }
    };
    using Block = std::unique_ptr<uint32_t[], Return>;

    // Blocks of fewer pixels come from the heap and go back to it.
    static constexpr size_t kSmallest = 16 * 1024;
    static constexpr size_t kMaxBlocks = 16;
    static constexpr size_t kMaxBytes = 48u * 1024 * 1024;

    // [any] A block of at least `count` pixels (never more than a quarter more); what it holds is
    // undefined. Throws std::bad_alloc as new does.
    static Block Take(size_t count);

    // [any] Pixels the pool keeps now (for tests).
    static size_t KeptPixels();

private:
    static void Give(uint32_t* block, size_t capacity);
};
