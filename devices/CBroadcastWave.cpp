/*
 * Edits a fixed 858-byte record in place, each setter writing at its own offsets. The record
 * starts zeroed; SetRawChunk lays a source file's bytes over it from the start, so it has to come
 * before the setters that refresh the history and origination, or it could overwrite them.
 */
#include "CBroadcastWave.h"

#include "SysTime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CBroadcastWave::CBroadcastWave()
{
    std::memset(m_record, 0, sizeof(m_record));
}

CBroadcastWave::CBroadcastWave(const CBroadcastWave& other)
{
    std::memcpy(m_record, other.m_record, sizeof(m_record));
}

CBroadcastWave& CBroadcastWave::operator=(const CBroadcastWave& other)
{
    if (this != &other)
        std::memcpy(m_record, other.m_record, sizeof(m_record));
    return *this;
}

void CBroadcastWave::SetRawChunk(const void* pBytes, int nLength)
{
    if (!pBytes || nLength <= 0)
        return;
    std::memcpy(m_record, pBytes, std::min(nLength, kSize));
}

HRESULT CBroadcastWave::SetCodingHistory(DWORD dwSampleRate, int nBitsPerSample, int nChannels)
{
    static const char s_szTool[] = "";
    char text[256];
    std::snprintf(text, sizeof(text), "A=PCM,F=%lu,W=%d,M=%s,T=%s", static_cast<unsigned long>(dwSampleRate),
                  nBitsPerSample, nChannels == 2 ? "stereo" : "mono", s_szTool);
    // Clearing all 256 bytes removes the rest of a longer earlier text; snprintf keeps the new one
    // to 255 characters, so a zero still follows it.
    std::memset(m_record + kCodingHistory, 0, 256);
    std::memcpy(m_record + kCodingHistory, text, std::strlen(text));
    return S_OK;
}

HRESULT CBroadcastWave::SetOriginationNow()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return SetOrigination(st);
}

HRESULT CBroadcastWave::SetOrigination(const SYSTEMTIME& st)
{
    // Formatted into scratch texts first, then copied without their terminators.
    char date[32], time[32], digits[32];
    std::snprintf(date, sizeof(date), "%d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
    std::snprintf(time, sizeof(time), "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
    std::snprintf(digits, sizeof(digits), "%02d%02d%02d", st.wHour, st.wMinute, st.wSecond);
    // A terminator would spill into the next field: the date fills 320 to 329 and the time starts
    // at 330.
    std::memcpy(m_record + kOriginationDate, date, std::min<size_t>(std::strlen(date), 10));
    std::memcpy(m_record + kOriginationTime, time, std::min<size_t>(std::strlen(time), 8));
    // 14:05:09 becomes 140509 at bytes 305 to 310.
    std::memcpy(m_record + kOriginatorReference + 17, digits, std::min<size_t>(std::strlen(digits), 6));
    return S_OK;
}
