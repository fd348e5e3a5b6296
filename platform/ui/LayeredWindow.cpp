// Layered windows: the constant alpha (and the colour key) of a top-level window with
// WS_EX_LAYERED, kept on the window for the headless pictures and the presenter.

#include "LayeredWindowApi.h"
#include "UiInternal.h"

namespace
{
// The layered top-level window, or null with the error set.
CUiWindow* LayeredWindowLocked(HWND hwnd)
{
    CUiWindow* w = UiFindLockedOrFail(hwnd);
    if (w == nullptr)
        return nullptr;
    if (w->parent != nullptr || (w->exStyle & WS_EX_LAYERED) == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return w;
}
} // namespace

BYTE UiLayeredAlphaLocked(const CUiWindow* w)
{
    if (w == nullptr || !w->layeredSet || (w->exStyle & WS_EX_LAYERED) == 0 || (w->layeredFlags & LWA_ALPHA) == 0)
        return 255;
    return w->layeredAlpha;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = LayeredWindowLocked(hwnd);
    if (w == nullptr)
        return FALSE;
    w->layeredSet = true;
    w->layeredKey = crKey;
    w->layeredAlpha = bAlpha;
    w->layeredFlags = dwFlags & (LWA_COLORKEY | LWA_ALPHA);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags)
{
    CUiLockGuard lock(UiLock());
    CUiWindow* w = LayeredWindowLocked(hwnd);
    if (w == nullptr)
        return FALSE;
    if (!w->layeredSet)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pcrKey != nullptr)
        *pcrKey = w->layeredKey;
    if (pbAlpha != nullptr)
        *pbAlpha = w->layeredAlpha;
    if (pdwFlags != nullptr)
        *pdwFlags = w->layeredFlags;
    return TRUE;
}
