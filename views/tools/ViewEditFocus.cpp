/*
 * Routes edit focus through the installed host, looking up host and context afresh on each call,
 * so no pointer is kept here.
 */
#include "ViewEditFocus.h"

#include "CEditContext.h"
#include "CFrameWnd.h"
#include "CMiniDockFrameWnd.h"
#include "IViewHost.h"

CEditContext* GetViewEditContext(CDocument* pDoc)
{
    IViewHost* pHost = GetViewHost();
    return pHost != nullptr ? pHost->GetEditContext(pDoc) : nullptr;
}

BOOL IsViewEditTarget(CDocument* pDoc, const CEditContextTarget* pTarget)
{
    CEditContext* pContext = GetViewEditContext(pDoc);
    // Without the null test, a null target would match a context that has no active target.
    return pContext != nullptr && pTarget != nullptr && pContext->GetActiveTarget() == pTarget ? TRUE : FALSE;
}

void TakeViewEditFocus(CDocument* pDoc, CEditContextTarget* pTarget)
{
    if (CEditContext* pContext = GetViewEditContext(pDoc))
        pContext->SetActiveTarget(pTarget);
}

void DropViewEditFocus(CDocument* pDoc, const CEditContextTarget* pTarget)
{
    CEditContext* pContext = GetViewEditContext(pDoc);
    // Compares first, so a view closing late leaves a newer target's focus alone.
    if (pContext != nullptr && pTarget != nullptr && pContext->GetActiveTarget() == pTarget)
        pContext->SetActiveTarget(nullptr);
}

void BringViewsFloatingFrameToTop(CWnd* pView)
{
    CFrameWnd* pFrame = pView != nullptr ? pView->GetParentFrame() : nullptr;
    // The floating frame is sought two frames up; any other frame type casts to null.
    if (auto* pFloating = dynamic_cast<CMiniDockFrameWnd*>(pFrame != nullptr ? pFrame->GetParentFrame() : nullptr))
        pFloating->BringWindowToTop();
}
