#pragma once

// CNivoBufferFactory: the one process-wide allocator of MIDI event payload blocks. A block is
// payload + 24 bytes: an 8-byte signature, 8 unused bytes, the 32-bit length, the payload.
// Blocks come from pools of size classes (powers of two from 64 bytes); a pool grows by whole
// regions that are never given back, and a freed block returns to its pool with its signature
// overwritten. Every block owns one slot of a process-wide table that gives it a 32-bit handle
// (slot index and a generation counter, so that the handle of a freed block never names the
// block after it is reused). No handle is issued twice: a slot whose generations are spent
// (after 4,096 uses) is retired with its block, and new slots take its place. Pointers are recognised through a table that is only read without
// a lock, so foreign or stray pointers are refused without being read.
// Ownership: one instance per process (this shared library's, which the program and its plug-in
// modules share), never destroyed; AddRef and Release only count.
// Threads: [any]. Lock-free and allocation-free: GetPointer, IsValidBlock, GetHandle,
// FromHandle, GetHandlePointer, Free, FreeHandle, and Alloc/Copy while the block's pool has a
// free block. Only the growth of a pool (Reserve, or Alloc on an empty pool) takes the growth
// lock and the heap; a thread that must not do so (the render thread) calls
// AllowGrowthOnThisThread(FALSE), and then an empty pool fails Alloc with E_OUTOFMEMORY.

#include "INivoBufferFactory.h"

#include <atomic>

class CNivoBufferFactory : public INivoBufferFactory
{
public:
    static CNivoBufferFactory& Instance();
    // Makes the event objects keep their payloads in this factory's blocks. Done once during
    // static initialisation already; kept for callers that restored the default.
    static void InstallEventBufferOps();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // E_POINTER, E_OUTOFMEMORY.
    HRESULT Alloc(ULONG cb, BYTE** ppBlock) override;
    // min(source length, cb) bytes are copied; the rest of a longer block stays uninitialised.
    HRESULT Copy(BYTE* pSource, ULONG cb, BYTE** ppBlock) override;
    // E_POINTER for a null out pointer, E_INVALIDARG for an invalid block.
    HRESULT GetPointer(BYTE* pBlock, BYTE** ppData, ULONG* pcb) override;

    // E_INVALIDARG for an invalid block; else the signature is overwritten and the block goes
    // back to its pool.
    HRESULT Free(BYTE* pBlock);
    BOOL IsValidBlock(BYTE* pBlock);
    // The block's 32-bit handle (0 for an invalid block) and back (null for a stale handle).
    DWORD GetHandle(BYTE* pBlock);
    BYTE* FromHandle(DWORD dwHandle);

    // [any] lock-free. A block by handle: Alloc, GetPointer and Free without the pointer
    // lookup. E_POINTER; E_INVALIDARG for 0, a stale or an unknown handle.
    HRESULT AllocHandle(ULONG cb, DWORD* pdwHandle);
    HRESULT GetHandlePointer(DWORD dwHandle, BYTE** ppData, ULONG* pcb);
    HRESULT FreeHandle(DWORD dwHandle);

    // [ui] may block and allocate. Makes at least cBlocks free blocks of room for cbPayload
    // bytes available to Alloc without growth; E_OUTOFMEMORY.
    HRESULT Reserve(ULONG cbPayload, ULONG cBlocks);
    // [any] Per thread (TRUE at start): FALSE makes Alloc on this thread fail with
    // E_OUTOFMEMORY instead of growing an empty pool, so that it never blocks or allocates.
    static void AllowGrowthOnThisThread(BOOL bAllow);

    // Bytes in front of the payload.
    static constexpr ULONG kHeaderSize = 20;

private:
    CNivoBufferFactory() = default;
    std::atomic<LONG> m_cRef{0};
};
