#pragma once

// CEventObject: a Win32 event, manual or auto reset, optionally named.
// Ownership: counted (CKernelObject); a named event leaves the process's name table when the
// last reference goes.
// Threads: [any]. Set, Reset and Pulse never allocate and hold m_lock only for the change and
// the wake-up of the linked waits.
// Locks: m_lock (CWaitableObject) guards m_bSignalled and the waits' pulse flags.

#include "WaitableObject.h"

#include <string>

class CEventObject : public CWaitableObject
{
public:
    CEventObject(bool bManualReset, bool bInitialState, std::u16string name);

    // [any] never blocks.
    void Set();
    // [any] never blocks.
    void Reset();
    // [any] never blocks. Releases the waits linked now (manual reset: all, else the oldest)
    // and leaves the event unsignalled.
    void Pulse();

protected:
    ~CEventObject() override;

    bool IsSignalledLocked(const CWaitNode& node) const override;
    void AcquireLocked(CWaitNode& node) override;

private:
    const bool m_bManualReset;
    bool m_bSignalled;             // guarded by m_lock
    const std::u16string m_name;   // empty: unnamed
};
