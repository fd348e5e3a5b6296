// An idle message loop while the presenter shows a window on a real display. The program runs
// on a clock of its own that moves to each due time the loop is about to wait for (as a test's
// clock driving a user interface does), so the counts below are of wakes, not of time:
//   - with a 100 ms timer the loop wakes about once per tick (not every few milliseconds to
//     poll the display), does not read the display's pointer while no input comes, has SDL
//     read the display's events only now and then (not at each of its looks at its queue) and
//     presents no frame while nothing is drawn;
//   - with no timer it waits without a limit, and a message posted from another thread ends
//     that wait.
// Prints the counts. Exit code 0 when all holds, 1 when not, 2 without a display, 3 when a step
// did not come within 30 seconds.

#include "PlatformClock.h"
#include "Presenter.h"
#include "WinUser.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
const UINT_PTR kTickTimer = 1;
const UINT kTickMs = 100;
const int kMeasuredTicks = 50;
const UINT kEndMessage = WM_APP + 1;

// Moves to the due time of each wait the loop is about to begin; one without a limit is
// counted and left to the display and the queue.
class CSteppingClock : public IPlatformClock
{
public:
    LONGLONG Now() override
    {
        return m_now.load();
    }
    void OnIdle(LONGLONG due) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_idles;
        m_changed.notify_all();
        if (due == PlatformClock::kNever)
        {
            ++m_unbounded;
            return;
        }
        if (due > m_now.load())
            m_now.store(due);
    }
    long Idles()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_idles;
    }
    std::atomic<LONGLONG> m_now{PlatformClock::SystemNow()};
    std::mutex m_lock;
    std::condition_variable m_changed;
    long m_idles = 0;      // guarded by m_lock
    long m_unbounded = 0;  // guarded by m_lock
    bool m_over = false;   // guarded by m_lock
};

CSteppingClock g_clock;

MORVANE_PRESENTER_COUNTS Counts()
{
    MORVANE_PRESENTER_COUNTS c{};
    MorvanePresenterCounts(&c);
    return c;
}

bool RealTimeOver(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start > std::chrono::seconds(30);
}
}  // namespace

int main()
{
    PlatformClock::Install(&g_clock);
    if (!MorvaneStartPresenter())
    {
        PlatformClock::Install(nullptr);
        std::printf("no display\n");
        return 2;
    }
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = u"IdleTest";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClass(&wc);
    // Away from the display's pointer (the middle of the screen), which gives no input then.
    HWND hwnd = CreateWindowEx(0, u"IdleTest", u"Morvane Idle Test", WS_POPUP | WS_VISIBLE, 20, 20, 200, 150, nullptr, nullptr,
                               nullptr, nullptr);
    if (hwnd == nullptr)
        return 1;
    SetTimer(hwnd, kTickTimer, kTickMs, nullptr);
    const auto start = std::chrono::steady_clock::now();
    int result = 3;
    int ticks = 0;
    int measuredFrom = -1;
    long idles0 = 0;
    MORVANE_PRESENTER_COUNTS base{};
    MSG msg;
    // The ticks: once the window is on the display, 50 of them are counted.
    while (result == 3 && !RealTimeOver(start) && GetMessage(&msg, nullptr, 0, 0))
    {
        DispatchMessage(&msg);
        if (msg.message != WM_TIMER || msg.wParam != kTickTimer)
            continue;
        ++ticks;
        const MORVANE_PRESENTER_COUNTS now = Counts();
        if (measuredFrom < 0 && now.ullPresents > 0 && ticks >= 5)
        {
            measuredFrom = ticks;
            idles0 = g_clock.Idles();
            base = now;
        }
        else if (measuredFrom >= 0 && ticks - measuredFrom == kMeasuredTicks)
        {
            const long idles = g_clock.Idles() - idles0;
            const ULONGLONG reads = now.ullPointerReads - base.ullPointerReads;
            const ULONGLONG presents = now.ullPresents - base.ullPresents;
            std::printf("%d ticks: %ld waits, %llu pumps, %llu pointer reads, %llu frames presented\n", kMeasuredTicks, idles,
                        static_cast<unsigned long long>(now.ullPumps - base.ullPumps), static_cast<unsigned long long>(reads),
                        static_cast<unsigned long long>(presents));
            // A wait per tick, and a few for what the display sends as the window settles.
            if (idles > 2 * kMeasuredTicks + 10)
                std::printf("the idle loop woke more often than its timer\n");
            // No input comes: the pointer is not read (a stray move would give at most its
            // short follow-up of reads).
            if (reads > 25)
                std::printf("the idle loop read the display's pointer\n");
            // Nothing is drawn: nothing is presented (a frame or two for what the display
            // sends as the window settles).
            if (presents > 2)
                std::printf("the presenter presented frames while nothing was drawn\n");
            // The display sends nothing: SDL reads its events about once a second of the
            // clock (every tenth tick), not at each of the loop's two looks per tick.
            const ULONGLONG pumps = now.ullPumps - base.ullPumps;
            if (pumps > kMeasuredTicks / 2)
                std::printf("SDL read the display's events while the display sent nothing\n");
            result = idles > 2 * kMeasuredTicks + 10 || reads > 25 || presents > 2 || pumps > kMeasuredTicks / 2 ? 1 : 0;
        }
    }
    if (result != 0)
    {
        if (result == 3)
            std::printf("the ticks did not come (%d)\n", ticks);
        DestroyWindow(hwnd);
        MorvaneStopPresenter();
        PlatformClock::Install(nullptr);
        return result;
    }

    // No timer: the loop waits without a limit; another thread's post ends the wait.
    KillTimer(hwnd, kTickTimer);
    bool received = false;
    const long idlesBefore = g_clock.Idles();
    {
        std::lock_guard<std::mutex> hold(g_clock.m_lock);
        g_clock.m_unbounded = 0;
    }
    std::thread poster([&] {
        std::unique_lock<std::mutex> hold(g_clock.m_lock);
        // A loop that waits with a limit goes on waking (its clock moves each time) and never
        // returns a message: 1000 waits say so.
        g_clock.m_changed.wait_for(hold, std::chrono::seconds(20),
                                   [&] { return g_clock.m_unbounded > 0 || g_clock.m_idles - idlesBefore > 1000 || g_clock.m_over; });
        if (g_clock.m_over)
            return;
        if (g_clock.m_unbounded == 0)
        {
            std::printf("with no timer the loop still waited with a limit (%ld waits)\n", g_clock.m_idles - idlesBefore);
            std::fflush(stdout);
            std::_Exit(1);
        }
        hold.unlock();
        PostMessage(hwnd, kEndMessage, 0, 0);
        hold.lock();
        // A loop that does not wake for the post never comes back to say so.
        if (!g_clock.m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return received; }))
        {
            std::printf("a post from another thread did not end the wait\n");
            std::fflush(stdout);
            std::_Exit(1);
        }
    });
    result = 3;
    while (result == 3 && GetMessage(&msg, nullptr, 0, 0))
    {
        DispatchMessage(&msg);
        if (msg.message == kEndMessage)
        {
            std::lock_guard<std::mutex> hold(g_clock.m_lock);
            received = true;
            result = 0;
            g_clock.m_changed.notify_all();
        }
    }
    {
        std::lock_guard<std::mutex> hold(g_clock.m_lock);
        g_clock.m_over = true;
        g_clock.m_changed.notify_all();
    }
    poster.join();
    if (result == 0)
        std::printf("with no timer the loop waited without a limit until the post\n");
    DestroyWindow(hwnd);
    MorvaneStopPresenter();
    PlatformClock::Install(nullptr);
    return result;
}
