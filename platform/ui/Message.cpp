// Message queues: posting, sending within and across threads, retrieval, dispatch, quit,
// registered messages, timers and the window-procedure hooks.

#include "UiInternal.h"

#include "PlatformClock.h"

#include <algorithm>
#include <atomic>


namespace
{
// One installed hook; the handle is what identifies the installation, since the same procedure may
// be installed several times.
struct CHook
{
    HHOOK handle;
    int id;
    HOOKPROC proc;
};

// Newest first, because SetWindowsHookEx inserts at the front. Being thread-local, the list needs
// no lock, and a hook sees only the traffic of the thread that installed it.
thread_local std::vector<CHook> t_hooks;
std::atomic<uintptr_t> g_nextHook{0x50000};
// Ids for timers without a window come from this process-wide counter, so two threads never get
// the same one from it.
std::atomic<uintptr_t> g_nextTimerId{0x7F00};

std::mutex g_atomLock;
// The table is allocated once and never freed, so it stays usable while static objects are
// destroyed at exit. Callers hold g_atomLock for the lookup as well as the insertion.
std::unordered_map<std::u16string, UINT>& Atoms()
{
    static auto* table = new std::unordered_map<std::u16string, UINT>();
    return *table;
}
UINT g_nextMessageAtom = 0xC000;

// The hook whose procedure runs on this thread (innermost), or null.
thread_local HHOOK t_runningHook = nullptr;

// Runs just the first hook of the wanted kind at or after 'start'. Older hooks get their turn only
// if that procedure calls CallNextHookEx, which comes back here with a later start; otherwise the
// chain ends and its result stands.
LRESULT CallHook(size_t start, int id, int code, WPARAM wParam, LPARAM lParam)
{
    for (size_t i = start; i < t_hooks.size(); ++i)
    {
        if (t_hooks[i].id != id)
            continue;
        // Saved and restored because a hook procedure can itself send messages and so run other
        // hooks inside this call. Nothing of t_hooks[i] is read after the procedure returns, so it
        // may unhook itself.
        const HHOOK hSaved = t_runningHook;
        t_runningHook = t_hooks[i].handle;
        const LRESULT result = t_hooks[i].proc(code, wParam, lParam);
        t_runningHook = hSaved;
        return result;
    }
    return 0;
}

bool HasHooks(int id)
{
    for (const CHook& h : t_hooks)
        if (h.id == id)
            return true;
    return false;
}

// Calls the procedure of a window of this thread (with the hooks for sent messages).
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool hooks, bool interThread)
{
    WNDPROC proc;
    {
        // Only the procedure pointer is fetched under the lock. The call itself runs without it,
        // since a window procedure may run for long, call back into this layer or destroy its own
        // window.
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hwnd);
        if (!w)
            return 0;
        proc = w->proc;
    }
    if (!proc)
        return 0;
    if (hooks && HasHooks(WH_CALLWNDPROC))
    {
        // The hook gets a local copy of the message: changes it makes there do not reach the
        // window procedure, which is called with the original arguments. The hook's wParam is 1
        // for a send within the thread and 0 for one from another thread.
        CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
        CallHook(0, WH_CALLWNDPROC, HC_ACTION, interThread ? 0 : 1, reinterpret_cast<LPARAM>(&cwp));
    }
    LRESULT result = proc(hwnd, msg, wParam, lParam);
    if (hooks && HasHooks(WH_CALLWNDPROCRET))
    {
        // The result is copied too, so a hook can look at it but cannot alter what the sender
        // receives.
        CWPRETSTRUCT ret{result, lParam, wParam, msg, hwnd};
        CallHook(0, WH_CALLWNDPROCRET, HC_ACTION, interThread ? 0 : 1, reinterpret_cast<LPARAM>(&ret));
    }
    return result;
}

