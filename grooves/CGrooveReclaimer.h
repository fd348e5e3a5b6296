#pragma once

// CGrooveReclaimer: frees groove objects (clips, their audio, the published clip tables) only
// when no render pass can still be reading them. A render pass (CGrooveRenderPass) registers
// on one of two counters; an object whose last reference goes while passes run waits in a
// list, and is freed once every pass that began before it was retired has ended. Objects are
// retired only after they became unreachable for new passes (a clip leaves the published
// table first), so a pass that begins later cannot find them.
// Ownership: one process-wide instance; it owns the retired objects until it frees them (at
// the latest when it is destroyed, at process exit).
// Threads: EnterPass and LeavePass [audio] [any] never block, never allocate. Retire and
// Collect [ui] [engine] may block briefly on the list lock; never on the render path.
// Locks: m_lock guards the two lists; the pass counters are atomic.

#include "Win32.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class CGrooveReclaimer
{
public:
    typedef void (*PFN_FREE)(void* pObject);

    static CGrooveReclaimer& Instance();

    CGrooveReclaimer() = default;
    ~CGrooveReclaimer();
    CGrooveReclaimer(const CGrooveReclaimer&) = delete;
    CGrooveReclaimer& operator=(const CGrooveReclaimer&) = delete;

    // [audio] [any] never blocks. Registers a render pass; the answer is handed to LeavePass.
    int EnterPass();
    // [audio] [any] never blocks.
    void LeavePass(int nSlot);

    // [ui] [engine] may block briefly. Frees the object at once when no pass runs, else keeps
    // it until the passes that may see it have ended. Never called on the render path.
    void Retire(void* pObject, PFN_FREE pfnFree);

    // [ui] [engine] may block briefly. Frees what no running pass can see any more, and starts
    // the wait for what was retired since. Retire calls it; owners call it when they are idle.
    void Collect();

    // [any] never blocks. Objects waiting to be freed (tests and diagnostics).
    size_t GetPendingCount();
    // [any] never blocks. Passes running now.
    LONG GetActivePasses() const { return m_active[0].load() + m_active[1].load(); }

private:
    struct SItem
    {
        void* pObject;
        PFN_FREE pfnFree;
    };
    static void FreeAll(std::vector<SItem>& items);

    std::atomic<LONG> m_active[2] = {0, 0};   // atomic: passes registered per phase
    std::atomic<int> m_current{0};            // atomic: the phase new passes register on
    std::mutex m_lock;
    std::vector<SItem> m_pending;             // guarded by m_lock: retired in the current phase
    std::vector<SItem> m_waiting;             // guarded by m_lock: waits for the old phase to drain
};
