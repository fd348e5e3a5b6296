#pragma once

#include "RenderThrottleWake.h"

// CRenderSharedLock: holds, for its scope, a lock the render pass also takes (the transport's
// lock A and lock B, the document's graph lock, the audio renderer's lock); taking it wakes the
// render throttle when another thread holds it (RenderThrottleWake.h).
// Ownership: borrows the section; a null section takes nothing.
// Threads: [any] may block (never on the render path, which only tries these locks).
// Locks: the section given.
class CRenderSharedLock
{
public:
    explicit CRenderSharedLock(CRITICAL_SECTION* pSection) : m_pSection(pSection)
    {
        EnterRenderSharedLock(m_pSection);
    }
    ~CRenderSharedLock()
    {
        if (m_pSection)
            LeaveCriticalSection(m_pSection);
    }
    CRenderSharedLock(const CRenderSharedLock&) = delete;
    CRenderSharedLock& operator=(const CRenderSharedLock&) = delete;

private:
    CRITICAL_SECTION* m_pSection;
};
