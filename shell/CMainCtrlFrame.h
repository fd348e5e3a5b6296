#pragma once

// CMainCtrlFrame: the small frame inside the transport bar that holds the transport view; the
// view registers itself when it is created and leaves when it is destroyed.
// Ownership: made by its bar, deletes itself with its window; the view is borrowed.
// Threads: [ui].

#include "AfxWin.h"

class CMainCtrlFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CMainCtrlFrame)
public:
    CMainCtrlFrame();
    ~CMainCtrlFrame() override;

    // The transport view (borrowed; nullptr when none is registered).
    void SetView(CView* pView) { m_pView = pView; }
    CView* GetView() const { return m_pView; }

    // Without the client edge.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

private:
    CView* m_pView = nullptr;
};