// Completes a sent message once; later answers are dropped. Both the normal end in HandleSent and
// an early ReplyMessage come through here. A message from SendNotifyMessage has no sender, so it
// is only marked and nobody is woken.
void Answer(const std::shared_ptr<CUiSentMessage>& sm, LRESULT result)
{
    if (sm->done || !sm->sender)
    {
        sm->done = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(sm->sender->m_mutex);
        // Looked at again under the sender's mutex, because the sender may have given up in
        // SendAcross meanwhile, which sets 'done' under the same mutex.
        if (sm->done)
            return;
        sm->result = result;
        sm->done = true;
        // The count changes together with 'done' under the mutex the sender waits with, so the
        // sender cannot check, miss the answer and then sleep.
        sm->sender->wakeCount++;
    }
    UiWakeQueue(*sm->sender);
}

// Handles the messages other threads sent to this one; true when it handled any.
bool HandleSent(CUiQueue& queue)
{
    bool any = false;
    for (;;)
    {
        std::shared_ptr<CUiSentMessage> sm;
        {
            // The mutex covers only the removal from the queue. Holding it during Deliver would
            // block the procedure as soon as it posted to or sent from this thread, since both
            // lock the same queue.
            std::lock_guard<std::mutex> lock(queue.m_mutex);
            if (queue.sent.empty())
                return any;
            sm = queue.sent.front();
            queue.sent.pop_front();
        }
        any = true;
        // The previous message is kept because handlers nest: a procedure that sends to another
        // thread waits in SendAcross, which calls HandleSent again. ReplyMessage must then answer
        // the inner message first and the outer one afterwards.
        auto previous = queue.currentSent;
        queue.currentSent = sm;
        queue.inSend++;
        LRESULT result = Deliver(sm->msg.hwnd, sm->msg.message, sm->msg.wParam, sm->msg.lParam, true, true);
        queue.inSend--;
        queue.currentSent = previous;
        // If the procedure already called ReplyMessage, 'done' is set and this result is dropped.
        Answer(sm, result);
    }
}

// Bounds are inclusive, and 0/0 means no filter. With min 0x100 and max 0x109, message 0x109
// matches and 0x10A does not.
bool InRange(UINT msg, UINT min, UINT max)
{
    if (min == 0 && max == 0)
        return true;
    return msg >= min && msg <= max;
}

// A null filter takes everything, -1 takes only messages without a window, and a window also takes
// messages of its children.
bool WindowMatches(HWND filter, HWND hwnd)
{
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
        return hwnd == nullptr;
    return hwnd == filter || IsChild(filter, hwnd);
}

ULONGLONG Now()
{
    return GetTickCount64();
}

// One retrieval pass: sent, posted, quit, paint, timer. True with *msg filled.
bool PeekCore(CUiQueue& queue, MSG* msg, HWND filter, UINT min, UINT max, UINT remove)
{
    UiPresenterPump();
    // Sent messages are handled on every pass, whatever the filter, and never come out as a MSG.
    // This happens before the lock below because HandleSent takes the queue's mutex itself.
    HandleSent(queue);
    UiCheckHover(queue);
    {
        std::lock_guard<std::mutex> lock(queue.m_mutex);
        // The oldest posted message that passes both filters wins; those skipped keep their place
        // for a later call.
        for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it)
        {
            if (!InRange(it->message, min, max) || !WindowMatches(filter, it->hwnd))
                continue;
            *msg = *it;
            if (remove & PM_REMOVE)
                queue.posted.erase(it);
            return true;
        }
        // Quit is a flag tested after the posted messages, so matching ones are delivered before
        // WM_QUIT. A call with a window filter does not get it at all, and the flag stays set
        // until a call removes it.
        if (queue.quit && !filter && InRange(WM_QUIT, min, max))
        {
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, GetTickCount(), {0, 0}};
            if (remove & PM_REMOVE)
                queue.quit = false;
            return true;
        }
    }
    if (InRange(WM_PAINT, min, max))
    {
        // Paint is looked up from window state instead of being queued, so PM_REMOVE takes nothing
        // away here: the same window is reported again for as long as UiFindPaintWindow finds it.
        HWND paint = UiFindPaintWindow(queue.threadId, filter);
        if (paint)
        {
            *msg = MSG{paint, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
            return true;
        }
    }
    if (InRange(WM_TIMER, min, max))
    {
        ULONGLONG now = Now();
        for (CUiTimer& t : queue.timers)
        {
            if (t.due > now || !WindowMatches(filter, t.hwnd))
                continue;
            *msg = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), GetTickCount(), {0, 0}};
            // The next due time counts from now, not from the missed one, so late ticks do not
            // pile up. A 100 ms timer due at 1000 but retrieved at 1350 gives one message and is
            // next due at 1450. Without PM_REMOVE it stays due.
            if (remove & PM_REMOVE)
                t.due = now + t.elapse;
            return true;
        }
    }
    return false;
}

