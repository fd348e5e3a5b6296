// The window layer's tables: the lock, windows, classes' lookup, queues and the post table.

#include "UiInternal.h"

#include <cwctype>

#include <unistd.h>

namespace
{
// This table owns the window objects, so erasing an entry destroys the window. It is reached with
// UiLock held. The map is allocated once and not deleted, so code that runs during process exit
// can still use it.
std::unordered_map<uintptr_t, std::unique_ptr<CUiWindow>>& Windows()
{
    static auto* table = new std::unordered_map<uintptr_t, std::unique_ptr<CUiWindow>>();
    return *table;
}

std::mutex g_queueTableLock;
std::unordered_map<DWORD, std::weak_ptr<CUiQueue>>& QueueTable()
{
    // Weak entries: the thread's holder owns the queue, and being listed here does not keep it
    // alive.
    static auto* table = new std::unordered_map<DWORD, std::weak_ptr<CUiQueue>>();
    return *table;
}

std::mutex g_postTableLock;
std::unordered_map<uintptr_t, std::shared_ptr<CUiQueue>>& PostTable()
{
    // Strong entries, unlike the queue table: a queue lives at least until its windows' entries
    // are erased or replaced.
    static auto* table = new std::unordered_map<uintptr_t, std::shared_ptr<CUiQueue>>();
    return *table;
}

// Ends a thread's queue: messages sent to it that nobody will handle are answered with 0.
struct CQueueHolder
{
    std::shared_ptr<CUiQueue> queue;
    ~CQueueHolder()
    {
        if (!queue)
            return;
        {
            std::lock_guard<std::mutex> lock(g_queueTableLock);
            // Unlisted first, so UiQueueOfThread stops handing this queue out before its sent
            // messages are drained.
            QueueTable().erase(queue->threadId);
        }
        std::deque<std::shared_ptr<CUiSentMessage>> pending;
        {
            std::lock_guard<std::mutex> lock(queue->m_mutex);
            // Swapping the list out lets this queue's mutex go before a sender's mutex is taken.
            // Two ending threads that had sent to each other therefore cannot deadlock here.
            pending.swap(queue->sent);
        }
        for (auto& sm : pending)
        {
            if (!sm->sender)
                continue;
            {
                std::lock_guard<std::mutex> lock(sm->sender->m_mutex);
                // Result and done change together under the sender's mutex, so a sender that
                // checks under it never sees done without the result.
                sm->result = 0;
                sm->done = true;
            }
            UiWakeQueue(*sm->sender);
        }
    }
};

thread_local CQueueHolder t_queue;

const uintptr_t kDesktop = 0x10010;
// Handles count up by 4 from above kDesktop (0x40000, 0x40004, 0x40008), so a freed handle is not
// given out again.
uintptr_t g_nextWindow = 0x40000;
}  // namespace

