#pragma once

// Answering a kernel-streaming property request: the value copied out, or the size asked for
// (an output of 0 bytes answers ERROR_MORE_DATA with the size needed, a short one
// ERROR_INSUFFICIENT_BUFFER), and an overlapped request finished at once.
// Threads: [any] never blocks.

#include "Win32.h"

BOOL KsAnswerProperty(const void* pValue, DWORD cbValue, LPVOID lpOut, DWORD cbOut, LPDWORD lpBytesReturned,
                      LPOVERLAPPED lpOverlapped);
// Finishes a request at once with an error (or success without data).
BOOL KsAnswerStatus(DWORD dwError, LPOVERLAPPED lpOverlapped);
