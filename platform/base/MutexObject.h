#pragma once

// CMutexObject: a Win32 mutex, re-entrant for its owner thread, optionally named. A named
// mutex also holds its name's lock file (CNamedLockFile), so that the other processes of the
// user see that the name exists; ownership itself is local to the process.
// Ownership: counted (CKernelObject); leaves the name table and lets the lock file go when
// the last reference goes.
// Threads: [any]. Locks: m_lock (CWaitableObject) guards the owner and the count.

#include "NamedLockFile.h"
#include "WaitableObject.h"

#include <string>

class CMutexObject : public CWaitableObject
{
public:
    CMutexObject() = default;

    // A named mutex: opens the name's lock file (bCreate: making the name when nobody holds
    // it) and then takes the name. The creator enters it in the name table on success.
    // ERROR_SUCCESS, or the lock file's error (the mutex then stays unnamed).
    DWORD OpenName(const std::u16string& name, bool bCreate, bool* pbExisted);

    // [any] never blocks. Makes the calling thread the owner (a new mutex created owned).
    void TakeInitialOwnership(DWORD dwThreadId);
    // [any] never blocks. false when dwThreadId does not own the mutex.
    bool ReleaseOwnership(DWORD dwThreadId);

protected:
    ~CMutexObject() override;

    bool IsSignalledLocked(const CWaitNode& node) const override;
    void AcquireLocked(CWaitNode& node) override;

private:
    DWORD m_dwOwner = 0;          // guarded by m_lock; 0 when free
    LONG m_nCount = 0;            // guarded by m_lock; the owner's recursion
    std::u16string m_name;        // empty: unnamed; set once, before the mutex is shared
    CNamedLockFile m_lockFile;
};
