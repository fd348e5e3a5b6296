#pragma once

// The multimedia timer: its capabilities, the period requests, the periodic and one-shot
// timer events, and the millisecond clock.
//
// Each timer event runs on a thread of its own at time-critical priority (as far as the
// system allows, see SetThreadPriority) and sleeps to absolute deadlines on the monotonic
// clock (or the clock a test installed, see PlatformClock.h): a periodic event is due at start + n x period, so late callbacks do not make it
// drift; when it falls more than a whole period behind it skips the missed ticks.
// timeKillEvent waits for a callback in flight to return, except when it is called from that
// callback itself: then the event simply ends after the callback.
// The period requests (timeBeginPeriod/timeEndPeriod) are counted and checked; the system's
// timers are already fine-grained, so they change nothing else.

#include "WinTypes.h"
#include "MMResult.h"

struct TIMECAPS
{
    UINT wPeriodMin;
    UINT wPeriodMax;
};
typedef TIMECAPS* PTIMECAPS;
typedef TIMECAPS* LPTIMECAPS;

typedef void(CALLBACK TIMECALLBACK)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
typedef TIMECALLBACK* LPTIMECALLBACK;

#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000
#define TIME_KILL_SYNCHRONOUS 0x0100

// [any] never blocks. The millisecond clock, on the scale of GetTickCount.
DWORD timeGetTime();

// [any] never blocks. wPeriodMin 1 ms, wPeriodMax 1,000,000 ms. TIMERR_NOCANDO for a null
// pointer or a size below sizeof(TIMECAPS).
MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc);

// [any] never blocks. TIMERR_NOCANDO for a period outside the capabilities, or an end without
// a matching begin.
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);

// [any] may block briefly (starts the event's thread). Calls lpTimeProc(id, 0, dwUser, 0, 0)
// on the event's thread after uDelay ms, and every uDelay ms with TIME_PERIODIC. uResolution
// is accepted and not used. Returns the event's id (never 0), or 0 for a delay outside the
// capabilities, a null callback, callback kinds other than TIME_CALLBACK_FUNCTION, or when no
// thread can be started.
MMRESULT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent);

// [any] may block (until a callback in flight returns, unless called from inside it).
// MMSYSERR_INVALPARAM for an id that names no live event (a one-shot event that has fired
// is gone).
MMRESULT timeKillEvent(UINT uTimerID);
