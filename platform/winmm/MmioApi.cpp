/*
 * Reads RIFF files through a handle that keeps its own position and, after a descend, the bounds
 * of the chunk entered. mmioOpen records the file's length once, and later reads and searches are
 * limited by that figure. A caller typically descends into the RIFF chunk, passes its record as
 * the parent when descending into a subchunk, reads the data, then ascends to reach the next
 * sibling. Only the last chunk entered is remembered, so an ascend does not bring back the
 * parent's bounds.
 */
#include "MmioApi.h"

#include "FileApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

// The open file: its handle, its length when opened, the position, and the chunk that the
// last mmioDescend entered (the bounds reads keep to while inside it).
struct MMIO_HANDLE
{
    HANDLE file = INVALID_HANDLE_VALUE;
    LONGLONG size = 0;
    LONGLONG position = 0;
    bool inChunk = false;
    LONGLONG chunkStart = 0;  // the chunk's data
    LONGLONG chunkEnd = 0;    // the end of its data, within its parent and the file
};

namespace
{
    constexpr LONGLONG kMaxPosition = 0x7FFFFFFF;  // positions are 32-bit LONGs

    // Reads up to count bytes at offset; the bytes read, or -1.
    LONG ReadAt(MMIO_HANDLE* h, LONGLONG offset, void* buffer, LONG count)
    {
        if (count <= 0 || offset >= h->size)
            return 0;
        // The offset goes in the OVERLAPPED record as two 32-bit halves, so a read starts where
        // the handle's position says and not at the system's file pointer.
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD done = 0;
        // End of file reported as an error counts as 0 bytes read, not as a failure.
        if (!ReadFile(h->file, buffer, static_cast<DWORD>(count), &done, &ov))
            return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
        return static_cast<LONG>(done);
    }

    DWORD ReadWord(const BYTE* p)
    {
        // Assembles the bytes lowest first, whatever the alignment of p: 52 49 46 46 (hex) gives
        // 0x46464952, the value of FOURCC_RIFF.
        return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
               (static_cast<DWORD>(p[3]) << 24);
    }

    UINT OpenError(DWORD error)
    {
        switch (error)
        {
        case ERROR_FILE_NOT_FOUND:
            return MMIOERR_FILENOTFOUND;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
            return MMIOERR_PATHNOTFOUND;
        case ERROR_ACCESS_DENIED:
            return MMIOERR_ACCESSDENIED;
        case ERROR_SHARING_VIOLATION:
            return MMIOERR_SHARINGVIOLATION;
        default:
            return MMIOERR_CANNOTOPEN;
        }
    }
}