ULONGLONG NextTimerDue(CUiQueue& queue)
{
    // With no timers the result stays ~0, which the callers treat as no due time.
    ULONGLONG next = ~0ULL;
    for (const CUiTimer& t : queue.timers)
        next = std::min(next, t.due);
    return next;
}

// The due time of a millisecond tick on the clock's scale (kNever for ~0).
LONGLONG ClockDue(ULONGLONG tick)
{
    // The ~0 case is split off because multiplying it would overflow instead of meaning never.
    return tick == ~0ULL ? PlatformClock::kNever : static_cast<LONGLONG>(tick) * PlatformClock::kPerMillisecond;
}

// Waits until something arrives after 'seen' or the next timer is due (or the deadline).
void WaitForArrival(CUiQueue& queue, unsigned seen, ULONGLONG deadline)
{
    ULONGLONG due = std::min(NextTimerDue(queue), deadline);
    // With a presenter the wait is on the display's connection too, as long as the presenter
    // has nothing to do before it (an idle program wakes only for its timers and input).
    const bool presenter = UiPresenterShowsThisThread();
    if (presenter)
        due = std::min(due, UiPresenterDueTick());
    // A clock driven by a test may move on to the next input or timer instead of a sleep; the
    // end of a timed wait (MsgWaitForMultipleObjects) counts as a timer.
    PlatformClock::OnIdle(ClockDue(due));
    if (presenter)
    {
        // True means the presenter did the waiting, so the caller simply makes another pass.
        if (UiPresenterWait(queue, seen, due))
            return;
        // No display connection to wait on (no window shown yet): its events are polled.
        due = std::min(due, Now() + 10);
    }
    std::unique_lock<std::mutex> lock(queue.m_mutex);
    // 'seen' was read before the caller's last pass. Anything that arrived during that pass has
    // already changed the count, so the wait ends at once instead of sleeping over it.
    auto ready = [&] { return queue.wakeCount != seen || !queue.sent.empty(); };
    PlatformClock::WaitUntil(lock, queue.m_cv, ClockDue(due), ready);
}

unsigned WakeCount(CUiQueue& queue)
{
    std::lock_guard<std::mutex> lock(queue.m_mutex);
    return queue.wakeCount;
}

// Puts a sent message in the target thread's queue and wakes that thread.
void QueueSent(CUiQueue& target, const std::shared_ptr<CUiSentMessage>& sm)
{
    {
        std::lock_guard<std::mutex> lock(target.m_mutex);
        target.sent.push_back(sm);
        target.wakeCount++;
    }
    UiWakeQueue(target);
}

