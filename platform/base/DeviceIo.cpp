/*
 * Passes device controls to the object behind a handle and keeps the state of overlapped requests
 * in the request itself. A device calls BeginOverlappedIo before it answers that a request is
 * pending and CompleteOverlappedIo when the work is done. OverlappedIoError turns the stored
 * status back into a Win32 error.
 */
#include "DeviceIo.h"

#include "FileInternal.h"
#include "Synch.h"

namespace
{
    HANDLE EventOf(const OVERLAPPED* lpOverlapped)
    {
        // The low bit of hEvent only tells Windows to skip a completion port.
        return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(lpOverlapped->hEvent) & ~uintptr_t{1});
    }
}

BOOL CIoControlFile::Read(LPVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

BOOL CIoControlFile::Write(LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped)
{
    if (lpBytesReturned)
        *lpBytesReturned = 0;
    CKernelRef<CIoControlFile> device(hDevice);
    if (!device)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return device->IoControl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, lpBytesReturned,
                             lpOverlapped);
}

void BeginOverlappedIo(LPOVERLAPPED lpOverlapped)
{
    lpOverlapped->Internal = STATUS_PENDING;
    lpOverlapped->InternalHigh = 0;
    // Without the reset, a wait on this request could return at once on the signal of an earlier
    // one.
    if (HANDLE event = EventOf(lpOverlapped))
        ResetEvent(event);
}

void CompleteOverlappedIo(LPOVERLAPPED lpOverlapped, DWORD dwError, DWORD dwBytes)
{
    // The event comes last, so a thread released by it finds both byte count and status in place.
    lpOverlapped->InternalHigh = dwBytes;
    // The error must fit in 16 bits, because OverlappedIoError masks with 0xFFFF: 995 (0x3E3) is
    // stored below the failure bits and comes back as 995.
    lpOverlapped->Internal = dwError ? (kStatusFailed | dwError) : 0;
    if (HANDLE event = EventOf(lpOverlapped))
        SetEvent(event);
}

DWORD OverlappedIoError(const OVERLAPPED* lpOverlapped)
{
    const ULONG_PTR status = lpOverlapped->Internal;
    if (status == 0)
        return ERROR_SUCCESS;
    if (status == STATUS_PENDING)
        return ERROR_IO_INCOMPLETE;
    if ((status & 0xF0000000) == kStatusFailed)
        return static_cast<DWORD>(status & 0xFFFF);
    return ERROR_INVALID_PARAMETER;
}
