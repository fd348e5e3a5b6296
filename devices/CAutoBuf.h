#pragma once

#include "Win32.h"

// CAutoBuf: a scoped, page-aligned buffer of committed memory of a size fixed at construction
// (null when it cannot be had).
// Ownership: owns its memory; released by the destructor. Threads: one thread; may block.
class CAutoBuf
{
public:
    explicit CAutoBuf(SIZE_T cb);
    ~CAutoBuf();
    CAutoBuf(const CAutoBuf&) = delete;
    CAutoBuf& operator=(const CAutoBuf&) = delete;

    BYTE* Get() const { return m_p; }
    SIZE_T GetSize() const { return m_p ? m_cb : 0; }

private:
    BYTE* m_p = nullptr;
    SIZE_T m_cb = 0;
};
