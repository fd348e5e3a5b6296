#pragma once

// CSharedEventObject: a named Win32 event that the user's other processes see: its state is a
// process-shared futex word in a block of shared memory (CSharedSegment), so SetEvent in one
// process wakes a WaitForSingleObject in another. Manual and auto reset, Set, Reset, Pulse and
// waits with a time-out; waits run on the system's clock (a manual clock cannot cross
// processes). A wait for several objects that includes one is not supported.
// Ownership: counted (CKernelObject); one object per name in the process's name table; the
// name leaves the table, and the process lets the block go, when the last reference goes.
// Threads: [any]. Set, Reset and Pulse never block and never allocate (atomics and a futex
// wake); Wait may block.

#include "KernelObject.h"
#include "SharedSegment.h"

#include <string>

class CSharedEventObject : public CKernelObject
{
public:
    CSharedEventObject() = default;

    // [any] may block briefly. Takes the name: with bCreate it is made (with the reset mode
    // and state given) when no process holds it, else the existing event is opened and keeps
    // its own mode and state; without bCreate ERROR_FILE_NOT_FOUND when nobody holds it.
    // The creator enters the object in the name table on success.
    DWORD Open(const std::u16string& name, bool bCreate, bool bManualReset, bool bInitialState, bool* pbExisted);

    // [any] never blocks.
    void Set();
    // [any] never blocks.
    void Reset();
    // [any] never blocks. Releases the waits in progress now (manual reset: all, else one) and
    // leaves the event unsignalled.
    void Pulse();
    // [any] may block. WAIT_OBJECT_0 once the event is (or becomes) signalled, taking it for an
    // auto-reset event, or WAIT_TIMEOUT after dwMilliseconds (INFINITE: no limit).
    DWORD Wait(DWORD dwMilliseconds);

    // [any] may block. The wait of WaitForMultipleObjects when one of the handles names a
    // shared event (*pbHandled = true): a single one is waited for, several are refused with
    // ERROR_NOT_SUPPORTED. *pbHandled = false when none does.
    static DWORD WaitForHandles(DWORD nCount, const HANDLE* lpHandles, DWORD dwMilliseconds, bool* pbHandled);

protected:
    ~CSharedEventObject() override;

private:
    struct SState;
    SState* State() const
    {
        return static_cast<SState*>(m_segment.Data());
    }

    std::u16string m_name;
    CSharedSegment m_segment;
};
