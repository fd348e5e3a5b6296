#pragma once

#include "CDiskReader.h"
#include "CTimerClient.h"
#include "EngineServices.h"

#include <atomic>
#include <memory>
#include <mutex>

class CTransportDiskHost;

// CDiskReaderDriver: owns the disk reader, its thread (highest priority) and its pacing by the
// engine's multimedia timer (1 ms from a start, an edit or a tempo change until a refresh it
// asked for has been served, else 200 ms; no ticks while the transport stands; each tick asks
// for a refresh or a larger cache). The thread serves the owed passes and the
// recorded halves while the engine runs, and otherwise waits on the engine's disk event for one
// window (at most 100 ms while audio is recorded). A thread that does not end within 5000 ms
// of a stop is reported; what it uses (the reader, a host made for it, its stop flag, the gate)
// is held by the thread too, so it stays while the thread runs, also past the driver, and goes
// with the thread's end.
// The gate: the thread serves only while no document was detached, and only inside the gate's
// lock, which a detach, a prefetch and the engine's own serving take too. A document detached
// (SetDocument(nullptr)) is thus no longer read once the call returns: a serving in flight ends
// first, and none begins until a document is attached again. The passes of the reader never run
// on two threads at once.
// The engine makes it through its creator (CreateForTransport), over the transport as its host
// (CTransportDiskHost); tests bring their own host.
// Ownership: made by the engine; the reader (and a host made for it) is its own, shared with the
// reader's thread while that runs. A host the driver was given must outlive the thread.
// Threads: Start, Stop, SetDocument, SetRange, Prefetch on [ui] [engine]; OnRenderWindow on
// [audio]; OnTimer on [timer]; the reader's thread.
// Locks: the gate's lock (never on [audio]; only tried on [timer], around a resize of the cache)
// around the thread's serving, a prefetch, ServeReads and a detach; it is taken before the
// host's and the reader's locks.
class CDiskReaderDriver : public CTimerClient, public IDiskReaderDriver
{
public:
    CDiskReaderDriver(CTimer* pTimer, IDiskReaderHost* pHost);
    ~CDiskReaderDriver() override;
    // The engine's driver: its host is the transport (null without memory).
    static CDiskReaderDriver* CreateForTransport(CTimer* pTimer);

    HRESULT Start() override;
    HRESULT Stop() override;
    HRESULT StartThread() override;
    HRESULT StopThread() override;
    // [ui] [engine] may block. The document whose tracks the reader streams (the host finds
    // them through it). Null (the document is detached) unregisters the timer and waits for a
    // tick in flight, and waits for the thread's serving in flight; nothing reads the document
    // from then on until another is attached. E_OUTOFMEMORY when the gate cannot be had.
    HRESULT SetDocument(CMidiDoc* pDocument) override;
    HRESULT SetTimerFast(BOOL bFast) override;
    // [ui] may block. Unregisters the timer (waiting for a tick in flight) and passes the gate
    // (waiting for the thread's serving in flight); the next start sets the timer again.
    HRESULT OnTransportStop() override;
    HRESULT SetRange(LONGLONG llStart) override
    {
        m_llStart.store(llStart);
        return S_OK;
    }
    // [ui] [engine] may block (for the thread's serving in flight). S_FALSE when the document's
    // sample rate is not the engine's, or when the document was detached.
    HRESULT Prefetch() override;
    HRESULT OnRenderWindow(LONGLONG llSamples) override;
    // While playing: the players drop their prepared state and the timer runs fast.
    HRESULT OnTempoChange() override;
    // [engine] may block. The owed passes and the deferred writes on the calling thread (the
    // thread is stopped meanwhile during an offline render); S_FALSE while detached.
    HRESULT ServeReads() override;
    void OnTimer() override;

    CDiskReader* GetReader() const { return m_pReader.get(); }
    // What the running thread holds; expired once the thread has ended and let go of it.
    std::weak_ptr<void> GetThreadShare() const { return m_pThread; }
    LONGLONG GetStartPosition() const { return m_llStart.load(); }
    BOOL IsThreadRunning() const { return m_hThread != nullptr; }
    // The thread's handle, null without one. A stop that timed out lets go of it (and of the
    // reader, which the thread frees when it ends): whoever still needs the handle takes it
    // before stopping.
    HANDLE GetThreadHandle() const { return m_hThread; }
    // How long StopThread waits for the thread (ms); tests shorten it.
    void SetStopTimeout(DWORD dwMs) { m_dwStopTimeout = dwMs; }

private:
    // Whether the reader may read the document, and the lock around every serving.
    struct SGate
    {
        std::mutex lock;                   // around serving, prefetching and detaching
        std::atomic<BOOL> bDetached{FALSE};  // written under lock
    };
    // What the reader's thread uses, held by the thread and by the driver while it runs.
    struct SThreadShare
    {
        std::shared_ptr<CTransportDiskHost> pOwnHost;  // before the reader, which uses it
        IDiskReaderHost* pHost = nullptr;
        std::shared_ptr<CDiskReader> pReader;
        std::shared_ptr<SGate> pGate;
        std::atomic<LONG> lStop{0};
    };
    HRESULT MakeGate();
    // [ui] [engine] The gate's lock, or none without a gate (no thread ever ran).
    std::unique_lock<std::mutex> LockGate();
    BOOL IsDetached() const { return m_pGate && m_pGate->bDetached.load(); }
    static DWORD WINAPI ThreadProc(LPVOID pParam);
    static DWORD WaitMilliseconds(const SThreadShare& share);

    IDiskReaderHost* m_pHost;  // borrowed, or m_pOwnHost
    std::shared_ptr<CTransportDiskHost> m_pOwnHost;
    std::shared_ptr<CDiskReader> m_pReader;
    std::shared_ptr<SThreadShare> m_pThread;  // while a thread runs
    std::shared_ptr<SGate> m_pGate;            // made by Start or SetDocument, then kept
    std::atomic<BOOL> m_bDetached{FALSE};      // the document went: the timer reads nothing
    std::atomic<LONGLONG> m_llStart{0};
    std::atomic<LONGLONG> m_llRendered{0};
    // The timer runs fast (a start, an edit, a tempo change) until a refresh it asked for is
    // served; the reader's refresh count when it asked (-1: not yet).
    std::atomic<BOOL> m_bHurried{FALSE};
    std::atomic<LONG> m_lHurryRefreshAt{-1};
    HANDLE m_hThread = nullptr;
    DWORD m_dwStopTimeout = 5000;
};
