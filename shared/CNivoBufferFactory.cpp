#include "CNivoBufferFactory.h"

#include "NivoEventBuffers.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace
{
// "NivB" in UTF-16 marks a live block of this factory; a freed block carries 0xDD bytes.
constexpr uint64_t kSignature = 0x0042'0076'0069'004Eull;
constexpr uint64_t kFreedSignature = 0xDDDD'DDDD'DDDD'DDDDull;
constexpr size_t kBlockOverhead = 24;
constexpr size_t kLengthOffset = 16;
constexpr size_t kHandleOffset = 8;

// Handle = generation << 20 | (slot + 1); 0 is never a handle, and none is issued twice.
constexpr DWORD kSlotBits = 20;
constexpr DWORD kSlotMask = (1u << kSlotBits) - 1;
constexpr DWORD kGenerationMask = (1u << (32 - kSlotBits)) - 1;
constexpr DWORD kMaxSlots = kSlotMask;
constexpr DWORD kChunkBits = 12;
constexpr DWORD kChunkSize = 1u << kChunkBits;
constexpr DWORD kChunkCount = (kMaxSlots + kChunkSize - 1) / kChunkSize;
constexpr DWORD kNoSlot = 0xFFFFFFFF;

// Size classes: blocks of 64 bytes, 128 bytes, ... 2 GiB (header included).
constexpr DWORD kMinClassShift = 6;
constexpr DWORD kClassCount = 31 - kMinClassShift + 1;
// A pool grows by a region of at least this many bytes (or one block).
constexpr size_t kRegionBytes = 64 * 1024;
constexpr size_t kBlockAlignment = 64;

thread_local bool t_allowGrowth = true;

// One block. pBlock and cls never change once the slot is made; handle is 0 while the block
// is free; next links the free blocks of a pool; generation is changed only by the thread
// that owns the block (between popping and pushing it).
struct Slot
{
    std::atomic<DWORD> handle{0};
    std::atomic<DWORD> next{0};
    DWORD generation = 0;
    DWORD cls = 0;
    BYTE* pBlock = nullptr;
};

// The free blocks of one size class: a stack of slots, head = tag << 32 | (slot + 1); the tag
// changes with every operation, so a head that was popped and pushed again is not mistaken.
struct Pool
{
    std::atomic<uint64_t> head{0};
    std::atomic<LONG> freeCount{0};
};

// Open-addressing map of block pointers to slot + 1. Entries are only ever added (blocks are
// never given back), so readers probe it without a lock. A grown table replaces the current
// one and the old one stays allocated for readers that may still probe it.
struct PointerTable
{
    explicit PointerTable(size_t cap)
        : capacity(cap), keys(new std::atomic<uintptr_t>[cap]), values(new std::atomic<DWORD>[cap])
    {
        for (size_t i = 0; i < cap; i++)
        {
            keys[i].store(0, std::memory_order_relaxed);
            values[i].store(0, std::memory_order_relaxed);
        }
    }
    size_t capacity;
    size_t used = 0; // growth lock
    std::unique_ptr<std::atomic<uintptr_t>[]> keys;
    std::unique_ptr<std::atomic<DWORD>[]> values;
};

struct FactoryState
{
    std::mutex growth;                                // pool growth only
    std::atomic<Slot*> chunks[kChunkCount] = {};
    std::vector<std::unique_ptr<Slot[]>> chunkStore;  // growth lock
    DWORD nextSlot = 0;                               // growth lock
    std::atomic<PointerTable*> current{nullptr};
    std::vector<std::unique_ptr<PointerTable>> tables; // growth lock
    Pool pools[kClassCount];
};

FactoryState& State()
{
    static FactoryState* pState = new FactoryState(); // lives as long as the process
    return *pState;
}

size_t HashOf(uintptr_t key, size_t capacity)
{
    return static_cast<size_t>((static_cast<uint64_t>(key >> 6) * 0x9E3779B97F4A7C15ull) >> 20) & (capacity - 1);
}

Slot& SlotAt(FactoryState& state, DWORD slot)
{
    return state.chunks[slot >> kChunkBits].load(std::memory_order_acquire)[slot & (kChunkSize - 1)];
}

// Header fields are read and written as atomics: a reader may look at a block while another
// thread frees it, and then sees the change through the slot's handle.
uint64_t LoadSignature(const BYTE* pBlock)
{
    return __atomic_load_n(reinterpret_cast<const uint64_t*>(pBlock), __ATOMIC_RELAXED);
}

void StoreSignature(BYTE* pBlock, uint64_t value)
{
    __atomic_store_n(reinterpret_cast<uint64_t*>(pBlock), value, __ATOMIC_RELAXED);
}

ULONG LoadLength(const BYTE* pBlock)
{
    return __atomic_load_n(reinterpret_cast<const ULONG*>(pBlock + kLengthOffset), __ATOMIC_RELAXED);
}

// [any] never blocks. The slot of a pointer that is (or was) a block of this factory.
DWORD LookupSlot(FactoryState& state, const BYTE* pBlock)
{
    PointerTable* pTable = state.current.load(std::memory_order_acquire);
    if (pTable == nullptr || pBlock == nullptr)
        return kNoSlot;
    uintptr_t key = reinterpret_cast<uintptr_t>(pBlock);
    size_t i = HashOf(key, pTable->capacity);
    for (size_t n = 0; n < pTable->capacity; n++)
    {
        uintptr_t k = pTable->keys[i].load(std::memory_order_acquire);
        if (k == 0)
            return kNoSlot;
        if (k == key)
            return pTable->values[i].load(std::memory_order_relaxed) - 1;
        i = (i + 1) & (pTable->capacity - 1);
    }
    return kNoSlot;
}

// [any] never blocks. The live handle of a slot and the block's length, read consistently:
// FALSE when the block is free or was freed while it was read.
BOOL ReadLiveSlot(Slot& slot, DWORD dwExpected, ULONG* pcb)
{
    DWORD handle = slot.handle.load(std::memory_order_acquire);
    if (handle == 0 || (dwExpected != 0 && handle != dwExpected))
        return FALSE;
    uint64_t signature = LoadSignature(slot.pBlock);
    ULONG cb = LoadLength(slot.pBlock);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.handle.load(std::memory_order_relaxed) != handle || signature != kSignature)
        return FALSE;
    if (pcb != nullptr)
        *pcb = cb;
    return TRUE;
}

