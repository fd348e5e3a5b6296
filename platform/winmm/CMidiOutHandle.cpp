/*
 * Turns short and long output messages into calls on the backend's port and keeps what is needed
 * to undo them. ShortMsg unpacks a packed message, sends it, then records the running status and
 * the sounding notes. LongMsg links a header into the pending list, and CompleteLong takes it out
 * and reports MOM_DONE. Reset uses both records: it returns the pending headers and silences the
 * notes. PrepareClose refuses while a header is pending, so Reset or the completions must come
 * first.
 */
#include "CMidiOutHandle.h"

#include "CMidiByteParser.h"

CMidiOutHandle::CMidiOutHandle(UINT uDeviceId, UINT uSlot, UINT uGeneration, LPMIDIOUTPROC pProc, DWORD_PTR dwInstance)
    : m_uDeviceId(uDeviceId), m_uSlot(uSlot), m_uGeneration(uGeneration), m_pProc(pProc), m_dwInstance(dwInstance)
{
}

CMidiOutHandle::~CMidiOutHandle() = default;

void CMidiOutHandle::Notify(UINT uMsg, DWORD_PTR dwParam1, DWORD_PTR dwParam2)
{
    MidiRunCallback(CMidiHandleTable::Instance().GetOutSlot(m_uSlot), m_pProc, GetHandle(), uMsg, m_dwInstance, dwParam1,
                    dwParam2);
}

// With bLastStatus 0x90, dwMessage 0x403C has no status byte: 0x3C moves to the first data byte,
// 0x40 to the second, and pBytes becomes 90 3C 40. A system status (0xF0 and up) can't serve as
// running status.
UINT CMidiOutHandle::UnpackShort(DWORD dwMessage, BYTE bLastStatus, BYTE* pBytes)
{
    BYTE status = static_cast<BYTE>(dwMessage & 0xFF);
    BYTE d1 = static_cast<BYTE>((dwMessage >> 8) & 0x7F);
    BYTE d2 = static_cast<BYTE>((dwMessage >> 16) & 0x7F);
    if (status < 0x80)
    {
        // Running status: the packed bytes are the data.
        if (bLastStatus < 0x80 || bLastStatus >= 0xF0)
            return 0;
        d2 = d1;
        d1 = status;
        status = bLastStatus;
    }
    const int n = CMidiByteParser::DataBytesOf(status);
    if (n < 0)
        return 0;
    pBytes[0] = status;
    pBytes[1] = d1;
    pBytes[2] = d2;
    return static_cast<UINT>(1 + n);
}

void CMidiOutHandle::NoteState(const BYTE* pBytes, UINT cb)
{
    const BYTE kind = pBytes[0] & 0xF0;
    if (cb < 3 || (kind != 0x80 && kind != 0x90))
        return;
    // Note-on 0x93 for key 60 sets bit 3 * 128 + 60 = 444. A note-on with velocity 0 counts as a
    // note-off and clears it.
    const size_t bit = static_cast<size_t>(pBytes[0] & 0x0F) * 128 + pBytes[1];
    m_notesOn.set(bit, kind == 0x90 && pBytes[2] != 0);
}

MMRESULT CMidiOutHandle::ShortMsg(DWORD dwMessage)
{
    BYTE bytes[3] = {0, 0, 0};
    const UINT cb = UnpackShort(dwMessage, m_bLastStatus, bytes);
    if (cb == 0)
        return MMSYSERR_INVALPARAM;
    if (!m_pPort)
        return MMSYSERR_NODRIVER;
    MMRESULT mr = m_pPort->Send(bytes, cb);
    if (mr != MMSYSERR_NOERROR)
        return mr;
    // Recorded only after a successful send. Channel messages set the running status, 0xF0 to 0xF7
    // end it, and real-time bytes from 0xF8 leave it alone.
    if (bytes[0] < 0xF0)
        m_bLastStatus = bytes[0];
    else if (bytes[0] < 0xF8)
        m_bLastStatus = 0;
    NoteState(bytes, cb);
    return MMSYSERR_NOERROR;
}

MMRESULT CMidiOutHandle::LongMsg(MIDIHDR* pHeader)
{
    if (!(pHeader->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (pHeader->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    if (!pHeader->lpData || pHeader->dwBufferLength == 0 || pHeader->dwBufferLength > 65536)
        return MMSYSERR_INVALPARAM;
    if (!m_pPort)
        return MMSYSERR_NODRIVER;
    // Linked before the backend gets the header, because CompleteLong ignores one that is not in
    // the list.
    pHeader->dwFlags = (pHeader->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
    pHeader->lpNext = nullptr;
    MIDIHDR** ppLast = &m_pPending;
    while (*ppLast)
        ppLast = &(*ppLast)->lpNext;
    *ppLast = pHeader;
    MMRESULT mr = m_pPort->SendLong(pHeader);
    if (mr != MMSYSERR_NOERROR)
    {
        // The backend refused the header: unlink it and clear MHDR_INQUEUE, so the caller can send
        // or unprepare it again. No MOM_DONE is sent.
        for (MIDIHDR** pp = &m_pPending; *pp; pp = &(*pp)->lpNext)
        {
            if (*pp == pHeader)
            {
                *pp = pHeader->lpNext;
                break;
            }
        }
        pHeader->lpNext = nullptr;
        pHeader->dwFlags &= ~MHDR_INQUEUE;
        return mr;
    }
    // A System Exclusive message or system common bytes end running status.
    m_bLastStatus = 0;
    return MMSYSERR_NOERROR;
}

void CMidiOutHandle::CompleteLong(MIDIHDR* pHeader)
{
    for (MIDIHDR** pp = &m_pPending; *pp; pp = &(*pp)->lpNext)
    {
        if (*pp == pHeader)
        {
            *pp = pHeader->lpNext;
            pHeader->lpNext = nullptr;
            // Unlinked and flagged before the callback, which may then reuse the header.
            pHeader->dwFlags = (pHeader->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
            Notify(MOM_DONE, reinterpret_cast<DWORD_PTR>(pHeader), 0);
            return;
        }
    }
}

MMRESULT CMidiOutHandle::Unprepare(MIDIHDR* pHeader)
{
    if (pHeader->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    pHeader->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT CMidiOutHandle::Reset()
{
    // The backend must let go of the headers before the loop below hands them back to the
    // application.
    if (m_pPort)
        m_pPort->Flush();
    while (m_pPending)
        CompleteLong(m_pPending);
    if (!m_pPort)
        return MMSYSERR_NOERROR;
    for (BYTE channel = 0; channel < 16; ++channel)
    {
        // Controller 64 at 0 lifts the sustain pedal, which could otherwise hold notes after their
        // note-off.
        const BYTE sustainOff[3] = {static_cast<BYTE>(0xB0 | channel), 64, 0};
        m_pPort->Send(sustainOff, 3);
        for (BYTE key = 0; key < 128; ++key)
        {
            if (!m_notesOn.test(static_cast<size_t>(channel) * 128 + key))
                continue;
            const BYTE noteOff[3] = {static_cast<BYTE>(0x80 | channel), key, 0};
            m_pPort->Send(noteOff, 3);
        }
    }
    m_notesOn.reset();
    m_bLastStatus = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT CMidiOutHandle::PrepareClose()
{
    if (m_pPending)
        return MIDIERR_STILLPLAYING;
    m_pPort.reset();
    return MMSYSERR_NOERROR;
}
