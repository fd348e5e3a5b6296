#pragma once

#include "EngineServices.h"

#include <atomic>

class CTimer;

// CDiskReaderDriver: the disk reader driver of the engine: the thread that writes the wave
// files' deferred halves (recording) and reads ahead what plays. Least form until the disk
// reader exists (issue 21): its thread wakes on the engine's disk event (or every 100 ms) and
// writes the deferred halves of the take files; nothing is read ahead (the players' clips are
// in memory), so Prefetch, SetRange, OnRenderWindow, OnTempoChange and SetTimerFast only note
// what they are given.
// Ownership: made by the engine through the creator, deleted by it.
// Threads: the engine's calls on [ui] [engine] [audio] (atomics); its own thread.
class CDiskReaderDriver : public IDiskReaderDriver
{
public:
    explicit CDiskReaderDriver(CTimer* pTimer) : m_pTimer(pTimer) {}
    ~CDiskReaderDriver() override { Stop(); }

    HRESULT Start() override { return StartThread(); }
    HRESULT Stop() override { return StopThread(); }
    HRESULT StartThread() override;
    HRESULT StopThread() override;
    HRESULT SetDocument(CMidiDoc* pDocument) override;
    HRESULT Prefetch() override { return S_FALSE; }
    HRESULT SetRange(LONGLONG llSample) override;
    HRESULT OnRenderWindow(LONGLONG llFrames) override;
    HRESULT OnTempoChange() override { return S_FALSE; }
    HRESULT SetTimerFast(BOOL bOn) override;
    // Writes the deferred halves on the calling thread.
    HRESULT ServeReads() override;

    LONGLONG GetReadPosition() const { return m_llPosition.load(); }
    BOOL IsTimerFast() const { return m_bFast.load(); }

private:
    static DWORD WINAPI ThreadProc(LPVOID pDriver);

    CTimer* m_pTimer;   // borrowed
    HANDLE m_hThread = nullptr;
    std::atomic<LONG> m_lStop{0};
    std::atomic<CMidiDoc*> m_pDocument{nullptr};
    std::atomic<LONGLONG> m_llPosition{0};
    std::atomic<BOOL> m_bFast{FALSE};
};
