#pragma once

#include "WinTypes.h"

// CMidiByteParser: turns the byte stream of one MIDI input port into whole messages, as a
// MIDI input device delivers them.
// - Channel messages keep running status: data bytes after a complete message repeat its
//   status. System common messages (0xF1 to 0xF6) and System Exclusive clear it.
// - Real-time bytes (0xF8, 0xFA to 0xFC, 0xFE, 0xFF) are messages of their own, delivered at
//   once, also in the middle of another message or of a System Exclusive message, which then
//   goes on.
// - System Exclusive bytes (0xF0 to 0xF7, both included) come out as runs of data; the message
//   ends with SysExEnd, or with SysExCut when a status byte other than real-time interrupts it.
// - Errors: a data byte without a status, an undefined status byte (0xF4, 0xF5, 0xF9, 0xFD), an
//   0xF7 outside System Exclusive, and a message that a status byte cut short (its bytes so
//   far) each come out as an Error with the bytes packed as a short message.
// Packing: status in bits 0-7, first data byte in bits 8-15, second in bits 16-23.
// Ownership: a value; one per input port. Threads: one thread at a time (the thread that reads
// the port, the JACK process thread among them): Feed never blocks and never allocates.
class CMidiByteParser
{
public:
    enum Kind : BYTE
    {
        Short = 0,
        Error = 1,
        SysExData = 2,
        SysExEnd = 3,
        SysExCut = 4,
    };

    // [any] never blocks. Forgets any partial message (a System Exclusive message in progress
    // ends without a notice).
    void Reset()
    {
        m_status = 0;
        m_expected = 0;
        m_count = 0;
        m_data[0] = m_data[1] = 0;
        m_bFresh = false;
        m_bSysEx = false;
    }

    BOOL InSysEx() const { return m_bSysEx ? TRUE : FALSE; }

    // [any] never blocks. Parses the bytes; emit(kind, message, data, count) is called for
    // each result in stream order: Short and Error carry the packed message (data null);
    // SysExData carries a run of System Exclusive bytes pointing into pBytes; SysExEnd and
    // SysExCut carry nothing.
    template <typename TEmit>
    void Feed(const BYTE* pBytes, size_t cb, TEmit&& emit);

    // [any] never blocks. The number of data bytes a status byte takes (0 to 2), or -1 for a
    // byte that is no defined status (data bytes, 0xF0, 0xF7 and the undefined ones).
    static int DataBytesOf(BYTE status);

private:
    template <typename TEmit>
    void FlushPartial(TEmit& emit);

    BYTE m_status = 0;      // running status or the pending system common status; 0 = none
    int m_expected = 0;     // data bytes the pending message takes
    int m_count = 0;        // data bytes collected
    BYTE m_data[2] = {0, 0};
    bool m_bFresh = false;  // the status byte came, no message of it is complete yet
    bool m_bSysEx = false;  // inside a System Exclusive message
};

inline int CMidiByteParser::DataBytesOf(BYTE status)
{
    if (status < 0x80)
        return -1;
    if (status < 0xF0)
    {
        const BYTE kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    }
    switch (status)
    {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 0;
    default:
        return -1;  // 0xF0, 0xF4, 0xF5, 0xF7, 0xF9, 0xFD
    }
}

template <typename TEmit>
void CMidiByteParser::FlushPartial(TEmit& emit)
{
    // A status byte arrived while a message still waited for its data bytes (running status
    // waiting for the next message is no error).
    if (m_status && (m_count > 0 || m_bFresh))
        emit(Error, static_cast<DWORD>(m_status) | (m_count > 0 ? static_cast<DWORD>(m_data[0]) << 8 : 0u), nullptr, 0u);
    m_count = 0;
    m_bFresh = false;
}

template <typename TEmit>
void CMidiByteParser::Feed(const BYTE* pBytes, size_t cb, TEmit&& emit)
{
    size_t runStart = 0;  // start of the current run of System Exclusive bytes
    for (size_t i = 0; i < cb; ++i)
    {
        const BYTE b = pBytes[i];
        if (b >= 0xF8)
        {
            // Real-time: at once, without touching the message in progress.
            if (m_bSysEx && i > runStart)
                emit(SysExData, 0u, pBytes + runStart, static_cast<UINT>(i - runStart));
            runStart = i + 1;
            emit((b == 0xF9 || b == 0xFD) ? Error : Short, static_cast<DWORD>(b), nullptr, 0u);
            continue;
        }
        if (m_bSysEx)
        {
            if (b < 0x80)
                continue;  // part of the run
            if (b == 0xF7)
            {
                emit(SysExData, 0u, pBytes + runStart, static_cast<UINT>(i + 1 - runStart));
                emit(SysExEnd, 0u, nullptr, 0u);
                m_bSysEx = false;
                runStart = i + 1;
                continue;
            }
            // Any other status byte cuts the message short; the byte is then read as usual.
            if (i > runStart)
                emit(SysExData, 0u, pBytes + runStart, static_cast<UINT>(i - runStart));
            emit(SysExCut, 0u, nullptr, 0u);
            m_bSysEx = false;
        }
        if (b < 0x80)
        {
            if (!m_status)
            {
                emit(Error, static_cast<DWORD>(b), nullptr, 0u);
                continue;
            }
            m_data[m_count++] = b;
            if (m_count < m_expected)
                continue;
            emit(Short, static_cast<DWORD>(m_status) | static_cast<DWORD>(m_data[0]) << 8 | static_cast<DWORD>(m_data[1]) << 16,
                 nullptr, 0u);
            m_count = 0;
            m_bFresh = false;
            m_data[0] = m_data[1] = 0;
            if (m_status >= 0xF0)
                m_status = 0;  // system common: no running status
            continue;
        }
        FlushPartial(emit);
        m_data[0] = m_data[1] = 0;
        if (b == 0xF0)
        {
            m_status = 0;
            m_bSysEx = true;
            runStart = i;
            continue;
        }
        const int n = DataBytesOf(b);
        if (n < 0)
        {
            // 0xF7 outside System Exclusive, 0xF4, 0xF5: errors that also end running status.
            m_status = 0;
            emit(Error, static_cast<DWORD>(b), nullptr, 0u);
            continue;
        }
        if (n == 0)
        {
            m_status = 0;  // tune request
            emit(Short, static_cast<DWORD>(b), nullptr, 0u);
            continue;
        }
        m_status = b;
        m_expected = n;
        m_count = 0;
        m_bFresh = true;
    }
    if (m_bSysEx && cb > runStart)
        emit(SysExData, 0u, pBytes + runStart, static_cast<UINT>(cb - runStart));
}
