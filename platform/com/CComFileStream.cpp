#include "CComFileStream.h"

#include "ComApi.h"
#include "TextApi.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    HRESULT FromErrno(int error, HRESULT fallback)
    {
        switch (error)
        {
        case ENOENT: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case ENOTDIR: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        case EACCES:
        case EPERM:
        case EROFS: return E_ACCESSDENIED;
        case ENOSPC: return STG_E_MEDIUMFULL;
        case ENOMEM: return E_OUTOFMEMORY;
        default: return fallback;
        }
    }

    // Seconds and nanoseconds since 1970 as 100-ns intervals since 1601.
    FILETIME ToFileTime(const timespec& ts)
    {
        uint64_t ticks = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
        return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    }
}

CComFileStream::CComFileStream(int fd, std::u16string name, DWORD mode) : m_fd(fd), m_name(std::move(name)), m_mode(mode) {}

CComFileStream::~CComFileStream()
{
    ::close(m_fd);
}

HRESULT CComFileStream::Open(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm)
{
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    if (!pszFile || !*pszFile)
        return E_INVALIDARG;
    std::u16string name = pszFile;
    std::u16string local = name;
    for (char16_t& c : local)
    {
        if (c == u'\\')
            c = u'/';
    }
    int flags = O_CLOEXEC;
    switch (grfMode & 3)
    {
    case STGM_WRITE: flags |= O_WRONLY; break;
    case STGM_READWRITE: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    if (grfMode & STGM_CREATE)
        flags |= O_CREAT | O_TRUNC;
    int fd = ::open(ToUtf8(local).c_str(), flags, 0644);
    if (fd < 0)
        return FromErrno(errno, E_FAIL);
    auto* stream = new (std::nothrow) CComFileStream(fd, name, grfMode);
    if (!stream)
    {
        ::close(fd);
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
        ssize_t n = ::read(m_fd, static_cast<BYTE*>(pv) + done, cb - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FromErrno(errno, STG_E_READFAULT);
        if (n == 0)
            break;
        done += static_cast<ULONG>(n);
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
        ssize_t n = ::write(m_fd, static_cast<const BYTE*>(pv) + done, cb - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FromErrno(errno, STG_E_WRITEFAULT);
        done += static_cast<ULONG>(n);
        if (pcbWritten)
            *pcbWritten = done;
    }
    return S_OK;
}

HRESULT CComFileStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    int whence;
    switch (dwOrigin)
    {
    case STREAM_SEEK_SET: whence = SEEK_SET; break;
    case STREAM_SEEK_CUR: whence = SEEK_CUR; break;
    case STREAM_SEEK_END: whence = SEEK_END; break;
    default: return STG_E_INVALIDFUNCTION;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    off_t position = ::lseek(m_fd, static_cast<off_t>(dlibMove.QuadPart), whence);
    if (position < 0)
        return STG_E_INVALIDFUNCTION;
    if (plibNewPosition)
        plibNewPosition->QuadPart = static_cast<ULONGLONG>(position);
    return S_OK;
}

HRESULT CComFileStream::SetSize(ULARGE_INTEGER libNewSize)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (::ftruncate(m_fd, static_cast<off_t>(libNewSize.QuadPart)) != 0)
        return FromErrno(errno, STG_E_WRITEFAULT);
    return S_OK;
}

HRESULT CComFileStream::Commit(DWORD)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if ((m_mode & 3) != STGM_READ && ::fsync(m_fd) != 0)
        return FromErrno(errno, STG_E_WRITEFAULT);
    return S_OK;
}

HRESULT CComFileStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    std::memset(pstatstg, 0, sizeof *pstatstg);
    struct stat st;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (::fstat(m_fd, &st) != 0)
            return FromErrno(errno, STG_E_ACCESSDENIED);
    }
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(st.st_size);
    pstatstg->mtime = ToFileTime(st.st_mtim);
    pstatstg->ctime = ToFileTime(st.st_ctim);
    pstatstg->atime = ToFileTime(st.st_atim);
    pstatstg->grfMode = m_mode;
    if (!(grfStatFlag & STATFLAG_NONAME))
    {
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
