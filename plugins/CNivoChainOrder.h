#pragma once

#include "Win32.h"

#include <atomic>
#include <mutex>
#include <vector>

class CNivoFilterWrap;
struct INivoEventFilter;

// CNivoChainOrder: the order of a MIDI-effect chain as its passes walk it. The UI changes the
// chain while the render, MIDI input and timer threads run it, so the passes never read the
// chain's containers: each walks an immutable array of the wrappers and their plug-ins, which
// the UI publishes by one atomic pointer swap. A pass registers itself in the reader count of
// the current period; a publisher swaps the array, starts a new period and waits (on its own
// thread) until the readers of the old one have left, then frees the old array. So when Publish
// returns, no pass holds a wrapper that the new order left out: the caller may destroy it.
// Ownership: a member of its chain; owns the current array, which holds one reference on each
// plug-in it lists.
// Threads: Enter, and the pass it gives, [any] never block, never allocate, never free; Publish
// [ui] may block (waits for the passes of the old array to end).
class CNivoChainOrder
{
public:
    struct CEntry
    {
        CNivoFilterWrap* pWrap;      // borrowed (the chain's)
        INivoEventFilter* pPlugin;   // one reference held by the array; null when not created
    };

    // A pass over the order published when it began; the array stays whole while it lives.
    class CPass
    {
    public:
        CPass(CPass&& other) noexcept;
        ~CPass();
        CPass(const CPass&) = delete;
        CPass& operator=(const CPass&) = delete;
        CPass& operator=(CPass&&) = delete;
        const CEntry* begin() const { return m_pEntries; }
        const CEntry* end() const { return m_pEntries + m_nCount; }
        int GetCount() const { return m_nCount; }

    private:
        friend class CNivoChainOrder;
        CPass(const CNivoChainOrder* pOwner, unsigned uPeriod);
        const CNivoChainOrder* m_pOwner;
        unsigned m_uPeriod;
        const CEntry* m_pEntries = nullptr;
        int m_nCount = 0;
    };

    CNivoChainOrder() = default;
    ~CNivoChainOrder();
    CNivoChainOrder(const CNivoChainOrder&) = delete;
    CNivoChainOrder& operator=(const CNivoChainOrder&) = delete;

    // [any] never blocks. A pass over the current order.
    CPass Enter() const;
    // [ui] may block. Publishes the wrappers in this order (their plug-ins taken now) and returns
    // once no pass holds the previous order. E_OUTOFMEMORY leaves the previous order.
    HRESULT Publish(const std::vector<CNivoFilterWrap*>& wrappers);

    // Diagnostics for tests: orders published so far.
    LONG GetPublishCount() const { return m_lPublished.load(std::memory_order_relaxed); }

private:
    struct COrder
    {
        std::vector<CEntry> entries;
    };
    static void Free(COrder* pOrder);
    // [ui] Starts a new period and waits until the passes of the old one have left.
    void WaitForPasses();

    std::atomic<COrder*> m_pCurrent{nullptr};
    mutable std::atomic<unsigned> m_uPeriod{0};
    mutable std::atomic<int> m_anReaders[2] = {0, 0};
    std::mutex m_publisher;   // one publisher at a time (the UI thread and a teardown)
    std::atomic<LONG> m_lPublished{0};
};
