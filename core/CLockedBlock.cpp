/*
 * Hands out locked memory blocks and keeps each one findable by its start address. Alloc and Free
 * change the registry and the block's own address and size under one lock, which the lookup and
 * the touch pass also take, so neither meets a half-released block. Such changes set a flag;
 * TouchLockedBlocks reads pages only while it is set, then clears it.
 */
#include "CLockedBlock.h"

#include "CCritSecLock.h"
#include "CCritSecPtr.h"

#include <cstring>
#include <map>

namespace
{
    // The process-wide registry, made on first use and emptied at exit.
    struct CRegistry
    {
        CCritSecPtr lock;
        std::map<const void*, CLockedBlock*> blocks;
        BOOL bChanged = FALSE;
        DWORD dwTouchSum = 0;
        SIZE_T cLastTouched = 0;

        CRegistry() { lock.Create(); }
        ~CRegistry() { lock.Destroy(); }
    };

    CRegistry& Registry()
    {
        static CRegistry s_registry;
        return s_registry;
    }
}

CLockedBlock::CLockedBlock()
{
    // Using the registry here makes it before this constructor ends, so a static block made this
    // way is destroyed before the registry and can still unregister itself.
    CCritSecLock guard(Registry().lock);
}

CLockedBlock::CLockedBlock(const CLockedBlock& other)
{
    if (other.m_cb)
        Alloc(other.m_cb, MEM_COMMIT, PAGE_READWRITE);
}

CLockedBlock::~CLockedBlock()
{
    Free();
}

BOOL CLockedBlock::Alloc(SIZE_T cb, DWORD flAllocationType, DWORD flProtect)
{
    CRegistry& reg = Registry();
    CCritSecLock guard(reg.lock);
    if (m_pBlock)
    {
        // A block that already holds memory gives it back first.
        auto it = reg.blocks.find(m_pBlock);
        if (it != reg.blocks.end() && it->second == this)
            reg.blocks.erase(it);
        VirtualUnlock(m_pBlock, m_cb);
        VirtualFree(m_pBlock, 0, MEM_RELEASE);
        m_pBlock = nullptr;
    }
    reg.bChanged = TRUE;
    m_cb = cb;
    // A size of 0 takes the failure path below: the old block is gone, and address and size are
    // both 0.
    m_pBlock = cb ? VirtualAlloc(nullptr, cb, flAllocationType, flProtect) : nullptr;
    if (!m_pBlock)
    {
        m_cb = 0;
        return FALSE;
    }
    try
    {
        reg.blocks[m_pBlock] = this;
    }
    catch (...)
    {
        // Free releases only registered blocks, so pages that could not be registered go back
        // here.
        VirtualFree(m_pBlock, 0, MEM_RELEASE);
        m_pBlock = nullptr;
        m_cb = 0;
        return FALSE;
    }
    // Fresh pages are zero already, and locking makes them present; only a block that could
    // not be locked is written once here, so that its pages are present before first use.
    if (!VirtualLock(m_pBlock, m_cb))
        std::memset(m_pBlock, 0, m_cb);
    return TRUE;
}

void CLockedBlock::Free()
{
    CRegistry& reg = Registry();
    CCritSecLock guard(reg.lock);
    if (m_pBlock)
    {
        reg.bChanged = TRUE;
        auto it = reg.blocks.find(m_pBlock);
        if (it != reg.blocks.end())
        {
            // The pages go while the lock is held, so no touch pass can be reading them.
            reg.blocks.erase(it);
            VirtualUnlock(m_pBlock, m_cb);
            VirtualFree(m_pBlock, 0, MEM_RELEASE);
        }
    }
    m_pBlock = nullptr;
    m_cb = 0;
}

CLockedBlock* CLockedBlock::FindLockedBlock(const void* pAddress)
{
    CRegistry& reg = Registry();
    CCritSecLock guard(reg.lock);
    auto it = reg.blocks.find(pAddress);
    // The lock ends with the return; the pointer is good only while the block's owner keeps it
    // alive.
    return it != reg.blocks.end() ? it->second : nullptr;
}

void CLockedBlock::TouchLockedBlocks()
{
    CRegistry& reg = Registry();
    CCritSecLock guard(reg.lock);
    if (!reg.bChanged)
    {
        reg.cLastTouched = 0;
        return;
    }
    SIZE_T cTouched = 0;
    for (const auto& entry : reg.blocks)
    {
        CLockedBlock* pBlock = entry.second;
        if (!pBlock || !pBlock->m_pBlock)
            break;
        const volatile BYTE* p = static_cast<const volatile BYTE*>(pBlock->m_pBlock);
        // One read per 4096 bytes: a size of 10000 gives offsets 0, 4096 and 8192, so three reads.
        for (SIZE_T off = 0; off < pBlock->m_cb; off += 4096)
        {
            reg.dwTouchSum += p[off];
            ++cTouched;
        }
    }
    reg.cLastTouched = cTouched;
    reg.bChanged = FALSE;
}

SIZE_T CLockedBlock::GetLastTouchCount()
{
    CRegistry& reg = Registry();
    CCritSecLock guard(reg.lock);
    return reg.cLastTouched;
}
