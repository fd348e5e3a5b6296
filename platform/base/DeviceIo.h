#pragma once

// Device I/O controls: DeviceIoControl on the handles of device objects (the kernel-streaming
// filters and pins of the audio layer, for one), and the completion of overlapped requests
// that such devices finish later, on a thread of their own.
// A device object derives from CIoControlFile and is reached by CreateFile of its device name
// (RegisterDeviceFileKind). An overlapped request is pending while Internal holds
// STATUS_PENDING; CompleteOverlappedIo stores the result as GetOverlappedResult reads it and
// sets the request's event.
// Threads: [any]. DeviceIoControl may block as long as the device's control does;
// CompleteOverlappedIo never blocks and never allocates.

#include "FileApi.h"

// The results devices answer.
#ifndef ERROR_NOT_READY
#define ERROR_NOT_READY 21L
#endif
#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif
#ifndef ERROR_BUSY
#define ERROR_BUSY 170L
#endif
#ifndef ERROR_OPERATION_ABORTED
#define ERROR_OPERATION_ABORTED 995L
#endif
#ifndef ERROR_DEVICE_NOT_CONNECTED
#define ERROR_DEVICE_NOT_CONNECTED 1167L
#endif
#ifndef ERROR_NOT_FOUND
#define ERROR_NOT_FOUND 1168L
#endif
#ifndef ERROR_SET_NOT_FOUND
#define ERROR_SET_NOT_FOUND 1170L
#endif
#ifndef ERROR_INVALID_USER_BUFFER
#define ERROR_INVALID_USER_BUFFER 1784L
#endif
#ifndef ERROR_NOT_ENOUGH_QUOTA
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#endif

#define METHOD_BUFFERED 0
#define METHOD_IN_DIRECT 1
#define METHOD_OUT_DIRECT 2
#define METHOD_NEITHER 3
#define FILE_ANY_ACCESS 0
#define FILE_READ_ACCESS 0x0001
#define FILE_WRITE_ACCESS 0x0002
#define CTL_CODE(DeviceType, Function, Method, Access) \
    (((DeviceType) << 16) | ((Access) << 14) | ((Function) << 2) | (Method))

class CIoControlFile : public CDeviceFile
{
public:
    // [any] may block. As DeviceIoControl (the handle already checked). A request the device
    // finishes later answers FALSE with ERROR_IO_PENDING after BeginOverlappedIo, and is then
    // finished with CompleteOverlappedIo.
    virtual BOOL IoControl(DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer,
                           DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) = 0;

    // Devices that only answer controls read and write nothing.
    BOOL Read(LPVOID, DWORD, LPDWORD, LPOVERLAPPED) override;
    BOOL Write(LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) override;

protected:
    ~CIoControlFile() override = default;
};

// [any] may block. FALSE with ERROR_INVALID_HANDLE for a handle that names no device object;
// otherwise what the device answers.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);

// [any] never blocks. Marks a request pending and resets its event.
void BeginOverlappedIo(LPOVERLAPPED lpOverlapped);
// [any] never blocks, never allocates. Finishes a request: its status (error 0: success) and
// byte count, then its event is set.
void CompleteOverlappedIo(LPOVERLAPPED lpOverlapped, DWORD dwError, DWORD dwBytes);
// [any] never blocks. The Win32 error of a finished request (0: success; ERROR_IO_INCOMPLETE
// while it is pending).
DWORD OverlappedIoError(const OVERLAPPED* lpOverlapped);
