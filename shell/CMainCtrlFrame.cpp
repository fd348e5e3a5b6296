// CMainCtrlFrame: the transport bar's frame and its registered view.

#include "CMainCtrlFrame.h"

IMPLEMENT_DYNCREATE(CMainCtrlFrame, CFrameWnd)

CMainCtrlFrame::CMainCtrlFrame() = default;

CMainCtrlFrame::~CMainCtrlFrame() = default;

BOOL CMainCtrlFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}
