#pragma once

// CKsIrpTarget: the base of the kernel-streaming filters and pins: the handle of the kernel
// object requests go to (invalid when closed).
// Ownership: owned by its filter list (filters) or its filter (pins). Threads: see the layer.

#include "Win32.h"

class CKsIrpTarget
{
public:
    explicit CKsIrpTarget(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle)
    {
    }
    virtual ~CKsIrpTarget() = default;
    CKsIrpTarget(const CKsIrpTarget&) = delete;
    CKsIrpTarget& operator=(const CKsIrpTarget&) = delete;

    HANDLE GetHandle() const
    {
        return m_handle;
    }
    static bool IsValidHandle(HANDLE handle)
    {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    }

protected:
    HANDLE m_handle;
};
