#pragma once

#include "CDiskReader.h"
#include "CTimerClient.h"
#include "EngineServices.h"

#include <atomic>
#include <memory>

class CTransportDiskHost;

// CDiskReaderDriver: owns the disk reader, its thread (highest priority) and its pacing by the
// engine's multimedia timer (1 ms while playback starts or the tempo changed, else 200 ms; each
// tick asks for a refresh or a larger cache). The thread serves the owed passes and the
// recorded halves while the engine runs, and otherwise waits on the engine's disk event for one
// window (at most 100 ms while audio is recorded). A thread that does not end within 5000 ms
// of a stop is reported; what it uses (the reader, a host made for it, its stop flag) is held by
// the thread too, so it stays while the thread runs, also past the driver, and goes with the
// thread's end.
// The engine makes it through its creator (CreateForTransport), over the transport as its host
// (CTransportDiskHost); tests bring their own host.
// Ownership: made by the engine; the reader (and a host made for it) is its own, shared with the
// reader's thread while that runs. A host the driver was given must outlive the thread.
// Threads: Start, Stop, SetRange, Prefetch on [ui] [engine]; OnRenderWindow on [audio];
// OnTimer on [timer]; the reader's thread.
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
    // The document whose tracks the reader streams (the host finds them through it). Null
    // (the document is detached) unregisters the timer and waits for a tick in flight.
    HRESULT SetDocument(CMidiDoc* pDocument) override;
    HRESULT SetTimerFast(BOOL bFast) override;
    HRESULT SetRange(LONGLONG llStart) override
    {
        m_llStart.store(llStart);
        return S_OK;
    }
    // S_FALSE when the document's sample rate is not the engine's.
    HRESULT Prefetch() override;
    HRESULT OnRenderWindow(LONGLONG llSamples) override;
    // While playing: the players drop their prepared state and the timer runs fast.
    HRESULT OnTempoChange() override;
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
    // What the reader's thread uses, held by the thread and by the driver while it runs.
    struct SThreadShare
    {
        std::shared_ptr<CTransportDiskHost> pOwnHost;  // before the reader, which uses it
        IDiskReaderHost* pHost = nullptr;
        std::shared_ptr<CDiskReader> pReader;
        std::atomic<LONG> lStop{0};
    };
    static DWORD WINAPI ThreadProc(LPVOID pParam);
    static DWORD WaitMilliseconds(const SThreadShare& share);

    IDiskReaderHost* m_pHost;  // borrowed, or m_pOwnHost
    std::shared_ptr<CTransportDiskHost> m_pOwnHost;
    std::shared_ptr<CDiskReader> m_pReader;
    std::shared_ptr<SThreadShare> m_pThread;  // while a thread runs
    std::atomic<LONGLONG> m_llStart{0};
    std::atomic<LONGLONG> m_llRendered{0};
    std::atomic<BOOL> m_bDetached{FALSE};  // the document went: the timer reads nothing
    HANDLE m_hThread = nullptr;
    DWORD m_dwStopTimeout = 5000;
};
