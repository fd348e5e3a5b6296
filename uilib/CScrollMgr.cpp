// CScrollMgr: the set of linked windows.

#include "CScrollMgr.h"

#include <algorithm>

CScrollMgr::~CScrollMgr() = default;

int CScrollMgr::AddWindow(CWnd* pWnd)
{
    // Keeping duplicates out lets RemoveWindow erase a single entry.
    if (std::find(m_windows.begin(), m_windows.end(), pWnd) != m_windows.end())
        return 1;
    m_windows.push_back(pWnd);
    return 0;
}

HRESULT CScrollMgr::RemoveWindow(CWnd* pWnd)
{
    auto it = std::find(m_windows.begin(), m_windows.end(), pWnd);
    if (it == m_windows.end())
        return E_UNEXPECTED;
    m_windows.erase(it);
    return S_OK;
}

void CScrollMgr::RedrawAll()
{
    // Null entries and windows not yet created or already destroyed are skipped; RDW_UPDATENOW
    // makes a window paint before the loop moves on.
    for (CWnd* pWnd : m_windows)
        if (pWnd != nullptr && ::IsWindow(pWnd->m_hWnd))
            ::RedrawWindow(pWnd->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}