// Sends to a window of another thread and waits (handling messages sent to this thread).
LRESULT SendAcross(const std::shared_ptr<CUiQueue>& target, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeout,
                   bool* timedOut)
{
    // While it waits, the sender keeps handling messages sent to itself. Two threads that send to
    // each other would otherwise both block for ever.
    auto self = UiCurrentQueue();
    auto sm = std::make_shared<CUiSentMessage>();
    sm->msg = MSG{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}};
    sm->sender = self;
    QueueSent(*target, sm);
    ULONGLONG deadline = timeout == INFINITE ? ~0ULL : Now() + timeout;
    for (;;)
    {
        // Called without the lock, as it takes the same mutex and runs window procedures.
        HandleSent(*self);
        std::unique_lock<std::mutex> lock(self->m_mutex);
        if (sm->done)
            return sm->result;
        // A message that arrived between HandleSent and the lock is handled before the timeout is
        // tested; leaving the scope releases the mutex first.
        if (!self->sent.empty())
            continue;
        if (deadline != ~0ULL && Now() >= deadline)
        {
            // The shared pointer held by the receiver keeps the record alive after this function
            // has returned, so a late Answer still finds 'done' set.
            sm->done = true;  // the answer, if it ever comes, is dropped
            if (timedOut)
                *timedOut = true;
            return 0;
        }
        PlatformClock::WaitUntil(lock, self->m_cv, ClockDue(deadline), [&] { return sm->done || !self->sent.empty(); });
    }
}
}  // namespace

// A send within the thread is a direct call that bypasses the queue, with the WH_CALLWNDPROC and
// WH_CALLWNDPROCRET hooks around it.
LRESULT UiSendSameThread(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Deliver(hwnd, msg, wParam, lParam, true, false);
}

// The call without those hooks, which DispatchMessage uses: retrieved messages have their own
// hook, WH_GETMESSAGE.
LRESULT UiCallWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Deliver(hwnd, msg, wParam, lParam, false, false);
}

void UiKillWindowTimers(CUiQueue& queue, HWND hwnd)
{
    // The timer list is used without the queue's mutex, so only its own thread may change it; a
    // call from another thread does nothing.
    if (queue.threadId != GetCurrentThreadId())
        return;
    queue.timers.erase(std::remove_if(queue.timers.begin(), queue.timers.end(), [&](const CUiTimer& t) { return t.hwnd == hwnd; }),
                       queue.timers.end());
}

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg)
        return FALSE;
    auto queue = UiCurrentQueue();
    if (!PeekCore(*queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg))
        return FALSE;
    // The bookkeeping of a retrieved message happens only when it is really taken, so repeated
    // peeks at the same message do not count it more than once.
    if (wRemoveMsg & PM_REMOVE)
        UiOnMessageRetrieved(*queue, *lpMsg);
    if (HasHooks(WH_GETMESSAGE))
        CallHook(0, WH_GETMESSAGE, HC_ACTION, wRemoveMsg & PM_REMOVE, reinterpret_cast<LPARAM>(lpMsg));
    return TRUE;
}

// Returns -1 for a bad argument, 0 for WM_QUIT and 1 otherwise. A loop that tests only for
// non-zero therefore goes on after an error.
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!lpMsg)
        return -1;
    if (hWnd && hWnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(hWnd))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    auto queue = UiCurrentQueue();
    for (;;)
    {
        // The count must be read before the pass. Read after it, a message arriving in between
        // would already be counted as seen, and the thread would sleep with work waiting.
        unsigned seen = WakeCount(*queue);
        if (PeekCore(*queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE))
        {
            UiOnMessageRetrieved(*queue, *lpMsg);
            if (HasHooks(WH_GETMESSAGE))
                CallHook(0, WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(lpMsg));
            // Read after the hook, which got lpMsg itself: a hook that changes the message also
            // changes whether the loop ends.
            return lpMsg->message != WM_QUIT;
        }
        // A pending hover is neither an arrival nor a timer, so the wait is cut to 20 ms and the
        // next pass calls UiCheckHover again.
        WaitForArrival(*queue, seen, UiHoverPending() ? Now() + 20 : ~0ULL);
    }
}

