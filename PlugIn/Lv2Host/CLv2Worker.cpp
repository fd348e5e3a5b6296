/*
 * Carries work requests from a plug-in's run() to a thread of its own and the answers back.
 * ScheduleCallback fills the request ring and posts the semaphore; ThreadProc empties that ring
 * through work(), whose answers reach the response ring by RespondCallback. DeliverResponses then
 * drains them on the caller's thread. Start and Stop swap the handle and interface only while no
 * worker thread runs.
 */
#include "CLv2Worker.h"

CLv2Worker::CLv2Worker()
{
    m_schedule.handle = this;
    m_schedule.schedule_work = &CLv2Worker::ScheduleCallback;
    sem_init(&m_wake, 0, 0);
}

CLv2Worker::~CLv2Worker()
{
    Stop();
    sem_destroy(&m_wake);
}

void CLv2Worker::Start(LV2_Handle handle, const LV2_Worker_Interface* pInterface)
{
    Stop();
    m_handle = handle;
    m_pInterface = pInterface;
    m_requests.Clear();
    m_responses.Clear();
    // Without work() no thread starts and scheduling is refused, but the interface stays bound, so
    // end_run can still be called.
    if (pInterface == nullptr || pInterface->work == nullptr)
        return;
    m_bStop.store(false);
    m_thread = std::thread([this] { ThreadProc(); });
}

void CLv2Worker::Stop()
{
    if (m_thread.joinable())
    {
        m_bStop.store(true);
        // The flag is set before the post, so the woken thread sees it and leaves without working
        // off the queue.
        sem_post(&m_wake);
        m_thread.join();
    }
    // Cleared only after the join, since the worker thread calls through both pointers.
    m_pInterface = nullptr;
    m_handle = nullptr;
}

LV2_Worker_Status CLv2Worker::ScheduleCallback(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    CLv2Worker* self = static_cast<CLv2Worker*>(handle);
    if (!self->m_thread.joinable())
        return LV2_WORKER_ERR_UNKNOWN;
    if (!self->m_requests.Write(data, size))
        return LV2_WORKER_ERR_NO_SPACE;
    self->m_scheduled.fetch_add(1, std::memory_order_relaxed);
    sem_post(&self->m_wake);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status CLv2Worker::RespondCallback(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    CLv2Worker* self = static_cast<CLv2Worker*>(handle);
    return self->m_responses.Write(data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void CLv2Worker::ThreadProc()
{
    for (;;)
    {
        // sem_wait also returns when a signal interrupts it; only a real post goes on.
        while (sem_wait(&m_wake) != 0)
        {
        }
        if (m_bStop.load())
            return;
        // One wake may drain several requests; their leftover posts then find the ring empty and
        // go back to sleep. A size of 0 is still a request, only a negative one means empty.
        while (m_requests.PeekSize() >= 0)
        {
            const uint32_t size = static_cast<uint32_t>(m_requests.PeekSize());
            if (!m_requests.Read(m_workScratch.get(), kRingBytes))
                break;
            m_pInterface->work(m_handle, &CLv2Worker::RespondCallback, this, size, m_workScratch.get());
            {
                // Counted after work() returns, so once WaitWorked succeeds the answers given
                // inside that call have already been offered to the ring. Start does not reset the
                // count.
                std::lock_guard<std::mutex> lock(m_workedLock);
                ++m_worked;
            }
            m_workedChanged.notify_all();
        }
    }
}

void CLv2Worker::DeliverResponses()
{
    if (m_pInterface == nullptr || m_pInterface->work_response == nullptr)
        return;
    int64_t size = 0;
    while ((size = m_responses.PeekSize()) >= 0)
    {
        if (!m_responses.Read(m_audioScratch.get(), kRingBytes))
            break;
        m_pInterface->work_response(m_handle, static_cast<uint32_t>(size), m_audioScratch.get());
        m_answered.fetch_add(1, std::memory_order_relaxed);
    }
}

void CLv2Worker::EndRun()
{
    if (m_pInterface != nullptr && m_pInterface->end_run != nullptr)
        m_pInterface->end_run(m_handle);
}

bool CLv2Worker::WaitWorked(long count, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_workedLock);
    return m_workedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_worked >= count; });
}
