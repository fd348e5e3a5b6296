#pragma once

#include "Win32.h"

// CLockedBlock: a zero-filled block of committed virtual memory locked into physical memory,
// registered in one process-wide registry by address, so a block can be found from its
// address and all blocks can be touched together.
// Ownership: owns its block. Threads: [any]; allocation, freeing, lookup and the touch pass
// are serialised by the registry lock; the block's contents are its owner's business.
class CLockedBlock
{
public:
    CLockedBlock();
    // A new zero-filled block of the same size; the contents are not copied.
    CLockedBlock(const CLockedBlock& other);
    CLockedBlock& operator=(const CLockedBlock&) = delete;
    ~CLockedBlock();

    // [any] may block. Commits, registers, locks (a failed lock is ignored) and zero-fills a
    // block; nonzero when memory was obtained.
    BOOL Alloc(SIZE_T cb, DWORD flAllocationType = MEM_COMMIT, DWORD flProtect = PAGE_READWRITE);
    // [any] may block. Unregisters, unlocks and releases the block; address and size become 0.
    void Free();

    void* GetAddress() const { return m_pBlock; }
    SIZE_T GetSize() const { return m_cb; }

    // [any] may block. The block that starts exactly at the address, or null.
    static CLockedBlock* FindLockedBlock(const void* pAddress);
    // [any] may block. When blocks changed since the last pass: reads one byte of every page
    // of every block, in address order.
    static void TouchLockedBlocks();
    // Diagnostics for tests: the number of bytes read by the last touch pass.
    static SIZE_T GetLastTouchCount();

private:
    void* m_pBlock = nullptr;
    SIZE_T m_cb = 0;
};
