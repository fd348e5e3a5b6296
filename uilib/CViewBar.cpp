/*
 * Hosts a document view inside a docking bar by way of a child frame. The constructor makes the
 * frame object, Create stores the creation context, and the window creation it starts reaches
 * OnCreate, which gives the frame its window with that context. From then on OnSize keeps the
 * frame filling the bar. CSplitterViewBar uses a frame that creates no view and puts a splitter
 * into it once the bar exists. The two registered messages are turned into calls on the bar's dock
 * context.
 */
#include "CViewBar.h"

#include "CDockContextEx.h"

const UINT g_uViewBarToggleDockingMsg = ::RegisterWindowMessage(u"vb_toggledocking");
const UINT g_uViewBarStartDraggingMsg = ::RegisterWindowMessage(u"vb_startdragging");

IMPLEMENT_DYNAMIC(CViewBar, CSizingControlBarCF)
IMPLEMENT_DYNAMIC(CSplitterViewBar, CViewBar)
IMPLEMENT_DYNCREATE(CSplitBarFrame, CFrameWnd)
IMPLEMENT_DYNCREATE(CEmptyView, CView)

BEGIN_MESSAGE_MAP(CViewBar, CSizingControlBarCF)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_MOUSEACTIVATE()
    ON_REGISTERED_MESSAGE(g_uViewBarToggleDockingMsg, OnToggleDocking)
    ON_REGISTERED_MESSAGE(g_uViewBarStartDraggingMsg, OnStartDragging)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CEmptyView, CView)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CViewBar::CViewBar() : CViewBar(RUNTIME_CLASS(CFrameWnd)) {}

CViewBar::CViewBar(CRuntimeClass* pFrameClass)
{
    // Only the object is made here; its window needs the bar as parent and waits for OnCreate.
    m_pFrame = static_cast<CFrameWnd*>(pFrameClass->CreateObject());
}

CViewBar::~CViewBar()
{
    // A frame whose window was never asked for is ours to delete; once asked, it deletes itself
    // with its window (or when its creation fails).
    if (!m_bFrameCreated)
        delete m_pFrame;
}

BOOL CViewBar::Create(CWnd* pParent, CRuntimeClass* pViewClass, CCreateContext* pContext, LPCTSTR lpszTitle,
                      DWORD dwStyle, UINT nID)
{
    if (pContext != nullptr)
    {
        m_context = *pContext;
    }
    else
    {
        m_context = CCreateContext();
        if (CWnd* pMain = AfxGetMainWnd())
        {
            if (auto* pMainFrame = dynamic_cast<CFrameWnd*>(pMain))
                m_context.m_pCurrentDoc = pMainFrame->GetActiveDocument();
            m_context.m_pCurrentFrame = dynamic_cast<CFrameWnd*>(pMain);
        }
    }
    // The context must be complete before the base Create, because OnCreate runs inside that call
    // and passes m_context to the frame.
    m_context.m_pNewViewClass = pViewClass;
    return CSizingControlBarCF::Create(lpszTitle, pParent, nID, dwStyle);
}

CDockContext* CViewBar::CreateDockContext()
{
    return new CDockContextEx(this);
}

int CViewBar::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CSizingControlBarCF::OnCreate(lpcs) == -1 || m_pFrame == nullptr)
        return -1;
    // Set before the attempt, because a frame whose creation fails deletes itself and the
    // destructor must not delete it again.
    m_bFrameCreated = TRUE;
    if (!m_pFrame->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), this, nullptr, 0,
                          &m_context))
    {
        m_pFrame = nullptr;  // a frame that fails deletes itself
        return -1;
    }
    return 0;
}

void CViewBar::OnSize(UINT nType, int cx, int cy)
{
    CSizingControlBarCF::OnSize(nType, cx, cy);
    // Size messages can arrive before the frame has a window. The frame is created with an empty
    // rectangle and gets its real size here.
    if (m_pFrame != nullptr && m_pFrame->m_hWnd != nullptr)
    {
        CRect rc;
        GetClientRect(&rc);
        m_pFrame->MoveWindow(&rc);
    }
}

int CViewBar::OnMouseActivate(CWnd*, UINT, UINT)
{
    return MA_ACTIVATE;
}

void CViewBar::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    if (m_hWnd != nullptr && m_pFrame != nullptr && m_pFrame->m_hWnd != nullptr)
        m_pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

LRESULT CViewBar::OnToggleDocking(WPARAM, LPARAM)
{
    if (m_pDockBar != nullptr && !IsFloating() && m_pDockContext != nullptr)
        m_pDockContext->ToggleDocking();
    return 0;
}

LRESULT CViewBar::OnStartDragging(WPARAM, LPARAM lParam)
{
    if (m_pDockBar != nullptr && !IsFloating() && m_pDockContext != nullptr)
    {
        // The casts to short keep the sign: a low word of 0xFFF6 is -10, not 65526, when the point
        // lies left of the bar's client area.
        CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        ClientToScreen(&pt);
        m_pDockContext->StartDrag(pt);
    }
    return 0;
}

BOOL CSplitBarFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext*)
{
    // Reports success without calling the base, which would create the context's view class and
    // fill the frame before the splitter is there.
    return TRUE;
}

CSplitterViewBar::CSplitterViewBar() : CViewBar(RUNTIME_CLASS(CSplitBarFrame)) {}

BOOL CSplitterViewBar::Create(CWnd* pParent, CRuntimeClass* pViewClass, int nRows, int nCols, CCreateContext* pContext,
                              LPCTSTR lpszTitle, DWORD dwStyle, UINT nID)
{
    if (!CViewBar::Create(pParent, pViewClass, pContext, lpszTitle, dwStyle, nID))
        return FALSE;
    // The first pane id makes the frame's layout fit the splitter to its client area.
    if (!m_wndSplitter.CreateStatic(m_pFrame, nRows, nCols, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    // Only pane (0, 0) is filled; the other panes of a larger grid are left to the caller.
    return m_wndSplitter.CreateView(0, 0, pViewClass, CSize(20, 20), &m_context);
}

COurDockState::COurDockState()
{
    // The origin is negative when a monitor lies left of or above the primary one: x = -1920 with
    // a width of 3840 gives a right edge of 1920.
    const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN), y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    m_rectDevice = CRect(x, y, x + ::GetSystemMetrics(SM_CXVIRTUALSCREEN), y + ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
    m_rectClip = m_rectDevice;
    // Holding the clip rectangle back by an icon's size keeps a bar whose corner is limited to it
    // partly on screen.
    m_rectClip.right -= ::GetSystemMetrics(SM_CXICON);
    m_rectClip.bottom -= ::GetSystemMetrics(SM_CYICON);
}

BOOL CEmptyView::OnEraseBkgnd(CDC*)
{
    // Tells Windows the background is done, so nothing is filled in.
    return TRUE;
}
