#pragma once

// IBufMatcherControl: the control interface of the buffer matcher filter, in slot order
// (slots 3 to 9 after IUnknown). The engine calls SetBlockBytes (3), Flush (6),
// SetLatencyBlocks (7) and Reset (9) and ignores the answers apart from failures.

#include "Com.h"

struct IBufMatcherControl : public IUnknown
{
    // Bytes of one block (frames x 8 for stereo float).
    virtual HRESULT SetBlockBytes(DWORD cbBlock) = 0;
    virtual HRESULT GetBlockBytes(DWORD* pcbBlock) = 0;
    // Bytes held back and not yet delivered.
    virtual HRESULT GetPendingBytes(DWORD* pcbPending) = 0;
    // Drops whatever is held back.
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetLatencyBlocks(DWORD cBlocks) = 0;
    virtual HRESULT GetLatencyBlocks(DWORD* pcBlocks) = 0;
    // Back to the state after creation, block size kept.
    virtual HRESULT Reset() = 0;

protected:
    ~IBufMatcherControl() = default;
};
MORVANE_DEFINE_IID(IBufMatcherControl, 0x2709B5A3, 0x28AD, 0x40F2, 0xA4, 0x0A, 0xBB, 0x72, 0xD8, 0xA7, 0x90, 0x27);
