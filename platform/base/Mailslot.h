#pragma once

// Mailslots: one-way message channels between the processes of one user. The reader creates a
// mailslot "\\.\mailslot\<name>" (CreateMailslot) and reads whole messages from it; a writer
// opens the same name with CreateFile (GENERIC_WRITE, OPEN_EXISTING) and writes messages.
// Here a mailslot is a Unix datagram socket in the user's private runtime folder
// ($XDG_RUNTIME_DIR/morvane, else /tmp/morvane-<uid>): names compare without regard to case,
// a read takes exactly one message (its boundaries kept), a write never blocks: it fails when
// the reader's queue is full (ERROR_NOT_ENOUGH_QUOTA) or the reader is gone
// (ERROR_BROKEN_PIPE). CreateFile of a mailslot nobody reads fails with ERROR_FILE_NOT_FOUND.
// Only local names; the domain forms ("\\*\mailslot\...") are not supported.
// Threads: [any]. CreateMailslot and CreateFile may block briefly; a read waits up to the
// mailslot's read time-out; a write never blocks.

#include "DeviceIo.h"

#ifndef ERROR_BROKEN_PIPE
#define ERROR_BROKEN_PIPE 109L
#endif
#ifndef ERROR_SEM_TIMEOUT
#define ERROR_SEM_TIMEOUT 121L
#endif

#define MAILSLOT_WAIT_FOREVER (static_cast<DWORD>(-1))
#define MAILSLOT_NO_MESSAGE (static_cast<DWORD>(-1))

// [any] may block briefly. lpName is "\\.\mailslot\<name>". nMaxMessageSize 0: any size
// (longer messages are read and dropped otherwise); lReadTimeout in ms, 0 or
// MAILSLOT_WAIT_FOREVER. INVALID_HANDLE_VALUE with ERROR_ALREADY_EXISTS when a process of the
// user reads that mailslot already, ERROR_INVALID_NAME for another kind of name.
HANDLE CreateMailslot(LPCWSTR lpName, DWORD nMaxMessageSize, DWORD lReadTimeout,
                      LPSECURITY_ATTRIBUTES lpSecurityAttributes);
inline HANDLE CreateMailslotW(LPCWSTR lpName, DWORD nMaxMessageSize, DWORD lReadTimeout,
                              LPSECURITY_ATTRIBUTES lpSecurityAttributes)
{
    return CreateMailslot(lpName, nMaxMessageSize, lReadTimeout, lpSecurityAttributes);
}

// [any] never blocks. Of a mailslot's reading handle: the largest message, the size of the
// next message (MAILSLOT_NO_MESSAGE when none waits), the messages waiting (1 when at least
// one does: the count is not kept) and the read time-out. Any pointer may be null.
BOOL GetMailslotInfo(HANDLE hMailslot, LPDWORD lpMaxMessageSize, LPDWORD lpNextSize, LPDWORD lpMessageCount,
                     LPDWORD lpReadTimeout);
// [any] never blocks.
BOOL SetMailslotInfo(HANDLE hMailslot, DWORD lReadTimeout);
