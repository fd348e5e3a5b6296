#include "CJSubclassWnd.h"

#include <map>

namespace
{
// The first hook of each hooked window (the one hooked last).
std::map<HWND, CJSubclassWnd*>& Hooks()
{
    static std::map<HWND, CJSubclassWnd*> s_hooks;
    return s_hooks;
}

// The message the innermost running hook is handling. Kept off the hook objects, which a
// handler may delete while the window's own procedure runs.
thread_local const MSG* t_pCurrent = nullptr;

}  // namespace

CJSubclassWnd::~CJSubclassWnd()
{
    Unhook();
}

BOOL CJSubclassWnd::HookWindow(HWND hWnd)
{
    if (hWnd == nullptr)
    {
        Unhook();
        return TRUE;
    }
    if (m_hWnd == hWnd)
        return TRUE;
    if (m_hWnd != nullptr || !::IsWindow(hWnd))
        return FALSE;
    auto& hooks = Hooks();
    auto it = hooks.find(hWnd);
    if (it != hooks.end())
    {
        m_pNext = it->second;
    }
    else
    {
        m_pNext = nullptr;
        m_pfnOldProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookProc)));
    }
    hooks[hWnd] = this;
    m_hWnd = hWnd;
    return TRUE;
}

void CJSubclassWnd::Unhook()
{
    if (m_hWnd == nullptr)
        return;
    auto& hooks = Hooks();
    auto it = hooks.find(m_hWnd);
    if (it != hooks.end())
    {
        CJSubclassWnd** ppLink = &it->second;
        while (*ppLink != nullptr && *ppLink != this)
            ppLink = &(*ppLink)->m_pNext;
        if (*ppLink == this)
        {
            if (m_pNext == nullptr && ppLink != &it->second)
            {
                // The window's own procedure passes to the hook before this one.
                CJSubclassWnd* pPrev = it->second;
                while (pPrev->m_pNext != this)
                    pPrev = pPrev->m_pNext;
                pPrev->m_pfnOldProc = m_pfnOldProc;
            }
            *ppLink = m_pNext;
            if (it->second == nullptr)
            {
                // The last hook: the window gets its own procedure back (when it is still ours).
                if (::IsWindow(m_hWnd) && ::GetWindowLongPtr(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&HookProc))
                    ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnOldProc));
                hooks.erase(it);
            }
        }
    }
    m_hWnd = nullptr;
    m_pNext = nullptr;
    m_pfnOldProc = nullptr;
}

LRESULT CJSubclassWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    return CallNext(msg, wp, lp);
}

LRESULT CJSubclassWnd::Default()
{
    if (t_pCurrent == nullptr)
        return 0;
    return CallNext(t_pCurrent->message, t_pCurrent->wParam, t_pCurrent->lParam);
}

LRESULT CJSubclassWnd::Dispatch(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    MSG current{};
    current.hwnd = hWnd;
    current.message = msg;
    current.wParam = wp;
    current.lParam = lp;
    const MSG* pSaved = t_pCurrent;
    t_pCurrent = &current;
    LRESULT result = WindowProc(msg, wp, lp);  // may delete this hook
    t_pCurrent = pSaved;
    return result;
}

LRESULT CJSubclassWnd::CallNext(UINT msg, WPARAM wp, LPARAM lp)
{
    HWND hWnd = m_hWnd;
    if (m_pNext != nullptr)
    {
        return m_pNext->Dispatch(hWnd, msg, wp, lp);
    }
    // The last hook in the chain holds the window's own procedure.
    WNDPROC pfnOld = m_pfnOldProc;
    if (msg == WM_NCDESTROY)
    {
        // The window goes: every hook lets go before its own procedure sees the end.
        auto& hooks = Hooks();
        auto it = hooks.find(hWnd);
        if (it != hooks.end())
        {
            for (CJSubclassWnd* p = it->second; p != nullptr;)
            {
                CJSubclassWnd* pNext = p->m_pNext;
                p->m_hWnd = nullptr;
                p->m_pNext = nullptr;
                p->m_pfnOldProc = nullptr;
                p = pNext;
            }
            hooks.erase(it);
        }
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnOld));
    }
    return pfnOld != nullptr ? ::CallWindowProc(pfnOld, hWnd, msg, wp, lp) : ::DefWindowProc(hWnd, msg, wp, lp);
}

LRESULT CALLBACK CJSubclassWnd::HookProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto& hooks = Hooks();
    auto it = hooks.find(hWnd);
    if (it == hooks.end())
        return ::DefWindowProc(hWnd, msg, wp, lp);
    return it->second->Dispatch(hWnd, msg, wp, lp);
}
