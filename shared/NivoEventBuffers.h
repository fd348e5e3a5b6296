#pragma once

// Installed by shared (CNivoBufferFactory) as the library loads, before any start-up.

#include "Win32.h"

// The allocator of the payload blocks of events of kinds 8 to 10 (system-exclusive data and
// texts). Events hold a block by its 32-bit handle (records exchanged with queues and
// plug-ins have a 32-bit field for it); 0 is never a handle. The buffer factory beside it
// installs its operations when this shared library is loaded, so that event payloads of the
// program and of every module it loads are blocks of its lock-free pools; with the default
// restored (null), heap blocks entered in a table of this library (behind a mutex: not for the
// render thread) are used. Thread-safe.
struct NivoEventBufferOps
{
    // A block of cb payload bytes (not initialised); E_POINTER, E_OUTOFMEMORY.
    HRESULT (*pfnAlloc)(ULONG cb, DWORD* pdwHandle);
    // The payload address and length of a live block; E_POINTER, E_INVALIDARG for a stale
    // or unknown handle.
    HRESULT (*pfnGetPointer)(DWORD dwHandle, BYTE** ppData, ULONG* pcb);
    // Frees a live block; E_INVALIDARG for a stale or unknown handle.
    HRESULT (*pfnFree)(DWORD dwHandle);
};

// [any] never blocks. Installs the operations (null restores the heap blocks); call before any
// event owns a payload.
void SetNivoEventBufferOps(const NivoEventBufferOps* pOps);

// [any] never blocks.
const NivoEventBufferOps& GetNivoEventBufferOps();
