// COleDropTarget: the table of registered windows and the default operations.

#include "COleDropTarget.h"

#include "CView.h"

#include <map>
#include <mutex>

// Keeps a map from window handles to targets under one lock, and finds the target of a drag by
// walking from the window under the pointer up through its parents. Register adds an entry;
// Revoke, also run by the destructor, removes it. The default operations keep no state: they hand
// the call to a CView and decline for other windows.
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

namespace
{
// Window -> target, for the windows of every thread (each drag looks up its own thread's).
std::map<HWND, COleDropTarget*>& Targets()
{
    // Never deleted, so the map still exists when a target with static lifetime revokes itself at
    // program exit.
    static auto* targets = new std::map<HWND, COleDropTarget*>();
    return *targets;
}
std::mutex g_lock;  // guards Targets()

CView* ViewOf(CWnd* pWnd)
{
    return pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CView)) ? static_cast<CView*>(pWnd) : nullptr;
}
}  // namespace

COleDropTarget::~COleDropTarget()
{
    Revoke();
}

BOOL COleDropTarget::Register(CWnd* pWnd)
{
    // A target serves one window at a time: a second Register fails until Revoke has cleared
    // m_hWnd.
    if (pWnd == nullptr || !::IsWindow(pWnd->m_hWnd) || m_hWnd != nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_lock);
    // emplace leaves an existing entry alone, so a window keeps its first target and m_hWnd stays
    // null here.
    if (!Targets().emplace(pWnd->m_hWnd, this).second)
        return FALSE;
    m_hWnd = pWnd->m_hWnd;
    return TRUE;
}

void COleDropTarget::Revoke()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (m_hWnd != nullptr)
    {
        auto it = Targets().find(m_hWnd);
        if (it != Targets().end() && it->second == this)
            Targets().erase(it);
    }
    m_hWnd = nullptr;
}

COleDropTarget* COleDropTarget::FromPoint(POINT ptScreen, HWND* phWnd)
{
    for (HWND hWnd = ::WindowFromPoint(ptScreen); hWnd != nullptr; hWnd = ::GetParent(hWnd))
    {
        // The lock covers one lookup, not the later use of the result; a caller that ran other
        // code in between can ask IsRegistered.
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = Targets().find(hWnd);
        if (it != Targets().end())
        {
            if (phWnd != nullptr)
                *phWnd = hWnd;
            return it->second;
        }
    }
    if (phWnd != nullptr)
        *phWnd = nullptr;
    return nullptr;
}

BOOL COleDropTarget::IsRegistered(const COleDropTarget* pTarget, HWND hWnd)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Targets().find(hWnd);
    // pTarget is compared and not dereferenced, so the question may be asked about a target
    // already destroyed.
    return it != Targets().end() && it->second == pTarget;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    CView* pView = ViewOf(pWnd);
    return pView != nullptr ? pView->OnDragEnter(pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    CView* pView = ViewOf(pWnd);
    return pView != nullptr ? pView->OnDragOver(pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

BOOL COleDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point)
{
    CView* pView = ViewOf(pWnd);
    return pView != nullptr ? pView->OnDrop(pDataObject, dropEffect, point) : FALSE;
}

DROPEFFECT COleDropTarget::OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropDefault, DROPEFFECT dropList,
                                    CPoint point)
{
    CView* pView = ViewOf(pWnd);
    return pView != nullptr ? pView->OnDropEx(pDataObject, dropDefault, dropList, point) : static_cast<DROPEFFECT>(-1);
}

void COleDropTarget::OnDragLeave(CWnd* pWnd)
{
    if (CView* pView = ViewOf(pWnd))
        pView->OnDragLeave();
}

DROPEFFECT COleDropTarget::OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point)
{
    CView* pView = ViewOf(pWnd);
    return pView != nullptr ? pView->OnDragScroll(dwKeyState, point) : DROPEFFECT_NONE;
}
