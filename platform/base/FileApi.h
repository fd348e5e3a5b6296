#pragma once

// Files: CreateFile handles (kernel objects over POSIX descriptors) with Windows share modes
// enforced within this process, positioned ("overlapped") reads and writes that complete at
// once, 64-bit file pointers, attributes, times, searches, folders and temporary files.
// Every path is a Windows-style path mapped by HostPathFromWindows (docs/paths.md).
// Threads: [any]. Calls that touch the disk may block; none may be made on the render path.
// Locks: one process-wide lock guards the table of open files (share modes); it is held only
// around the table, never across I/O.

#include "WinTypes.h"
#include "WinError.h"
#include "KernelObject.h"

#ifndef ERROR_BAD_NETPATH
#define ERROR_BAD_NETPATH 53L
#endif
#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif

// Access rights.
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define SYNCHRONIZE 0x00100000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
#define FILE_READ_DATA 0x0001
#define FILE_LIST_DIRECTORY 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_READ_EA 0x0008
#define FILE_WRITE_EA 0x0010
#define FILE_EXECUTE 0x0020
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100

// Share modes.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// Creation dispositions.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Attributes.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_SPARSE_FILE 0x00000200
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800
#define FILE_ATTRIBUTE_OFFLINE 0x00001000
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000
#define FILE_ATTRIBUTE_ENCRYPTED 0x00004000
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))

// Flags. NO_BUFFERING moves a regular file's data past the system cache (O_DIRECT) where the
// file system allows it, and through the cache where it refuses (tmpfs); a request whose
// address, offset or length is off the device's block size is carried out through the cache
// instead of failing. WRITE_THROUGH makes each write durable before it returns (O_DSYNC).
#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_OVERLAPPED 0x40000000
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000

// File pointer.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_FILE_SIZE (static_cast<DWORD>(0xFFFFFFFF))
#define INVALID_SET_FILE_POINTER (static_cast<DWORD>(-1))

// MoveFileEx.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

// The status an OVERLAPPED record holds in Internal.
#define STATUS_PENDING 0x00000103
#define STATUS_END_OF_FILE 0xC0000011

struct OVERLAPPED
{
    ULONG_PTR Internal;      // the status of the request
    ULONG_PTR InternalHigh;  // the bytes transferred
    union
    {
        struct
        {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        LPVOID Pointer;
    };
    HANDLE hEvent;  // set when the request completes (optional)
};
typedef OVERLAPPED* LPOVERLAPPED;

struct WIN32_FIND_DATA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATA WIN32_FIND_DATAW;
typedef WIN32_FIND_DATA* LPWIN32_FIND_DATA;
typedef WIN32_FIND_DATA* PWIN32_FIND_DATA;
typedef WIN32_FIND_DATA* LPWIN32_FIND_DATAW;
static_assert(sizeof(WIN32_FIND_DATA) == 592, "WIN32_FIND_DATA keeps the Windows layout");
static_assert(offsetof(WIN32_FIND_DATA, cFileName) == 44);

struct WIN32_FILE_ATTRIBUTE_DATA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
typedef WIN32_FILE_ATTRIBUTE_DATA* LPWIN32_FILE_ATTRIBUTE_DATA;
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);

enum GET_FILEEX_INFO_LEVELS
{
    GetFileExInfoStandard,
    GetFileExMaxInfoLevel
};

// What a handle's file is: its attributes, times, size, link count, and the volume and index
// that name it on this machine (the same pair is the same file or folder).
struct BY_HANDLE_FILE_INFORMATION
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
typedef BY_HANDLE_FILE_INFORMATION* LPBY_HANDLE_FILE_INFORMATION;
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, dwVolumeSerialNumber) == 28);