// Returns at once if a message is already available, even one that was peeked before. After a wait
// it returns without another pass, so a following PeekMessage may still find nothing, for instance
// when the arrival was a sent message.
BOOL WaitMessage()
{
    auto queue = UiCurrentQueue();
    unsigned seen = WakeCount(*queue);
    MSG msg;
    if (PeekCore(*queue, &msg, nullptr, 0, 0, PM_NOREMOVE))
        return TRUE;
    WaitForArrival(*queue, seen, ~0ULL);
    return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds, DWORD)
{
    auto queue = UiCurrentQueue();
    ULONGLONG deadline = dwMilliseconds == INFINITE ? ~0ULL : Now() + dwMilliseconds;
    for (;;)
    {
        unsigned seen = WakeCount(*queue);
        MSG msg;
        // Messages are tested before the handles and win when both are ready. With two handles the
        // answer is WAIT_OBJECT_0 + 2, one past the last handle's index; fWaitAll applies to the
        // handles alone.
        if (PeekCore(*queue, &msg, nullptr, 0, 0, PM_NOREMOVE))
            return WAIT_OBJECT_0 + nCount;
        if (nCount > 0)
        {
            DWORD r = WaitForMultipleObjects(nCount, pHandles, fWaitAll, 0);
            if (r != WAIT_TIMEOUT)
                return r;
        }
        ULONGLONG now = Now();
        // Tested after both checks, so a timeout of 0 still polls messages and handles once.
        if (now >= deadline)
            return WAIT_TIMEOUT;
        // A handle being signalled does not wake the queue, so with handles the wait runs in
        // slices of at most 5 ms, each followed by a new poll. Without handles it can last to the
        // deadline.
        ULONGLONG slice = nCount > 0 ? std::min<ULONGLONG>(deadline, now + 5) : deadline;
        WaitForArrival(*queue, seen, slice);
    }
}

// A snapshot that removes nothing. Both halves of the result carry the same bits, so the low word
// does not tell what is new since the last call.
DWORD GetQueueStatus(UINT flags)
{
    auto queue = UiCurrentQueue();
    UINT status = 0;
    {
        std::lock_guard<std::mutex> lock(queue->m_mutex);
        for (const MSG& m : queue->posted)
        {
            if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
                status |= QS_KEY;
            else if (m.message == WM_MOUSEMOVE)
                status |= QS_MOUSEMOVE;
            else if (m.message >= WM_LBUTTONDOWN && m.message <= WM_MOUSELAST)
                status |= QS_MOUSEBUTTON;
            else
                status |= QS_POSTMESSAGE;
        }
        if (!queue->sent.empty())
            status |= QS_SENDMESSAGE;
    }
    if (UiFindPaintWindow(queue->threadId, nullptr))
        status |= QS_PAINT;
    if (NextTimerDue(*queue) <= Now())
        status |= QS_TIMER;
    status &= flags;
    return MAKELONG(status, status);
}

