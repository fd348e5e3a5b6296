#pragma once

// The render throttle's wake: while the engine is overloaded, the render pass waits a little
// before a window, holding its locks (the transport's lock A, the document's graph lock, lock B
// and the audio renderer's lock). It waits on this program-wide auto-reset event with the pause
// as its time-out, so a thread that must wait for one of those locks sets the event first and
// the pass goes on at once, leaving the locks when its buffer is done.
// Threads: [any]. The event is made by the first call of GetRenderThrottleEvent (the transport
// makes it at its creation, before any render thread runs) and lives as long as the program.

#include "Win32.h"

// [any] never blocks after the first call, which makes the event. Null when it cannot be made.
HANDLE GetRenderThrottleEvent();

// [any] never blocks. Sets the event: a throttle wait in progress, or the next one, ends at once.
void WakeRenderThrottle();

// [any] may block. Enters the section (null: nothing). When another thread holds it, the render
// throttle is woken first, then the call waits, counted among the waiters until it holds it.
void EnterRenderSharedLock(CRITICAL_SECTION* pSection);

// [any] never blocks. The threads now waiting in EnterRenderSharedLock. While there are any, the
// render pass neither waits in its throttle nor takes its locks again: it gives the buffer up as
// silence, as it does when a lock is busy, so that a waiter is never kept out by passes that
// follow each other closely (an overloaded engine renders back to back).
LONG GetRenderSharedLockWaiters();
