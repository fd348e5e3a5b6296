/*
 * Passes one input port's parsed events to the program's callback. Short messages go straight out;
 * System Exclusive bytes are copied into the buffers queued by AddBuffer, and ReturnHead hands a
 * buffer back when it is full or the message ends. m_queueLock guards the buffer list and is
 * released before a callback runs. m_bInSysEx says that a message is under way, m_bLosing that its
 * remaining bytes are dropped for want of a buffer.
 */
#include "CMidiInHandle.h"

#include "CMidiByteParser.h"
#include "MidiStats.h"

#include <cstring>

CMidiInHandle::CMidiInHandle(UINT uDeviceId, UINT uSlot, UINT uGeneration, LPMIDIINPROC pProc, DWORD_PTR dwInstance)
    : m_uDeviceId(uDeviceId), m_uSlot(uSlot), m_uGeneration(uGeneration), m_pProc(pProc), m_dwInstance(dwInstance)
{
}

CMidiInHandle::~CMidiInHandle() = default;

void CMidiInHandle::Notify(UINT uMsg, DWORD_PTR dwParam1, DWORD_PTR dwParam2)
{
    MidiRunCallback(CMidiHandleTable::Instance().GetInSlot(m_uSlot), m_pProc, GetHandle(), uMsg, m_dwInstance, dwParam1,
                    dwParam2);
}

MMRESULT CMidiInHandle::Start()
{
    if (m_bStarted)
        return MMSYSERR_NOERROR;
    MMRESULT mr = m_pPort ? m_pPort->Start() : MMSYSERR_NODRIVER;
    if (mr != MMSYSERR_NOERROR)
        return mr;
    // Set once the port has started: Deliver drops events while this is false, and a failed start
    // leaves the handle stopped.
    m_bStarted = true;
    m_bInSysEx = false;
    m_bLosing = false;
    return MMSYSERR_NOERROR;
}

MMRESULT CMidiInHandle::Stop()
{
    if (m_bStarted && m_pPort)
        m_pPort->Stop();
    m_bStarted = false;
    m_bInSysEx = false;
    m_bLosing = false;
    // A buffer holding part of a message comes back; empty ones stay queued.
    MIDIHDR* pHead = QueueHead();
    if (pHead && pHead->dwBytesRecorded > 0)
        ReturnHead(MIM_LONGDATA);
    return MMSYSERR_NOERROR;
}

MMRESULT CMidiInHandle::Reset()
{
    Stop();
    while (QueueHead())
        ReturnHead(MIM_LONGDATA);
    return MMSYSERR_NOERROR;
}

MMRESULT CMidiInHandle::AddBuffer(MIDIHDR* pHeader)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!(pHeader->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    // A header already in the list must not be linked again, since clearing its lpNext below would
    // cut off the buffers behind it.
    if (pHeader->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    if (!pHeader->lpData || pHeader->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    pHeader->dwFlags = (pHeader->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
    pHeader->dwBytesRecorded = 0;
    pHeader->lpNext = nullptr;
    pHeader->reserved = 0;
    if (m_pTail)
        m_pTail->lpNext = pHeader;
    else
        m_pHead = pHeader;
    m_pTail = pHeader;
    return MMSYSERR_NOERROR;
}

MMRESULT CMidiInHandle::Unprepare(MIDIHDR* pHeader)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (pHeader->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    pHeader->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Refuses before changing anything, so with buffers still queued the port keeps running; Reset
// hands them back first.
MMRESULT CMidiInHandle::PrepareClose()
{
    if (QueueHead())
        return MIDIERR_STILLPLAYING;
    if (m_bStarted && m_pPort)
        m_pPort->Stop();
    m_bStarted = false;
    m_pPort.reset();
    return MMSYSERR_NOERROR;
}

MIDIHDR* CMidiInHandle::QueueHead()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_pHead;
}

void CMidiInHandle::ReturnHead(UINT uMsg)
{
    MIDIHDR* pHeader = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        pHeader = m_pHead;
        if (!pHeader)
            return;
        m_pHead = pHeader->lpNext;
        if (!m_pHead)
            m_pTail = nullptr;
        pHeader->lpNext = nullptr;
        pHeader->dwFlags = (pHeader->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    }
    // From here on m_queueLock is free, since the callback may queue this buffer again through
    // AddBuffer, which takes that lock. MHDR_INQUEUE is already cleared, or AddBuffer would refuse
    // it.
    if (uMsg == MIM_LONGERROR)
        MidiStats::CountError();
    // reserved carries the stamp noted with the buffer's first byte; a buffer returned empty
    // reports 0.
    const DWORD dwStamp = static_cast<DWORD>(pHeader->reserved);
    pHeader->reserved = 0;
    Notify(uMsg, reinterpret_cast<DWORD_PTR>(pHeader), dwStamp);
}

// A long message spreads over several buffers: 10 bytes into buffers of 4 return two full ones,
// and the third stays at the head with 2 bytes until the message ends. The head is fetched anew in
// each round, because the callback may have changed the queue.
void CMidiInHandle::WriteSysEx(const BYTE* pData, UINT cb, DWORD dwStamp)
{
    while (cb > 0 && !m_bLosing)
    {
        MIDIHDR* pHeader = QueueHead();
        if (!pHeader)
        {
            // No buffer: the rest of this message is lost.
            m_bLosing = true;
            // Counted once per message: m_bLosing skips its later runs, even if a buffer is added
            // meanwhile.
            MidiStats::CountSysExLost();
            return;
        }
        if (pHeader->dwBytesRecorded == 0)
            pHeader->reserved = dwStamp;
        const UINT uRoom = pHeader->dwBufferLength - pHeader->dwBytesRecorded;
        const UINT n = cb < uRoom ? cb : uRoom;
        std::memcpy(pHeader->lpData + pHeader->dwBytesRecorded, pData, n);
        pHeader->dwBytesRecorded += n;
        pData += n;
        cb -= n;
        if (pHeader->dwBytesRecorded == pHeader->dwBufferLength)
            ReturnHead(MIM_LONGDATA);
    }
}

void CMidiInHandle::Deliver(const MidiInEvent& event)
{
    if (!m_bStarted)
        return;
    switch (event.kind)
    {
    case CMidiByteParser::Short:
        Notify(MIM_DATA, event.dwMessage, event.dwStamp);
        break;
    case CMidiByteParser::Error:
        MidiStats::CountError();
        Notify(MIM_ERROR, event.dwMessage, event.dwStamp);
        break;
    case CMidiByteParser::SysExData:
        if (!m_bInSysEx)
        {
            m_bInSysEx = true;
            m_bLosing = false;
        }
        WriteSysEx(event.pData, event.cb, event.dwStamp);
        break;
    case CMidiByteParser::SysExEnd:
    case CMidiByteParser::SysExCut:
    {
        const bool bWritten = m_bInSysEx && !m_bLosing;
        m_bInSysEx = false;
        m_bLosing = false;
        MIDIHDR* pHead = QueueHead();
        // If the last byte exactly filled a buffer, WriteSysEx has already returned it and a new
        // head is empty, so SysExEnd causes no further callback. For a cut message ReturnHead
        // counts the error; with no buffer to return it is counted here.
        if (bWritten && pHead && pHead->dwBytesRecorded > 0)
            ReturnHead(event.kind == CMidiByteParser::SysExCut ? MIM_LONGERROR : MIM_LONGDATA);
        else if (event.kind == CMidiByteParser::SysExCut)
            MidiStats::CountError();
        break;
    }
    default:
        break;
    }
}
