#pragma once

#include "CTimerClient.h"

#include <atomic>

// CMidiMeter: a track's MIDI input activity light. Each message the track receives triggers
// it; it reads as active until 200 ms pass without a trigger (the first timer call at least
// 200 ms after the last trigger clears it).
// Ownership: its track. Threads: Trigger [midi], OnTimer [timer], IsActive [any]; the flag is
// one atomic word.
class CMidiMeter : public CTimerClient
{
public:
    static constexpr DWORD kHoldMs = 200;

    // The meter of the engine's timer (none before the engine has one: Trigger then only sets
    // the flag and answers E_UNEXPECTED).
    // Once quiet it leaves the timer (a one-shot client) until the next trigger.
    CMidiMeter() { SetOneShot(TRUE); }
    explicit CMidiMeter(CTimer* pTimer) : CTimerClient(pTimer) { SetOneShot(TRUE); }
    ~CMidiMeter() override;

    // [midi] may block briefly (the timer's lock). Sets the flag and (re)schedules the timer
    // call 200 ms from now; the timer's result.
    HRESULT Trigger();
    // [timer] Clears the flag.
    void OnTimer() override;
    // [any] never blocks.
    BOOL IsActive() const { return m_bActive.load(std::memory_order_relaxed); }

private:
    std::atomic<BOOL> m_bActive{FALSE};
};
