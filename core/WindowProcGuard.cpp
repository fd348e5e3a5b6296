/*
 * Runs the procedures of selected windows inside a fault guard and reports what goes wrong in
 * them. The thread hook sees a sent message after its window has handled it: at WM_CREATE during a
 * guarded creation it swaps the window's procedure and records the old one in s_guardMap, and at
 * WM_NCDESTROY it undoes this. In between, GuardedWindowProc looks up the recorded procedure for
 * each message. C++ exceptions and hardware faults both end in Filter, which builds the text and
 * asks the installed filter.
 */
#include "WindowProcGuard.h"

#include "Win32.h"

#include "TextApi.h"

#include <cstdio>
#include <map>

namespace
{
std::map<HWND, WNDPROC> s_guardMap;
PFN_WNDPROC_GUARD_FILTER s_pfnFilter = nullptr;
HHOOK s_hHook = nullptr;
LONG s_nHookUsers = 0;
LONG s_nCreating = 0;

// What the frame filter needs to name the call.
struct GuardedCall
{
    HWND hWnd;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
};

LONG DefaultFilter(EXCEPTION_POINTERS* pPointers, const char* pszCall)
{
    char szText[64];
    const DWORD dwCode = pPointers && pPointers->ExceptionRecord ? pPointers->ExceptionRecord->ExceptionCode : 0;
    std::snprintf(szText, sizeof(szText), "Exception %08lx in ", static_cast<unsigned long>(dwCode));
    WriteFaultText(szText);
    WriteFaultText(pszCall);
    return EXCEPTION_EXECUTE_HANDLER;
}

void FormatCall(const GuardedCall& call, char* pszText, size_t cbText)
{
    WCHAR szClass[257] = {};
    GetClassName(call.hWnd, szClass, 257);
    // One UTF-16 unit takes at most 3 bytes in UTF-8, and 257 units hold the longest class name,
    // 256 characters, with its terminator.
    char szClassA[257 * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, szClass, -1, szClassA, static_cast<int>(sizeof(szClassA)), nullptr, nullptr);
    std::snprintf(pszText, cbText, "CallWindowProcA(hWnd=%08lx[%s], uMsg=%08lx, wParam=%08lx, lParam=%08lx)\r\n",
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(call.hWnd)), szClassA,
                  static_cast<unsigned long>(call.uMsg), static_cast<unsigned long>(call.wParam),
                  static_cast<unsigned long>(call.lParam));
}

LONG Filter(const GuardedCall& call, EXCEPTION_POINTERS* pPointers)
{
    char szText[1024];
    FormatCall(call, szText, sizeof(szText));
    PFN_WNDPROC_GUARD_FILTER pfnFilter = s_pfnFilter ? s_pfnFilter : &DefaultFilter;
    return pfnFilter(pPointers, szText);
}

LONG FrameFilter(void* pContext, EXCEPTION_POINTERS* pPointers)
{
    return Filter(*static_cast<const GuardedCall*>(pContext), pPointers);
}

LONG CppExceptionFilter(const GuardedCall& call)
{
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_CPLUSPLUS;
    // A C++ exception comes without a CPU context here, so an installed filter must accept a null
    // ContextRecord.
    EXCEPTION_POINTERS pointers = {&record, nullptr};
    return Filter(call, &pointers);
}
}  // namespace

void SetWindowProcGuardFilter(PFN_WNDPROC_GUARD_FILTER pfnFilter)
{
    s_pfnFilter = pfnFilter;
}

void SubclassWindowProcGuarded(HWND hWnd)
{
    // Without this, guarding a window twice would record GuardedWindowProc as its own previous
    // procedure, and a message would call itself without end.
    UnsubclassWindowProcGuarded(hWnd);
    if (!IsWindow(hWnd))
        return;
    WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GuardedWindowProc)));
    if (pfnOld)
        s_guardMap[hWnd] = pfnOld;
}

void UnsubclassWindowProcGuarded(HWND hWnd)
{
    auto it = s_guardMap.find(hWnd);
    if (it != s_guardMap.end())
    {
        if (IsWindow(hWnd))
            SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second));
        s_guardMap.erase(it);
    }
    // The system can reuse window handles, so a stale entry could hand an old procedure to a new
    // window.
    for (auto entry = s_guardMap.begin(); entry != s_guardMap.end();)
    {
        if (!IsWindow(entry->first))
            entry = s_guardMap.erase(entry);
        else
            ++entry;
    }
}

LRESULT CALLBACK GuardedWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto it = s_guardMap.find(hWnd);
    if (it == s_guardMap.end())
        return 0;
    // Copied out of the map because handling the message can erase the entry, for example when the
    // window is destroyed; the iterator is not used after this.
    const WNDPROC pfnPrevious = it->second;
    const GuardedCall call = {hWnd, uMsg, wParam, lParam};
    CFaultFrame frame(&FrameFilter, const_cast<GuardedCall*>(&call));
    try
    {
        return CallWindowProc(pfnPrevious, hWnd, uMsg, wParam, lParam);
    }
    catch (...)
    {
        if (CppExceptionFilter(call) != EXCEPTION_EXECUTE_HANDLER)
            throw;
    }
    return 0;
}

LRESULT CALLBACK GuardHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = CallNextHookEx(s_hHook, nCode, wParam, lParam);
    if (nCode >= 0 && lParam)
    {
        const CWPRETSTRUCT* pInfo = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (pInfo->message == WM_CREATE && s_nCreating > 0)
            SubclassWindowProcGuarded(pInfo->hwnd);
        else if (pInfo->message == WM_NCDESTROY)
            UnsubclassWindowProcGuarded(pInfo->hwnd);
    }
    return lResult;
}

size_t GetGuardedWindowCount()
{
    return s_guardMap.size();
}

BOOL IsWindowProcGuarded(HWND hWnd)
{
    return s_guardMap.count(hWnd) ? TRUE : FALSE;
}

BOOL AddGuardHookUser()
{
    if (s_nHookUsers == 0)
    {
        s_hHook = SetWindowsHookEx(WH_CALLWNDPROCRET, &GuardHookProc, nullptr, GetCurrentThreadId());
        if (!s_hHook)
            return FALSE;
    }
    // Counted only once the hook is in place, so a call that answered FALSE must not be matched by
    // a release.
    ++s_nHookUsers;
    return TRUE;
}

void ReleaseGuardHookUser()
{
    if (s_nHookUsers <= 0)
        return;
    if (--s_nHookUsers == 0 && s_hHook)
    {
        UnhookWindowsHookEx(s_hHook);
        s_hHook = nullptr;
    }
}

void BeginGuardedCreation()
{
    ++s_nCreating;
}

void EndGuardedCreation()
{
    // An unmatched call leaves the count at 0; at -1 the next BeginGuardedCreation would reach
    // only 0 and guard nothing.
    if (s_nCreating > 0)
        --s_nCreating;
}

LONG GetGuardedCreationCount()
{
    return s_nCreating;
}
