#pragma once

#include "Win32.h"
#include "Com.h"

// CJovPersistStream: the persistence header of every persistent object: current and oldest
// version, class id, dirty flag and an optional lock. IUnknown stays abstract.
// Ownership: the lock is borrowed (its owner outlives the object); a copy shares it.
// Threads: any; the dirty flag is read under the lock.
class CJovPersistStream : public IPersistStream, public IPersistStreamInit
{
public:
    CJovPersistStream(WORD wCurrentVersion, WORD wClassId, CRITICAL_SECTION* pLock, WORD wOldestVersion)
        : m_wCurrentVersion(wCurrentVersion), m_wClassId(wClassId), m_wOldestVersion(wOldestVersion), m_pLock(pLock)
    {
    }
    CJovPersistStream(const CJovPersistStream&) = default;
    CJovPersistStream& operator=(const CJovPersistStream&) = default;
    virtual ~CJovPersistStream() = default;

    WORD GetClassId() const { return m_wClassId; }
    WORD GetOldestVersion() const { return m_wOldestVersion; }
    CRITICAL_SECTION* GetPersistLock() const { return m_pLock; }
    void SetPersistLock(CRITICAL_SECTION* pLock) { m_pLock = pLock; }

    // [any] never blocks. Marks the object modified (or not).
    void SetDirty(BOOL bDirty = TRUE) { m_bDirty = bDirty ? 1 : 0; }

protected:
    WORD m_wCurrentVersion;
    LONG m_bDirty = 0;
    WORD m_wClassId;
    WORD m_wOldestVersion;
    CRITICAL_SECTION* m_pLock;   // borrowed; null = no locking
};
