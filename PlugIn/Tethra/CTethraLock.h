#pragma once

// CTethraLock: the scopes in which the wrapper takes its filter lock. kTry only tries it (the
// render path: Held() tells whether it got it); kTake tries first and waits only when another
// thread holds it, so that a thread which holds the lock already (the render path calling a
// conversion) re-enters it without a blocking call.
// Threads: [any]; kTry never blocks.

#include "CCritSec.h"

namespace Tethra
{
class CTethraLock
{
public:
    enum EMode
    {
        kTry,
        kTake,
    };

    CTethraLock(CCritSec* pLock, EMode mode) : m_pLock(pLock), m_bHeld(pLock->TryLock())
    {
        if (!m_bHeld && mode == kTake)
        {
            m_pLock->Lock();
            m_bHeld = TRUE;
        }
    }
    ~CTethraLock()
    {
        if (m_bHeld)
            m_pLock->Unlock();
    }
    CTethraLock(const CTethraLock&) = delete;
    CTethraLock& operator=(const CTethraLock&) = delete;

    BOOL Held() const { return m_bHeld; }

private:
    CCritSec* m_pLock;
    BOOL m_bHeld;
};
} // namespace Tethra
