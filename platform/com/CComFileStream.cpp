/*
 * Implements a stream directly on a file handle. Open translates the stream mode into CreateFile
 * arguments and hands the handle to a new object, whose destructor closes it. Read, Write, Seek
 * and SetSize share the handle's single file position, so each takes the lock for its whole
 * sequence of file calls. Failures of those calls are mostly turned into stream results by
 * FromLastError, which has to run before another call replaces the last error.
 */
#include "CComFileStream.h"

#include "ComApi.h"
#include "FileApi.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace
{
    // The stream result of the last error of a file call: a full disk is STG_E_MEDIUMFULL,
    // other causes keep their Win32 error so that the caller can tell them apart.
    HRESULT FromLastError(HRESULT fallback)
    {
        const DWORD dwError = GetLastError();
        switch (dwError)
        {
        // Converting error 0 would give S_OK and report a failed call as a success, so the
        // caller's fallback is used.
        case ERROR_SUCCESS: return fallback;
        case ERROR_DISK_FULL: return STG_E_MEDIUMFULL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return E_OUTOFMEMORY;
        default: return HRESULT_FROM_WIN32(dwError);
        }
    }

    // The CreateFile share mode of a stream mode's sharing flags (none given: deny none).
    DWORD ShareMode(DWORD grfMode)
    {
        // The sharing flags form one field of values, not independent bits, so they are masked and
        // compared as a whole.
        switch (grfMode & 0x70)
        {
        case STGM_SHARE_EXCLUSIVE: return 0;
        case STGM_SHARE_DENY_WRITE: return FILE_SHARE_READ;
        case STGM_SHARE_DENY_READ: return FILE_SHARE_WRITE;
        default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
        }
    }
}

CComFileStream::CComFileStream(HANDLE hFile, std::u16string name, DWORD mode)
    : m_hFile(hFile), m_name(std::move(name)), m_mode(mode)
{
}

CComFileStream::~CComFileStream()
{
    CloseHandle(m_hFile);
}

HRESULT CComFileStream::Open(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm)
{
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    if (!pszFile || !*pszFile)
        return E_INVALIDARG;
    DWORD dwAccess;
    // The access mode is the low two bits; anything but write or read-write opens for reading.
    switch (grfMode & 3)
    {
    case STGM_WRITE: dwAccess = GENERIC_WRITE; break;
    case STGM_READWRITE: dwAccess = GENERIC_READ | GENERIC_WRITE; break;
    default: dwAccess = GENERIC_READ; break;
    }
    // STGM_CREATE empties a file that already exists; without it a missing file is an error.
    const DWORD dwDisposition = (grfMode & STGM_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE hFile = CreateFile(pszFile, dwAccess, ShareMode(grfMode), nullptr, dwDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FromLastError(E_FAIL);
    auto* stream = new (std::nothrow) CComFileStream(hFile, pszFile, grfMode);
    if (!stream)
    {
        // No stream object exists to close the handle, so it is closed here.
        CloseHandle(hFile);
        return E_OUTOFMEMORY;
    }
    *ppstm = stream;
    return S_OK;
}

HRESULT CComFileStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    ULONG done = 0;
    while (done < cb)
    {
        DWORD n = 0;
        if (!ReadFile(m_hFile, static_cast<BYTE*>(pv) + done, cb - done, &n, nullptr))
            return FromLastError(STG_E_READFAULT);
        // End of file is not an error: with 60 bytes left, a request for 100 returns S_OK and a
        // count of 60, so callers must check the count.
        if (n == 0)
            break;
        done += n;
        if (pcbRead)
            *pcbRead = done;
    }
    return S_OK;
}

HRESULT CComFileStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    ULONG done = 0;
    while (done < cb)
    {
        DWORD n = 0;
        if (!WriteFile(m_hFile, static_cast<const BYTE*>(pv) + done, cb - done, &n, nullptr))
            return FromLastError(STG_E_WRITEFAULT);
        // Without this, a write that makes no progress would loop forever.
        if (n == 0)
            return STG_E_WRITEFAULT;
        done += n;
        // Updated after each piece, so the count is right even when a later piece fails.
        if (pcbWritten)
            *pcbWritten = done;
    }
    return S_OK;
}