// Handles. [any] may block.
// With CREATE_ALWAYS or OPEN_ALWAYS on an existing file GetLastError() answers
// ERROR_ALREADY_EXISTS after success, else 0. A request that conflicts with the share mode of
// another handle of this process on the same file fails with ERROR_SHARING_VIOLATION (and
// truncates nothing). A read-only file is not opened for writing (ERROR_ACCESS_DENIED).
HANDLE CreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                  LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                  DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// With an OVERLAPPED record the transfer happens at its offset and completes before the call
// returns: Internal and InternalHigh are filled, hEvent is set and TRUE returned (a handle
// opened without FILE_FLAG_OVERLAPPED also moves its file pointer past the bytes). A read at
// or past the end with a record fails with ERROR_HANDLE_EOF; without one it succeeds with 0
// bytes. A write on a full disk fails with ERROR_DISK_FULL.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);
// The result of a request made with lpOverlapped (always complete here).
BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred, BOOL bWait);
// Nothing is ever pending here: TRUE for any open handle.
BOOL CancelIo(HANDLE hFile);

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
// [any] may block. A folder's handle is opened with FILE_FLAG_BACKUP_SEMANTICS.
BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime);
// Sets the access and write times (a null pointer leaves a time alone); the creation time of
// a file cannot be set here and is ignored.
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime);

// Byte-range locks (LockFileEx flags). A lock belongs to the handle that took it: another handle,
// in this process or another, conflicts with it; it goes when the handle is closed or the
// process ends. The range starts at the record's Offset and OffsetHigh.
#define LOCKFILE_FAIL_IMMEDIATELY 0x00000001
#define LOCKFILE_EXCLUSIVE_LOCK 0x00000002
// [any] may block (never with LOCKFILE_FAIL_IMMEDIATELY, which fails with ERROR_LOCK_VIOLATION
// while another handle holds a conflicting lock). lpOverlapped is required.
BOOL LockFileEx(HANDLE hFile, DWORD dwFlags, DWORD dwReserved, DWORD nNumberOfBytesToLockLow,
                DWORD nNumberOfBytesToLockHigh, LPOVERLAPPED lpOverlapped);
// [any] never blocks. Releases what this handle locked in the range.
BOOL UnlockFileEx(HANDLE hFile, DWORD dwReserved, DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh,
                  LPOVERLAPPED lpOverlapped);

