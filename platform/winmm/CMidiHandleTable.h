#pragma once

#include "MidiApi.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class CMidiInHandle;
class CMidiOutHandle;
struct MidiInEvent;

// CMidiHandleTable: the open MIDI handles of the process, in fixed slots. A handle value names
// its slot and the slot's generation, so a closed handle is recognised (MMSYSERR_INVALHANDLE)
// and a message queued for it is dropped.
// Ownership: one process-wide table; each slot owns the handle open in it.
// Threads: [any]. Every call on a handle and every callback of it runs under its slot's lock
// (re-entrant: a callback may call back into its own handle), so a close waits for a callback
// in flight; the slot notes the thread running a callback, and a close from that thread
// answers MMSYSERR_HANDLEBUSY instead.
// Locks: m_lock guards choosing a free slot; each slot's lock guards its handle. Order: a
// slot's lock, then the backends' own locks; never two slots' locks.
class CMidiHandleTable
{
public:
    static constexpr UINT kSlots = 256;

    template <typename THandle>
    struct Slot
    {
        std::recursive_mutex lock;
        std::atomic<UINT> uGeneration{0};     // written under lock
        std::unique_ptr<THandle> pHandle;     // guarded by lock
        std::atomic<std::thread::id> callbackThread{};
        bool bReserved = false;               // guarded by the table's m_lock
    };
    typedef Slot<CMidiInHandle> InSlot;
    typedef Slot<CMidiOutHandle> OutSlot;

    static CMidiHandleTable& Instance();

    // [any] A free slot, reserved for an open (its lock not held), or -1 when all are taken.
    int ReserveIn();
    int ReserveOut();
    void ReleaseReservedIn(int nSlot);
    void ReleaseReservedOut(int nSlot);

    InSlot& GetInSlot(UINT uSlot) { return m_in[uSlot]; }
    OutSlot& GetOutSlot(UINT uSlot) { return m_out[uSlot]; }

    // [any] The slot a handle value names, locked, when the handle is open: the caller holds
    // the returned lock; null (lock not taken) for a value that names no open handle.
    InSlot* LockIn(HMIDIIN hmi, std::unique_lock<std::recursive_mutex>& lock);
    OutSlot* LockOut(HMIDIOUT hmo, std::unique_lock<std::recursive_mutex>& lock);

    static HMIDIIN MakeInHandle(UINT uSlot, UINT uGeneration);
    static HMIDIOUT MakeOutHandle(UINT uSlot, UINT uGeneration);

    // [midi] may block (on the slot's lock). A backend's delivery of one input message to the
    // handle of (slot, generation); dropped when that handle is no longer open.
    void DeliverIn(UINT uSlot, UINT uGeneration, const MidiInEvent& event);
    // [midi] may block. A backend wrote a long message of the handle of (slot, generation).
    void CompleteOutLong(UINT uSlot, UINT uGeneration, MIDIHDR* pHeader);

    // [any] Some handle is open.
    BOOL AnyOpen();

    // [any] never blocks. The next generation for a slot (never 0).
    static UINT NextGeneration(UINT uGeneration) { return (uGeneration + 1) & 0xFFFF ? (uGeneration + 1) & 0xFFFF : 1; }

private:
    CMidiHandleTable() = default;

    std::mutex m_lock;
    InSlot m_in[kSlots];
    OutSlot m_out[kSlots];
};

// Runs a handle's callback with the slot marking the calling thread as its callback thread.
template <typename TSlot, typename TProc, typename THandleValue>
void MidiRunCallback(TSlot& slot, TProc pProc, THandleValue h, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                     DWORD_PTR dwParam2)
{
    if (!pProc)
        return;
    const std::thread::id previous = slot.callbackThread.load();
    slot.callbackThread.store(std::this_thread::get_id());
    pProc(h, uMsg, dwInstance, dwParam1, dwParam2);
    slot.callbackThread.store(previous);
}
