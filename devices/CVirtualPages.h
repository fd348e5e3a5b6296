#pragma once

#include "CLockedBlock.h"

// The page size of the audio-file layer: every header the program writes is one such page,
// sample data starts on a page boundary and unbuffered transfers are whole pages.
constexpr DWORD kWavePageSize = 4096;

// CVirtualPages: a page-aligned, page-locked I/O buffer of whole pages (for unbuffered file
// transfers and the disk cache).
// Ownership: owns its block. Threads: one thread at a time; may block (allocates).
class CVirtualPages
{
public:
    CVirtualPages() = default;
    CVirtualPages(const CVirtualPages&) = delete;
    CVirtualPages& operator=(const CVirtualPages&) = delete;

    // Rounds cb up to whole pages: the same size keeps the block; else the old block goes and
    // a new, zero-filled one is committed (none for 0). FALSE when that fails (no block then).
    BOOL SetBufSize(SIZE_T cb);
    // Releases the block.
    void Free();

    BYTE* GetBuffer() const { return static_cast<BYTE*>(m_block.GetAddress()); }
    SIZE_T GetSize() const { return m_block.GetSize(); }
    SIZE_T GetRequestedSize() const { return m_cbRequested; }
    DWORD GetPageSize() const { return kWavePageSize; }

private:
    CLockedBlock m_block;
    SIZE_T m_cbRequested = 0;
};
