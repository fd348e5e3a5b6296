#pragma once

#include "CTempoMap.h"

#include <atomic>

class CMidiDoc;

// CLiveTempoMap: the document's live tempo map, which the render thread changes while other
// threads convert through it. Every change is made on a private copy and published by one
// atomic index swap; a reader pins the map it found, and a copy is only written again once
// no reader holds it, so no reader ever sees a map half changed or freed. The copies are
// reserved ahead (Reserve, on the UI thread), so a change on the render thread never
// allocates: a change that would not fit is refused.
// Ownership: a member of the document; holds kSlots maps by value.
// Threads: readers [any] never block; writers one at a time: [audio] never blocks (a busy
// writer or no free copy gives E_PENDING), [ui] may block (waits for a free copy).
// Locks: none; the current index, the per-copy reader counts and the writer flag are atomics.
class CLiveTempoMap
{
public:
    static constexpr int kSlots = 4;
    // Changes a copy holds room for beyond the song map's count when it is reserved.
    static constexpr size_t kHeadroom = 1024;

    CLiveTempoMap();
    CLiveTempoMap(const CLiveTempoMap&) = delete;
    CLiveTempoMap& operator=(const CLiveTempoMap&) = delete;

    // The pin of a reader: the map it shows stays whole while the pin lives.
    class CReadPin
    {
    public:
        CReadPin(const CLiveTempoMap* pOwner, int nSlot) : m_pOwner(pOwner), m_nSlot(nSlot) {}
        ~CReadPin();
        CReadPin(CReadPin&& other) noexcept : m_pOwner(other.m_pOwner), m_nSlot(other.m_nSlot) { other.m_pOwner = nullptr; }
        CReadPin(const CReadPin&) = delete;
        CReadPin& operator=(const CReadPin&) = delete;
        CReadPin& operator=(CReadPin&&) = delete;
        const CTempoMap& operator*() const { return m_pOwner->m_slots[m_nSlot].map; }
        const CTempoMap* operator->() const { return &m_pOwner->m_slots[m_nSlot].map; }

    private:
        const CLiveTempoMap* m_pOwner;
        int m_nSlot;
    };

    // [any] never blocks (retries only while a writer publishes). The current map, pinned.
    CReadPin Read() const;

    // [ui] may block. Room in every copy for nChanges + kHeadroom changes. E_OUTOFMEMORY.
    HRESULT Reserve(size_t nChanges);
    // [ui] The document the copies belong to (their own commands are never used).
    void SetDocument(CMidiDoc* pDocument);

    // A change: fnChange(CTempoMap& copy) -> HRESULT runs on a copy of the current map and the
    // copy is published when it succeeds. bMayWait: [ui] may block until a copy is free; else
    // never blocks (E_PENDING when another writer runs or every other copy is read).
    template <typename F>
    HRESULT Change(F fnChange, BOOL bMayWait);

    // [any] never blocks. Conversions through the current map (see CTempoMap).
    int TicksToSamples(int nTick, int nRate) const { return Read()->TicksToSamples(nTick, nRate); }
    int SamplesToTicks(int nSamples, int nRate) const { return Read()->SamplesToTicks(nSamples, nRate); }
    LONGLONG SamplesToFixedTicks(LONGLONG llSamples, int nRate) const { return Read()->SamplesToFixedTicks(llSamples, nRate); }
    LONGLONG FixedTicksToSamples(LONGLONG llFixed, int nRate) const { return Read()->FixedTicksToSamples(llFixed, nRate); }
    LONGLONG TicksToFrames(int nTick, int nRounding) const { return Read()->TicksToFrames(nTick, nRounding); }
    int FramesToTicks(LONGLONG llFrames, int nRounding) const { return Read()->FramesToTicks(llFrames, nRounding); }
    HRESULT FramesToSmpte(LONGLONG llFrames, int* pnHours, int* pnMinutes, int* pnSeconds, int* pnFrames) const
    {
        return Read()->FramesToSmpte(llFrames, pnHours, pnMinutes, pnSeconds, pnFrames);
    }
    LONGLONG SmpteToFrames(int nHours, int nMinutes, int nSeconds, int nFrames) const
    {
        return Read()->SmpteToFrames(nHours, nMinutes, nSeconds, nFrames);
    }
    int TempoAtTick(int nTick) const { return Read()->TempoAtTick(nTick); }
    int GetFrameRateKind() const { return Read()->GetFrameRateKind(); }
    int GetCount() const { return static_cast<int>(Read()->size()); }
    // [any] never blocks. E_POINTER, E_INVALIDARG out of range.
    HRESULT GetAt(int nIndex, CTempo* pTempo) const;
    // [ui] may block (allocates). A copy of the current map.
    HRESULT CopyTo(CTempoMap* pOut) const;

    // Diagnostics for tests: maps published so far.
    LONG GetPublishCount() const { return m_lPublished.load(std::memory_order_relaxed); }

private:
    struct CSlot
    {
        CTempoMap map;
        mutable std::atomic<int> readers{0};
    };

    // Takes the writer's turn and a free copy (not current, no reader): its index, or -1.
    int AcquireFreeSlot(BOOL bMayWait);
    void Publish(int nSlot);
    void ReleaseWriter() { m_bWriting.store(false, std::memory_order_release); }

    CSlot m_slots[kSlots];
    std::atomic<int> m_nCurrent{0};
    std::atomic<bool> m_bWriting{false};
    std::atomic<LONG> m_lPublished{0};
};

template <typename F>
HRESULT CLiveTempoMap::Change(F fnChange, BOOL bMayWait)
{
    const int nSlot = AcquireFreeSlot(bMayWait);
    if (nSlot < 0)
        return E_PENDING;
    CTempoMap& copy = m_slots[nSlot].map;
    HRESULT hr;
    {
        CReadPin current = Read();
        // Never allocates when the copy's room suffices (the render thread's rule): a map that
        // does not fit is refused.
        if (!bMayWait && current->size() > copy.capacity())
            hr = E_OUTOFMEMORY;
        else
        {
            try
            {
                copy = *current;
                hr = S_OK;
            }
            catch (...)
            {
                hr = E_OUTOFMEMORY;
            }
        }
    }
    if (SUCCEEDED(hr))
        hr = fnChange(copy);
    if (SUCCEEDED(hr))
        Publish(nSlot);
    ReleaseWriter();
    return hr;
}
