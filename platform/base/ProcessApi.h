#pragma once

// Processes: starting a program (CreateProcess) and waiting for it to end.
//
// A program is started with posix_spawn of the file itself: no shell, the program's path as
// its only argument, the given working folder, and no handle of this process but the standard
// input, output and error. The process handle is a waitable kernel object, signalled when the
// process ends; GetExitCodeProcess answers STILL_ACTIVE until then. The ended process is
// reaped by the layer, so none is left behind, whether or not anyone waits for it.
// Threads: [any]; CreateProcess may block briefly (until the program runs or fails to).

#include "KernelObject.h"
#include "Threads.h"
#include "WinError.h"
#include "WinTypes.h"

#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif
#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

#define DEBUG_PROCESS 0x00000001
#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_NO_WINDOW 0x08000000

#define STARTF_USESHOWWINDOW 0x00000001

struct STARTUPINFO
{
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFO* LPSTARTUPINFO;

struct PROCESS_INFORMATION
{
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// [any] may block briefly. Starts the program lpApplicationName (a path in the program's form,
// docs/paths.md) in lpCurrentDirectory (null: this process's current folder). The program gets
// its path as its only argument: a command line other than null or empty is refused
// (ERROR_NOT_SUPPORTED), as are inherited handles (bInheritHandles) and creation flags beyond
// the window and console ones (ERROR_INVALID_PARAMETER); the environment is this process's
// (lpEnvironment must be null). lpStartupInfo is read for nothing but its size. On success
// lpProcessInformation receives two handles of the process (hThread stands for its first
// thread and is signalled with it), each to be closed, and the process id in both id fields.
// FALSE with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND (no such program or folder),
// ERROR_ACCESS_DENIED (not executable), ERROR_BAD_EXE_FORMAT, or ERROR_NOT_ENOUGH_MEMORY.
BOOL CreateProcess(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                   LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                   LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFO lpStartupInfo,
                   LPPROCESS_INFORMATION lpProcessInformation);

// [any] never blocks. STILL_ACTIVE while the process runs, then its exit code (128 + the
// signal's number when a signal ended it).
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);

// [any] never blocks. The process id of a process handle, 0 with ERROR_INVALID_HANDLE.
DWORD GetProcessId(HANDLE hProcess);
