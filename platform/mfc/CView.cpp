/*
 * Ties a view's window to its document and its frame. Creation brings the document in through the
 * create parameters, painting runs OnPrepareDC and then OnDraw on one DC, and commands the view
 * leaves unhandled go to the document. The ties are undone in order: OnDestroy takes the view out
 * of the frame, PostNcDestroy deletes the object, and the destructor leaves the document. Scroll
 * requests become scroll bar messages, which use a splitter's shared bars when the view is one of
 * its panes.
 */
#include "CView.h"

#include "CCreateContext.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CSplitterWnd.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_MOUSEACTIVATE()
    ON_MESSAGE_VOID(WM_INITIALUPDATE, OnInitialUpdate)
END_MESSAGE_MAP()

CView::~CView()
{
    // Without this the document would keep a pointer to a deleted view.
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (cs.lpszClass == nullptr)
        cs.lpszClass = AfxGetFrameOrViewClassName();
    // A border becomes the sunken client edge; views clip their siblings.
    if (cs.style & WS_BORDER)
    {
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
        cs.style &= ~static_cast<LONG>(WS_BORDER);
    }
    cs.style |= WS_CLIPSIBLINGS;
    return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    CCreateContext* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    // lpCreateParams has to be a CCreateContext or null, as the cast checks nothing; without a
    // document the view is still created.
    if (pContext != nullptr && pContext->m_pCurrentDoc != nullptr)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    CFrameWnd* pFrame = GetParentFrame();
    // The frame would otherwise keep this view as its active one after the window is gone.
    if (pFrame != nullptr && pFrame->GetActiveView() == this)
        pFrame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::PostNcDestroy()
{
    // A view must therefore come from new, and nothing may touch the object after this call.
    delete this;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CView::OnPrepareDC(CDC*, CPrintInfo*)
{
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView* pSender, LPARAM, CObject*)
{
    // The sender is left as it is; a null sender, as from OnInitialUpdate, makes the view repaint.
    if (pSender != this)
        Invalidate(TRUE);
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*)
{
    if (bActivate && pActivateView == this)
    {
        // The active view of a visible frame takes the focus.
        CFrameWnd* pFrame = GetParentFrame();
        if (pFrame != nullptr && pFrame->IsWindowVisible() && ::GetFocus() != m_hWnd && !::IsChild(m_hWnd, ::GetFocus()))
            SetFocus();
    }
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    int nResult = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    if (nResult == MA_NOACTIVATE || nResult == MA_NOACTIVATEANDEAT)
        return nResult;
    // A click makes the view the frame's active view.
    CFrameWnd* pParentFrame = GetParentFrame();
    if (pParentFrame != nullptr)
    {
        CView* pView = pParentFrame->GetActiveView();
        HWND hWndFocus = ::GetFocus();
        // The view is already the active one and lacks only the focus, so OnActivateView is called
        // directly to take it.
        if (pView == this && m_hWnd != hWndFocus && !::IsChild(m_hWnd, hWndFocus))
            OnActivateView(TRUE, this, this);
        else
            pParentFrame->SetActiveView(this);
    }
    return nResult;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (m_pDocument != nullptr)
        return m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return FALSE;
}

BOOL CView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll)
{
    if (!bDoScroll)
        return FALSE;
    BOOL bSent = FALSE;
    // A code of 0xFF01 gives horz 1 and vert 0xFF, so only WM_HSCROLL is sent; 0xFFFF sends
    // nothing and answers FALSE.
    BYTE horz = LOBYTE(nScrollCode), vert = HIBYTE(nScrollCode);
    if (horz != 0xFF)
    {
        CScrollBar* pBar = GetScrollBarCtrl(SB_HORZ);
        SendMessage(WM_HSCROLL, MAKEWPARAM(horz, nPos), reinterpret_cast<LPARAM>(AfxSafeHwnd(pBar)));
        bSent = TRUE;
    }
    if (vert != 0xFF)
    {
        CScrollBar* pBar = GetScrollBarCtrl(SB_VERT);
        SendMessage(WM_VSCROLL, MAKEWPARAM(vert, nPos), reinterpret_cast<LPARAM>(AfxSafeHwnd(pBar)));
        bSent = TRUE;
    }
    return bSent;
}

BOOL CView::OnScrollBy(CSize, BOOL)
{
    return FALSE;
}

CScrollBar* CView::GetScrollBarCtrl(int nBar) const
{
    HWND hParent = ::GetParent(m_hWnd);
    auto* pSplitter = hParent != nullptr ? dynamic_cast<CSplitterWnd*>(CWnd::FromHandlePermanent(hParent)) : nullptr;
    if (pSplitter == nullptr)
        return CWnd::GetScrollBarCtrl(nBar);
    int row = 0, col = 0;
    if (!pSplitter->IsChildPane(const_cast<CView*>(this), &row, &col))
        return nullptr;
    return pSplitter->GetSharedScrollBar(nBar, row, col);
}
