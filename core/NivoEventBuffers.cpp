/*
 * Supplies the three operations for event payload blocks, with a malloc version in force until
 * another table is set. A default block starts with a header, and its handle is the header's
 * address, so the data must be reached through HeapGetPointer.
 */
#include "NivoEventBuffers.h"

#include <cstdlib>
#include <cstring>

namespace
{
    const UINT64 kSignature = 0x6B6C426F7669ULL;   // "ivoBlk", marks our heap blocks

    struct BlockHeader
    {
        UINT64 qwSignature;
        ULONG cb;
        ULONG reserved;
    };

    HRESULT HeapAlloc(ULONG cb, BYTE** ppBlock)
    {
        if (!ppBlock)
            return E_POINTER;
        *ppBlock = nullptr;
        // The data follows the header directly, so cb counts the payload alone; a cb of 0 still
        // gives a valid block.
        BYTE* p = static_cast<BYTE*>(std::malloc(sizeof(BlockHeader) + cb));
        if (!p)
            return E_OUTOFMEMORY;
        BlockHeader header{kSignature, cb, 0};
        std::memcpy(p, &header, sizeof(header));
        *ppBlock = p;
        return S_OK;
    }

    HRESULT HeapGetPointer(BYTE* pBlock, BYTE** ppData, ULONG* pcb)
    {
        if (!ppData || !pcb)
            return E_POINTER;
        if (!pBlock)
            return E_INVALIDARG;
        BlockHeader header;
        std::memcpy(&header, pBlock, sizeof(header));
        if (header.qwSignature != kSignature)
            return E_INVALIDARG;
        *ppData = pBlock + sizeof(BlockHeader);
        *pcb = header.cb;
        return S_OK;
    }

    HRESULT HeapFree(BYTE* pBlock)
    {
        if (!pBlock)
            return E_INVALIDARG;
        std::memset(pBlock, 0xDD, sizeof(UINT64));
        std::free(pBlock);
        return S_OK;
    }

    const NivoEventBufferOps kHeapOps = {HeapAlloc, HeapGetPointer, HeapFree};
    const NivoEventBufferOps* g_pOps = &kHeapOps;
}

void SetNivoEventBufferOps(const NivoEventBufferOps* pOps)
{
    // The pointer is kept, not a copy, so the caller's table must outlive its use here.
    g_pOps = pOps ? pOps : &kHeapOps;
}

const NivoEventBufferOps& GetNivoEventBufferOps()
{
    return *g_pOps;
}
