#pragma once

// CJSubclassWnd: hooks a window's messages without being the window's object. HookWindow puts
// the hook in front of the window's procedure; WindowProc sees every message first and passes
// what it does not handle on with Default (to the next hook, then to the window's own
// procedure). Several hooks may sit on one window, the last hooked first. A window that is
// destroyed unhooks them all.
// Ownership: the hook belongs to its creator and must outlive its hooking (the destructor
// unhooks). Threads: [ui]. No locks.

#include "AfxWin.h"

class CJSubclassWnd : public CObject
{
public:
    CJSubclassWnd() = default;
    ~CJSubclassWnd() override;
    CJSubclassWnd(const CJSubclassWnd&) = delete;
    CJSubclassWnd& operator=(const CJSubclassWnd&) = delete;

    // [ui] Hooks hWnd (null unhooks). FALSE when this hook is already on another window.
    BOOL HookWindow(HWND hWnd);
    BOOL HookWindow(CWnd* pWnd) { return HookWindow(pWnd != nullptr ? pWnd->GetSafeHwnd() : nullptr); }
    BOOL IsHooked() const { return m_hWnd != nullptr; }
    HWND GetHookedHwnd() const { return m_hWnd; }

protected:
    // The hooked window's messages; the default passes them on.
    virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    // The message being handled, passed on.
    LRESULT Default();
    // A message passed on as given (a changed form of the one being handled).
    LRESULT CallNext(UINT msg, WPARAM wp, LPARAM lp);

    HWND m_hWnd = nullptr;

private:
    static LRESULT CALLBACK HookProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp);
    void Unhook();
    LRESULT Dispatch(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp);

    CJSubclassWnd* m_pNext = nullptr;  // the next hook of the same window (hooked earlier)
    WNDPROC m_pfnOldProc = nullptr;    // the window's own procedure (the first hook only)
};
