// CFrameWnd: control bars and docking: the dock bars, docking, floating, showing bars, and
// saving and restoring their layout.

#include "CFrameWnd.h"

#include "CDockBar.h"
#include "CDockContext.h"
#include "CDockState.h"
#include "CMiniDockFrameWnd.h"

#include <algorithm>

namespace
{
// The order of this table sets a preference. DockControlBar with no dock bar id walks it from the
// start, so a bar allowed on both top and left goes to the top dock bar when that one exists.
const struct
{
    DWORD dwStyle;
    UINT nID;
} kDockBars[] = {
    {CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP},
    {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
    {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT},
    {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT},
};

// A floating bar sits in a dock bar whose parent window is the mini frame, so the frame is found
// through that parent. FromHandlePermanent gives only a wrapper already attached to the window,
// and the cast turns any other kind of parent into nullptr. A null or docked bar gives nullptr
// too.
CMiniDockFrameWnd* FloatingFrameOf(CControlBar* pBar)
{
    if (pBar == nullptr || !pBar->IsFloating())
        return nullptr;
    HWND hFrame = ::GetParent(pBar->m_pDockBar->m_hWnd);
    return hFrame != nullptr ? dynamic_cast<CMiniDockFrameWnd*>(CWnd::FromHandlePermanent(hFrame)) : nullptr;
}

// Dock bar records are passed over, so the result is the bar's own record. The pointer belongs to
// the state and lasts only as long as its record does.
const CControlBarInfo* FindInfo(const CDockState& state, UINT nID)
{
    for (const auto& pInfo : state.m_arrBarInfo)
        if (pInfo->m_nBarID == nID && !pInfo->m_bDockBar)
            return pInfo.get();
    return nullptr;
}
}  // namespace

void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    m_pFloatingFrameClass = RUNTIME_CLASS(CMiniDockFrameWnd);
    // A side that already has a dock bar is skipped, so a second call with more styles adds only
    // the sides still lacking one.
    for (const auto& d : kDockBars)
        if ((dwDockStyle & d.dwStyle) && GetControlBar(d.nID) == nullptr)
        {
            auto* pDockBar = new CDockBar();
            pDockBar->m_bAutoDelete = TRUE;
            if (!pDockBar->Create(this, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CHILD | WS_VISIBLE | d.dwStyle, d.nID))
                delete pDockBar;
        }
}

void CFrameWnd::AddControlBar(CControlBar* pBar)
{
    // Null and repeated bars are ignored, which keeps each bar listed once and lets
    // RemoveControlBar stop after one erase. The order counts, because GetControlBar and CanDock
    // take the first match.
    if (pBar != nullptr && std::find(m_listControlBars.begin(), m_listControlBars.end(), pBar) == m_listControlBars.end())
        m_listControlBars.push_back(pBar);
}

// Only the pointer leaves the list; the bar is not deleted. An unlisted bar changes nothing.
void CFrameWnd::RemoveControlBar(CControlBar* pBar)
{
    auto it = std::find(m_listControlBars.begin(), m_listControlBars.end(), pBar);
    if (it != m_listControlBars.end())
        m_listControlBars.erase(it);
}

CControlBar* CFrameWnd::GetControlBar(UINT nID)
{
    // The id is read from the window, so bars without one cannot match. Floating dock bars are
    // passed over, so a dock bar id leads to a dock bar at the frame's own edge and not to one
    // inside a mini frame.
    for (CControlBar* pBar : m_listControlBars)
        if (pBar->m_hWnd != nullptr && static_cast<UINT>(pBar->GetDlgCtrlID()) == nID &&
            !(pBar->IsDockBar() && static_cast<CDockBar*>(pBar)->m_bFloating))
            return pBar;
    return nullptr;
}