// Names. [any] may block.
BOOL DeleteFile(LPCWSTR lpFileName);
BOOL MoveFile(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
BOOL MoveFileEx(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
BOOL CopyFile(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
// Read-only (no owner write permission), hidden (a name starting with '.') and directory
// come from the file; other attributes are not kept. A plain file answers NORMAL.
DWORD GetFileAttributes(LPCWSTR lpFileName);
BOOL GetFileAttributesEx(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);
// Only FILE_ATTRIBUTE_READONLY has an effect (it takes away or gives back write permission).
BOOL SetFileAttributes(LPCWSTR lpFileName, DWORD dwFileAttributes);
BOOL CreateDirectory(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL RemoveDirectory(LPCWSTR lpPathName);

// Searches: '*' and '?' match without regard to case; "*.*" matches every name. "." and ".."
// are listed as Windows lists them. [any] may block.
HANDLE FindFirstFile(LPCWSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData);
// The search with its options: the information level is ignored (the whole record is filled);
// FindExSearchLimitToDirectories leaves out what the folder listing already knows is no folder,
// without looking at it (as on Windows only a hint: the caller still checks the attributes).
enum FINDEX_INFO_LEVELS
{
    FindExInfoStandard,
    FindExInfoBasic,
    FindExInfoMaxInfoLevel
};
enum FINDEX_SEARCH_OPS
{
    FindExSearchNameMatch,
    FindExSearchLimitToDirectories,
    FindExSearchLimitToDevices
};
#define FIND_FIRST_EX_CASE_SENSITIVE 0x00000001
#define FIND_FIRST_EX_LARGE_FETCH 0x00000002
HANDLE FindFirstFileEx(LPCWSTR lpFileName, FINDEX_INFO_LEVELS fInfoLevelId, LPVOID lpFindFileData,
                       FINDEX_SEARCH_OPS fSearchOp, LPVOID lpSearchFilter, DWORD dwAdditionalFlags);
BOOL FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// Folders and temporary files. Buffers follow the Windows rules: the length without the NUL
// on success, the size needed (with the NUL) when the buffer is too small.
DWORD GetTempPath(DWORD nBufferLength, LPWSTR lpBuffer);
// uUnique 0: makes a new empty file with a unique name and returns the number used; else only
// forms the name. 0 on failure. The result is at most MAX_PATH characters.
UINT GetTempFileName(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
DWORD GetCurrentDirectory(DWORD nBufferLength, LPWSTR lpBuffer);
BOOL SetCurrentDirectory(LPCWSTR lpPathName);
DWORD GetFullPathName(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
BOOL GetDiskFreeSpaceEx(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                        PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);

// The classic form: the sizes in units of 512-byte sectors; counts above 32 bits are capped.
BOOL GetDiskFreeSpace(LPCWSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                      LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters);

// Drives (docs/paths.md): C is this machine's root; another letter is there when its folder
// exists under the drive folder. A drive's root, or any folder on it (as a mounted folder is
// asked on Windows), is classed by the file system mounted there: disk file systems
// DRIVE_FIXED (DRIVE_REMOVABLE when the block device says it is removable), optical ones
// DRIVE_CDROM, network ones DRIVE_REMOTE, memory ones DRIVE_RAMDISK, the kernel's own (proc,
// sysfs, devices) DRIVE_UNKNOWN, and a missing folder DRIVE_NO_ROOT_DIR. C's root is at least
// DRIVE_FIXED. Network paths ("\\server\share") answer DRIVE_REMOTE.
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6
UINT GetDriveType(LPCWSTR lpRootPathName);
DWORD GetLogicalDrives();

// Handles that ReadFile, WriteFile and CloseHandle accept besides files: the objects behind
// the device names "\\.\<kind>\..." (mailslots, for one). The owner of a kind registers an
// opener once; CreateFile hands such a name, whole, to the opener of its kind.
class CDeviceFile : public CKernelObject
{
public:
    // [any] may block. As ReadFile and WriteFile (the arguments are already checked).
    virtual BOOL Read(LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                      LPOVERLAPPED lpOverlapped) = 0;
    virtual BOOL Write(LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                       LPOVERLAPPED lpOverlapped) = 0;

protected:
    ~CDeviceFile() override = default;
};
typedef HANDLE (*PFN_OPEN_DEVICE_FILE)(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                       DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes);
// [any] never blocks. kind is the name after "\\.\" ("mailslot"), compared without regard to
// case; a null opener removes the kind.
void RegisterDeviceFileKind(LPCWSTR kind, PFN_OPEN_DEVICE_FILE open);

// Times. FILETIME counts 100 ns from 1 January 1601 (UTC).
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);

// The W names.
inline HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    return CreateFile(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                      dwFlagsAndAttributes, hTemplateFile);
}
inline BOOL DeleteFileW(LPCWSTR lpFileName)
{
    return DeleteFile(lpFileName);
}
inline BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName)
{
    return MoveFile(lpExistingFileName, lpNewFileName);
}
inline BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags)
{
    return MoveFileEx(lpExistingFileName, lpNewFileName, dwFlags);
}
inline BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists)
{
    return CopyFile(lpExistingFileName, lpNewFileName, bFailIfExists);
}
inline DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    return GetFileAttributes(lpFileName);
}
inline BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    return SetFileAttributes(lpFileName, dwFileAttributes);
}
inline BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes)
{
    return CreateDirectory(lpPathName, lpSecurityAttributes);
}
inline BOOL RemoveDirectoryW(LPCWSTR lpPathName)
{
    return RemoveDirectory(lpPathName);
}
inline HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData)
{
    return FindFirstFile(lpFileName, lpFindFileData);
}
inline BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData)
{
    return FindNextFile(hFindFile, lpFindFileData);
}
inline DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    return GetTempPath(nBufferLength, lpBuffer);
}
inline UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName)
{
    return GetTempFileName(lpPathName, lpPrefixString, uUnique, lpTempFileName);
}
inline DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    return GetCurrentDirectory(nBufferLength, lpBuffer);
}
inline DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart)
{
    return GetFullPathName(lpFileName, nBufferLength, lpBuffer, lpFilePart);
}
inline UINT GetDriveTypeW(LPCWSTR lpRootPathName)
{
    return GetDriveType(lpRootPathName);
}
inline BOOL GetDiskFreeSpaceW(LPCWSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                              LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters)
{
    return GetDiskFreeSpace(lpRootPathName, lpSectorsPerCluster, lpBytesPerSector, lpNumberOfFreeClusters,
                            lpTotalNumberOfClusters);
}
inline BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes)
{
    return GetDiskFreeSpaceEx(lpDirectoryName, lpFreeBytesAvailableToCaller, lpTotalNumberOfBytes,
                              lpTotalNumberOfFreeBytes);
}
