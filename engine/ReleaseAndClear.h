#pragma once

// Releases the one reference a pointer holds, if any, and clears the pointer.
template <class T>
inline void ReleaseAndClear(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}
