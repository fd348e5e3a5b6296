#pragma once

// SyntheticInput: mouse and keyboard input for user-interface tests, given as a script of
// events with due times on a manual clock (it is one: see ManualClock.h). An event is given to
// the window layer when its time comes, as a person's input is: the cursor position, the
// button and key states (GetAsyncKeyState at once, GetKeyState as the message is retrieved),
// double clicks and the target window (the capture, the focus or the window under the point)
// are decided then.
//
// The clock moves by itself in three places, so that tests need no threads and no sleeps:
// - a message loop of the window layer that is about to wait on an empty queue (GetMessage,
//   WaitMessage, MsgWaitForMultipleObjects, the modal loops of dialogs and controls) makes the
//   clock move to the next event or to the loop's next timer (or the end of its timed wait),
//   whichever comes first, and the events that have come due are given;
// - Run() pumps the calling thread's messages and, when the queue is empty, moves to the next
//   event, until the script is used up;
// - a timed wait of this thread outside its message loop (Sleep, WaitForSingleObject: the
//   program waiting for its engine's worker, which waits for the next buffer of a card paced by
//   this clock) lets the clock run on a millisecond at a time, about as fast as real time, until
//   the wait ends. No event is given meanwhile: input that comes due waits in the script for
//   the thread's next loop, as a person's input waits for a busy program. Nothing else could
//   move the clock while the thread that moves it is blocked.
// A loop that waits with nothing left to come (no event, no timer) would wait for ever: the
// clock adds a test failure and posts WM_QUIT to that thread, so the loops end.
//
// The clock starts on a whole millisecond, so the script's times fall on the millisecond ticks
// that GetTickCount and timeouts count in. Make it on the thread whose windows get the input,
// before they run; one at a time (it is the installed clock). Windows further along the script
// are named by handle: a window that is gone by then simply is not there for the input, as on
// a screen.
// Threads: [ui] on the thread that made it; other threads' loops never move it.

#include "ManualClock.h"
#include "WinUser.h"

#include <deque>
#include <functional>
#include <mutex>

class SyntheticInput : public ManualClock
{
public:
    SyntheticInput();
    ~SyntheticInput() override;

    // Later events are due ms milliseconds after the events before (the script's time starts
    // at the clock's time when the first event is added, or now).
    SyntheticInput& After(DWORD ms);
    // A mouse message (WM_MOUSEMOVE, WM_*BUTTONDOWN/UP, WM_MOUSEWHEEL) at a point of hwnd's
    // client area (taken to the screen now) or of the screen.
    SyntheticInput& Mouse(UINT msg, HWND hwnd, int x, int y, int wheelDelta = 0);
    SyntheticInput& MouseAtScreen(UINT msg, POINT screen, int wheelDelta = 0);
    // The left button pressed and released there at once.
    SyntheticInput& Click(HWND hwnd, int x, int y);
    // A key pressed (down) or released; pressed and released; pressed with a modifier held.
    SyntheticInput& Key(UINT vk, bool down);
    SyntheticInput& Press(UINT vk);
    SyntheticInput& PressWith(UINT modifier, UINT vk);
    // The keys that type the text on a US keyboard (letters, digits, space and the usual
    // punctuation, Shift where needed).
    SyntheticInput& Type(const char* text);
    // Something the test does at that time (on the clock's thread, with no lock held), such as
    // destroying a window.
    SyntheticInput& Do(std::function<void()> action);

    // Events not given yet.
    size_t Pending() const;
    // How many loops waited with nothing left to come.
    int Stalls() const { return m_stalls; }

    // [ui] Pumps the calling thread's messages (translated and dispatched) and moves on to the
    // next event whenever the queue is empty, until the script is used up and the queue is
    // empty. Stops at WM_QUIT, which stays queued.
    void Run();

    void OnIdle(LONGLONG due) override;
    bool OnBlocked(LONGLONG due) override;

private:
    struct CEvent
    {
        LONGLONG due;
        std::function<void()> give;
    };
    SyntheticInput& Add(std::function<void()> give);
    // Gives the events that have come due; true when any was given.
    bool GiveDue();

    mutable std::mutex m_lock;
    std::deque<CEvent> m_events;  // guarded by m_lock, in due order
    LONGLONG m_scriptTime;        // guarded by m_lock: when the next event added is due
    DWORD m_thread;
    int m_stalls = 0;
};
