/*
 * Maps class ids to creator functions through a fixed table indexed by the id's distance from
 * 0x6000.
 */
#include "PersistClassFactory.h"

#include <atomic>

namespace
{
    constexpr WORD kFirstClassId = 0x6000;
    constexpr WORD kClassCount = 0x40;

    std::atomic<PFN_CREATE_PERSIST_OBJECT> g_creators[kClassCount];

    // Id 0x603F gives index 63 and passes; 0x6040 gives 64 and fails.
    bool InTable(WORD wClassId) { return wClassId >= kFirstClassId && wClassId - kFirstClassId < kClassCount; }
}

HRESULT RegisterPersistClass(WORD wClassId, PFN_CREATE_PERSIST_OBJECT pfnCreate)
{
    if (!InTable(wClassId))
        return E_INVALIDARG;
    // Pairs with the acquire load in CreatePersistObject, so data written before registering is
    // visible to the creator.
    g_creators[wClassId - kFirstClassId].store(pfnCreate, std::memory_order_release);
    return S_OK;
}

HRESULT CreatePersistObject(WORD wClassId, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!InTable(wClassId))
        return E_INVALIDARG;
    PFN_CREATE_PERSIST_OBJECT pfnCreate = g_creators[wClassId - kFirstClassId].load(std::memory_order_acquire);
    if (!pfnCreate)
        return REGDB_E_CLASSNOTREG;
    return pfnCreate(riid, ppv);
}
