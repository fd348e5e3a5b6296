#pragma once

#include "Win32.h"

// The allocator of the payload blocks of events of kinds 8 to 10 (system-exclusive data and
// texts). The engine's buffer factory installs its operations at start-up; until it does,
// plain heap blocks are used. Thread-safe as the heap is.
struct NivoEventBufferOps
{
    HRESULT (*pfnAlloc)(ULONG cb, BYTE** ppBlock);
    HRESULT (*pfnGetPointer)(BYTE* pBlock, BYTE** ppData, ULONG* pcb);
    HRESULT (*pfnFree)(BYTE* pBlock);
};

// [any] never blocks. Installs the operations (null restores the heap blocks); call before any
// event owns a payload.
void SetNivoEventBufferOps(const NivoEventBufferOps* pOps);

// [any] never blocks.
const NivoEventBufferOps& GetNivoEventBufferOps();
