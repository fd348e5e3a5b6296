/*
 * Fills the patch browser's frame with its panes and turns a few keys into commands for the main
 * window. OnCreateClient has MakePane build each pane that does not exist yet, and
 * PreTranslateMessage sees keys before the panes do.
 */
#include "CBrowserFrame.h"

#include "CEditContext.h"
#include "CEditContextTarget.h"
#include "CPluginBrowserView.h"
#include "IPatchView.h"
#include "PatchBrowserHooks.h"

IMPLEMENT_DYNCREATE(CBrowserFrame, CFrameWnd)

CBrowserFrame::CBrowserFrame() = default;

CBrowserFrame::~CBrowserFrame() = default;

BOOL CBrowserFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // Must follow the base call, which sets this style itself.
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

CWnd* CBrowserFrame::MakePane(CRuntimeClass* pClass, CCreateContext* pContext)
{
    // A class name the program does not know arrives here as null and simply yields no pane.
    if (pClass == nullptr)
        return nullptr;
    CCreateContext context;
    context.m_pNewViewClass = pClass;
    context.m_pCurrentDoc = pContext != nullptr ? pContext->m_pCurrentDoc : nullptr;
    context.m_pCurrentFrame = this;
    CWnd* pPane = CreateView(&context, kPaneId);
    if (pPane == nullptr)
        return nullptr;
    pPane->SetParent(this);
    pPane->ShowWindow(SW_SHOW);
    return pPane;
}

IPatchView* CBrowserFrame::GetPatchPane() const
{
    // A cross-cast from the window to the interface; null when there is no pane or it does not
    // implement IPatchView.
    return dynamic_cast<IPatchView*>(m_pPatchView);
}

BOOL CBrowserFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // The track patch view is the views' (installed with its class); the insert-instrument strip
    // is the shell's, made by its class name (this layer cannot name either).
    if (m_pPatchView == nullptr)
        m_pPatchView = MakePane(GetPatchViewClass(), pContext);
    if (m_pPluginBrowser == nullptr)
        m_pPluginBrowser = static_cast<CPluginBrowserView*>(MakePane(RUNTIME_CLASS(CPluginBrowserView), pContext));
    if (m_pInsertView == nullptr)
        m_pInsertView = MakePane(CRuntimeClass::FromName("CInsertInstrumentView"), pContext);
    // Succeeds even when a pane is missing, so the frame is still created.
    return TRUE;
}

BOOL CBrowserFrame::PreTranslateMessage(MSG* pMsg)
{
    CEditContext* pContext = GetBrowserEditContext();
    auto* pPatchTarget = dynamic_cast<CEditContextTarget*>(m_pPatchView);
    if (pMsg->message == WM_KEYDOWN && pContext != nullptr && pPatchTarget != nullptr &&
        pContext->GetActiveTarget() == pPatchTarget)
    {
        UINT nCommand = 0;
        switch (pMsg->wParam)
        {
        case VK_RIGHT: nCommand = kCmdRight; break;
        case VK_LEFT: nCommand = kCmdLeft; break;
        case VK_F5: nCommand = kCmdRefresh; break;
        default: break;
        }
        // The key is swallowed even when there is no main window to post to; other keys go on to
        // the frame.
        if (nCommand != 0)
        {
            if (CWnd* pMain = AfxGetMainWnd())
                pMain->PostMessage(WM_COMMAND, nCommand, 0);
            return TRUE;
        }
    }
    return CFrameWnd::PreTranslateMessage(pMsg);
}
