/*
 * Keeps the state of a named event in a shared memory block, so that a set in one process ends a
 * wait in another. Open maps the block and lays down the state when it is new; Set, Reset, Pulse
 * and Wait reach that state through State(), so they need a successful Open first. A waiter counts
 * itself in, notes the sequence word, looks for a signal or a pulse, and sleeps only while the
 * word is unchanged. Setters change the state before they bump the word, so a change made between
 * look and sleep is not missed.
 */
#include "SharedEventObject.h"

#include "ObjectNames.h"
#include "Synch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

// The event as it lies in shared memory. The futex word is m_sequence: every change a waiter
// must see (a set, a pulse) bumps it and wakes the sleepers, who then look again.
struct CSharedEventObject::SState
{
    static constexpr uint32_t kMagic = 0x45564E54;  // 'EVNT'

    std::atomic<uint32_t> magic;
    // Not atomic: the initialiser writes it once, before another process can open the block.
    uint32_t manualReset;
    std::atomic<uint32_t> signalled;
    std::atomic<uint32_t> sequence;
    std::atomic<uint32_t> waiters;
    std::atomic<uint32_t> pulses;      // counts the pulses that released someone
    std::atomic<uint32_t> pulseToken;  // auto reset: the pulse (its count) one waiter may take, 0: none
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the event's words are shared between processes");

namespace
{
    // Waits while *word == expected, at most until deadline (steady clock); spurious wake-ups
    // and time-outs both just return.
    void FutexWaitUntil(std::atomic<uint32_t>* word, uint32_t expected, bool infinite,
                        std::chrono::steady_clock::time_point deadline)
    {
        timespec relative{};
        timespec* timeout = nullptr;
        if (!infinite)
        {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return;
            // FUTEX_WAIT takes a relative time whose nanoseconds stay below one second: 1500 ms
            // left gives tv_sec 1 and tv_nsec 500000000.
            relative.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            relative.tv_nsec = static_cast<long>(left.count() % 1000000000);
            timeout = &relative;
        }
        // The shared form of the call, not FUTEX_WAIT_PRIVATE, because sleeper and waker may be in
        // different processes. The kernel compares the word with expected once more and returns at
        // once if it has moved.
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, timeout, nullptr, 0);
    }

    void FutexWakeAll(std::atomic<uint32_t>* word)
    {
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
}

DWORD CSharedEventObject::Open(const std::u16string& name, bool bCreate, bool bManualReset, bool bInitialState,
                               bool* pbExisted)
{
    auto init = [&](void* memory) {
        auto* state = new (memory) SState();
        state->manualReset = bManualReset ? 1 : 0;
        state->signalled.store(bInitialState ? 1 : 0);
        state->magic.store(SState::kMagic);
    };
    const DWORD error = m_segment.Open("event", name, bCreate, sizeof(SState), true, init, pbExisted);
    if (error != ERROR_SUCCESS)
        return error;
    // The size is tested first, since a block shorter than SState must not be read for its magic.
    if (m_segment.Size() < sizeof(SState) || State()->magic.load() != SState::kMagic)
    {
        m_segment.Close();
        return ERROR_INVALID_HANDLE;  // the name holds something else
    }
    m_name = name;
    return ERROR_SUCCESS;
}

CSharedEventObject::~CSharedEventObject()
{
    // An empty m_name means that Open did not succeed: there is no table entry to remove, and the
    // segment's own destructor closes it.
    if (!m_name.empty())
        CObjectNames::Instance().Remove(m_name, this, [this] { m_segment.Close(); });
}

void CSharedEventObject::Set()
{
    SState* state = State();
    state->signalled.store(1);
    state->sequence.fetch_add(1);
    // A waiter raises the count before it reads the sequence. So if the count is still 0 here, a
    // later waiter finds the new state by itself and the system call can be saved.
    if (state->waiters.load() != 0)
        FutexWakeAll(&state->sequence);
}

void CSharedEventObject::Reset()
{
    State()->signalled.store(0);
}

void CSharedEventObject::Pulse()
{
    SState* state = State();
    state->signalled.store(0);
    if (state->waiters.load() == 0)
        return;  // nobody waits: the pulse is lost
    const uint32_t pulse = state->pulses.fetch_add(1) + 1;
    // A token of 0 means none, so when the count wraps from 0xFFFFFFFF to 0 the token becomes 1.
    if (!state->manualReset)
        state->pulseToken.store(pulse == 0 ? 1 : pulse);
    state->sequence.fetch_add(1);
    FutexWakeAll(&state->sequence);
}

DWORD CSharedEventObject::Wait(DWORD dwMilliseconds)
{
    SState* state = State();
    const bool infinite = dwMilliseconds == INFINITE;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : dwMilliseconds);
    auto take = [&]() {
        if (state->manualReset)
            return state->signalled.load() != 0;
        uint32_t expected = 1;
        // Set wakes all sleepers, but only one of them can turn 1 into 0; the others find 0 and go
        // back to sleep.
        return state->signalled.compare_exchange_strong(expected, 0);
    };
    if (take())
        return WAIT_OBJECT_0;
    if (dwMilliseconds == 0)
        return WAIT_TIMEOUT;

    state->waiters.fetch_add(1);
    const uint32_t pulsesAtStart = state->pulses.load();
    DWORD result = WAIT_TIMEOUT;
    for (;;)
    {
        // Must be read before the state is looked at: a Set that comes after take() then makes the
        // futex call return at once instead of sleeping through it.
        const uint32_t sequence = state->sequence.load();
        if (take())
        {
            result = WAIT_OBJECT_0;
            break;
        }
        // A pulse made after this wait began releases it (an auto-reset pulse releases only the
        // one wait that takes its token).
        const uint32_t pulses = state->pulses.load();
        if (pulses != pulsesAtStart)
        {
            if (state->manualReset)
            {
                result = WAIT_OBJECT_0;
                break;
            }
            uint32_t token = state->pulseToken.load();
            // The signed difference keeps the order across a wrap. With pulsesAtStart 4, token 5
            // gives 1 and may be taken, while token 4 gives 0 and belongs to an earlier pulse. The
            // exchange lets a single waiter clear it.
            if (token != 0 && static_cast<int32_t>(token - pulsesAtStart) > 0 &&
                state->pulseToken.compare_exchange_strong(token, 0))
            {
                result = WAIT_OBJECT_0;
                break;
            }
        }
        if (!infinite && std::chrono::steady_clock::now() >= deadline)
            break;
        FutexWaitUntil(&state->sequence, sequence, infinite, deadline);
    }
    state->waiters.fetch_sub(1);
    return result;
}

DWORD CSharedEventObject::WaitForHandles(DWORD nCount, const HANDLE* lpHandles, DWORD dwMilliseconds, bool* pbHandled)
{
    *pbHandled = false;
    const DWORD lastError = GetLastError();
    for (DWORD i = 0; i < nCount && !*pbHandled; ++i)
        *pbHandled = dynamic_cast<CSharedEventObject*>(CKernelObject::FromHandle(lpHandles[i])) != nullptr;
    SetLastError(lastError);  // the look at other handles reports nothing
    if (!*pbHandled)
        return WAIT_FAILED;
    if (nCount != 1)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    CKernelRef<CSharedEventObject> event(lpHandles[0]);
    if (!event)
        return WAIT_FAILED;
    return event->Wait(dwMilliseconds);
}
