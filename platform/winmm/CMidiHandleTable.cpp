/*
 * Turns handle values into locked slots. An open reserves a slot under m_lock, and the handle
 * value packs the slot number with a generation; later calls decode the value, take the slot's
 * lock and compare the generation before touching the handle. Backend deliveries bring slot and
 * generation separately and pass the same check, so a late message for a closed handle does not
 * reach a newer one in the same slot.
 */
#include "CMidiHandleTable.h"

#include "CMidiInHandle.h"
#include "CMidiOutHandle.h"
#include "IMidiBackend.h"

namespace
{
    // The slot is stored plus one, so the low word is not 0 for a valid slot and no handle value
    // is null. Slot 5 with generation 3 gives 0x30006.
    DWORD_PTR Encode(UINT uSlot, UINT uGeneration)
    {
        return (static_cast<DWORD_PTR>(uGeneration & 0xFFFF) << 16) | static_cast<DWORD_PTR>(uSlot + 1);
    }

    bool Decode(DWORD_PTR value, UINT* puSlot, UINT* puGeneration)
    {
        const DWORD_PTR slot = (value & 0xFFFF);
        if (slot == 0 || slot > CMidiHandleTable::kSlots || (value >> 32) != 0)
            return false;
        *puSlot = static_cast<UINT>(slot - 1);
        *puGeneration = static_cast<UINT>((value >> 16) & 0xFFFF);
        // NextGeneration skips 0, so a value with generation 0 names no handle.
        return *puGeneration != 0;
    }

    template <typename TSlot>
    int Reserve(std::mutex& tableLock, TSlot* slots)
    {
        std::lock_guard<std::mutex> guard(tableLock);
        for (UINT i = 0; i < CMidiHandleTable::kSlots; ++i)
        {
            // bReserved, not pHandle, marks a slot as taken, because a slot is claimed before its
            // handle is in place.
            if (!slots[i].bReserved)
            {
                slots[i].bReserved = true;
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    template <typename TSlot>
    TSlot* LockSlot(TSlot* slots, DWORD_PTR value, std::unique_lock<std::recursive_mutex>& lock)
    {
        UINT uSlot = 0;
        UINT uGeneration = 0;
        if (!Decode(value, &uSlot, &uGeneration))
            return nullptr;
        TSlot& slot = slots[uSlot];
        std::unique_lock<std::recursive_mutex> taken(slot.lock);
        // Tested under the slot's lock, so the answer still holds when the caller uses the slot.
        // On a mismatch taken unlocks as it goes out of scope, and the caller's lock stays
        // untouched.
        if (!slot.pHandle || slot.uGeneration.load() != uGeneration)
            return nullptr;
        lock = std::move(taken);
        return &slot;
    }
}

CMidiHandleTable& CMidiHandleTable::Instance()
{
    static CMidiHandleTable* s_pTable = new CMidiHandleTable;  // lives as long as the process
    return *s_pTable;
}

int CMidiHandleTable::ReserveIn()
{
    return Reserve(m_lock, m_in);
}

int CMidiHandleTable::ReserveOut()
{
    return Reserve(m_lock, m_out);
}

void CMidiHandleTable::ReleaseReservedIn(int nSlot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_in[nSlot].bReserved = false;
}

void CMidiHandleTable::ReleaseReservedOut(int nSlot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_out[nSlot].bReserved = false;
}

CMidiHandleTable::InSlot* CMidiHandleTable::LockIn(HMIDIIN hmi, std::unique_lock<std::recursive_mutex>& lock)
{
    return LockSlot(m_in, reinterpret_cast<DWORD_PTR>(hmi), lock);
}

CMidiHandleTable::OutSlot* CMidiHandleTable::LockOut(HMIDIOUT hmo, std::unique_lock<std::recursive_mutex>& lock)
{
    return LockSlot(m_out, reinterpret_cast<DWORD_PTR>(hmo), lock);
}

HMIDIIN CMidiHandleTable::MakeInHandle(UINT uSlot, UINT uGeneration)
{
    return reinterpret_cast<HMIDIIN>(Encode(uSlot, uGeneration));
}

HMIDIOUT CMidiHandleTable::MakeOutHandle(UINT uSlot, UINT uGeneration)
{
    return reinterpret_cast<HMIDIOUT>(Encode(uSlot, uGeneration));
}

void CMidiHandleTable::DeliverIn(UINT uSlot, UINT uGeneration, const MidiInEvent& event)
{
    if (uSlot >= kSlots)
        return;
    InSlot& slot = m_in[uSlot];
    std::lock_guard<std::recursive_mutex> guard(slot.lock);
    if (slot.pHandle && slot.uGeneration.load() == uGeneration)
        slot.pHandle->Deliver(event);
}

void CMidiHandleTable::CompleteOutLong(UINT uSlot, UINT uGeneration, MIDIHDR* pHeader)
{
    if (uSlot >= kSlots)
        return;
    OutSlot& slot = m_out[uSlot];
    std::lock_guard<std::recursive_mutex> guard(slot.lock);
    if (slot.pHandle && slot.uGeneration.load() == uGeneration)
        slot.pHandle->CompleteLong(pHeader);
}

BOOL CMidiHandleTable::AnyOpen()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (UINT i = 0; i < kSlots; ++i)
    {
        // A reservation counts as open, so an open still in progress also answers TRUE.
        if (m_in[i].bReserved || m_out[i].bReserved)
            return TRUE;
    }
    return FALSE;
}
