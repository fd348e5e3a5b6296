#pragma once

#include "Win32.h"

#include <atomic>

// CTimeKeeper: the transport's clock. At the start of each device buffer it stamps the
// performance counter and keeps the play positions of the last two buffers; while rendering it
// advances a 64-bit play position and a sample counter; at the end of each buffer it smooths
// the share of the buffer period spent rendering into a load value. Readers on other threads
// get the play position interpolated between buffer starts with the performance counter.
// Positions are 64-bit sample counts at the engine's sample rate; kUnset marks one as unset.
// Ownership: owned by the transport (created right after the timer, deleted at shut-down).
// Threads: written by the render path ([audio]) and by locate, play start and reconfiguration
// under the transport's locks; read from [any] thread without a lock. The positions are
// atomic 64-bit values, so a reader never sees half of one.
class CTimeKeeper
{
public:
    static constexpr LONGLONG kUnset = static_cast<LONGLONG>(0x8000000000000000ULL);

    CTimeKeeper() = default;
    CTimeKeeper(const CTimeKeeper&) = delete;
    CTimeKeeper& operator=(const CTimeKeeper&) = delete;
    virtual ~CTimeKeeper() = default;

    // [any] never blocks. Reads the performance-counter frequency; E_FAIL without a counter.
    HRESULT Init();
    // [audio] never blocks. The buffer period in ms and the smoothing factor 0.03^(ms / 300).
    HRESULT SetPeriod(float fMilliseconds);
    // [audio] never blocks. Stamps the counter and shifts the buffer-start positions.
    HRESULT OnBufferStart();
    // [audio] never blocks. Smooths the share of the period this buffer took into the load.
    HRESULT OnBufferEnd();
    // [audio] never blocks. Smooths a value into the second load.
    void SmoothLoad(float fValue);
    // [audio] never blocks. Counts samples handed to the device.
    HRESULT AddSamples(int nSamples);
    // [audio] never blocks. Advances the play position, wrapping at the loop end while the
    // transport plays its loop without a count-in. E_FAIL while the position is unset.
    HRESULT AdvancePosition(int nSamples);
    // [audio] never blocks. Play position, sample counter and both buffer positions become v.
    HRESULT SetPosition(LONGLONG llPosition);
    // [audio] never blocks. SetPosition(v + play position - sample counter).
    HRESULT ShiftPosition(LONGLONG llPosition);
    // [any] never blocks.
    HRESULT InvalidatePosition();
    HRESULT InvalidateSnapshot();

    // [any] never blocks. The position at the start of the buffer before, advanced by the
    // time since the current buffer started when precise; never negative.
    LONGLONG GetInterpolatedPosition(BOOL bPrecise);
    // [any] never blocks. The interpolated position in ticks (0 for a negative result).
    LONGLONG GetInterpolatedTicks(BOOL bPrecise);
    // [any] never blocks. The interpolated ticks while the transport plays without a count-in
    // and precision is asked for; otherwise the transport's current tick.
    LONGLONG GetPlayPosition(BOOL bPrecise);

    // [any] never blocks. Read directly by the transport's load meter and throttling.
    float GetLoad() const { return m_fLoad.load(std::memory_order_relaxed); }
    float GetSecondLoad() const { return m_fSecondLoad.load(std::memory_order_relaxed); }
    float GetPeriod() const { return m_fPeriod; }
    float GetSmoothingFactor() const { return m_fFactor; }
    LONGLONG GetPlayPositionSamples() const { return __atomic_load_n(&m_llPlayPosition, __ATOMIC_ACQUIRE); }
    LONGLONG GetSampleCounter() const { return __atomic_load_n(&m_llSampleCounter, __ATOMIC_ACQUIRE); }
    LONGLONG GetPreviousPosition() const { return __atomic_load_n(&m_llPreviousPosition, __ATOMIC_ACQUIRE); }
    LONGLONG GetPositionBefore() const { return __atomic_load_n(&m_llPositionBefore, __ATOMIC_ACQUIRE); }

protected:
    // [any] never blocks. The performance counter now.
    virtual LONGLONG CounterNow();

private:
    static void Store(LONGLONG* p, LONGLONG v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }
    static LONGLONG Load(const LONGLONG* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }

    LONGLONG m_llFrequency = 0;        // counter ticks per second
    LONGLONG m_llBufferStamp = 0;      // atomic; the counter at the current buffer's start
    float m_fPeriod = 10.0f;           // ms per buffer
    std::atomic<float> m_fLoad{0.0f};        // written by the audio thread, read by the meters
    std::atomic<float> m_fSecondLoad{0.0f};
    float m_fFactor = 0.0f;            // 0 until the first SetPeriod
    LONGLONG m_llPlayPosition = 0;     // atomic
    LONGLONG m_llSampleCounter = 0;    // atomic
    LONGLONG m_llPreviousPosition = 0; // atomic; the play position at the current buffer's start
    LONGLONG m_llPositionBefore = 0;   // atomic; the play position at the buffer before's start
};