void Push(FactoryState& state, DWORD cls, DWORD slot)
{
    Pool& pool = state.pools[cls];
    Slot& entry = SlotAt(state, slot);
    uint64_t head = pool.head.load(std::memory_order_relaxed);
    for (;;)
    {
        entry.next.store(static_cast<DWORD>(head), std::memory_order_relaxed);
        uint64_t next = (((head >> 32) + 1) << 32) | (slot + 1);
        if (pool.head.compare_exchange_weak(head, next, std::memory_order_release, std::memory_order_relaxed))
            break;
    }
    pool.freeCount.fetch_add(1, std::memory_order_relaxed);
}

DWORD Pop(FactoryState& state, DWORD cls)
{
    Pool& pool = state.pools[cls];
    uint64_t head = pool.head.load(std::memory_order_acquire);
    for (;;)
    {
        DWORD slot1 = static_cast<DWORD>(head);
        if (slot1 == 0)
            return kNoSlot;
        DWORD next = SlotAt(state, slot1 - 1).next.load(std::memory_order_relaxed);
        uint64_t replacement = (((head >> 32) + 1) << 32) | next;
        if (pool.head.compare_exchange_weak(head, replacement, std::memory_order_acquire, std::memory_order_acquire))
        {
            pool.freeCount.fetch_sub(1, std::memory_order_relaxed);
            return slot1 - 1;
        }
    }
}

