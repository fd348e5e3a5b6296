// The system's user library as far as the popup patch browser asks it: the layered-window call,
// found by name, keeping every alpha it is given so that a test can read the fade back.

#include "Win32.h"

#define MVTEST_EXPORT extern "C" __attribute__((visibility("default")))

#include <vector>

namespace
{
std::vector<int>& Alphas()
{
    static std::vector<int> alphas;
    return alphas;
}
}  // namespace

MVTEST_EXPORT BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE bAlpha, DWORD dwFlags)
{
    if (hwnd == nullptr || (dwFlags & 0x2) == 0)
        return FALSE;
    Alphas().push_back(bAlpha);
    return TRUE;
}

// The alphas given so far, oldest first; the count, and the list emptied.
MVTEST_EXPORT int MvTestLayeredAlphaCount()
{
    return static_cast<int>(Alphas().size());
}

MVTEST_EXPORT int MvTestLayeredAlphaAt(int nIndex)
{
    return nIndex >= 0 && nIndex < MvTestLayeredAlphaCount() ? Alphas()[static_cast<size_t>(nIndex)] : -1;
}

MVTEST_EXPORT void MvTestLayeredAlphaReset()
{
    Alphas().clear();
}
