/*
 * Finishes property requests in one step, reporting the result through the return value, the last
 * error and, when given, the OVERLAPPED.
 */
#include "KsProperty.h"

#include <cstring>

BOOL KsAnswerStatus(DWORD dwError, LPOVERLAPPED lpOverlapped)
{
    if (lpOverlapped)
    {
        BeginOverlappedIo(lpOverlapped);
        CompleteOverlappedIo(lpOverlapped, dwError, 0);
    }
    SetLastError(dwError);
    return dwError == ERROR_SUCCESS;
}

BOOL KsAnswerProperty(const void* pValue, DWORD cbValue, LPVOID lpOut, DWORD cbOut, LPDWORD lpBytesReturned,
                      LPOVERLAPPED lpOverlapped)
{
    DWORD error = ERROR_SUCCESS;
    // For an 88-byte value, 0 bytes of output asks for the size, 64 is too short and 88 gets the
    // copy; an empty value succeeds without a buffer.
    if (cbOut == 0 && cbValue != 0)
        error = ERROR_MORE_DATA;
    else if (cbOut < cbValue || (!lpOut && cbValue))
        error = ERROR_INSUFFICIENT_BUFFER;
    else if (cbValue)
        std::memcpy(lpOut, pValue, cbValue);
    // The size needed, or the bytes written.
    if (lpBytesReturned)
        *lpBytesReturned = cbValue;
    if (lpOverlapped)
    {
        BeginOverlappedIo(lpOverlapped);
        CompleteOverlappedIo(lpOverlapped, error, cbValue);
    }
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
