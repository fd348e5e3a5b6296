/*
 * Moves exact byte counts through an IStream in pieces, so that 64-bit lengths work with its
 * 32-bit calls. Reading and writing stop at the first piece that fails or comes up short, which
 * leaves the stream part way. GrooveSkip asks GrooveBytesLeft first, then seeks, and falls back on
 * GrooveReadExact when the seek fails.
 */
#include "GrooveStreamIO.h"

#include <algorithm>

namespace
{
    // The stream calls move at most this many bytes at a time (their counts are 32-bit).
    constexpr ULONGLONG kStep = 0x40000000;
}

HRESULT GrooveReadExact(IStream* pStream, void* pv, ULONGLONG cb)
{
    if (!pStream || (!pv && cb))
        return E_POINTER;
    BYTE* p = static_cast<BYTE*>(pv);
    while (cb > 0)
    {
        const ULONG n = static_cast<ULONG>(std::min(cb, kStep));
        ULONG got = 0;
        HRESULT hr = pStream->Read(p, n, &got);
        if (FAILED(hr))
            return hr;
        if (got != n)
            return E_FAIL;
        p += n;
        cb -= n;
    }
    return S_OK;
}

HRESULT GrooveWriteExact(IStream* pStream, const void* pv, ULONGLONG cb)
{
    if (!pStream || (!pv && cb))
        return E_POINTER;
    const BYTE* p = static_cast<const BYTE*>(pv);
    while (cb > 0)
    {
        const ULONG n = static_cast<ULONG>(std::min(cb, kStep));
        ULONG put = 0;
        HRESULT hr = pStream->Write(p, n, &put);
        if (FAILED(hr))
            return hr;
        if (put != n)
            return E_FAIL;
        p += n;
        cb -= n;
    }
    return S_OK;
}

HRESULT GrooveSkip(IStream* pStream, ULONGLONG cb)
{
    if (!pStream)
        return E_POINTER;
    if (cb == 0)
        return S_OK;
    // Seeking past the end of a stream can succeed, so the length is checked here. An unknown
    // length of ~0 passes, and the reads below then find the end.
    if (cb > GrooveBytesLeft(pStream))
        return E_FAIL;
    LARGE_INTEGER move{};
    move.QuadPart = static_cast<LONGLONG>(cb);
    if (SUCCEEDED(pStream->Seek(move, STREAM_SEEK_CUR, nullptr)))
        return S_OK;
    BYTE buffer[4096];
    while (cb > 0)
    {
        const ULONGLONG n = std::min<ULONGLONG>(cb, sizeof(buffer));
        HRESULT hr = GrooveReadExact(pStream, buffer, n);
        if (FAILED(hr))
            return hr;
        cb -= n;
    }
    return S_OK;
}

ULONGLONG GrooveBytesLeft(IStream* pStream)
{
    if (!pStream)
        return 0;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER here{}, end{};
    if (FAILED(pStream->Seek(zero, STREAM_SEEK_CUR, &here)))
        return ~0ULL;
    if (FAILED(pStream->Seek(zero, STREAM_SEEK_END, &end)))
        return ~0ULL;
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(here.QuadPart);
    // The probe has moved the stream to its end. If it cannot go back, 0 makes GrooveSkip refuse a
    // step instead of going on from the wrong place.
    if (FAILED(pStream->Seek(back, STREAM_SEEK_SET, nullptr)))
        return 0;
    return end.QuadPart > here.QuadPart ? end.QuadPart - here.QuadPart : 0;
}
