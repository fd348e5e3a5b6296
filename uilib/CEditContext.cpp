/*
 * Routes edit commands to the active target and draws the marker of the active view. Every context
 * stands in one static list while it exists; a dying target reaches them all through ForgetTarget,
 * which keeps the unowned active pointer from dangling. Focus movement walks the ring kept by
 * CEditContextTarget, from the active target past the hidden ones.
 */
#include "CEditContext.h"

#include "CEditContextTarget.h"
#include "SkinColors.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kFocusPenColor = 143;  // the colour-table entry of the focus marker
constexpr int kArm = 7;

// Every edit context that exists, so a target that goes away leaves none pointing at it.
std::vector<CEditContext*>& Contexts()
{
    static std::vector<CEditContext*> s_contexts;
    return s_contexts;
}
}  // namespace

CEditContext::CEditContext()
{
    m_focusPen.CreatePen(PS_SOLID, 1, GetSkinColor(kFocusPenColor));
    Contexts().push_back(this);
}

CEditContext::~CEditContext()
{
    auto& contexts = Contexts();
    contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    m_focusPen.DeleteObject();
}

// Runs from the target's base destructor, when its derived part is already gone, so the virtual
// OnDeactivateEditTarget must not be called from here.
void CEditContext::ForgetTarget(CEditContextTarget* pTarget)
{
    for (CEditContext* pContext : Contexts())
        if (pContext->m_pActive == pTarget)
            pContext->m_pActive = nullptr;
}

void CEditContext::SetActiveTarget(CEditContextTarget* pTarget)
{
    if (m_pActive)
        m_pActive->OnDeactivateEditTarget();
    // Stored before the activation call, so a target that asks for the active target from inside
    // OnActivateEditTarget finds itself.
    m_pActive = pTarget;
    if (m_pActive)
        m_pActive->OnActivateEditTarget();
}

int CEditContext::DoCommand(UINT nID)
{
    return m_pActive ? m_pActive->OnEditCommand(nID) : 0;
}

int CEditContext::UpdateCommand(UINT nID, CCmdUI* pCmdUI)
{
    if (m_pActive)
        return m_pActive->OnUpdateEditCommand(nID, pCmdUI);
    if (pCmdUI)
        pCmdUI->Enable(FALSE);
    return 0;
}

void CEditContext::DrawFocusBrackets(CDC* pDC, const RECT& rect)
{
    const LONG l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (r - l < kArm || b - t < kArm)
        return;
    pDC->SelectObject(&m_focusPen);
    POINT pts[6] = {{l + kArm, t}, {l, t}, {l, t + kArm}, {l + 1, t + kArm - 1}, {l + 1, t + 1}, {l + kArm, t + 1}};
    // The right and bottom edges lie outside the rectangle, hence the - 1: with t = 0 and b = 20,
    // y 0 becomes 19 and 7 becomes 12. The points are changed in place, so the second mirrorY
    // undoes the first and brings the last bracket back to the top.
    auto mirrorY = [&] {
        for (POINT& p : pts)
            p.y = t + b - p.y - 1;
    };
    auto mirrorX = [&] {
        for (POINT& p : pts)
            p.x = l + r - p.x - 1;
    };
    pDC->Polyline(pts, 6);  // top-left
    mirrorY();
    pDC->Polyline(pts, 6);  // bottom-left
    mirrorX();
    pDC->Polyline(pts, 6);  // bottom-right
    mirrorY();
    pDC->Polyline(pts, 6);  // top-right
}

CEditContextTarget* CEditContext::FindNextVisibleTarget(BOOL bForward) const
{
    if (!m_pActive)
        return nullptr;
    auto step = [bForward](CEditContextTarget* p) {
        return bForward ? CEditContextTarget::NextTarget(p) : CEditContextTarget::PrevTarget(p);
    };
    // The walk ends back at the start; an active target that left the ring ends it at the first
    // target met twice.
    CEditContextTarget* pFirst = step(m_pActive);
    for (CEditContextTarget* pTarget = pFirst; pTarget != nullptr;)
    {
        if (pTarget->IsEditTargetVisible())
            return pTarget;
        pTarget = step(pTarget);
        if (pTarget == m_pActive || pTarget == pFirst)
            break;
    }
    return m_pActive;
}
