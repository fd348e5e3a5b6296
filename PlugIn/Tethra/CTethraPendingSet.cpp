/*
 * Orders events in an array that is a binary heap with the earliest at index 0. Push numbers a
 * copy and lets it rise from the end; Pop fills the root with the last element and lets it sink.
 * Restore keeps the number an event already has, so it goes back ahead of later arrivals of the
 * same time.
 */
#include "CTethraPendingSet.h"

#include <algorithm>
#include <new>
#include <utility>

namespace Tethra
{
CTethraPendingSet::CTethraPendingSet() : m_pHeap(new (std::nothrow) QueuedEvent[kCapacity])
{
}

BOOL CTethraPendingSet::Push(QueuedEvent event)
{
    // Other events are refused from 7168 pending on (8192 - 1024), note-offs only at 8192.
    const size_t limit = IsNoteOff(event) ? kCapacity : kCapacity - kNoteOffReserve;
    if (m_pHeap == nullptr || m_count >= limit)
        return FALSE;
    event.sequence = m_nextSequence++;
    m_pHeap[m_count] = event;
    SiftUp(m_count++);
    return TRUE;
}

void CTethraPendingSet::Restore(const QueuedEvent& event)
{
    if (m_pHeap == nullptr || m_count >= kCapacity)
        return;
    m_pHeap[m_count] = event;
    SiftUp(m_count++);
}

void CTethraPendingSet::Pop()
{
    if (m_count == 0)
        return;
    // With one event left this copies it onto itself and the count becomes 0, so nothing is
    // sifted.
    m_pHeap[0] = m_pHeap[--m_count];
    if (m_count > 0)
        SiftDown(0);
}

void CTethraPendingSet::KeepNoteOffsAt(LONGLONG sampleTime)
{
    // The heap's array is not in order: sort the note-offs by their old place first.
    size_t kept = 0;
    for (size_t i = 0; i < m_count; ++i)
    {
        if (IsNoteOff(m_pHeap[i]))
            m_pHeap[kept++] = m_pHeap[i];
    }
    std::sort(m_pHeap.get(), m_pHeap.get() + kept, Before);
    for (size_t i = 0; i < kept; ++i)
        m_pHeap[i].sampleTime = sampleTime;
    // Equal times in ascending sequence: the sorted array is a heap.
    m_count = kept;
}

void CTethraPendingSet::SiftUp(size_t i)
{
    while (i > 0)
    {
        // The children of i sit at 2i + 1 and 2i + 2: 5 and 6 both lead to 2.
        const size_t parent = (i - 1) / 2;
        if (!Before(m_pHeap[i], m_pHeap[parent]))
            break;
        std::swap(m_pHeap[i], m_pHeap[parent]);
        i = parent;
    }
}

void CTethraPendingSet::SiftDown(size_t i)
{
    for (;;)
    {
        const size_t left = 2 * i + 1;
        const size_t right = left + 1;
        size_t smallest = i;
        if (left < m_count && Before(m_pHeap[left], m_pHeap[smallest]))
            smallest = left;
        if (right < m_count && Before(m_pHeap[right], m_pHeap[smallest]))
            smallest = right;
        if (smallest == i)
            return;
        std::swap(m_pHeap[i], m_pHeap[smallest]);
        i = smallest;
    }
}
} // namespace Tethra
