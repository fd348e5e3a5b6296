#include "NivoEventBuffers.h"

#include "RenderCheck.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace
{
    // The heap blocks of this library: slot table with a generation per slot, so that the
    // handle of a freed block never names a later one. Handle = generation << 20 | (slot + 1).
    constexpr DWORD kHeapSlotBits = 20;
    constexpr DWORD kHeapSlotMask = (1u << kHeapSlotBits) - 1;

    struct HeapBlock
    {
        ULONG cb;
        BYTE* pData;
    };

    // The lock is counted on the render path: programs without the engine's buffer factory take
    // it there when an event with a payload is copied.
    struct HeapTable
    {
        CCountedMutex lock;
        std::vector<HeapBlock> slots;
        std::vector<DWORD> generations;
        std::vector<DWORD> freeSlots;
    };

    HeapTable& Table()
    {
        static HeapTable* pTable = new HeapTable();   // lives as long as the process
        return *pTable;
    }

    // Slot of a live handle, or -1. Table lock held.
    LONG SlotOf(HeapTable& table, DWORD dwHandle)
    {
        DWORD slot1 = dwHandle & kHeapSlotMask;
        if (slot1 == 0 || slot1 - 1 >= table.slots.size())
            return -1;
        DWORD slot = slot1 - 1;
        DWORD generation = table.generations[slot] & ((1u << (32 - kHeapSlotBits)) - 1);
        if ((dwHandle >> kHeapSlotBits) != generation || !table.slots[slot].pData)
            return -1;
        return static_cast<LONG>(slot);
    }

    HRESULT HeapAlloc(ULONG cb, DWORD* pdwHandle)
    {
        if (!pdwHandle)
            return E_POINTER;
        *pdwHandle = 0;
        // One byte more, so that an empty payload still has a distinct address.
        BYTE* pData = static_cast<BYTE*>(std::malloc(static_cast<size_t>(cb) + 1));
        if (!pData)
            return E_OUTOFMEMORY;
        HeapTable& table = Table();
        try
        {
            std::lock_guard<CCountedMutex> guard(table.lock);
            DWORD slot;
            if (!table.freeSlots.empty())
            {
                slot = table.freeSlots.back();
                table.freeSlots.pop_back();
            }
            else
            {
                if (table.slots.size() >= kHeapSlotMask)
                    throw std::bad_alloc();
                slot = static_cast<DWORD>(table.slots.size());
                table.slots.push_back(HeapBlock{0, nullptr});
                table.generations.push_back(0);
                table.freeSlots.reserve(table.slots.size());
            }
            table.slots[slot] = HeapBlock{cb, pData};
            DWORD generation = table.generations[slot] & ((1u << (32 - kHeapSlotBits)) - 1);
            *pdwHandle = (generation << kHeapSlotBits) | (slot + 1);
        }
        catch (...)
        {
            std::free(pData);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT HeapGetPointer(DWORD dwHandle, BYTE** ppData, ULONG* pcb)
    {
        if (!ppData || !pcb)
            return E_POINTER;
        *ppData = nullptr;
        *pcb = 0;
        HeapTable& table = Table();
        std::lock_guard<CCountedMutex> guard(table.lock);
        LONG slot = SlotOf(table, dwHandle);
        if (slot < 0)
            return E_INVALIDARG;
        *ppData = table.slots[static_cast<size_t>(slot)].pData;
        *pcb = table.slots[static_cast<size_t>(slot)].cb;
        return S_OK;
    }

    HRESULT HeapFree(DWORD dwHandle)
    {
        BYTE* pData = nullptr;
        {
            HeapTable& table = Table();
            std::lock_guard<CCountedMutex> guard(table.lock);
            LONG slot = SlotOf(table, dwHandle);
            if (slot < 0)
                return E_INVALIDARG;
            pData = table.slots[static_cast<size_t>(slot)].pData;
            table.slots[static_cast<size_t>(slot)] = HeapBlock{0, nullptr};
            ++table.generations[static_cast<size_t>(slot)];
            table.freeSlots.push_back(static_cast<DWORD>(slot));   // room reserved when made
        }
        std::free(pData);
        return S_OK;
    }

    const NivoEventBufferOps kHeapOps = {HeapAlloc, HeapGetPointer, HeapFree};
    std::atomic<const NivoEventBufferOps*> g_pOps{&kHeapOps};
}

void SetNivoEventBufferOps(const NivoEventBufferOps* pOps)
{
    g_pOps.store(pOps ? pOps : &kHeapOps, std::memory_order_release);
}

const NivoEventBufferOps& GetNivoEventBufferOps()
{
    return *g_pOps.load(std::memory_order_acquire);
}
