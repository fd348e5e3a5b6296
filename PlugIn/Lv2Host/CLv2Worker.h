#pragma once

// CLv2Worker: the LV2 worker feature of one instance. A plug-in's run() schedules work: the request
// goes into a ring and a semaphore wakes the worker thread, which calls the plug-in's work() off
// the audio thread; its responses come back through a second ring and are handed to
// work_response() at the start of the instance's next run(), after which end_run() is called.
// Ownership: its instance's. The thread is started by Start and joined by Stop (and destruction).
// Threads: Schedule and DeliverResponses [audio] never block nor allocate (a request that does not
// fit is refused, LV2_WORKER_ERR_NO_SPACE); the worker thread may block; Start and Stop [ui].

#include <lv2/worker/worker.h>

#include "CLv2ByteRing.h"

#include <semaphore.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class CLv2Worker
{
public:
    static constexpr uint32_t kRingBytes = 65536;

    CLv2Worker();
    ~CLv2Worker();
    CLv2Worker(const CLv2Worker&) = delete;
    CLv2Worker& operator=(const CLv2Worker&) = delete;

    // [ui] Binds the plug-in's interface and starts the thread (nothing without an interface).
    void Start(LV2_Handle handle, const LV2_Worker_Interface* pInterface);
    // [ui] Ends and joins the thread; what is still queued is dropped.
    void Stop();
    // The feature's data.
    LV2_Worker_Schedule* Feature() { return &m_schedule; }
    // [audio] Hands the responses that arrived to the plug-in.
    void DeliverResponses();
    // [audio] After run(): the plug-in's end_run, where it has one.
    void EndRun();
    // [any] Whether DeliverResponses or EndRun has anything to call (fixed from Start to Stop):
    // a block skips what the plug-in does not have.
    bool AnswersResponses() const { return m_pInterface != nullptr && m_pInterface->work_response != nullptr; }
    bool HasEndRun() const { return m_pInterface != nullptr && m_pInterface->end_run != nullptr; }
    // [any] The responses handed back to the plug-in so far.
    long GetAnswered() const { return m_answered.load(std::memory_order_relaxed); }
    // [any] The work requests the plug-in scheduled so far.
    long GetScheduled() const { return m_scheduled.load(std::memory_order_relaxed); }
    // [any] may block. Waits until the worker thread has done count requests (TRUE), or the time
    // is out (FALSE); for those who must know that an answer is on its way (tests).
    bool WaitWorked(long count, unsigned timeoutMs);

private:
    static LV2_Worker_Status ScheduleCallback(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_Worker_Status RespondCallback(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
    void ThreadProc();

    LV2_Worker_Schedule m_schedule{};
    LV2_Handle m_handle = nullptr;
    const LV2_Worker_Interface* m_pInterface = nullptr;
    CLv2ByteRing m_requests{kRingBytes};
    CLv2ByteRing m_responses{kRingBytes};
    std::unique_ptr<uint8_t[]> m_audioScratch{new uint8_t[kRingBytes]};
    std::unique_ptr<uint8_t[]> m_workScratch{new uint8_t[kRingBytes]};
    sem_t m_wake{};
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<long> m_answered{0};
    std::atomic<long> m_scheduled{0};
    std::mutex m_workedLock;
    std::condition_variable m_workedChanged;
    long m_worked = 0; // guarded by m_workedLock
};
