#pragma once

#include "Win32.h"

// CCritSecLock: enters a critical section for the life of a scope (a null section is not locked).
class CCritSecLock
{
public:
    explicit CCritSecLock(CRITICAL_SECTION* pSection) : m_pSection(pSection)
    {
        if (m_pSection)
            EnterCriticalSection(m_pSection);
    }
    ~CCritSecLock()
    {
        if (m_pSection)
            LeaveCriticalSection(m_pSection);
    }
    CCritSecLock(const CCritSecLock&) = delete;
    CCritSecLock& operator=(const CCritSecLock&) = delete;

private:
    CRITICAL_SECTION* m_pSection;
};
