/*
 * Hands out heap blocks and recognises them later by address or by 32-bit handle. Alloc takes
 * memory, picks a slot and enters the pointer with its handle in a hash set; Free withdraws both
 * entries under the same mutex before the memory goes back to the heap. LookupHandle leads from
 * pointer to handle through the hash set, and FromHandle from handle to pointer through the slot
 * chunks, both using atomic loads alone. The Ops functions wrap the factory for callers that hold
 * handles, and InstallEventBufferOps registers them.
 */
#include "CNivoBufferFactory.h"

#include "NivoEventBuffers.h"

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace
{
// "NivB" in UTF-16: marks the blocks of this factory.
const WCHAR kSignature[4] = {u'N', u'i', u'v', u'B'};

// The low 20 bits of a handle hold slot + 1 and the upper 12 the generation: slot 5 in generation
// 3 gives 0x300006. Slots are stored in up to 256 chunks of 4096, so slot 5000 is entry 904 of
// chunk 1.
constexpr DWORD kSlotBits = 20;
constexpr DWORD kSlotMask = (1u << kSlotBits) - 1;
constexpr DWORD kChunkBits = 12;
constexpr DWORD kChunkSize = 1u << kChunkBits;
constexpr DWORD kChunkCount = 1u << (kSlotBits - kChunkBits);
// Neither value can be the address of a heap block, so a key can double as the state of its entry.
constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kRemoved = 1;

// The live blocks, readable without a lock: writers (Alloc, Free) serialise on a mutex and
// publish with release stores; readers (validity, handles) only load. Handle = generation << 20
// | (slot + 1), so the handle of a freed block never names a later one.
struct Slot
{
    std::atomic<BYTE*> block{nullptr};
    std::atomic<DWORD> handle{0};
    // Raised by each Free of the slot, which makes the next handle for that slot differ from the
    // last.
    DWORD generation = 0; // writer only
};

// Open-addressing set of live block pointers with their handles. Tables only grow; a replaced
// table stays allocated for readers that may still probe it (the factory lives as long as the
// process).
struct PointerTable
{
    // The capacity must be a power of two, because probing wraps with a mask of capacity - 1.
    explicit PointerTable(size_t cap) : capacity(cap), keys(new std::atomic<uintptr_t>[cap]), handles(new std::atomic<DWORD>[cap])
    {
        for (size_t i = 0; i < cap; i++)
        {
            keys[i].store(kEmpty, std::memory_order_relaxed);
            handles[i].store(0, std::memory_order_relaxed);
        }
    }
    size_t capacity;
    // Removed entries still count here, since they lengthen probes just as live ones do; only a
    // rebuild drops them.
    size_t used = 0; // slots that are not empty (writer only)
    std::unique_ptr<std::atomic<uintptr_t>[]> keys;
    std::unique_ptr<std::atomic<DWORD>[]> handles;
};

struct BlockTable
{
    std::mutex writer;
    std::atomic<PointerTable*> current{nullptr};
    std::vector<std::unique_ptr<PointerTable>> tables; // writer only
    // A chunk is never moved or released once published, so readers may keep using its address
    // while more are added.
    std::atomic<Slot*> chunks[kChunkCount] = {};
    std::vector<std::unique_ptr<Slot[]>> chunkStore;  // writer only
    DWORD nextSlot = 0;                               // writer only
    std::vector<DWORD> freeSlots;                     // writer only
};

BlockTable& Table()
{
    static BlockTable* pTable = new BlockTable(); // lives as long as the process
    return *pTable;
}

size_t HashOf(uintptr_t key, size_t capacity)
{
    // The low four address bits are dropped first because they vary little between heap blocks.
    // The mask stands in for a modulo and needs the power-of-two capacity.
    return static_cast<size_t>((static_cast<uint64_t>(key >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & (capacity - 1);
}

// [any] never blocks.
DWORD LookupHandle(BYTE* pBlock)
{
    PointerTable* pTable = Table().current.load(std::memory_order_acquire);
    if (pTable == nullptr || pBlock == nullptr)
        return 0;
    uintptr_t key = reinterpret_cast<uintptr_t>(pBlock);
    size_t i = HashOf(key, pTable->capacity);
    for (size_t n = 0; n < pTable->capacity; n++)
    {
        // Acquire pairs with the release store of the key in InsertPointer, so a reader that sees
        // the key also sees the handle stored before it.
        uintptr_t k = pTable->keys[i].load(std::memory_order_acquire);
        // An empty entry ends the search; a removed one does not, because the key may have been
        // placed beyond it.
        if (k == kEmpty)
            return 0;
        if (k == key)
            return pTable->handles[i].load(std::memory_order_acquire);
        i = (i + 1) & (pTable->capacity - 1);
    }
    return 0;
}

// Writer side, under the writer mutex. May throw std::bad_alloc before anything changed.
void InsertPointer(BlockTable& table, BYTE* pBlock, DWORD handle)
{
    PointerTable* pTable = table.current.load(std::memory_order_relaxed);
    // Grows when more than half the entries would be in use: a table of 1024 takes 512 and is
    // replaced by one of 2048 at the next insert. The empty half keeps probes short and guarantees
    // that the endless loop below finds a place.
    if (pTable == nullptr || (pTable->used + 1) * 2 > pTable->capacity)
    {
        size_t capacity = pTable == nullptr ? 1024 : pTable->capacity * 2;
        auto pGrown = std::make_unique<PointerTable>(capacity);
        // Reserved up front so that the push_back below cannot throw once the new table is filled.
        table.tables.reserve(table.tables.size() + 1);
        if (pTable != nullptr)
        {
            for (size_t i = 0; i < pTable->capacity; i++)
            {
                uintptr_t k = pTable->keys[i].load(std::memory_order_relaxed);
                // Removed entries are left behind, so the new table's count starts from live
                // blocks only.
                if (k == kEmpty || k == kRemoved)
                    continue;
                size_t j = HashOf(k, capacity);
                while (pGrown->keys[j].load(std::memory_order_relaxed) != kEmpty)
                    j = (j + 1) & (capacity - 1);
                pGrown->handles[j].store(pTable->handles[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
                pGrown->keys[j].store(k, std::memory_order_relaxed);
                ++pGrown->used;
            }
        }
        pTable = pGrown.get();
        table.tables.push_back(std::move(pGrown));
        // Published only when complete: release makes the copied entries visible to any reader
        // that loads the new pointer.
        table.current.store(pTable, std::memory_order_release);
    }
    uintptr_t key = reinterpret_cast<uintptr_t>(pBlock);
    size_t i = HashOf(key, pTable->capacity);
    for (;;)
    {
        uintptr_t k = pTable->keys[i].load(std::memory_order_relaxed);
        if (k == kEmpty || k == kRemoved)
        {
            // Reusing a removed entry leaves the count alone, as that entry was already counted.
            if (k == kEmpty)
                ++pTable->used;
            // The handle goes in before the key, since a reader takes the handle as soon as the
            // key matches.
            pTable->handles[i].store(handle, std::memory_order_relaxed);
            pTable->keys[i].store(key, std::memory_order_release);
            return;
        }
        i = (i + 1) & (pTable->capacity - 1);
    }
}

// Writer side: TRUE when the pointer was live.
BOOL RemovePointer(BlockTable& table, BYTE* pBlock)
{
    PointerTable* pTable = table.current.load(std::memory_order_relaxed);
    if (pTable == nullptr)
        return FALSE;
    uintptr_t key = reinterpret_cast<uintptr_t>(pBlock);
    size_t i = HashOf(key, pTable->capacity);
    for (size_t n = 0; n < pTable->capacity; n++)
    {
        uintptr_t k = pTable->keys[i].load(std::memory_order_relaxed);
        if (k == kEmpty)
            return FALSE;
        if (k == key)
        {
            // Marked removed, not empty: an empty entry would cut the probe chain and hide keys
            // stored further along.
            pTable->keys[i].store(kRemoved, std::memory_order_release);
            pTable->handles[i].store(0, std::memory_order_relaxed);
            return TRUE;
        }
        i = (i + 1) & (pTable->capacity - 1);
    }
    return FALSE;
}

HRESULT OpsAlloc(ULONG cb, DWORD* pdwHandle)
{
    if (pdwHandle == nullptr)
        return E_POINTER;
    *pdwHandle = 0;
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    BYTE* pBlock = nullptr;
    HRESULT hr = factory.Alloc(cb, &pBlock);
    if (FAILED(hr))
        return hr;
    *pdwHandle = factory.GetHandle(pBlock);
    return S_OK;
}

HRESULT OpsGetPointer(DWORD dwHandle, BYTE** ppData, ULONG* pcb)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    // A stale or zero handle becomes a null pointer here, which GetPointer then refuses with
    // E_INVALIDARG.
    return factory.GetPointer(factory.FromHandle(dwHandle), ppData, pcb);
}

HRESULT OpsFree(DWORD dwHandle)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    return factory.Free(factory.FromHandle(dwHandle));
}

const NivoEventBufferOps kFactoryOps = {OpsAlloc, OpsGetPointer, OpsFree};
} // namespace

CNivoBufferFactory& CNivoBufferFactory::Instance()
{
    // Allocated and never deleted, so the factory outlasts static destructors that may still use
    // it.
    static CNivoBufferFactory* pInstance = new CNivoBufferFactory();
    return *pInstance;
}

void CNivoBufferFactory::InstallEventBufferOps()
{
    SetNivoEventBufferOps(&kFactoryOps);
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
    // Reaching zero destroys nothing; the count is kept only to satisfy COM callers.
    return static_cast<ULONG>(--m_cRef);
}

HRESULT CNivoBufferFactory::Alloc(ULONG cb, BYTE** ppBlock)
{
    if (ppBlock == nullptr)
        return E_POINTER;
    *ppBlock = nullptr;
    // Keeps the total with its 24 extra bytes within 0x7FFFFFFF. A length of 0 is allowed and
    // still gives a block.
    if (cb > 0x7FFFFFFF - 24)
        return E_OUTOFMEMORY;
    auto* pBlock = static_cast<BYTE*>(std::malloc(static_cast<size_t>(cb) + 24));
    if (pBlock == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(pBlock, kSignature, sizeof(kSignature));
    // The length sits at offset 16, directly before the payload at kHeaderSize; GetPointer reads
    // it back from there.
    std::memcpy(pBlock + 16, &cb, sizeof(cb));

    BlockTable& table = Table();
    try
    {
        std::lock_guard<std::mutex> lock(table.writer);
        DWORD slot;
        if (!table.freeSlots.empty())
        {
            // The slot is only looked at here and taken off the list after InsertPointer succeeds,
            // so an exception cannot lose it.
            slot = table.freeSlots.back();
        }
        else
        {
            // The last slot handed out is kSlotMask - 1, whose slot + 1 still fits in 20 bits.
            // Going further would spill into the generation.
            if (table.nextSlot >= kSlotMask)
                throw std::bad_alloc();
            slot = table.nextSlot;
            if (table.chunks[slot >> kChunkBits].load(std::memory_order_relaxed) == nullptr)
            {
                // With room reserved first, emplace_back cannot throw and leak the new chunk.
                table.chunkStore.reserve(table.chunkStore.size() + 1);
                table.chunkStore.emplace_back(new Slot[kChunkSize]);
                table.chunks[slot >> kChunkBits].store(table.chunkStore.back().get(), std::memory_order_release);
            }
            // Makes room for every slot created so far, so that Free can return a slot without
            // allocating.
            table.freeSlots.reserve(static_cast<size_t>(slot) + 1);
        }
        Slot& entry = table.chunks[slot >> kChunkBits].load(std::memory_order_relaxed)[slot & (kChunkSize - 1)];
        DWORD generation = entry.generation & ((1u << (32 - kSlotBits)) - 1);
        DWORD handle = (generation << kSlotBits) | (slot + 1);
        InsertPointer(table, pBlock, handle); // may throw: nothing has changed yet
        // The list is empty when a fresh slot was chosen, so this test tells the two cases apart.
        if (!table.freeSlots.empty() && table.freeSlots.back() == slot)
            table.freeSlots.pop_back();
        else
            ++table.nextSlot;
        entry.block.store(pBlock, std::memory_order_relaxed);
        // Release publishes the block pointer stored just before; FromHandle relies on this order.
        entry.handle.store(handle, std::memory_order_release);
    }
    catch (...)
    {
        std::free(pBlock);
        return E_OUTOFMEMORY;
    }
    *ppBlock = pBlock;
    return S_OK;
}

HRESULT CNivoBufferFactory::Copy(BYTE* pSource, ULONG cb, BYTE** ppBlock)
{
    if (ppBlock == nullptr)
        return E_POINTER;
    *ppBlock = nullptr;
    BYTE* pSourceData = nullptr;
    ULONG cbSource = 0;
    // The source is checked before anything is allocated. It must stay live until the copy below
    // is done, as no lock protects it.
    HRESULT hr = GetPointer(pSource, &pSourceData, &cbSource);
    if (FAILED(hr))
        return hr;
    BYTE* pBlock = nullptr;
    hr = Alloc(cb, &pBlock);
    if (FAILED(hr))
        return hr;
    BYTE* pData = nullptr;
    ULONG cbData = 0;
    hr = GetPointer(pBlock, &pData, &cbData);
    if (FAILED(hr))
    {
        Free(pBlock);
        return hr;
    }
    std::memcpy(pData, pSourceData, cbSource < cb ? cbSource : cb);
    *ppBlock = pBlock;
    return S_OK;
}

BOOL CNivoBufferFactory::IsValidBlock(BYTE* pBlock)
{
    // The table is asked first, so the signature is read only for an address that is entered as
    // live.
    if (LookupHandle(pBlock) == 0)
        return FALSE;
    return std::memcmp(pBlock, kSignature, sizeof(kSignature)) == 0 ? TRUE : FALSE;
}

HRESULT CNivoBufferFactory::GetPointer(BYTE* pBlock, BYTE** ppData, ULONG* pcb)
{
    if (ppData == nullptr || pcb == nullptr)
        return E_POINTER;
    if (!IsValidBlock(pBlock))
        return E_INVALIDARG;
    *ppData = pBlock + kHeaderSize;
    std::memcpy(pcb, pBlock + 16, sizeof(ULONG));
    return S_OK;
}

HRESULT CNivoBufferFactory::Free(BYTE* pBlock)
{
    if (pBlock == nullptr)
        return E_INVALIDARG;
    BlockTable& table = Table();
    {
        std::lock_guard<std::mutex> lock(table.writer);
        // The handle has to be read before RemovePointer, which zeroes it, because it names the
        // slot to release.
        DWORD handle = LookupHandle(pBlock);
        if (handle == 0 || !RemovePointer(table, pBlock))
            return E_INVALIDARG;
        DWORD slot = (handle & kSlotMask) - 1;
        Slot& entry = table.chunks[slot >> kChunkBits].load(std::memory_order_relaxed)[slot & (kChunkSize - 1)];
        // The handle is cleared before the pointer, so a FromHandle running at the same time finds
        // a mismatch at its second check.
        entry.handle.store(0, std::memory_order_release);
        entry.block.store(nullptr, std::memory_order_relaxed);
        ++entry.generation;
        table.freeSlots.push_back(slot); // capacity reserved when the slot was made
    }
    std::memset(pBlock, 0xDD, sizeof(kSignature));
    // The memory is released only after the address has left the table: the heap may hand the same
    // address to another Alloc at once, which must not meet the old entry.
    std::free(pBlock);
    return S_OK;
}

DWORD CNivoBufferFactory::GetHandle(BYTE* pBlock)
{
    return LookupHandle(pBlock);
}

BYTE* CNivoBufferFactory::FromHandle(DWORD dwHandle)
{
    DWORD slot1 = dwHandle & kSlotMask;
    if (slot1 == 0)
        return nullptr;
    Slot* pChunk = Table().chunks[(slot1 - 1) >> kChunkBits].load(std::memory_order_acquire);
    if (pChunk == nullptr)
        return nullptr;
    Slot& entry = pChunk[(slot1 - 1) & (kChunkSize - 1)];
    // The whole handle is compared, generation included, so the handle of an earlier use of the
    // slot does not match.
    if (entry.handle.load(std::memory_order_acquire) != dwHandle)
        return nullptr;
    BYTE* pBlock = entry.block.load(std::memory_order_acquire);
    // The second check catches a Free that ran between reading the handle and reading the pointer.
    return entry.handle.load(std::memory_order_acquire) == dwHandle ? pBlock : nullptr;
}
