// Two windows on a real display through the presenter: dragging with the real pointer from the
// source window onto the target window carries a block of a registered format there by OLE
// drag and drop. The drop ends the program with exit code 0; it gives up after 30 seconds
// (exit code 3). Exit code 2: no display to show it on.

#include "AfxWin.h"

#include <cstdio>
#include <cstring>

namespace
{
// A mouse move with the left button held makes the source window pack a short text into a global
// block and call DoDragDrop, which returns only once the drag is over. Meanwhile the target object
// registered on the second window answers the enter, over and drop calls, and Format() gives both
// sides the same format number. g_nExitCode carries the outcome from wherever it is decided to
// main. Closing the source window ends the message loop, and ExitInstance then takes down what
// InitInstance set up.
const UINT_PTR kTimeoutTimer = 1;
const UINT kTimeoutMs = 30000;

// Starts as the timeout's result, so the timer only has to close the window; a finished drop sets
// 0 and a missing display sets 2.
int g_nExitCode = 3;

UINT Format()
{
    static UINT cf = RegisterClipboardFormat(u"MorvaneDisplayDrag");
    return cf;
}

class CSourceWnd : public CWnd
{
public:
    // Set before DoDragDrop, so mouse moves handled during or after a drag cannot start a second
    // one; cleared only when the drag had no effect.
    bool m_bDragged = false;

protected:
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(40, 90, 160));
    }
    // The capture keeps mouse moves coming to this window once the pointer has left its area.
    afx_msg void OnLButtonDown(UINT, CPoint) { SetCapture(); }
    afx_msg void OnLButtonUp(UINT, CPoint) { ReleaseCapture(); }
    afx_msg void OnMouseMove(UINT nFlags, CPoint)
    {
        if (!(nFlags & MK_LBUTTON) || m_bDragged)
            return;
        m_bDragged = true;
        std::printf("drag started\n");
        std::fflush(stdout);
        COleDataSource source;
        // Six bytes hold the five characters of "drag!" and the terminating zero, which OnDrop
        // needs to print the block as a C string.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 6);
        std::memcpy(GlobalLock(h), "drag!", 6);
        GlobalUnlock(h);
        // The data source takes over the block here, so this method must not free it.
        source.CacheGlobalData(static_cast<CLIPFORMAT>(Format()), h);
        DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
        std::printf("drag ended with effect %u\n", static_cast<unsigned>(effect));
        std::fflush(stdout);
        // A drag that ended outside the target (the pointer outran a loaded machine) may be
        // tried again; the timeout ends the program when none arrives.
        if (effect == DROPEFFECT_NONE)
        {
            m_bDragged = false;
            return;
        }
        g_nExitCode = 0;
        AfxGetMainWnd()->PostMessage(WM_CLOSE);
    }
    afx_msg void OnTimer(UINT_PTR)
    {
        std::printf("no drop arrived\n");
        PostMessage(WM_CLOSE);
    }
    // Without the quit message the loop would go on after the window is gone. The window is a
    // member of the application object, so it must not delete itself here.
    void PostNcDestroy() override { ::PostQuitMessage(0); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSourceWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CTargetWnd : public CWnd
{
protected:
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(160, 90, 40));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTargetWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

class CTarget : public COleDropTarget
{
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* pData, DWORD, CPoint) override
    {
        return pData->IsDataAvailable(static_cast<CLIPFORMAT>(Format())) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pData, DWORD dwKeys, CPoint pt) override
    {
        return OnDragEnter(pWnd, pData, dwKeys, pt);
    }
    BOOL OnDrop(CWnd*, COleDataObject* pData, DROPEFFECT, CPoint point) override
    {
        // The block returned here belongs to the caller, hence the GlobalFree after printing.
        HGLOBAL h = pData->GetGlobalData(static_cast<CLIPFORMAT>(Format()));
        if (h == nullptr)
            return FALSE;
        std::printf("drop reached the target at %d,%d: %s\n", static_cast<int>(point.x), static_cast<int>(point.y),
                    static_cast<const char*>(GlobalLock(h)));
        std::fflush(stdout);
        GlobalUnlock(h);
        GlobalFree(h);
        return TRUE;
    }
};

class CDragApp : public CWinApp
{
public:
    CDragApp() : CWinApp(u"Morvane Drag Test") {}

    BOOL InitInstance() override
    {
        if (!MorvaneStartPresenter())
        {
            std::printf("no display\n");
            g_nExitCode = 2;
            return FALSE;
        }
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW));
        // The source spans x 0 to 299 and the target 400 to 699, so the pointer crosses a gap of
        // 100 pixels. Register comes last because it needs the target's window.
        if (!m_source.CreateEx(0, cls, u"Morvane Drag Source", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr) ||
            !m_targetWnd.CreateEx(0, cls, u"Morvane Drag Target", WS_POPUP | WS_VISIBLE, 400, 0, 300, 300, nullptr, nullptr) ||
            !m_target.Register(&m_targetWnd))
            return FALSE;
        m_pMainWnd = &m_source;
        m_source.SetTimer(kTimeoutTimer, kTimeoutMs, nullptr);
        m_source.UpdateWindow();
        m_targetWnd.UpdateWindow();
        return TRUE;
    }

    int ExitInstance() override
    {
        // The registration refers to the target window, so it is revoked while that window still
        // exists.
        m_target.Revoke();
        if (m_targetWnd.m_hWnd != nullptr)
            m_targetWnd.DestroyWindow();
        MorvaneStopPresenter();
        CWinApp::ExitInstance();
        return g_nExitCode;
    }

    CSourceWnd m_source;
    CTargetWnd m_targetWnd;
    CTarget m_target;
};

CDragApp theApp;
}  // namespace

int main()
{
    AfxWinMain(GetModuleHandle(nullptr), nullptr, const_cast<LPTSTR>(u""), SW_SHOW);
    return g_nExitCode;
}