// Finds the first docked side that rect, in screen coordinates, touches and returns its alignment
// bits. With no hit it returns 0 and leaves *ppDockBar as it was.
DWORD CFrameWnd::CanDock(CRect rect, DWORD dwDockStyle, CDockBar** ppDockBar)
{
    for (CControlBar* pBar : m_listControlBars)
    {
        auto* pDockBar = pBar->IsDockBar() ? static_cast<CDockBar*>(pBar) : nullptr;
        if (pDockBar == nullptr || pDockBar->m_bFloating || pDockBar->m_hWnd == nullptr)
            continue;
        // All three masks must share a bit: a top dock bar tested against a request for left only
        // gives 0 and is skipped.
        if (!(pDockBar->m_dwStyle & dwDockStyle & CBRS_ALIGN_ANY))
            continue;
        CRect rectBar;
        pDockBar->GetWindowRect(&rectBar);
        // An empty dock bar has no thickness, and IntersectRect never reports a hit on an empty
        // rectangle. One added pixel makes it a target: a top dock bar at y 50 to 50 becomes 50 to
        // 51 and meets a rect spanning y 40 to 60.
        if (rectBar.Width() == 0)
            rectBar.right++;
        if (rectBar.Height() == 0)
            rectBar.bottom++;
        CRect rectHit;
        if (rectHit.IntersectRect(&rectBar, &rect))
        {
            if (ppDockBar != nullptr)
                *ppDockBar = pDockBar;
            return pDockBar->m_dwStyle & CBRS_ALIGN_ANY;
        }
    }
    return 0;
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT lpRect)
{
    CDockBar* pDockBar = nullptr;
    // A given id is used as it is, without checking m_dwDockStyle. With id 0 the first allowed
    // side that has a dock bar wins, so a bar allowing left and right goes right when there is no
    // left dock bar. If none is found, the other overload gets nullptr and does nothing.
    if (nDockBarID != 0)
        pDockBar = dynamic_cast<CDockBar*>(GetControlBar(nDockBarID));
    else if (pBar != nullptr)
        for (const auto& d : kDockBars)
            if (pBar->m_dwDockStyle & d.dwStyle)
                if ((pDockBar = dynamic_cast<CDockBar*>(GetControlBar(d.nID))) != nullptr)
                    break;
    DockControlBar(pBar, pDockBar, lpRect);
}

void CFrameWnd::DockControlBar(CControlBar* pBar, CDockBar* pDockBar, LPCRECT lpRect)
{
    if (pBar == nullptr || pDockBar == nullptr)
        return;
    pDockBar->DockControlBar(pBar, lpRect);
    RecalcLayout();
}

// Makes a mini frame of the class set by EnableDocking, or a plain CMiniDockFrameWnd when no class
// is set or its object is of another type. Returns nullptr when the window cannot be created, so
// callers must check.
CMiniDockFrameWnd* CFrameWnd::CreateFloatingFrame(DWORD dwStyle)
{
    CMiniDockFrameWnd* pFrame = nullptr;
    if (m_pFloatingFrameClass != nullptr)
    {
        CObject* pObject = m_pFloatingFrameClass->CreateObject();
        pFrame = dynamic_cast<CMiniDockFrameWnd*>(pObject);
        if (pFrame == nullptr)
            delete pObject;
    }
    if (pFrame == nullptr)
        pFrame = new CMiniDockFrameWnd();
    if (!pFrame->Create(this, dwStyle))
    {
        // Without a window the object has to be deleted here. Once a window exists, the frame is
        // taken down through DestroyWindow and not deleted directly.
        if (pFrame->m_hWnd == nullptr)
            delete pFrame;
        else
            pFrame->DestroyWindow();
        return nullptr;
    }
    return pFrame;
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle)
{
    if (pBar == nullptr)
        return;
    CMiniDockFrameWnd* pFrame = FloatingFrameOf(pBar);
    // A bar alone in its mini frame keeps that frame and just moves. If it shares the frame, say a
    // count of 2, it gets a new one and the other bar stays where it is.
    if (pFrame == nullptr || pFrame->m_wndDockBar.GetDockedCount() > 1)
        pFrame = CreateFloatingFrame(dwStyle);
    if (pFrame == nullptr)
        return;
    // The old side bits are cleared before the new ones go in; otherwise a change from left to top
    // would leave both set.
    pFrame->m_wndDockBar.m_dwStyle = (pFrame->m_wndDockBar.m_dwStyle & ~static_cast<DWORD>(CBRS_ALIGN_ANY)) | (dwStyle & CBRS_ALIGN_ANY);
    pFrame->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A bar already in this dock bar needs no docking again, only its style brought in line with
    // the new side and the floating bit.
    if (pBar->m_pDockBar != &pFrame->m_wndDockBar)
        pFrame->m_wndDockBar.DockControlBar(pBar);
    else
        pBar->SetBarStyle((pBar->m_dwStyle & ~static_cast<DWORD>(CBRS_ALIGN_ANY)) | (dwStyle & CBRS_ALIGN_ANY) | CBRS_FLOATING);
    // The bit is only added here, never cleared, and it is set before the mini frame's layout
    // below runs.
    if (dwStyle & CBRS_SIZE_DYNAMIC)
        pBar->m_dwStyle |= CBRS_SIZE_DYNAMIC;
    pFrame->RecalcLayout(TRUE);
    // A hidden bar does not bring its mini frame onto the screen.
    if (pBar->IsVisible())
        pFrame->ShowWindow(SW_SHOWNA);
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay)
{
    if (pBar == nullptr || pBar->m_hWnd == nullptr)
        return;
    // SW_SHOWNA shows the window without activating it, so the user's current window keeps the
    // focus.
    pBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
    if (CMiniDockFrameWnd* pFrame = FloatingFrameOf(pBar))
    {
        if (bShow)
            pFrame->RecalcLayout(TRUE);
        pFrame->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
    }
    // Delaying lets a caller change many bars and pay for one layout, as SetDockState does.
    if (bDelay)
        DelayRecalcLayout();
    else
        RecalcLayout();
}