// Growth lock held. Room in the pointer table for cAdd more entries.
BOOL ReservePointers(FactoryState& state, size_t cAdd)
{
    PointerTable* pTable = state.current.load(std::memory_order_relaxed);
    size_t needed = (pTable ? pTable->used : 0) + cAdd;
    if (pTable != nullptr && needed * 2 <= pTable->capacity)
        return TRUE;
    size_t capacity = pTable ? pTable->capacity : 4096;
    while (needed * 2 > capacity)
        capacity *= 2;
    std::unique_ptr<PointerTable> pGrown(new (std::nothrow) PointerTable(capacity));
    if (!pGrown)
        return FALSE;
    if (pTable != nullptr)
    {
        for (size_t i = 0; i < pTable->capacity; i++)
        {
            uintptr_t k = pTable->keys[i].load(std::memory_order_relaxed);
            if (k == 0)
                continue;
            size_t j = HashOf(k, capacity);
            while (pGrown->keys[j].load(std::memory_order_relaxed) != 0)
                j = (j + 1) & (capacity - 1);
            pGrown->values[j].store(pTable->values[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
            pGrown->keys[j].store(k, std::memory_order_relaxed);
        }
        pGrown->used = pTable->used;
    }
    state.tables.push_back(std::move(pGrown));
    state.current.store(state.tables.back().get(), std::memory_order_release);
    return TRUE;
}

// Growth lock held; room reserved.
void InsertPointer(FactoryState& state, const BYTE* pBlock, DWORD slot)
{
    PointerTable* pTable = state.current.load(std::memory_order_relaxed);
    uintptr_t key = reinterpret_cast<uintptr_t>(pBlock);
    size_t i = HashOf(key, pTable->capacity);
    while (pTable->keys[i].load(std::memory_order_relaxed) != 0)
        i = (i + 1) & (pTable->capacity - 1);
    pTable->values[i].store(slot + 1, std::memory_order_relaxed);
    pTable->keys[i].store(key, std::memory_order_release);
    ++pTable->used;
}

// Growth lock held. Adds a region of at least cMin free blocks to the pool; E_OUTOFMEMORY.
HRESULT Grow(FactoryState& state, DWORD cls, size_t cMin)
{
    const size_t stride = size_t(1) << (cls + kMinClassShift);
    size_t count = kRegionBytes / stride;
    if (count < cMin)
        count = cMin;
    if (count == 0)
        count = 1;
    if (count > kMaxSlots - state.nextSlot)
        count = kMaxSlots - state.nextSlot;
    if (count == 0 || count < cMin)
        return E_OUTOFMEMORY;
    if (count > (size_t(1) << 40) / stride)
        return E_OUTOFMEMORY;
    try
    {
        state.chunkStore.reserve(state.chunkStore.size() + count / kChunkSize + 2);
        state.tables.reserve(state.tables.size() + 1);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    const DWORD first = state.nextSlot;
    const DWORD end = first + static_cast<DWORD>(count);
    for (DWORD chunk = first >> kChunkBits; chunk <= (end - 1) >> kChunkBits; chunk++)
    {
        if (state.chunks[chunk].load(std::memory_order_relaxed) != nullptr)
            continue;
        Slot* pChunk = new (std::nothrow) Slot[kChunkSize];
        if (pChunk == nullptr)
            return E_OUTOFMEMORY;
        state.chunkStore.emplace_back(pChunk);
        state.chunks[chunk].store(pChunk, std::memory_order_release);
    }
    if (!ReservePointers(state, count))
        return E_OUTOFMEMORY;
    // The region is never given back: a stale pointer into it stays readable.
    auto* pRegion = static_cast<BYTE*>(::operator new(stride * count, std::align_val_t(kBlockAlignment), std::nothrow));
    if (pRegion == nullptr)
        return E_OUTOFMEMORY;
    for (DWORD slot = first; slot < end; slot++)
    {
        BYTE* pBlock = pRegion + static_cast<size_t>(slot - first) * stride;
        StoreSignature(pBlock, kFreedSignature);
        Slot& entry = SlotAt(state, slot);
        entry.pBlock = pBlock;
        entry.cls = cls;
        InsertPointer(state, pBlock, slot);
    }
    state.nextSlot = end;
    for (DWORD slot = end; slot-- > first;)
        Push(state, cls, slot);
    return S_OK;
}

// The size class of a block with cb payload bytes, or kClassCount when too large.
DWORD ClassOf(ULONG cb)
{
    uint64_t total = static_cast<uint64_t>(cb) + kBlockOverhead;
    DWORD shift = kMinClassShift;
    while ((uint64_t(1) << shift) < total)
        shift++;
    return shift - kMinClassShift < kClassCount ? shift - kMinClassShift : kClassCount;
}

// [any] lock-free unless the pool is empty. A live block: its slot; kNoSlot when out of memory.
DWORD AllocSlot(ULONG cb)
{
    if (cb > 0x7FFFFFFF - kBlockOverhead)
        return kNoSlot;
    DWORD cls = ClassOf(cb);
    if (cls >= kClassCount)
        return kNoSlot;
    FactoryState& state = State();
    DWORD slot = Pop(state, cls);
    while (slot == kNoSlot)
    {
        if (!t_allowGrowth)
            return kNoSlot;
        std::lock_guard<std::mutex> lock(state.growth);
        slot = Pop(state, cls);
        if (slot == kNoSlot && FAILED(Grow(state, cls, 1)))
            return kNoSlot;
        if (slot == kNoSlot)
            slot = Pop(state, cls);
    }
    Slot& entry = SlotAt(state, slot);
    DWORD handle = ((entry.generation & kGenerationMask) << kSlotBits) | (slot + 1);
    StoreSignature(entry.pBlock, kSignature);
    __atomic_store_n(reinterpret_cast<ULONG*>(entry.pBlock + kLengthOffset), cb, __ATOMIC_RELAXED);
    __atomic_store_n(reinterpret_cast<DWORD*>(entry.pBlock + kHandleOffset), handle, __ATOMIC_RELAXED);
    entry.handle.store(handle, std::memory_order_release);
    return slot;
}

// [any] lock-free. Frees the block of the slot when its handle is still dwHandle.
HRESULT FreeSlot(FactoryState& state, DWORD slot, DWORD dwHandle)
{
    Slot& entry = SlotAt(state, slot);
    if (dwHandle == 0 || !entry.handle.compare_exchange_strong(dwHandle, 0, std::memory_order_acq_rel))
        return E_INVALIDARG;
    // Readers that saw the old handle see the new signature only with the handle cleared.
    std::atomic_thread_fence(std::memory_order_release);
    StoreSignature(entry.pBlock, kFreedSignature);
    // A slot whose every generation has been handed out is retired with its block, so that no
    // handle is ever issued twice and a stale handle can never name a reused block. The pool
    // grows new slots in its place; only when the slot table is spent does Alloc fail.
    if (++entry.generation > kGenerationMask)
        return S_OK;
    Push(state, entry.cls, slot);
    return S_OK;
}

// The slot of a handle (generation not checked), or null.
Slot* SlotOfHandle(FactoryState& state, DWORD dwHandle)
{
    DWORD slot1 = dwHandle & kSlotMask;
    if (slot1 == 0)
        return nullptr;
    Slot* pChunk = state.chunks[(slot1 - 1) >> kChunkBits].load(std::memory_order_acquire);
    return pChunk ? &pChunk[(slot1 - 1) & (kChunkSize - 1)] : nullptr;
}

HRESULT OpsAlloc(ULONG cb, DWORD* pdwHandle)
{
    return CNivoBufferFactory::Instance().AllocHandle(cb, pdwHandle);
}

HRESULT OpsGetPointer(DWORD dwHandle, BYTE** ppData, ULONG* pcb)
{
    return CNivoBufferFactory::Instance().GetHandlePointer(dwHandle, ppData, pcb);
}

HRESULT OpsFree(DWORD dwHandle)
{
    return CNivoBufferFactory::Instance().FreeHandle(dwHandle);
}

const NivoEventBufferOps kFactoryOps = {OpsAlloc, OpsGetPointer, OpsFree};

// The factory exists from static initialisation on, and event payloads are its blocks.
[[maybe_unused]] const bool g_bInstalled = (CNivoBufferFactory::Instance(), CNivoBufferFactory::InstallEventBufferOps(), true);
} // namespace

CNivoBufferFactory& CNivoBufferFactory::Instance()
{
    static CNivoBufferFactory* pInstance = [] {
        auto* p = new CNivoBufferFactory();
        // Warm pools for the common small payloads, so that the first render windows find
        // free blocks.
        p->Reserve(64 - kBlockOverhead, 1024);
        p->Reserve(128 - kBlockOverhead, 512);
        p->Reserve(256 - kBlockOverhead, 256);
        return p;
    }();
    return *pInstance;
}

void CNivoBufferFactory::InstallEventBufferOps()
{
    SetNivoEventBufferOps(&kFactoryOps);
}

void CNivoBufferFactory::AllowGrowthOnThisThread(BOOL bAllow)
{
    t_allowGrowth = bAllow != FALSE;
}

HRESULT CNivoBufferFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_INivoBufferFactory)
    {
        *ppv = static_cast<INivoBufferFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CNivoBufferFactory::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CNivoBufferFactory::Release()
{
    return static_cast<ULONG>(--m_cRef);
}

HRESULT CNivoBufferFactory::Reserve(ULONG cbPayload, ULONG cBlocks)
{
    if (cbPayload > 0x7FFFFFFF - kBlockOverhead)
        return E_OUTOFMEMORY;
    DWORD cls = ClassOf(cbPayload);
    if (cls >= kClassCount)
        return E_OUTOFMEMORY;
    FactoryState& state = State();
    std::lock_guard<std::mutex> lock(state.growth);
    LONG cFree = state.pools[cls].freeCount.load(std::memory_order_relaxed);
    if (cFree >= static_cast<LONG>(cBlocks))
        return S_OK;
    return Grow(state, cls, cBlocks - static_cast<ULONG>(cFree));
}

HRESULT CNivoBufferFactory::Alloc(ULONG cb, BYTE** ppBlock)
{
    if (ppBlock == nullptr)
        return E_POINTER;
    *ppBlock = nullptr;
    DWORD slot = AllocSlot(cb);
    if (slot == kNoSlot)
        return E_OUTOFMEMORY;
    *ppBlock = SlotAt(State(), slot).pBlock;
    return S_OK;
}

HRESULT CNivoBufferFactory::AllocHandle(ULONG cb, DWORD* pdwHandle)
{
    if (pdwHandle == nullptr)
        return E_POINTER;
    *pdwHandle = 0;
    DWORD slot = AllocSlot(cb);
    if (slot == kNoSlot)
        return E_OUTOFMEMORY;
    *pdwHandle = SlotAt(State(), slot).handle.load(std::memory_order_relaxed);
    return S_OK;
}

HRESULT CNivoBufferFactory::Copy(BYTE* pSource, ULONG cb, BYTE** ppBlock)
{
    if (ppBlock == nullptr)
        return E_POINTER;
    *ppBlock = nullptr;
    BYTE* pSourceData = nullptr;
    ULONG cbSource = 0;
    HRESULT hr = GetPointer(pSource, &pSourceData, &cbSource);
    if (FAILED(hr))
        return hr;
    BYTE* pBlock = nullptr;
    hr = Alloc(cb, &pBlock);
    if (FAILED(hr))
        return hr;
    std::memcpy(pBlock + kHeaderSize, pSourceData, cbSource < cb ? cbSource : cb);
    *ppBlock = pBlock;
    return S_OK;
}

BOOL CNivoBufferFactory::IsValidBlock(BYTE* pBlock)
{
    FactoryState& state = State();
    DWORD slot = LookupSlot(state, pBlock);
    return slot != kNoSlot && ReadLiveSlot(SlotAt(state, slot), 0, nullptr);
}

HRESULT CNivoBufferFactory::GetPointer(BYTE* pBlock, BYTE** ppData, ULONG* pcb)
{
    if (ppData == nullptr || pcb == nullptr)
        return E_POINTER;
    FactoryState& state = State();
    DWORD slot = LookupSlot(state, pBlock);
    ULONG cb = 0;
    if (slot == kNoSlot || !ReadLiveSlot(SlotAt(state, slot), 0, &cb))
        return E_INVALIDARG;
    *ppData = pBlock + kHeaderSize;
    *pcb = cb;
    return S_OK;
}

HRESULT CNivoBufferFactory::GetHandlePointer(DWORD dwHandle, BYTE** ppData, ULONG* pcb)
{
    if (ppData == nullptr || pcb == nullptr)
        return E_POINTER;
    *ppData = nullptr;
    *pcb = 0;
    Slot* pSlot = SlotOfHandle(State(), dwHandle);
    ULONG cb = 0;
    if (pSlot == nullptr || !ReadLiveSlot(*pSlot, dwHandle, &cb))
        return E_INVALIDARG;
    *ppData = pSlot->pBlock + kHeaderSize;
    *pcb = cb;
    return S_OK;
}

HRESULT CNivoBufferFactory::Free(BYTE* pBlock)
{
    FactoryState& state = State();
    DWORD slot = LookupSlot(state, pBlock);
    if (slot == kNoSlot)
        return E_INVALIDARG;
    return FreeSlot(state, slot, SlotAt(state, slot).handle.load(std::memory_order_acquire));
}

HRESULT CNivoBufferFactory::FreeHandle(DWORD dwHandle)
{
    FactoryState& state = State();
    if (SlotOfHandle(state, dwHandle) == nullptr)
        return E_INVALIDARG;
    return FreeSlot(state, (dwHandle & kSlotMask) - 1, dwHandle);
}

DWORD CNivoBufferFactory::GetHandle(BYTE* pBlock)
{
    FactoryState& state = State();
    DWORD slot = LookupSlot(state, pBlock);
    return slot == kNoSlot ? 0 : SlotAt(state, slot).handle.load(std::memory_order_acquire);
}

BYTE* CNivoBufferFactory::FromHandle(DWORD dwHandle)
{
    Slot* pSlot = SlotOfHandle(State(), dwHandle);
    if (pSlot == nullptr || dwHandle == 0 || pSlot->handle.load(std::memory_order_acquire) != dwHandle)
        return nullptr;
    return pSlot->pBlock;
}