// Recursive, because functions here take it again when their caller may already hold it.
std::recursive_mutex& UiLock()
{
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

namespace
{
// Starts above 0: a cached drawing area of generation 0 was never computed.
std::atomic<ULONGLONG> g_treeGeneration{1};
}  // namespace

void UiWindowTreeChanged()
{
    // Relaxed order is enough for a number that is only compared; it publishes no other data.
    g_treeGeneration.fetch_add(1, std::memory_order_relaxed);
}

ULONGLONG UiWindowTreeGeneration()
{
    return g_treeGeneration.load(std::memory_order_relaxed);
}

std::u16string UiString(const WCHAR* psz)
{
    return psz ? std::u16string(psz) : std::u16string();
}

std::u16string UiUpper(const WCHAR* psz)
{
    std::u16string s = UiString(psz);
    // Maps one UTF-16 unit to one unit, so the length never changes and surrogate pairs are not
    // mapped as whole characters.
    for (auto& c : s)
        c = static_cast<char16_t>(std::towupper(c));
    return s;
}

std::shared_ptr<CUiQueue> UiCurrentQueue()
{
    if (!t_queue.queue)
    {
        auto queue = std::make_shared<CUiQueue>();
        // The id is filled in before the queue is listed, so other threads never find it without
        // one.
        queue->threadId = GetCurrentThreadId();
        std::lock_guard<std::mutex> lock(g_queueTableLock);
        QueueTable()[queue->threadId] = queue;
        t_queue.queue = queue;
    }
    return t_queue.queue;
}

std::shared_ptr<CUiQueue> UiQueueOfThread(DWORD threadId)
{
    std::lock_guard<std::mutex> lock(g_queueTableLock);
    auto it = QueueTable().find(threadId);
    // An unknown thread and one whose queue is gone both give null.
    return it == QueueTable().end() ? nullptr : it->second.lock();
}

void UiPostTableSet(HWND hwnd, const std::shared_ptr<CUiQueue>& queue)
{
    std::lock_guard<std::mutex> lock(g_postTableLock);
    PostTable()[reinterpret_cast<uintptr_t>(hwnd)] = queue;
}

void UiPostTableErase(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(g_postTableLock);
    PostTable().erase(reinterpret_cast<uintptr_t>(hwnd));
}

std::shared_ptr<CUiQueue> UiPostTableGet(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(g_postTableLock);
    auto it = PostTable().find(reinterpret_cast<uintptr_t>(hwnd));
    return it == PostTable().end() ? nullptr : it->second;
}

void UiQueuePost(CUiQueue& queue, const MSG& msg)
{
    {
        std::lock_guard<std::mutex> lock(queue.m_mutex);
        queue.posted.push_back(msg);
        // Counted under the same lock as the push, so whoever sees the new count also finds the
        // message.
        queue.wakeCount++;
    }
    UiWakeQueue(queue);
}

void UiWakeQueue(CUiQueue& queue)
{
    queue.m_cv.notify_all();
    // The descriptor is never closed while a queue names it, so a late wake is harmless. The
    // queue's own thread is not waiting while it posts: its next wait sees the wake count moved.
    const int fd = queue.wakeFd.load(std::memory_order_acquire);
    if (fd >= 0 && queue.threadId != GetCurrentThreadId())
    {
        const uint64_t one = 1;
        const ssize_t written = write(fd, &one, sizeof(one));
        (void)written;
    }
}

// The caller holds UiLock; the pointer is good until UiFreeWindow erases the entry.
CUiWindow* UiFindLocked(HWND hwnd)
{
    auto& table = Windows();
    auto it = table.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == table.end() ? nullptr : it->second.get();
}

CUiWindow* UiFindLockedOrFail(HWND hwnd)
{
    CUiWindow* w = UiFindLocked(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

CUiWindow* UiFind(HWND hwnd)
{
    CUiLockGuard lock(UiLock());
    return UiFindLocked(hwnd);
}

HWND UiAllocWindow(std::unique_ptr<CUiWindow> w)
{
    CUiLockGuard lock(UiLock());
    HWND hwnd = reinterpret_cast<HWND>(g_nextWindow);
    g_nextWindow += 4;
    w->hwnd = hwnd;
    Windows()[reinterpret_cast<uintptr_t>(hwnd)] = std::move(w);
    return hwnd;
}

void UiFreeWindow(HWND hwnd)
{
    CUiLockGuard lock(UiLock());
    // Must precede the erase, which destroys the window this call reads.
    if (CUiWindow* w = UiFindLocked(hwnd))
        UiNotePaintState(w, true);
    Windows().erase(reinterpret_cast<uintptr_t>(hwnd));
}

std::vector<HWND>& UiTopLevels()
{
    static auto* list = new std::vector<HWND>();
    return *list;
}

// A snapshot can be walked without the lock, but its handles may have died meanwhile.
std::vector<HWND> UiTopLevelsCopy()
{
    CUiLockGuard lock(UiLock());
    return UiTopLevels();
}

HWND UiDesktop()
{
    return reinterpret_cast<HWND>(kDesktop);
}

bool UiIsDesktop(HWND hwnd)
{
    return reinterpret_cast<uintptr_t>(hwnd) == kDesktop;
}

CUiInputState& UiInput()
{
    static auto* state = new CUiInputState();
    return *state;
}

// A child's rcWindow is relative to its parent's client area, hence the recursion. With a parent
// at (100,50), its client area at (4,24) and a child at (10,10), the result is (114,84).
POINT UiWindowOrigin(CUiWindow* w)
{
    POINT p{w->rcWindow.left, w->rcWindow.top};
    if (w->parent)
        if (CUiWindow* parent = UiFindLocked(w->parent))
        {
            POINT c = UiClientOrigin(parent);
            p.x += c.x;
            p.y += c.y;
        }
    return p;
}

POINT UiClientOrigin(CUiWindow* w)
{
    POINT p = UiWindowOrigin(w);
    p.x += w->rcClient.left;
    p.y += w->rcClient.top;
    return p;
}

CUiWindow* UiTopLevelOf(CUiWindow* w)
{
    while (w && w->parent)
    {
        CUiWindow* parent = UiFindLocked(w->parent);
        // With an unlisted parent, the last window found counts as the top level.
        if (!parent)
            break;
        w = parent;
    }
    return w;
}

bool UiIsVisible(CUiWindow* w)
{
    while (w)
    {
        if (!(w->style & WS_VISIBLE))
            return false;
        if (!w->parent)
            return true;
        // An unlisted parent ends the loop with null, so the window counts as hidden.
        w = UiFindLocked(w->parent);
    }
    return false;
}
