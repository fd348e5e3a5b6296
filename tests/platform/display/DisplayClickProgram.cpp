// A frame with a view and a menu, shown on a real display through the presenter. The first
// left click that reaches the view as WM_LBUTTONDOWN ends the program with exit code 0, and so
// does the menu's Tools > Greet (Tools > Nothing ends it with exit code 1); the program gives up
// after 30 seconds (exit code 3). Exit code 2: no display to show it on. Its document's title
// holds letters outside ASCII. The frame prints when its menu loop begins and ends, which title's
// menu opens and when it is asked to close, for a script to wait on. The program prints the lock
// keys' toggle states as it starts; the view prints each key pressed on it (its virtual key, the
// lock keys' toggle states then, its scan code and whether it is an extended key) and each
// character typed. F2 on the view opens a message box without an owner from inside the key's
// handler, as the engine reports a failed device from inside an update; the frame says when it is
// asked to close while that handler runs.

#include "AfxWin.h"

#include <cstdio>

namespace
{
const UINT IDR_DISPLAYTEST = 100;
const UINT ID_TOOLS_GREET = 40001;
const UINT ID_TOOLS_NOTHING = 40002;
const UINT_PTR kTimeoutTimer = 1;
const UINT kTimeoutMs = 30000;

int g_nExitCode = 3;
bool g_bInKeyHandlersBox = false;  // F2's handler waits in its message box

class CClickDoc : public CDocument
{
    DECLARE_DYNCREATE(CClickDoc)
public:
    // A title with letters outside ASCII, one of them outside the 16-bit range: the display's
    // title properties must carry them.
    BOOL OnNewDocument() override
    {
        if (!CDocument::OnNewDocument())
            return FALSE;
        SetTitle(CString(u"Grüße \U0001D11E"));
        return TRUE;
    }
};
IMPLEMENT_DYNCREATE(CClickDoc, CDocument)

class CClickView : public CView
{
    DECLARE_DYNCREATE(CClickView)
public:
    void OnDraw(CDC* pDC) override
    {
        CRect rect;
        GetClientRect(&rect);
        pDC->FillSolidRect(&rect, RGB(40, 90, 160));
        pDC->SetBkMode(TRANSPARENT);
        pDC->SetTextColor(RGB(255, 255, 255));
        pDC->TextOut(10, 10, CString(u"Click here"));
    }

    afx_msg void OnLButtonDown(UINT, CPoint point)
    {
        std::printf("click reached the view at %d,%d\n", static_cast<int>(point.x), static_cast<int>(point.y));
        std::fflush(stdout);
        g_nExitCode = 0;
        AfxGetMainWnd()->PostMessage(WM_CLOSE);
    }
    afx_msg void OnKeyDown(UINT nChar, UINT, UINT nFlags)
    {
        // nFlags: the scan code in the low byte, the extended key's bit 0x100.
        std::printf("key %u caps %d num %d scroll %d scan %u ext %d\n", nChar, GetKeyState(VK_CAPITAL) & 1,
                    GetKeyState(VK_NUMLOCK) & 1, GetKeyState(VK_SCROLL) & 1, nFlags & 0xFF, (nFlags & 0x100) ? 1 : 0);
        std::fflush(stdout);
        if (nChar == VK_F2 && !g_bInKeyHandlersBox)
        {
            g_bInKeyHandlersBox = true;
            std::printf("a message box without an owner opens in the key's handler\n");
            std::fflush(stdout);
            ::MessageBox(nullptr, u"Opened inside a handler", u"Morvane Display Test Box", MB_OK | MB_ICONWARNING);
            g_bInKeyHandlersBox = false;
            std::printf("the key handler's message box returned\n");
            std::fflush(stdout);
        }
    }
    afx_msg void OnChar(UINT nChar, UINT, UINT)
    {
        if (nChar > 32 && nChar < 127)
            std::printf("char %c\n", static_cast<char>(nChar));
        std::fflush(stdout);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CClickView, CView)
BEGIN_MESSAGE_MAP(CClickView, CView)
    ON_WM_LBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
END_MESSAGE_MAP()

class CClickFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CClickFrame)
public:
    afx_msg void OnTimer(UINT_PTR nIDEvent)
    {
        if (nIDEvent == kTimeoutTimer)
        {
            std::printf("no click arrived\n");
            PostMessage(WM_CLOSE);
        }
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ENTERMENULOOP)
            Say("menu loop entered");
        else if (message == WM_EXITMENULOOP)
            Say("menu loop left");
        else if (message == WM_CLOSE)
            Say(g_bInKeyHandlersBox ? "the frame closes inside the key handler's message box" : "the frame closes");
        else if (message == WM_INITMENUPOPUP)
            std::printf("menu %d opened\n", static_cast<int>(LOWORD(lParam)));
        std::fflush(stdout);
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
    static void Say(const char* what) { std::printf("%s\n", what); }
    afx_msg void OnGreet() { EndWith("menu command Greet reached the frame", 0); }
    afx_msg void OnNothing() { EndWith("menu command Nothing reached the frame", 1); }
    void EndWith(const char* what, int nExitCode)
    {
        std::printf("%s\n", what);
        std::fflush(stdout);
        g_nExitCode = nExitCode;
        PostMessage(WM_CLOSE);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CClickFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CClickFrame, CFrameWnd)
    ON_WM_TIMER()
    ON_COMMAND(ID_TOOLS_GREET, OnGreet)
    ON_COMMAND(ID_TOOLS_NOTHING, OnNothing)
END_MESSAGE_MAP()

class CClickApp : public CWinApp
{
public:
    CClickApp() : CWinApp(u"Morvane Display Test")
    {
    }

    BOOL InitInstance() override
    {
        if (!MorvaneStartPresenter())
        {
            std::printf("no display\n");
            g_nExitCode = 2;
            return FALSE;
        }
        std::printf("locks at start: caps %d num %d scroll %d\n", GetKeyState(VK_CAPITAL) & 1, GetKeyState(VK_NUMLOCK) & 1,
                    GetKeyState(VK_SCROLL) & 1);
        RECT work{};
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        std::printf("screen %dx%d work %ld,%ld,%ld,%ld\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                    static_cast<long>(work.left), static_cast<long>(work.top), static_cast<long>(work.right),
                    static_cast<long>(work.bottom));
        std::fflush(stdout);
        auto* pTemplate = new CSingleDocTemplate(IDR_DISPLAYTEST, RUNTIME_CLASS(CClickDoc), RUNTIME_CLASS(CClickFrame),
                                                 RUNTIME_CLASS(CClickView));
        AddDocTemplate(pTemplate);
        m_nCmdShow = SW_SHOW;
        if (!pTemplate->OpenDocumentFile(nullptr) || m_pMainWnd == nullptr)
            return FALSE;
        m_pMainWnd->MoveWindow(0, 0, 400, 300);
        m_pMainWnd->SetTimer(kTimeoutTimer, kTimeoutMs, nullptr);
        m_pMainWnd->UpdateWindow();
        return TRUE;
    }

    int ExitInstance() override
    {
        MorvaneStopPresenter();
        CWinApp::ExitInstance();
        return g_nExitCode;
    }
};

CClickApp theApp;
}

int main()
{
    AfxWinMain(GetModuleHandle(nullptr), nullptr, const_cast<LPTSTR>(u""), SW_SHOW);
    return g_nExitCode;
}
