/*
 * Gives the audio block all-or-nothing reads and writes on the project stream, and builds
 * length-prefixed strings on them. Each operation works at the stream's current position and moves
 * it, so callers save a place with Tell and return with SeekTo. A null stream makes them fail
 * instead of crash.
 */
#include "CAudioBlockContext.h"

#include "AudioFileResults.h"
#include "ComApi.h"
#include "TextApi.h"

#include <vector>

namespace
{
    // The largest string byte count an audio block may hold.
    constexpr DWORD kMaxStringBytes = 65534;
}

CString CAudioBlockContext::GetStreamPath() const
{
    if (!m_strPath.IsEmpty())
        return m_strPath;
    // Flag 0 asks Stat for the name too, which the stream allocates and the caller must free with
    // CoTaskMemFree.
    STATSTG stat{};
    if (!m_pStream || FAILED(m_pStream->Stat(&stat, 0)))
        return CString();
    CString path(stat.pwcsName ? stat.pwcsName : u"");
    if (stat.pwcsName)
        CoTaskMemFree(stat.pwcsName);
    return path;
}

HRESULT CAudioBlockContext::Write(const void* pData, ULONG cb)
{
    ULONG written = 0;
    // A stream may report success after writing fewer bytes, so the count is checked as well.
    if (!m_pStream || FAILED(m_pStream->Write(pData, cb, &written)) || written != cb)
        return E_AUD_WRITE_FAILED;
    return S_OK;
}

HRESULT CAudioBlockContext::Read(void* pData, ULONG cb)
{
    ULONG read = 0;
    if (!m_pStream || FAILED(m_pStream->Read(pData, cb, &read)) || read != cb)
        return E_AUD_READ_FAILED;
    return S_OK;
}

HRESULT CAudioBlockContext::Tell(ULONGLONG* pullPosition)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    if (!m_pStream || FAILED(m_pStream->Seek(zero, STREAM_SEEK_CUR, &position)))
        return E_AUD_SEEK_FAILED;
    *pullPosition = position.QuadPart;
    return S_OK;
}

HRESULT CAudioBlockContext::SeekTo(ULONGLONG ullPosition)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(ullPosition);
    if (!m_pStream || FAILED(m_pStream->Seek(to, STREAM_SEEK_SET, nullptr)))
        return E_AUD_SEEK_FAILED;
    return S_OK;
}

ULONGLONG CAudioBlockContext::BytesLeft()
{
    ULONGLONG position = 0;
    STATSTG stat{};
    // Tell runs first and fails on a null stream, which keeps the Stat call from being reached.
    // The 0 returned on failure makes ReadString refuse any non-empty string.
    if (FAILED(Tell(&position)) || FAILED(m_pStream->Stat(&stat, STATFLAG_NONAME)))
        return 0;
    // A position beyond the end gives 0; the unsigned subtraction would wrap to a huge count.
    return stat.cbSize.QuadPart > position ? stat.cbSize.QuadPart - position : 0;
}

HRESULT CAudioBlockContext::WriteString(LPCWSTR psz)
{
    if (!psz || !*psz)
        return WriteDword(0);
    BOOL bLossy = FALSE;
    // This call only measures: the length -1 counts the NUL, so "abc" gives 4. Nothing reaches the
    // stream until the text has passed the checks.
    const int cb = WideCharToMultiByte(CP_ACP, 0, psz, -1, nullptr, 0, nullptr, &bLossy);
    if (cb <= 0 || bLossy || static_cast<DWORD>(cb) > kMaxStringBytes)
        return E_AUD_WRITE_FAILED;
    std::vector<char> bytes(static_cast<size_t>(cb));
    WideCharToMultiByte(CP_ACP, 0, psz, -1, bytes.data(), cb, nullptr, nullptr);
    HRESULT hr = WriteDword(static_cast<DWORD>(cb));
    if (SUCCEEDED(hr))
        hr = Write(bytes.data(), static_cast<ULONG>(cb));
    return hr;
}

HRESULT CAudioBlockContext::ReadString(CString* pText)
{
    DWORD cb = 0;
    HRESULT hr = ReadDword(&cb);
    if (FAILED(hr))
        return hr;
    if (cb == 0)
    {
        pText->Empty();
        return S_OK;
    }
    // Checked before the buffer is allocated, so a damaged count cannot ask for gigabytes.
    if (cb > kMaxStringBytes || cb > BytesLeft())
        return E_AUD_INVALID_WAVE;
    // The extra zero byte ends the text even when the stored bytes hold no NUL.
    std::vector<char> bytes(cb + 1, '\0');
    hr = Read(bytes.data(), cb);
    if (FAILED(hr))
        return hr;
    std::vector<WCHAR> wide(cb + 1, 0);
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), -1, wide.data(), static_cast<int>(cb + 1));
    *pText = wide.data();
    return S_OK;
}
