/*
 * Pairs one VirtualAlloc with one VirtualFree; a zero size allocates nothing.
 */
#include "CAutoBuf.h"

CAutoBuf::CAutoBuf(SIZE_T cb) : m_cb(cb)
{
    if (cb)
        m_p = static_cast<BYTE*>(VirtualAlloc(nullptr, cb, MEM_COMMIT, PAGE_READWRITE));
}

CAutoBuf::~CAutoBuf()
{
    if (m_p)
        VirtualFree(m_p, 0, MEM_RELEASE);
}
