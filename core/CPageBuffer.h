#pragma once

#include "Win32.h"

// CPageBuffer: a block of committed read-write memory whose size is a multiple of the page
// size. Resizing does not keep the contents.
// Ownership: owns its block; the destructor frees it.
// Threads: [any] may block (allocates); one thread at a time.
class CPageBuffer
{
public:
    CPageBuffer();
    explicit CPageBuffer(DWORD dwPages);
    ~CPageBuffer();

    CPageBuffer(const CPageBuffer&) = delete;
    CPageBuffer& operator=(const CPageBuffer&) = delete;

    // [any] never blocks. The system's page size.
    static DWORD GetPageSize();

    // Rounds cbBytes up to whole pages; the same size keeps the block (1); else the old block
    // goes, and for a non-zero size a new one is committed: 1, or 0 (size 0) when that fails.
    BOOL SetSize(SIZE_T cbBytes);
    void Free() { SetSize(0); }

    void* GetData() const { return m_pBlock; }
    SIZE_T GetSize() const { return m_cbSize; }

private:
    void* m_pBlock = nullptr;
    SIZE_T m_cbSize = 0;
    DWORD m_dwPageSize;
};