HMMIO mmioOpen(LPWSTR szFileName, LPMMIOINFO lpmmioinfo, DWORD dwOpenFlags)
{
    auto fail = [&](UINT error) -> HMMIO {
        if (lpmmioinfo)
            lpmmioinfo->wErrorRet = error;
        return nullptr;
    };
    if (dwOpenFlags & (MMIO_WRITE | MMIO_READWRITE | MMIO_CREATE | MMIO_DELETE | MMIO_PARSE | MMIO_EXIST | MMIO_GETTEMP))
        return fail(MMIOERR_CANNOTWRITE);
    if (!szFileName)
        return fail(MMIOERR_CANNOTOPEN);
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // MMIO_COMPAT and MMIO_DENYNONE both take the default branch and keep full sharing.
    switch (dwOpenFlags & 0x70)
    {
    case MMIO_EXCLUSIVE:
        share = 0;
        break;
    case MMIO_DENYWRITE:
        share = FILE_SHARE_READ;
        break;
    case MMIO_DENYREAD:
        share = FILE_SHARE_WRITE;
        break;
    default:
        break;
    }
    HANDLE file = CreateFile(szFileName, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(OpenError(GetLastError()));
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
    {
        CloseHandle(file);
        return fail(MMIOERR_CANNOTOPEN);
    }
    auto* h = new (std::nothrow) MMIO_HANDLE;
    if (!h)
    {
        CloseHandle(file);
        return fail(MMIOERR_OUTOFMEMORY);
    }
    h->file = file;
    h->size = size.QuadPart;
    if (lpmmioinfo)
    {
        lpmmioinfo->wErrorRet = 0;
        lpmmioinfo->hmmio = h;
    }
    return h;
}

MMRESULT mmioClose(HMMIO hmmio, UINT wFlags)
{
    UNREFERENCED_PARAMETER(wFlags);
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    BOOL closed = CloseHandle(hmmio->file);
    // The record is freed even when CloseHandle fails, so the handle must not be used again
    // whatever the result.
    delete hmmio;
    return closed ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch)
{
    if (!hmmio || cch < 0 || (!pch && cch > 0))
        return -1;
    LONGLONG end = hmmio->size;
    if (hmmio->inChunk && hmmio->position >= hmmio->chunkStart && hmmio->position < hmmio->chunkEnd)
        end = hmmio->chunkEnd;
    // The position may lie past the end, since mmioSeek and mmioAscend do not compare it with the
    // file's length; the clamp to 0 makes such a read return 0.
    LONGLONG available = std::max<LONGLONG>(0, end - hmmio->position);
    LONG count = static_cast<LONG>(std::min<LONGLONG>(cch, available));
    LONG done = ReadAt(hmmio, hmmio->position, pch, count);
    if (done > 0)
        hmmio->position += done;
    return done;
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin)
{
    if (!hmmio)
        return -1;
    LONGLONG base;
    switch (iOrigin)
    {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = hmmio->position;
        break;
    case SEEK_END:
        base = hmmio->size;
        break;
    default:
        return -1;
    }
    // The sum is 64-bit, so it cannot wrap before the range check. The chunk bounds stay as they
    // are: seeking back into the chunk makes them apply to reads again.
    LONGLONG target = base + lOffset;
    if (target < 0 || target > kMaxPosition)
        return -1;
    hmmio->position = target;
    return static_cast<LONG>(target);
}

MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO lpck, LPCMMCKINFO lpckParent, UINT wFlags)
{
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    if (!lpck)
        return MMSYSERR_INVALPARAM;
    LONGLONG end = std::min(hmmio->size, kMaxPosition);
    // A parent's cksize counts from dwDataOffset, form type included: a RIFF chunk at 0 with size
    // 36 has data offset 8 and ends at 44. The 64-bit sum keeps a huge declared size from
    // wrapping.
    if (lpckParent)
        end = std::min<LONGLONG>(end, static_cast<LONGLONG>(lpckParent->dwDataOffset) + lpckParent->cksize);
    FOURCC wantId = 0;
    if (wFlags & MMIO_FINDRIFF)
        wantId = FOURCC_RIFF;
    else if (wFlags & MMIO_FINDLIST)
        wantId = FOURCC_LIST;
    else if (wFlags & MMIO_FINDCHUNK)
        wantId = lpck->ckid;
    const bool searching = (wFlags & (MMIO_FINDRIFF | MMIO_FINDLIST | MMIO_FINDCHUNK)) != 0;
    const bool wantForm = (wFlags & (MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;

    LONGLONG at = hmmio->position;
    while (at + 8 <= end)
    {
        BYTE header[12];
        if (ReadAt(hmmio, at, header, 8) != 8)
            return MMIOERR_CANNOTREAD;
        FOURCC id = ReadWord(header);
        DWORD size = ReadWord(header + 4);
        bool isForm = id == FOURCC_RIFF || id == FOURCC_LIST;
        bool formFits = at + 12 <= end;
        FOURCC form = 0;
        if (isForm && formFits)
        {
            if (ReadAt(hmmio, at + 8, header + 8, 4) != 4)
                return MMIOERR_CANNOTREAD;
            form = ReadWord(header + 8);
        }
        bool match = !searching || (id == wantId && (!wantForm || (formFits && form == lpck->fccType)));
        // A RIFF or LIST chunk without room for its form type is not entered, even when no search
        // flag was given.
        if (match && (!isForm || formFits))
        {
            lpck->ckid = id;
            lpck->cksize = size;
            lpck->fccType = isForm ? form : 0;
            lpck->dwDataOffset = static_cast<DWORD>(at + 8);
            lpck->dwFlags = 0;
            hmmio->position = at + 8 + (isForm ? 4 : 0);
            hmmio->inChunk = true;
            hmmio->chunkStart = at + 8;
            // A declared size that runs past the parent or the file is cut here, while
            // lpck->cksize keeps the declared figure.
            hmmio->chunkEnd = std::min(at + 8 + static_cast<LONGLONG>(size), end);
            return MMSYSERR_NOERROR;
        }
        if (!searching)
            break;
        // Steps over the whole chunk, so chunks nested in a skipped LIST are not searched. With
        // size 5 at offset 12 the next header is at 12 + 8 + 5 + 1 = 26.
        at += 8 + static_cast<LONGLONG>(size) + (size & 1);
    }
    // The last step may overshoot, hence the cut to end; the outer max keeps a position already
    // beyond end from moving backwards. Without a search flag at has not moved, so the position
    // stays.
    hmmio->position = std::max(hmmio->position, std::min(at, end));
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO lpck, UINT wFlags)
{
    UNREFERENCED_PARAMETER(wFlags);
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    if (!lpck)
        return MMSYSERR_INVALPARAM;
    // Computed from the record alone, wherever reading stopped: data offset 20 and size 5 give 26,
    // pad byte included.
    LONGLONG after = static_cast<LONGLONG>(lpck->dwDataOffset) + lpck->cksize + (lpck->cksize & 1);
    if (after > kMaxPosition)
        return MMIOERR_CANNOTSEEK;
    hmmio->position = after;
    hmmio->inChunk = false;
    return MMSYSERR_NOERROR;
}
