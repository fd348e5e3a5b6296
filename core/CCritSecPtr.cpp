/*
 * Pairs allocation with initialisation: Create stores the pointer only after
 * InitializeCriticalSection, and Destroy nulls it, so either call can be repeated.
 */
#include "CCritSecPtr.h"

#include <new>

BOOL CCritSecPtr::Create()
{
    if (m_pSection)
        return TRUE;
    CRITICAL_SECTION* pSection = new (std::nothrow) CRITICAL_SECTION;
    if (!pSection)
        return FALSE;
    InitializeCriticalSection(pSection);
    m_pSection = pSection;
    return TRUE;
}

void CCritSecPtr::Destroy()
{
    if (m_pSection)
    {
        DeleteCriticalSection(m_pSection);
        delete m_pSection;
        m_pSection = nullptr;
    }
}
