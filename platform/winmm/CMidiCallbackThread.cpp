#include "CMidiCallbackThread.h"

#include "Threads.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
// The longest sleep without a wake, in milliseconds: a guard only, since no wake is lost.
constexpr int kGuardMs = 1000;
}  // namespace

CMidiCallbackThread& CMidiCallbackThread::Instance()
{
    // Lives as long as the process: its thread sleeps in poll when nothing is queued.
    static CMidiCallbackThread* s_pThread = new CMidiCallbackThread;
    return *s_pThread;
}

CMidiCallbackThread::CMidiCallbackThread()
{
    m_eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread thread([this] { Run(); });
    m_id.store(thread.get_id());
    thread.detach();
}

bool CMidiCallbackThread::Register(IMidiQueueDrain* pQueue)
{
    const int n = m_nQueues.fetch_add(1);
    if (n >= kMaxQueues)
        return false;
    m_queues[n].store(pQueue, std::memory_order_release);
    Wake();
    return true;
}

void CMidiCallbackThread::Wake()
{
    if (m_eventFd < 0)
        return;
    const uint64_t one = 1;
    ssize_t written = write(m_eventFd, &one, sizeof(one));
    (void)written;  // a full counter already wakes the thread
}

void CMidiCallbackThread::Run()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    for (;;)
    {
        pollfd wait{m_eventFd, POLLIN, 0};
        // Woken by a backend. A wake cannot be lost: the counter is read before the queues are
        // emptied, so a record queued after the read leaves the counter set for the next poll.
        // The time-out is only a guard, long enough that an idle program does not wake for it.
        if (m_eventFd >= 0 && poll(&wait, 1, kGuardMs) > 0)
        {
            uint64_t count = 0;
            ssize_t got = read(m_eventFd, &count, sizeof(count));
            (void)got;
        }
        else if (m_eventFd < 0)
        {
            usleep(1000);
        }
        const int n = m_nQueues.load() < kMaxQueues ? m_nQueues.load() : kMaxQueues;
        for (int i = 0; i < n; ++i)
        {
            if (IMidiQueueDrain* pQueue = m_queues[i].load(std::memory_order_acquire))
                pQueue->Drain();
        }
    }
}
