#pragma once

#include "CMidiHandleTable.h"
#include "IMidiBackend.h"

#include <memory>
#include <mutex>

// CMidiInHandle: one open MIDI input (HMIDIIN): its callback, its started state, the queue of
// System Exclusive buffers and the message being written into them.
// Ownership: owned by its slot of CMidiHandleTable; owns the backend's port.
// Threads: every operation runs under the slot's lock ([api] threads, the MIDI thread or a
// loopback feeder for Deliver); AddBuffer may also come from another thread while a delivery
// runs.
// Locks: the slot's lock serialises everything but the buffer queue's links, which m_queueLock
// guards (AddBuffer takes only it). Callbacks run with the slot's lock held, m_queueLock free.
class CMidiInHandle
{
public:
    CMidiInHandle(UINT uDeviceId, UINT uSlot, UINT uGeneration, LPMIDIINPROC pProc, DWORD_PTR dwInstance);
    ~CMidiInHandle();
    CMidiInHandle(const CMidiInHandle&) = delete;
    CMidiInHandle& operator=(const CMidiInHandle&) = delete;

    void SetPort(std::unique_ptr<IMidiInPort> pPort) { m_pPort = std::move(pPort); }
    HMIDIIN GetHandle() const { return CMidiHandleTable::MakeInHandle(m_uSlot, m_uGeneration); }
    UINT GetDeviceId() const { return m_uDeviceId; }

    MMRESULT Start();
    MMRESULT Stop();
    MMRESULT Reset();
    MMRESULT AddBuffer(MIDIHDR* pHeader);
    MMRESULT Unprepare(MIDIHDR* pHeader);
    // MIDIERR_STILLPLAYING while buffers are queued; the port is closed otherwise.
    MMRESULT PrepareClose();
    void Notify(UINT uMsg, DWORD_PTR dwParam1, DWORD_PTR dwParam2);

    // [midi] One message from the backend (dropped while stopped).
    void Deliver(const MidiInEvent& event);

private:
    MIDIHDR* QueueHead();
    // Takes the head buffer out of the queue, marks it done and hands it back.
    void ReturnHead(UINT uMsg);
    void WriteSysEx(const BYTE* pData, UINT cb, DWORD dwStamp);

    const UINT m_uDeviceId;
    const UINT m_uSlot;
    const UINT m_uGeneration;
    const LPMIDIINPROC m_pProc;
    const DWORD_PTR m_dwInstance;
    std::unique_ptr<IMidiInPort> m_pPort;   // slot's lock

    bool m_bStarted = false;                // slot's lock
    bool m_bInSysEx = false;                // slot's lock: a System Exclusive message is arriving
    bool m_bLosing = false;                 // slot's lock: the rest of it is lost (no buffer)

    std::mutex m_queueLock;
    MIDIHDR* m_pHead = nullptr;             // guarded by m_queueLock; linked by lpNext
    MIDIHDR* m_pTail = nullptr;             // guarded by m_queueLock
};