// The layout of the bars.

void CFrameWnd::GetDockState(CDockState& state) const
{
    state.Clear();
    for (CControlBar* pBar : m_listControlBars)
    {
        // Dock bars inside mini frames get no record. A floating bar carries its own position, and
        // SetDockState makes a frame for it again when needed.
        if (pBar->m_hWnd == nullptr || (pBar->IsDockBar() && static_cast<CDockBar*>(pBar)->m_bFloating))
            continue;
        auto pInfo = std::make_unique<CControlBarInfo>();
        pInfo->m_nBarID = static_cast<UINT>(pBar->GetDlgCtrlID());
        pInfo->m_bVisible = pBar->IsVisible();
        pInfo->m_bFloating = pBar->IsFloating();
        pInfo->m_bHorz = (pBar->m_dwStyle & CBRS_ORIENT_HORZ) != 0;
        pInfo->m_bDockBar = pBar->IsDockBar();
        pInfo->m_bDocking = pBar->m_pDockContext != nullptr;
        pInfo->m_nMRUWidth = pBar->m_nMRUWidth;
        CRect rc;
        // A floating bar is saved by its mini frame's screen position, a docked one relative to
        // its parent. A bar at screen (110, 75) in a parent whose client area starts at (100, 50)
        // is saved as (10, 25).
        if (pInfo->m_bFloating)
        {
            if (CMiniDockFrameWnd* pFrame = FloatingFrameOf(pBar))
                pFrame->GetWindowRect(&rc);
        }
        else
        {
            pBar->GetWindowRect(&rc);
            ::MapWindowPoints(nullptr, ::GetParent(pBar->m_hWnd), reinterpret_cast<LPPOINT>(&rc), 2);
        }
        pInfo->m_pointPos = rc.TopLeft();
        if (CDockContext* pContext = pBar->m_pDockContext)
        {
            pInfo->m_uMRUDockID = pContext->m_uMRUDockID;
            pInfo->m_rectMRUDockPos = pContext->m_rectMRUDockPos;
            pInfo->m_dwMRUFloatStyle = pContext->m_dwMRUFloatStyle;
            pInfo->m_ptMRUFloatPos = pContext->m_ptMRUFloatPos;
        }
        // Rows are flattened with a 0 closing each: bars 5 and 6 in one row and 7 in the next
        // become 5, 6, 0, 7, 0. SetDockState reads this same form.
        if (pInfo->m_bDockBar)
            for (const auto& row : static_cast<CDockBar*>(pBar)->GetRows())
            {
                for (CControlBar* pDocked : row)
                    pInfo->m_arrBarID.push_back(static_cast<UINT>(pDocked->GetDlgCtrlID()));
                pInfo->m_arrBarID.push_back(0);
            }
        state.m_arrBarInfo.push_back(std::move(pInfo));
    }
}

