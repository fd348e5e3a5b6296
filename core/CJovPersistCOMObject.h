#pragma once

#include "CJovPersistStream.h"
#include "IJovPersist.h"

// CJovPersistCOMObject: a persistence header with the data callback and a reference count.
// Ownership: the count only serves COM callers; Release never destroys (the owner does).
class CJovPersistCOMObject : public CJovPersistStream, public IJovPersist
{
public:
    CJovPersistCOMObject(WORD wCurrentVersion, WORD wClassId, CRITICAL_SECTION* pLock = nullptr, WORD wOldestVersion = 0)
        : CJovPersistStream(wCurrentVersion, wClassId, pLock, wOldestVersion)
    {
    }
    // A copy is a new object: it starts without references.
    CJovPersistCOMObject(const CJovPersistCOMObject& other) : CJovPersistStream(other), IJovPersist(other) {}
    CJovPersistCOMObject& operator=(const CJovPersistCOMObject& other)
    {
        CJovPersistStream::operator=(other);
        return *this;
    }
    ~CJovPersistCOMObject() override = default;

protected:
    volatile LONG m_cRef = 0;   // atomic
};
