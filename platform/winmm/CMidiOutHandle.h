#pragma once

#include "CMidiHandleTable.h"
#include "IMidiBackend.h"

#include <bitset>
#include <memory>

// CMidiOutHandle: one open MIDI output (HMIDIOUT): its callback, the running status of the
// short messages, the notes it left on (for midiOutReset) and the long messages queued.
// Ownership: owned by its slot of CMidiHandleTable; owns the backend's port.
// Threads: every operation runs under the slot's lock ([api] threads; CompleteLong on the
// backend's thread through CMidiHandleTable).
// Locks: the slot's lock guards everything here.
class CMidiOutHandle
{
public:
    CMidiOutHandle(UINT uDeviceId, UINT uSlot, UINT uGeneration, LPMIDIOUTPROC pProc, DWORD_PTR dwInstance);
    ~CMidiOutHandle();
    CMidiOutHandle(const CMidiOutHandle&) = delete;
    CMidiOutHandle& operator=(const CMidiOutHandle&) = delete;

    void SetPort(std::unique_ptr<IMidiOutPort> pPort) { m_pPort = std::move(pPort); }
    HMIDIOUT GetHandle() const { return CMidiHandleTable::MakeOutHandle(m_uSlot, m_uGeneration); }
    UINT GetDeviceId() const { return m_uDeviceId; }

    MMRESULT ShortMsg(DWORD dwMessage);
    MMRESULT LongMsg(MIDIHDR* pHeader);
    MMRESULT Unprepare(MIDIHDR* pHeader);
    MMRESULT Reset();
    // MIDIERR_STILLPLAYING while long messages are queued; the port is closed otherwise.
    MMRESULT PrepareClose();
    void Notify(UINT uMsg, DWORD_PTR dwParam1, DWORD_PTR dwParam2);

    // The backend wrote a queued long message (or the handle gives it back): MOM_DONE. Nothing
    // happens for a header that is not queued here.
    void CompleteLong(MIDIHDR* pHeader);

    // [any] never blocks. The bytes of a packed short message (status first), with running
    // status taken from bLastStatus; 0 when the message has no status.
    static UINT UnpackShort(DWORD dwMessage, BYTE bLastStatus, BYTE* pBytes);

private:
    void NoteState(const BYTE* pBytes, UINT cb);

    const UINT m_uDeviceId;
    const UINT m_uSlot;
    const UINT m_uGeneration;
    const LPMIDIOUTPROC m_pProc;
    const DWORD_PTR m_dwInstance;
    std::unique_ptr<IMidiOutPort> m_pPort;
    BYTE m_bLastStatus = 0;           // running status of short messages
    std::bitset<16 * 128> m_notesOn;  // channel * 128 + key
    MIDIHDR* m_pPending = nullptr;    // queued long messages, linked by lpNext, oldest first
};
