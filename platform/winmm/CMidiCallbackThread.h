#pragma once

#include <atomic>
#include <thread>

// A queue that the layer's MIDI thread empties: the records a backend's own thread (JACK's
// process thread, the ALSA reader) left for the callbacks.
class IMidiQueueDrain
{
public:
    // [midi] Delivers what is queued (may block on handle locks; the backend's thread never
    // waits for it).
    virtual void Drain() = 0;

protected:
    ~IMidiQueueDrain() = default;
};

// CMidiCallbackThread: the layer's MIDI thread, the thread on which the input callbacks
// (MIM_DATA, MIM_LONGDATA, ...) and MOM_DONE of the system backends run. It sleeps until a
// backend wakes it, then empties every registered queue.
// Ownership: one for the process, started on first use, never stopped (it outlives every
// handle). Threads: Register and Wake from any thread; Wake never blocks and never allocates,
// so JACK's process thread may call it.
// Locks: none; the queues are published through a fixed array of atomics.
class CMidiCallbackThread
{
public:
    static CMidiCallbackThread& Instance();

    // [any] Adds a queue for good (at most kMaxQueues; false beyond).
    bool Register(IMidiQueueDrain* pQueue);
    // [any] never blocks. Something was queued.
    void Wake();
    // [any] The MIDI thread's id (a callback can tell where it runs).
    std::thread::id GetThreadId() const { return m_id.load(); }

private:
    static constexpr int kMaxQueues = 8;

    CMidiCallbackThread();
    void Run();

    int m_eventFd = -1;
    std::atomic<IMidiQueueDrain*> m_queues[kMaxQueues] = {};
    std::atomic<int> m_nQueues{0};
    std::atomic<std::thread::id> m_id{};
};
