#include "CNivoBufferFactory.h"

#include "NivoEventBuffers.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
// "NivB" in UTF-16: marks the blocks of this factory.
const WCHAR kSignature[4] = {u'N', u'i', u'v', u'B'};

// The live blocks: pointer to slot, and slot to pointer with a generation so that the handle
// of a freed block never names a later one. Handle = generation << 20 | (slot + 1).
struct BlockTable
{
    std::mutex lock;
    std::unordered_map<BYTE*, DWORD> handles;
    std::vector<BYTE*> slots;
    std::vector<DWORD> generations;
    std::vector<DWORD> freeSlots;
};

BlockTable& Table()
{
    static BlockTable* pTable = new BlockTable();  // lives as long as the process
    return *pTable;
}

constexpr DWORD kSlotBits = 20;
constexpr DWORD kSlotMask = (1u << kSlotBits) - 1;

// Events hold their blocks by handle.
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
    return static_cast<ULONG>(--m_cRef);
}

HRESULT CNivoBufferFactory::Alloc(ULONG cb, BYTE** ppBlock)
{
    if (ppBlock == nullptr)
        return E_POINTER;
    *ppBlock = nullptr;
    if (cb > 0x7FFFFFFF - 24)
        return E_OUTOFMEMORY;
    auto* pBlock = static_cast<BYTE*>(std::malloc(static_cast<size_t>(cb) + 24));
    if (pBlock == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(pBlock, kSignature, sizeof(kSignature));
    std::memcpy(pBlock + 16, &cb, sizeof(cb));

    BlockTable& table = Table();
    try
    {
        std::lock_guard<std::mutex> lock(table.lock);
        DWORD slot;
        if (!table.freeSlots.empty())
        {
            slot = table.freeSlots.back();
            table.freeSlots.pop_back();
        }
        else
        {
            if (table.slots.size() >= kSlotMask)
                throw std::bad_alloc();
            slot = static_cast<DWORD>(table.slots.size());
            table.slots.push_back(nullptr);
            table.generations.push_back(0);
            table.freeSlots.reserve(table.slots.size());
        }
        table.slots[slot] = pBlock;
        DWORD generation = table.generations[slot] & ((1u << (32 - kSlotBits)) - 1);
        table.handles.emplace(pBlock, (generation << kSlotBits) | (slot + 1));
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
    if (pBlock == nullptr)
        return FALSE;
    BlockTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    if (table.handles.find(pBlock) == table.handles.end())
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
        std::lock_guard<std::mutex> lock(table.lock);
        auto it = table.handles.find(pBlock);
        if (it == table.handles.end())
            return E_INVALIDARG;
        DWORD slot = (it->second & kSlotMask) - 1;
        table.handles.erase(it);
        table.slots[slot] = nullptr;
        ++table.generations[slot];
        table.freeSlots.push_back(slot);  // capacity was reserved when the slot was made
    }
    std::memset(pBlock, 0xDD, sizeof(kSignature));
    std::free(pBlock);
    return S_OK;
}

DWORD CNivoBufferFactory::GetHandle(BYTE* pBlock)
{
    if (pBlock == nullptr)
        return 0;
    BlockTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.handles.find(pBlock);
    return it == table.handles.end() ? 0 : it->second;
}

BYTE* CNivoBufferFactory::FromHandle(DWORD dwHandle)
{
    DWORD slot1 = dwHandle & kSlotMask;
    if (slot1 == 0)
        return nullptr;
    BlockTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    if (slot1 - 1 >= table.slots.size())
        return nullptr;
    BYTE* pBlock = table.slots[slot1 - 1];
    if (pBlock == nullptr)
        return nullptr;
    auto it = table.handles.find(pBlock);
    return (it != table.handles.end() && it->second == dwHandle) ? pBlock : nullptr;
}
