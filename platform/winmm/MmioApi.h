#pragma once

// Multimedia file I/O (mmio): reading RIFF files chunk by chunk. Files are opened for reading
// only (the program builds the files it writes itself); paths are Windows-style paths mapped
// as every file path is (docs/paths.md).
//
// Our own rules, beyond the call shapes:
// - A chunk of odd size is followed by one pad byte; searches step over it.
// - A search never leaves the parent chunk given to mmioDescend, nor the file: a chunk whose
//   8-byte header does not fit there is not found.
// - mmioRead never passes the end of the chunk that the last mmioDescend entered (nor the end
//   of its parent, nor the file) while the position lies inside that chunk; elsewhere it stops
//   at the end of the file. mmioAscend leaves the chunk.
// - The sizes a chunk header declares are reported as they stand: a caller that must trust
//   a size checks it against what a read delivers.
// Threads: [any] may block; one handle is used by one thread at a time.

#include "WinTypes.h"
#include "MMResult.h"

typedef DWORD FOURCC;
struct MMIO_HANDLE;
typedef MMIO_HANDLE* HMMIO;
typedef char* HPSTR;

#define mmioFOURCC(ch0, ch1, ch2, ch3)                                                                   \
    (static_cast<FOURCC>(static_cast<BYTE>(ch0)) | (static_cast<FOURCC>(static_cast<BYTE>(ch1)) << 8) | \
     (static_cast<FOURCC>(static_cast<BYTE>(ch2)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(ch3)) << 24))

#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')

// A chunk: its id, the size of its data, the form type of a RIFF or LIST chunk, and the file
// offset of its data (for RIFF and LIST the offset of the form type).
struct MMCKINFO
{
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};
typedef MMCKINFO* LPMMCKINFO;
typedef const MMCKINFO* LPCMMCKINFO;
static_assert(sizeof(MMCKINFO) == 20);

// The open record: only wErrorRet is used (the reason a mmioOpen failed).
struct MMIOINFO
{
    DWORD dwFlags;
    FOURCC fccIOProc;
    void* pIOProc;
    UINT wErrorRet;
    HANDLE htask;
    LONG cchBuffer;
    HPSTR pchBuffer;
    HPSTR pchNext;
    HPSTR pchEndRead;
    HPSTR pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
};
typedef MMIOINFO* LPMMIOINFO;

// mmioOpen flags. Only reading is offered: MMIO_WRITE, MMIO_READWRITE, MMIO_CREATE and the
// other modes fail with MMIOERR_CANNOTWRITE. MMIO_ALLOCBUF is accepted (reads are buffered by
// the system); the share flags become share modes.
#define MMIO_READ 0x00000000
#define MMIO_WRITE 0x00000001
#define MMIO_READWRITE 0x00000002
#define MMIO_COMPAT 0x00000000
#define MMIO_EXCLUSIVE 0x00000010
#define MMIO_DENYWRITE 0x00000020
#define MMIO_DENYREAD 0x00000030
#define MMIO_DENYNONE 0x00000040
#define MMIO_CREATE 0x00001000
#define MMIO_PARSE 0x00000100
#define MMIO_DELETE 0x00000200
#define MMIO_EXIST 0x00004000
#define MMIO_ALLOCBUF 0x00010000
#define MMIO_GETTEMP 0x00020000

// mmioDescend flags.
#define MMIO_FINDCHUNK 0x0010
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040

#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_UNBUFFERED (MMIOERR_BASE + 10)
#define MMIOERR_PATHNOTFOUND (MMIOERR_BASE + 11)
#define MMIOERR_ACCESSDENIED (MMIOERR_BASE + 12)
#define MMIOERR_SHARINGVIOLATION (MMIOERR_BASE + 13)
#define MMIOERR_INVALIDFILE (MMIOERR_BASE + 16)

// [any] may block. Opens a file for reading; null on failure, the reason in
// lpmmioinfo->wErrorRet when a record is given.
HMMIO mmioOpen(LPWSTR szFileName, LPMMIOINFO lpmmioinfo, DWORD dwOpenFlags);
inline HMMIO mmioOpenW(LPWSTR szFileName, LPMMIOINFO lpmmioinfo, DWORD dwOpenFlags)
{
    return mmioOpen(szFileName, lpmmioinfo, dwOpenFlags);
}

// [any] may block. MMSYSERR_INVALHANDLE for a null handle.
MMRESULT mmioClose(HMMIO hmmio, UINT wFlags);

// [any] may block. Reads at most cch bytes at the position (see the rules above); the bytes
// read (0 at the end), or -1 on failure.
LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch);

// [any] may block. iOrigin SEEK_SET (0), SEEK_CUR (1) or SEEK_END (2); the new position, or -1
// (a position before the start of the file, or past 2^31 - 1).
LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin);

// [any] may block. Without flags enters the chunk at the position; with MMIO_FINDCHUNK finds
// the next chunk of id lpck->ckid, with MMIO_FINDRIFF / MMIO_FINDLIST the next RIFF / LIST
// chunk of form type lpck->fccType, searching from the position to the end of lpckParent (or
// of the file). On success lpck describes the chunk and the position is its data (past the
// form type for RIFF and LIST); MMIOERR_CHUNKNOTFOUND when the search ends, leaving the
// position at the end of the search range.
MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO lpck, LPCMMCKINFO lpckParent, UINT wFlags);

// [any] may block. Moves past the chunk (and its pad byte) and leaves it.
MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO lpck, UINT wFlags);
