#pragma once

// A copy of a global memory block (GMEM_MOVEABLE), nullptr when the block is empty or cannot
// be copied. For the data sources and objects of drag and drop and the clipboard, and the state
// blocks of plug-ins.

#include "Memory.h"

#include <cstring>

inline HGLOBAL OleCopyGlobal(HGLOBAL hSource)
{
    SIZE_T cb = hSource != nullptr ? GlobalSize(hSource) : 0;
    if (cb == 0)
        return nullptr;
    HGLOBAL hCopy = GlobalAlloc(GMEM_MOVEABLE, cb);
    const void* src = GlobalLock(hSource);
    void* dst = hCopy != nullptr ? GlobalLock(hCopy) : nullptr;
    if (src != nullptr && dst != nullptr)
        std::memcpy(dst, src, cb);
    if (dst != nullptr)
        GlobalUnlock(hCopy);
    if (src != nullptr)
        GlobalUnlock(hSource);
    if (src == nullptr || dst == nullptr)
    {
        if (hCopy != nullptr)
            GlobalFree(hCopy);
        return nullptr;
    }
    return hCopy;
}
