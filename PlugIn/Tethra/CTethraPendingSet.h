#pragma once

// CTethraPendingSet: the soft synth's pending events, ordered by sample time and, for equal
// times, by arrival. A binary heap in one block allocated at construction: inserting and taking
// the earliest never allocate. When the set is full an event is refused; the last
// kNoteOffReserve places are kept for note-offs, so that a flood of other events never leaves a
// note without its end.
// Ownership: a member of CSoftSynth. Threads: the holder of the filter lock only.

#include "TethraTypes.h"

#include <cstddef>
#include <memory>

namespace Tethra
{
class CTethraPendingSet
{
public:
    static constexpr size_t kCapacity = 8192;
    static constexpr size_t kNoteOffReserve = 1024;

    CTethraPendingSet();
    CTethraPendingSet(const CTethraPendingSet&) = delete;
    CTethraPendingSet& operator=(const CTethraPendingSet&) = delete;

    BOOL IsValid() const { return m_pHeap != nullptr; }
    size_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }

    // Inserts behind the events pending at the same time (the sequence is assigned here).
    // FALSE when there is no room for it.
    BOOL Push(QueuedEvent event);
    // Puts back an event taken with Pop, keeping its place in the order (never refused: it
    // had a place).
    void Restore(const QueuedEvent& event);
    // The earliest event. Only while not empty.
    const QueuedEvent& Top() const { return m_pHeap[0]; }
    void Pop();
    void Clear() { m_count = 0; }
    // Keeps the note-offs only, all moved to sampleTime (in their order); drops the rest.
    void KeepNoteOffsAt(LONGLONG sampleTime);

private:
    static bool Before(const QueuedEvent& a, const QueuedEvent& b)
    {
        return a.sampleTime != b.sampleTime ? a.sampleTime < b.sampleTime : a.sequence < b.sequence;
    }
    void SiftUp(size_t i);
    void SiftDown(size_t i);

    std::unique_ptr<QueuedEvent[]> m_pHeap;
    size_t m_count = 0;
    ULONGLONG m_nextSequence = 0;
};
} // namespace Tethra