// Turns a key-down into a character message by a fixed US layout. Keys without a character, such
// as the arrows, give FALSE and post nothing.
BOOL TranslateMessage(const MSG* lpMsg)
{
    if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN))
        return FALSE;
    UINT vk = static_cast<UINT>(lpMsg->wParam);
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    WCHAR ch = 0;
    if (vk >= 'A' && vk <= 'Z')
    {
        if (ctrl)
            ch = static_cast<WCHAR>(vk - 'A' + 1);
        else
            ch = static_cast<WCHAR>((shift != caps) ? vk : vk + 32);
    }
    else if (vk >= '0' && vk <= '9')
        ch = shift ? u")!@#$%^&*("[vk - '0'] : static_cast<WCHAR>(vk);
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        ch = static_cast<WCHAR>('0' + (vk - VK_NUMPAD0));
    else
        switch (vk)
        {
        case VK_SPACE: ch = u' '; break;
        case VK_RETURN: ch = ctrl ? u'\n' : u'\r'; break;  // Ctrl+Enter types a line feed
        case VK_BACK: ch = 8; break;
        case VK_TAB: ch = u'\t'; break;
        case VK_ESCAPE: ch = 27; break;
        case VK_MULTIPLY: ch = u'*'; break;
        case VK_ADD: ch = u'+'; break;
        case VK_SUBTRACT: ch = u'-'; break;
        case VK_DECIMAL: ch = u'.'; break;
        case VK_DIVIDE: ch = u'/'; break;
        case VK_OEM_1: ch = shift ? u':' : u';'; break;
        case VK_OEM_PLUS: ch = shift ? u'+' : u'='; break;
        case VK_OEM_COMMA: ch = shift ? u'<' : u','; break;
        case VK_OEM_MINUS: ch = shift ? u'_' : u'-'; break;
        case VK_OEM_PERIOD: ch = shift ? u'>' : u'.'; break;
        case VK_OEM_2: ch = shift ? u'?' : u'/'; break;
        case VK_OEM_3: ch = shift ? u'~' : u'`'; break;
        case VK_OEM_4: ch = shift ? u'{' : u'['; break;
        case VK_OEM_5: ch = shift ? u'|' : u'\\'; break;
        case VK_OEM_6: ch = shift ? u'}' : u']'; break;
        case VK_OEM_7: ch = shift ? u'"' : u'\''; break;
        default: break;
        }
    if (!ch)
        return FALSE;
    // The character is retrieved next, before input that arrived after its key (posted
    // messages come before input).
    UINT charMessage = lpMsg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // A window of another thread gets the character through the normal post, at the end of that
    // thread's queue.
    if (lpMsg->hwnd && GetWindowThreadProcessId(lpMsg->hwnd, nullptr) != GetCurrentThreadId())
        return PostMessage(lpMsg->hwnd, charMessage, ch, lpMsg->lParam);
    auto queue = UiCurrentQueue();
    {
        std::lock_guard<std::mutex> lock(queue->m_mutex);
        queue->posted.push_front(MSG{lpMsg->hwnd, charMessage, ch, lpMsg->lParam, GetTickCount(), lpMsg->pt});
        queue->wakeCount++;
    }
    UiWakeQueue(*queue);
    return TRUE;
}

namespace
{
// The messages the thread is dispatching, one inside another (UiDispatchDepth).
thread_local int t_dispatchDepth = 0;
}  // namespace

LRESULT DispatchMessage(const MSG* lpMsg)
{
    if (!lpMsg)
        return 0;
    // A guard object, so that each return below, and an exception too, lowers the depth again.
    struct CDispatching
    {
        CDispatching() { ++t_dispatchDepth; }
        ~CDispatching() { --t_dispatchDepth; }
        CDispatching(const CDispatching&) = delete;
        CDispatching& operator=(const CDispatching&) = delete;
    } dispatching;
    // Only a timer with a callback is handled here; one without goes to the window procedure like
    // other messages.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam)
    {
        auto queue = UiCurrentQueue();
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        bool known = false;
        // The timer may have been killed or given another callback after its message was
        // retrieved. The pointer in lParam is called only if a current timer of this thread
        // matches it together with its id and window.
        for (const CUiTimer& t : queue->timers)
            known = known || (t.proc == proc && t.id == lpMsg->wParam && t.hwnd == lpMsg->hwnd);
        if (!known)
            return 0;
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
        return 0;
    }
    // Thread messages have no window procedure to go to; a loop that expects them must handle them
    // before dispatching.
    if (!lpMsg->hwnd)
        return 0;
    if (!IsWindow(lpMsg->hwnd))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (GetWindowThreadProcessId(lpMsg->hwnd, nullptr) != GetCurrentThreadId())
        return 0;
    return UiCallWndProc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

int UiDispatchDepth()
{
    return t_dispatchDepth;
}

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    MSG msg{hWnd, Msg, wParam, lParam, GetTickCount(), {0, 0}};
    if (!hWnd)
    {
        UiQueuePost(*UiCurrentQueue(), msg);
        return TRUE;
    }
    if (hWnd == HWND_BROADCAST)
    {
        // Walks a copy of the window list, so windows may come and go meanwhile. The result is
        // TRUE even if one of them has gone by the time its post is tried.
        for (HWND h : UiTopLevelsCopy())
            PostMessage(h, Msg, wParam, lParam);
        return TRUE;
    }
    std::shared_ptr<CUiQueue> queue = UiPostTableGet(hWnd);
    if (!queue)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    UiQueuePost(*queue, msg);
    return TRUE;
}

BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CUiQueue> queue = UiQueueOfThread(idThread);
    if (!queue)
    {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    UiQueuePost(*queue, MSG{nullptr, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    return TRUE;
}

// The thread and the queue of a window; false (ERROR_INVALID_WINDOW_HANDLE) for an unknown one.
static bool ThreadOfWindow(HWND hWnd, DWORD* pThreadId, std::shared_ptr<CUiQueue>* pQueue)
{
    // The queue is handed out as a shared pointer, so it stays alive after the lock is released
    // even if the window is destroyed.
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLockedOrFail(hWnd);
    if (!w)
        return false;
    *pThreadId = w->threadId;
    *pQueue = w->queue;
    return true;
}

static LRESULT SendWithTimeout(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, DWORD timeout, bool* timedOut)
{
    std::shared_ptr<CUiQueue> target;
    DWORD tid = 0;
    if (!ThreadOfWindow(hWnd, &tid, &target))
        return 0;
    // Within the thread the timeout has no effect: the procedure is called directly and runs to
    // its end.
    if (tid == GetCurrentThreadId())
        return UiSendSameThread(hWnd, Msg, wParam, lParam);
    return SendAcross(target, hWnd, Msg, wParam, lParam, timeout, timedOut);
}

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == HWND_BROADCAST)
    {
        // One window after another, each waited for without limit, so a single thread that does
        // not answer holds up the whole broadcast.
        for (HWND h : UiTopLevelsCopy())
            SendMessage(h, Msg, wParam, lParam);
        return 0;
    }
    return SendWithTimeout(hWnd, Msg, wParam, lParam, INFINITE, nullptr);
}

LRESULT SendMessageTimeout(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT uTimeout, DWORD_PTR* lpdwResult)
{
    bool timedOut = false;
    // Checked up front because a 0 from SendWithTimeout could be either an unknown window or the
    // procedure's own result.
    if (!IsWindow(hWnd))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT r = SendWithTimeout(hWnd, Msg, wParam, lParam, uTimeout, &timedOut);
    if (timedOut)
    {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    // The procedure's result comes back only here; the return value just says that it answered.
    // After a timeout *lpdwResult is left untouched.
    if (lpdwResult)
        *lpdwResult = static_cast<DWORD_PTR>(r);
    return 1;
}

BOOL SendNotifyMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CUiQueue> target;
    DWORD tid = 0;
    if (!ThreadOfWindow(hWnd, &tid, &target))
        return FALSE;
    if (tid == GetCurrentThreadId())
    {
        UiSendSameThread(hWnd, Msg, wParam, lParam);
        return TRUE;
    }
    // No sender is set, so Answer has nobody to wake and the result is lost. The caller does not
    // wait, so what wParam or lParam point to must outlive this call.
    auto sm = std::make_shared<CUiSentMessage>();
    sm->msg = MSG{hWnd, Msg, wParam, lParam, GetTickCount(), {0, 0}};
    sm->notify = true;
    QueueSent(*target, sm);
    return TRUE;
}

BOOL InSendMessage()
{
    return UiCurrentQueue()->inSend > 0;
}

// Releases a waiting sender before the procedure ends. It succeeds once per message, and only for
// one from another thread, since direct sends do not set currentSent.
BOOL ReplyMessage(LRESULT lResult)
{
    auto queue = UiCurrentQueue();
    if (!queue->currentSent || queue->currentSent->done)
        return FALSE;
    Answer(queue->currentSent, lResult);
    return TRUE;
}

void PostQuitMessage(int nExitCode)
{
    auto queue = UiCurrentQueue();
    {
        std::lock_guard<std::mutex> lock(queue->m_mutex);
        // Sets a flag instead of queueing, so a second call before retrieval only replaces the
        // exit code.
        queue->quit = true;
        queue->quitCode = nExitCode;
        queue->wakeCount++;
    }
    UiWakeQueue(*queue);
}

