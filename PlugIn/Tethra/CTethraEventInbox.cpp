/*
 * Passes entries from many threads to one reader through a ring of cells, with no lock of its own.
 * A cell's sequence tells whose turn it is: position p lets Push claim it, p + 1 lets Pop take it,
 * and p + kCapacity frees it for the next lap. If the cells could not be allocated, both calls
 * return FALSE.
 */
#include "CTethraEventInbox.h"

#include <new>

namespace Tethra
{
namespace
{
constexpr size_t kMask = CTethraEventInbox::kCapacity - 1;
static_assert((CTethraEventInbox::kCapacity & kMask) == 0, "the capacity is a power of two");
} // namespace

CTethraEventInbox::CTethraEventInbox() : m_pCells(new (std::nothrow) Cell[kCapacity])
{
    if (m_pCells == nullptr)
        return;
    for (size_t i = 0; i < kCapacity; ++i)
        m_pCells[i].sequence.store(i, std::memory_order_relaxed);
}

BOOL CTethraEventInbox::Push(const InboxEntry& entry)
{
    if (m_pCells == nullptr)
        return FALSE;
    size_t position = m_enqueue.load(std::memory_order_relaxed);
    Cell* pCell = nullptr;
    for (;;)
    {
        pCell = &m_pCells[position & kMask];
        const size_t sequence = pCell->sequence.load(std::memory_order_acquire);
        // The signed difference stays right when the counters wrap. With position 4096 and cell 0
        // still at sequence 1 it is -4095: the entry of the last lap is not taken yet, so the ring
        // is full.
        const auto difference = static_cast<std::ptrdiff_t>(sequence - position);
        if (difference == 0)
        {
            if (m_enqueue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
        {
            return FALSE; // full
        }
        else
        {
            position = m_enqueue.load(std::memory_order_relaxed);
        }
    }
    pCell->entry = entry;
    // The release store follows the copy of the entry, so a Pop that sees position + 1 also sees
    // the whole entry.
    pCell->sequence.store(position + 1, std::memory_order_release);
    return TRUE;
}

BOOL CTethraEventInbox::Pop(InboxEntry* pEntry)
{
    if (m_pCells == nullptr)
        return FALSE;
    size_t position = m_dequeue.load(std::memory_order_relaxed);
    Cell* pCell = nullptr;
    for (;;)
    {
        pCell = &m_pCells[position & kMask];
        const size_t sequence = pCell->sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence - (position + 1));
        if (difference == 0)
        {
            if (m_dequeue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
        {
            return FALSE; // empty, or the next cell is still being written
        }
        else
        {
            position = m_dequeue.load(std::memory_order_relaxed);
        }
    }
    *pEntry = pCell->entry;
    pCell->sequence.store(position + kCapacity, std::memory_order_release);
    return TRUE;
}
} // namespace Tethra
