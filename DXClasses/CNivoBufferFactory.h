#pragma once

// CNivoBufferFactory: the one process-wide allocator of MIDI event payload blocks. A block is
// one heap allocation of payload + 24 bytes: an 8-byte signature, 8 unused bytes, the 32-bit
// length, the payload. Every live block is entered in a process-wide table that also gives it
// a 32-bit handle for records with a 32-bit block field; a block is valid only while it is in
// the table, so foreign, freed or stray pointers are refused without being read.
// Ownership: one static instance, never destroyed; AddRef and Release only count.
// Threads: [any]. GetPointer, IsValidBlock, GetHandle and FromHandle never block (the table is
// read without a lock); Alloc, Copy and Free take the table's writer lock and the heap.

#include "INivoBufferFactory.h"

#include <atomic>

class CNivoBufferFactory : public INivoBufferFactory
{
public:
    static CNivoBufferFactory& Instance();
    // Makes the event objects keep their payloads in this factory's blocks. [ui] at start-up.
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

    // E_INVALIDARG for an invalid block; else the signature is overwritten and the block freed.
    HRESULT Free(BYTE* pBlock);
    BOOL IsValidBlock(BYTE* pBlock);
    // The block's 32-bit handle (0 for an invalid block) and back (null for a stale handle).
    DWORD GetHandle(BYTE* pBlock);
    BYTE* FromHandle(DWORD dwHandle);

    // Bytes in front of the payload.
    static constexpr ULONG kHeaderSize = 20;

private:
    CNivoBufferFactory() = default;
    std::atomic<LONG> m_cRef{0};
};