UINT RegisterWindowMessage(LPCWSTR lpString)
{
    if (!lpString || !*lpString)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Names are compared in upper case, so "Foo" and "FOO" give the same id, also on different
    // threads.
    std::u16string key = UiUpper(lpString);
    std::lock_guard<std::mutex> lock(g_atomLock);
    auto it = Atoms().find(key);
    if (it != Atoms().end())
        return it->second;
    // Ids run from 0xC000 to 0xFFFF, 16384 names in all. After that new names get 0, while known
    // ones are still found above.
    if (g_nextMessageAtom > 0xFFFF)
        return 0;
    UINT id = g_nextMessageAtom++;
    Atoms()[key] = id;
    return id;
}

DWORD GetMessageTime()
{
    return UiCurrentQueue()->lastTime;
}

DWORD GetMessagePos()
{
    return UiCurrentQueue()->lastPos;
}

LPARAM GetMessageExtraInfo()
{
    return 0;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    auto queue = UiCurrentQueue();
    if (hWnd)
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        // A window timer can be set only from the window's own thread, as the timer goes into the
        // calling thread's list.
        if (!w || w->threadId != queue->threadId)
        {
            SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    ULONGLONG due = Now() + uElapse;
    // Setting an existing timer again replaces its period and callback and restarts the wait from
    // now, so it does not produce a second entry.
    for (CUiTimer& t : queue->timers)
        if (t.hwnd == hWnd && t.id == nIDEvent)
        {
            t.elapse = uElapse;
            t.proc = lpTimerFunc;
            t.due = due;
            return hWnd ? (nIDEvent ? nIDEvent : 1) : t.id;
        }
    UINT_PTR id = nIDEvent;
    // Without a window the passed id only serves to find an existing timer above. A new one gets a
    // generated id, which the caller must keep for KillTimer.
    if (!hWnd)
        id = g_nextTimerId++;
    queue->timers.push_back(CUiTimer{hWnd, id, uElapse, lpTimerFunc, due, false});
    return hWnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    auto queue = UiCurrentQueue();
    auto& timers = queue->timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const CUiTimer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (it == timers.end())
        return FALSE;
    timers.erase(it);
    return TRUE;
}

HHOOK SetWindowsHookEx(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId)
{
    // Only three kinds of hook are supported, and only for the calling thread; a thread id of 0
    // means that thread here too.
    if (!lpfn || (idHook != WH_CALLWNDPROC && idHook != WH_CALLWNDPROCRET && idHook != WH_GETMESSAGE) ||
        (dwThreadId != 0 && dwThreadId != GetCurrentThreadId()))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HHOOK h = reinterpret_cast<HHOOK>(g_nextHook.fetch_add(4));
    // Put in front, so the newest hook runs first and CallNextHookEx moves on to older ones.
    t_hooks.insert(t_hooks.begin(), CHook{h, idHook, lpfn});
    return h;
}

BOOL UnhookWindowsHookEx(HHOOK hhk)
{
    auto it = std::find_if(t_hooks.begin(), t_hooks.end(), [&](const CHook& h) { return h.handle == hhk; });
    if (it == t_hooks.end())
    {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    t_hooks.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam)
{
    // As the system does, the chain goes on after the hook whose procedure is running: a
    // procedure installed more than once (nested window creations) may pass another
    // installation's handle, which would run the chain's tail again for ever.
    const HHOOK hFrom = t_runningHook != nullptr ? t_runningHook : hhk;
    // With A installed before B the list is [B, A]. B runs first; its call finds index 0 and goes
    // on from 1, which reaches A. If the running hook has removed itself, nothing matches and the
    // chain ends with 0.
    for (size_t i = 0; i < t_hooks.size(); ++i)
        if (t_hooks[i].handle == hFrom)
            return CallHook(i + 1, t_hooks[i].id, nCode, wParam, lParam);
    return 0;
}
