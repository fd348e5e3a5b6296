#pragma once

#include "Win32.h"

// CBroadcastWave: the body of a wave file's "bext" chunk (EBU Broadcast Wave extension with a
// 256-byte coding history), kept so that it survives when a file is read and a new one written
// from it. Before a header is written the coding history and the origination date and time are
// refreshed; every other field keeps what the source file had.
// Ownership: owned by its wave file (copied, never shared).
// Threads: one thread at a time, with its wave file.
class CBroadcastWave
{
public:
    static constexpr int kSize = 858;  // the record, always written whole
    static constexpr int kDescription = 0;
    static constexpr int kOriginator = 256;
    static constexpr int kOriginatorReference = 288;  // its time (6 digits) lies at offset 17 of it
    static constexpr int kOriginationDate = 320;
    static constexpr int kOriginationTime = 330;
    static constexpr int kTimeReferenceLow = 338;
    static constexpr int kTimeReferenceHigh = 342;
    static constexpr int kVersion = 346;
    static constexpr int kUmid = 348;
    static constexpr int kReserved = 412;
    static constexpr int kCodingHistory = 602;

    CBroadcastWave();
    CBroadcastWave(const CBroadcastWave& other);
    CBroadcastWave& operator=(const CBroadcastWave& other);
    virtual ~CBroadcastWave() = default;

    // Copies the first min(length, 858) bytes of a chunk body into the record (a longer chunk
    // is cut, a shorter one leaves the rest as it was); nothing for null or length <= 0.
    void SetRawChunk(const void* pBytes, int nLength);
    // "A=PCM,F=<rate>,W=<bits>,M=<stereo|mono>,T=<tool>" at the coding history; the tool text
    // of this system is empty. S_OK.
    HRESULT SetCodingHistory(DWORD dwSampleRate, int nBitsPerSample, int nChannels);
    // The local date ("%d-%02d-%02d") and time ("%02d:%02d:%02d") into their fields and the
    // time's six digits into the originator reference, without terminators. S_OK.
    HRESULT SetOriginationNow();
    // The same for a given moment.
    HRESULT SetOrigination(const SYSTEMTIME& st);

    const BYTE* GetRecord() const { return m_record; }
    BYTE* GetRecord() { return m_record; }

private:
    BYTE m_record[kSize];
};
static_assert(CBroadcastWave::kCodingHistory + 256 == CBroadcastWave::kSize);
