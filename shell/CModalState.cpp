/*
 * Disables a window and the windows it owns while another must be answered, then enables them
 * again. Both steps use one list, m_disabled, which takes in only windows that were enabled, so
 * one disabled beforehand is not enabled by End.
 */
#include "CModalState.h"

#include "WinUser.h"

namespace
{
    struct COwnedPopups
    {
        HWND hOwner;
        HWND hKeep;
        std::vector<HWND>* pWindows;
    };

    BOOL CALLBACK CollectOwnedPopup(HWND hWnd, LPARAM lParam)
    {
        auto* pSearch = reinterpret_cast<COwnedPopups*>(lParam);
        if (hWnd != pSearch->hKeep && ::GetWindow(hWnd, GW_OWNER) == pSearch->hOwner && ::IsWindowVisible(hWnd) &&
            ::IsWindowEnabled(hWnd))
            pSearch->pWindows->push_back(hWnd);
        return TRUE;
    }
}

CModalState::~CModalState()
{
    if (m_nDepth > 0)
    {
        // Open levels are reduced to one, so that the single End below undoes the state however
        // deep it was nested.
        m_nDepth = 1;
        End();
    }
}

void CModalState::Begin(HWND hTop, HWND hKeep)
{
    if (m_nDepth++ > 0)
        return;
    m_disabled.clear();
    // The depth has already risen, so the matching End stays balanced; with an empty list it
    // enables nothing.
    if (!hTop || !::IsWindow(hTop) || ::GetWindowThreadProcessId(hTop, nullptr) != ::GetCurrentThreadId())
        return;
    if (hTop != hKeep && ::IsWindowEnabled(hTop))
        m_disabled.push_back(hTop);
    COwnedPopups search{hTop, hKeep, &m_disabled};
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectOwnedPopup, reinterpret_cast<LPARAM>(&search));
    for (HWND hWnd : m_disabled)
        ::EnableWindow(hWnd, FALSE);
}

void CModalState::End()
{
    if (m_nDepth == 0 || --m_nDepth > 0)
        return;
    // The popups first, the top window last, so that the activation can go back to it.
    for (auto it = m_disabled.rbegin(); it != m_disabled.rend(); ++it)
        if (::IsWindow(*it))
            ::EnableWindow(*it, TRUE);
    m_disabled.clear();
}