HRESULT CComFileStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    DWORD dwMethod;
    switch (dwOrigin)
    {
    case STREAM_SEEK_SET: dwMethod = FILE_BEGIN; break;
    case STREAM_SEEK_CUR: dwMethod = FILE_CURRENT; break;
    case STREAM_SEEK_END: dwMethod = FILE_END; break;
    default: return STG_E_INVALIDFUNCTION;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    LARGE_INTEGER position = {};
    if (!SetFilePointerEx(m_hFile, dlibMove, &position, dwMethod))
        return STG_E_INVALIDFUNCTION;
    if (plibNewPosition)
        plibNewPosition->QuadPart = static_cast<ULONGLONG>(position.QuadPart);
    return S_OK;
}

HRESULT CComFileStream::SetSize(ULARGE_INTEGER libNewSize)
{
    // The file calls take a signed 64-bit position, and a larger size would turn negative.
    if (libNewSize.QuadPart > static_cast<ULONGLONG>(INT64_MAX))
        return STG_E_INVALIDFUNCTION;
    std::lock_guard<std::mutex> lock(m_lock);
    // SetEndOfFile cuts at the file pointer, which stays where it was.
    LARGE_INTEGER zero = {};
    LARGE_INTEGER current = {};
    // A move of zero from the current position just reports where the pointer is.
    if (!SetFilePointerEx(m_hFile, zero, &current, FILE_CURRENT))
        return FromLastError(STG_E_WRITEFAULT);
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(libNewSize.QuadPart);
    HRESULT hr = S_OK;
    if (!SetFilePointerEx(m_hFile, size, nullptr, FILE_BEGIN) || !SetEndOfFile(m_hFile))
        hr = FromLastError(STG_E_WRITEFAULT);
    // Restored after a failure too. The result is already in hr, so this call cannot alter it, and
    // the position may now lie beyond the new end.
    SetFilePointerEx(m_hFile, current, nullptr, FILE_BEGIN);
    return hr;
}

HRESULT CComFileStream::Commit(DWORD)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A read-only stream has nothing to flush, and FlushFileBuffers needs write access.
    if ((m_mode & 3) != STGM_READ && !FlushFileBuffers(m_hFile))
        return FromLastError(STG_E_WRITEFAULT);
    return S_OK;
}

HRESULT CComFileStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    // Cleared first, so pwcsName stays null when the name is not requested or a later step fails.
    std::memset(pstatstg, 0, sizeof *pstatstg);
    LARGE_INTEGER size = {};
    FILETIME created = {}, accessed = {}, written = {};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!GetFileSizeEx(m_hFile, &size) || !GetFileTime(m_hFile, &created, &accessed, &written))
            return FromLastError(STG_E_ACCESSDENIED);
    }
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
    pstatstg->mtime = written;
    pstatstg->ctime = created;
    pstatstg->atime = accessed;
    pstatstg->grfMode = m_mode;
    if (!(grfStatFlag & STATFLAG_NONAME))
    {
        // Allocated with the COM task allocator because the caller takes ownership and releases it
        // with CoTaskMemFree; the extra character is the terminator.
        auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc((m_name.size() + 1) * sizeof(OLECHAR)));
        if (!name)
            return STG_E_INSUFFICIENTMEMORY;
        std::memcpy(name, m_name.c_str(), (m_name.size() + 1) * sizeof(OLECHAR));
        pstatstg->pwcsName = name;
    }
    return S_OK;
}

HRESULT CComFileStream::Clone(IStream** ppstm)
{
    if (ppstm)
        *ppstm = nullptr;
    return E_NOTIMPL;
}

HRESULT SHCreateStreamOnFile(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm)
{
    return CComFileStream::Open(pszFile, grfMode, ppstm);
}