void CFrameWnd::SetDockState(const CDockState& state)
{
    // The bars' own records: their places to come back to, and floating bars float.
    for (const auto& pInfo : state.m_arrBarInfo)
    {
        if (pInfo->m_bDockBar)
            continue;
        CControlBar* pBar = GetControlBar(pInfo->m_nBarID);
        if (pBar == nullptr)
            continue;
        pBar->m_nMRUWidth = pInfo->m_nMRUWidth;
        if (CDockContext* pContext = pBar->m_pDockContext)
        {
            pContext->m_uMRUDockID = pInfo->m_uMRUDockID;
            pContext->m_rectMRUDockPos = pInfo->m_rectMRUDockPos;
            pContext->m_dwMRUFloatStyle = pInfo->m_dwMRUFloatStyle;
            // A bar that never floated has no place to float back to (-1, -1): that stays as
            // it is, so the state taken again is the state applied.
            CPoint pt = pInfo->m_ptMRUFloatPos;
            if (pInfo->m_dwMRUFloatStyle != 0)
                state.ClipPoint(pt);
            pContext->m_ptMRUFloatPos = pt;
            pContext->m_bHaveMRUFloat = pInfo->m_dwMRUFloatStyle != 0;
        }
        if (pInfo->m_bFloating)
        {
            CPoint pt = pInfo->m_pointPos;
            state.ClipPoint(pt);
            // Only the orientation comes from the record, as top or left; the multi-bar and
            // dynamic-size bits come from the bar as it is now.
            DWORD dwStyle = (pInfo->m_bHorz ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT) | (pBar->m_dwDockStyle & CBRS_FLOAT_MULTI) |
                            (pBar->m_dwStyle & CBRS_SIZE_DYNAMIC);
            FloatControlBar(pBar, pt, dwStyle);
        }
    }
    // The dock bars' rows, each bar at its place.
    for (const auto& pInfo : state.m_arrBarInfo)
    {
        if (!pInfo->m_bDockBar)
            continue;
        auto* pDockBar = dynamic_cast<CDockBar*>(GetControlBar(pInfo->m_nBarID));
        if (pDockBar == nullptr)
            continue;
        // Collects the new content of m_arrBars, where nullptr ends a row, as 0 does in the
        // record.
        std::vector<CControlBar*> arr;
        for (UINT nID : pInfo->m_arrBarID)
        {
            if (nID == 0)
            {
                // A 0 adds a row end only after a bar, so a leading 0, a doubled 0 or a row whose
                // bars were all skipped leaves no empty row.
                if (!arr.empty() && arr.back() != nullptr)
                    arr.push_back(nullptr);
                continue;
            }
            CControlBar* pBar = GetControlBar(nID);
            const CControlBarInfo* pBarInfo = FindInfo(state, nID);
            // Skipped are ids with no bar, dock bars, bars without their own record, bars recorded
            // as floating and repeats within this dock bar.
            if (pBar == nullptr || pBar->IsDockBar() || pBarInfo == nullptr || pBarInfo->m_bFloating ||
                std::find(arr.begin(), arr.end(), pBar) != arr.end())
                continue;
            CDockBar* pOld = pBar->m_pDockBar;
            // The saved position is relative to the parent, so the parent must be right before
            // SetWindowPos. Moving the window first also takes it out of its old dock bar before
            // that one lets the bar go.
            if (::GetParent(pBar->m_hWnd) != pDockBar->m_hWnd)
                pBar->SetParent(pDockBar);
            // Within the same dock bar only the list entry is dropped; row ends left behind do not
            // matter, as the whole list is replaced below.
            if (pOld == pDockBar)
            {
                auto it = std::find(pDockBar->m_arrBars.begin(), pDockBar->m_arrBars.end(), pBar);
                if (it != pDockBar->m_arrBars.end())
                    pDockBar->m_arrBars.erase(it);
            }
            else if (pOld != nullptr)
                pOld->RemoveControlBar(pBar);
            pBar->m_pDockBar = pDockBar;
            pBar->SetBarStyle((pBar->m_dwStyle & ~static_cast<DWORD>(CBRS_ALIGN_ANY | CBRS_FLOATING)) | (pDockBar->m_dwStyle & CBRS_ALIGN_ANY));
            pBar->SetWindowPos(nullptr, pBarInfo->m_pointPos.x, pBarInfo->m_pointPos.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            arr.push_back(pBar);
        }
        if (!arr.empty() && arr.back() != nullptr)
            arr.push_back(nullptr);
        // Bars docked here that the state does not name stay, each in a row at the end.
        for (CControlBar* pBar : pDockBar->m_arrBars)
            if (pBar != nullptr && std::find(arr.begin(), arr.end(), pBar) == arr.end())
            {
                // A bar that belongs to a dock bar restored later may also be kept here for the
                // moment; that dock bar's turn then takes it out through RemoveControlBar.
                arr.push_back(pBar);
                arr.push_back(nullptr);
            }
        pDockBar->m_arrBars.swap(arr);
    }
    // Visibility comes last because ShowControlBar also shows or hides the mini frame, which
    // depends on where each bar has ended up. The layouts are delayed in favour of the single one
    // below.
    for (const auto& pInfo : state.m_arrBarInfo)
        if (!pInfo->m_bDockBar)
            if (CControlBar* pBar = GetControlBar(pInfo->m_nBarID))
                ShowControlBar(pBar, pInfo->m_bVisible, TRUE);
    RecalcLayout();
}

void CFrameWnd::SaveBarState(LPCTSTR lpszProfileName) const
{
    CDockState state;
    GetDockState(state);
    state.SaveState(lpszProfileName);
}

void CFrameWnd::LoadBarState(LPCTSTR lpszProfileName)
{
    CDockState state;
    // When nothing can be loaded, the present layout stays untouched.
    if (state.LoadState(lpszProfileName))
        SetDockState(state);
}
