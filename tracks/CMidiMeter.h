#pragma once

#include "CTimerClient.h"

#include <atomic>

// CMidiMeter: a track's MIDI activity light. Each message the track receives triggers it, and
// each event the track's render sends arms it; it reads as active until 200 ms pass without
// either (a trigger: the first timer call at least 200 ms after it clears it; an arming: the
// timer's poll of the armed flags, every 50 ms, lets it go out after 200 ms without one).
// Ownership: its track. The meters of one timer share one poller, a client of that timer, made
// with the first meter and deleted with the last.
// Threads: Trigger [midi], Arm [any, the render path], OnTimer and the poll [timer], IsActive
// [any]; the flags are atomic words.
// Locks: the poller's list of meters (a process-wide lock) is taken by the meters' constructors
// and destructors and by the poll, never by Arm or IsActive.
class CMidiMeter : public CTimerClient
{
public:
    static constexpr DWORD kHoldMs = 200;
    // How often the timer looks at the armed flags.
    static constexpr DWORD kPollMs = 50;

    // The meter of the engine's timer (none before the engine has one: Trigger then only sets
    // the flag and answers E_UNEXPECTED, and an arming lights it for good).
    // Once quiet it leaves the timer (a one-shot client) until the next trigger.
    CMidiMeter();
    explicit CMidiMeter(CTimer* pTimer);
    ~CMidiMeter() override;

    // [midi] may block briefly (the timer's lock). Sets the flag and (re)schedules the timer
    // call 200 ms from now; the timer's result.
    HRESULT Trigger();
    // [any] never blocks, allocates nothing. Lights the meter for the events a render sent;
    // the timer's poll reads the armed flag and puts the light out 200 ms after the last one.
    void Arm()
    {
        m_bRenderLit.store(TRUE, std::memory_order_relaxed);
        m_bArmed.store(TRUE, std::memory_order_release);
    }
    // [timer] Clears the flag.
    void OnTimer() override;
    // [any] never blocks.
    BOOL IsActive() const
    {
        return m_bActive.load(std::memory_order_relaxed) || m_bRenderLit.load(std::memory_order_relaxed);
    }

private:
    friend class CMidiMeterPoller;
    // [timer] under the poller's lock: one poll of the armed flag.
    void Poll();
    void Join();

    std::atomic<BOOL> m_bActive{FALSE};
    std::atomic<BOOL> m_bArmed{FALSE};       // set by Arm, taken by the poll
    std::atomic<BOOL> m_bRenderLit{FALSE};   // lit by arming
    LONG m_lPollsLeft = 0;                   // [timer] polls until an armed light goes out
};
