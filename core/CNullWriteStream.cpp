/*
 * Measures how much a writer would produce by moving a position through Write and Seek and
 * remembering the furthest point reached, without keeping any bytes. Stat and GetSize report that
 * furthest point. Reading is not supported.
 */
#include "CNullWriteStream.h"

#include <cstring>

HRESULT CNullWriteStream::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream)
    {
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOTIMPL;
}

ULONG CNullWriteStream::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG CNullWriteStream::Release()
{
    return static_cast<ULONG>(InterlockedDecrement(&m_cRef));
}

HRESULT CNullWriteStream::Read(void*, ULONG, ULONG*)
{
    return E_NOTIMPL;
}

// Reports all bytes as written, so the writer carries on as with a real stream. Overwriting does
// not count twice: after 100 bytes, a seek to 20 and a write of 10, the position is 30 and the
// size still 100.
HRESULT CNullWriteStream::Write(const void*, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = cb;
    m_ullPosition += cb;
    if (m_ullPosition > m_ullSize)
        m_ullSize = m_ullPosition;
    return S_OK;
}

// The new position must be asked for; a null pointer is refused before anything moves.
HRESULT CNullWriteStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    if (!plibNewPosition)
        return STG_E_INVALIDPOINTER;
    LONGLONG base;
    switch (dwOrigin)
    {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(m_ullPosition);
        break;
    case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(m_ullSize);
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = base + dlibMove.QuadPart;
    // A target before the start is refused and the position stays.
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    m_ullPosition = static_cast<ULONGLONG>(target);
    // Seeking past the end enlarges the size at once, even if nothing is written there.
    if (m_ullPosition > m_ullSize)
        m_ullSize = m_ullPosition;
    plibNewPosition->QuadPart = m_ullPosition;
    return S_OK;
}

HRESULT CNullWriteStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    std::memset(pstatstg, 0, sizeof(*pstatstg));
    // The name is allocated with CoTaskMemAlloc and belongs to the caller, who frees it; with
    // STATFLAG_NONAME it stays null.
    if (!(grfStatFlag & STATFLAG_NONAME))
    {
        static const WCHAR kName[] = u"NullWriteStream";
        pstatstg->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(kName)));
        if (!pstatstg->pwcsName)
            return E_OUTOFMEMORY;
        std::memcpy(pstatstg->pwcsName, kName, sizeof(kName));
    }
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = m_ullSize;
    return S_OK;
}
