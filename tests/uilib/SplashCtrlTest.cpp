/*
 * These tests check the splash window: its two text lines, its optional progress control, its
 * place above or below other windows, and the ways it closes. CTestSplash overrides the step that
 * makes the window, so Open runs on a frame built in code. Its progress control has a window
 * procedure that logs messages to g_progressCalls instead of drawing. The last test uses
 * CSplashCtrl itself with the template from the resource library. Text calls also pump messages,
 * so a waiting key or quit request can take effect inside SetStatusText.
 */
#include "CSplashCtrl.h"
#include "DialogTemplate.h"
#include "UiResources.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    // This id is handed to Open only by tests that expect progress to be forwarded; the others
    // pass 0 for no progress control.
    const int kProgressId = 1090;
    const UINT kPbmSetPos = WM_USER + 2;
    const UINT kPbmSetRange32 = WM_USER + 6;

    // The log is shared by all tests and never resets itself. A test clears it after Open, so only
    // messages from its own calls are counted.
    std::vector<MSG> g_progressCalls;

    LRESULT CALLBACK ProgressProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        // Both messages are logged in order of arrival and end here. The rest takes the default
        // path, so the window can still be created and destroyed normally.
        if (uMsg == kPbmSetPos || uMsg == kPbmSetRange32)
        {
            MSG msg{};
            msg.hwnd = hWnd;
            msg.message = uMsg;
            msg.wParam = wParam;
            msg.lParam = lParam;
            g_progressCalls.push_back(msg);
            return 0;
        }
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    }

    void RegisterTestClass(LPCWSTR pszName, WNDPROC pfn)
    {
        WNDCLASS wc{};
        // A class name stays registered after its windows are gone, and each CTestSplash asks for
        // the same three names. Returning early keeps the first registration.
        if (GetClassInfo(AfxGetInstanceHandle(), pszName, &wc))
            return;
        wc.lpfnWndProc = pfn;
        wc.hInstance = AfxGetInstanceHandle();
        wc.lpszClassName = pszName;
        RegisterClass(&wc);
    }

    // The splash over a window made the way the template lays it out: a picture-sized popup
    // with the status line, the second line and, when asked, a progress control.
    class CTestSplash : public CSplashCtrl
    {
    public:
        // Set this before Open, since CreateDialogWindow reads it while it builds the children.
        bool m_bWithProgressControl = false;
        HWND m_hWndParentSeen = nullptr;

    protected:
        BOOL CreateDialogWindow(UINT nTemplateId, CWnd* pParent) override
        {
            // Any template id but IDD_SPLASH makes creation fail.
            if (nTemplateId != IDD_SPLASH)
                return FALSE;
            // The parent is only noted for the test to compare. The frame below is created without
            // an owner.
            m_hWndParentSeen = pParent ? pParent->GetSafeHwnd() : nullptr;
            RegisterTestClass(u"SplashTestFrame", ::DefWindowProc);
            RegisterTestClass(u"SplashTestText", ::DefWindowProc);
            RegisterTestClass(u"SplashTestProgress", ProgressProc);
            // The frame starts hidden and without the topmost style, so a test that finds it
            // visible and topmost knows that opening the splash did both.
            HWND hWnd = CreateWindowEx(0, u"SplashTestFrame", u"", WS_POPUP | WS_BORDER, 100, 100, 360, 180, nullptr,
                                       nullptr, AfxGetInstanceHandle(), nullptr);
            // For a child window the menu argument carries the control id, which is how GetDlgItem
            // finds it later. The cast through INT_PTR widens the int to pointer size first.
            auto child = [&](LPCWSTR pszClass, int nId, int y) {
                CreateWindowEx(0, pszClass, u"", WS_CHILD | WS_VISIBLE, 12, y, 330, 20, hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(nId)), AfxGetInstanceHandle(), nullptr);
            };
            child(u"SplashTestText", IDC_SPLASH_SECOND, 80);
            child(u"SplashTestText", IDC_SPLASH_STATUS, 150);
            if (m_bWithProgressControl)
                child(u"SplashTestProgress", kProgressId, 120);
            // Subclassing ties the finished frame to this object, so GetSafeHwnd returns it and
            // its messages reach the splash's handlers.
            return SubclassWindow(hWnd);
        }
    };

    CString ItemText(HWND hWnd, int nId)
    {
        // Holds 255 characters and the terminating null; a longer text would come back cut.
        WCHAR text[256] = {};
        GetWindowText(GetDlgItem(hWnd, nId), text, 256);
        return CString(text);
    }

    // The key state of the thread changes when the key message is taken from the queue: the
    // release needs a window with the focus to go to.
    void ReleaseCtrl()
    {
        // The frame class is registered in CreateDialogWindow, so a CTestSplash must have been
        // opened before this helper runs.
        HWND hWnd = CreateWindowEx(0, u"SplashTestFrame", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr,
                                   AfxGetInstanceHandle(), nullptr);
        SetFocus(hWnd);
        HeadlessKeyInput(VK_CONTROL, FALSE);
        HeadlessPumpMessages();
        DestroyWindow(hWnd);
        // The 0x8000 bit means the key is down. Were it still set, the next splash opened on this
        // thread would see Ctrl held.
        EXPECT_EQ(0, GetKeyState(VK_CONTROL) & 0x8000);
    }
}

TEST(SplashCtrl, OpensTopmostAndShowsItsLines)
{
    CTestSplash splash;
    EXPECT_FALSE(splash.Create());  // no template id yet
    ASSERT_TRUE(splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, 0, IDC_SPLASH_SECOND));
    HWND hWnd = splash.GetSafeHwnd();
    EXPECT_EQ(GetDesktopWindow(), splash.m_hWndParentSeen);
    EXPECT_TRUE(IsWindowVisible(hWnd));
    EXPECT_NE(0, GetWindowLong(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);

    splash.SetStatusText(u"Scanning audio plug-ins...");
    EXPECT_EQ(CString(u"Scanning audio plug-ins..."), ItemText(hWnd, IDC_SPLASH_STATUS));
    // The same object seen through its progress interface: SetText writes to the same status line
    // as SetStatusText.
    IProgress* pProgress = &splash;
    pProgress->SetText(u"Scanning soft synths...");
    EXPECT_EQ(CString(u"Scanning soft synths..."), ItemText(hWnd, IDC_SPLASH_STATUS));
    splash.SetSecondText(u"Preview release");
    EXPECT_EQ(CString(u"Preview release"), ItemText(hWnd, IDC_SPLASH_SECOND));
    EXPECT_EQ(CString(u"Scanning soft synths..."), ItemText(hWnd, IDC_SPLASH_STATUS));

    splash.SetTopMost(FALSE);
    EXPECT_EQ(0, GetWindowLong(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    splash.SetTopMost(TRUE);
    EXPECT_NE(0, GetWindowLong(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(pProgress->IsCancelled());
}

TEST(SplashCtrl, ProgressGoesToTheProgressControlOnlyWhenThereIsOne)
{
    {
        // A progress control in the window, but the splash was opened without one.
        CTestSplash splash;
        // The control exists, but Open gets 0 for its id. HasProgress must then be null and the
        // range and position calls must send nothing.
        splash.m_bWithProgressControl = true;
        ASSERT_TRUE(splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, 0, IDC_SPLASH_SECOND));
        g_progressCalls.clear();
        EXPECT_EQ(nullptr, splash.HasProgress());
        splash.SetRange(0, 50);
        splash.SetPos(7);
        EXPECT_TRUE(g_progressCalls.empty());
    }
    CTestSplash splash;
    splash.m_bWithProgressControl = true;
    ASSERT_TRUE(splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, kProgressId, IDC_SPLASH_SECOND));
    g_progressCalls.clear();
    IProgress* pProgress = splash.HasProgress();
    // HasProgress hands out the splash itself as an IProgress, not a separate object.
    ASSERT_EQ(static_cast<IProgress*>(&splash), pProgress);
    // The negative lower bound travels in the unsigned wParam, so the check below casts it back to
    // int to get -10.
    pProgress->SetRange(-10, 50);
    pProgress->SetPos(7);
    ASSERT_EQ(2u, g_progressCalls.size());
    EXPECT_EQ(kPbmSetRange32, g_progressCalls[0].message);
    EXPECT_EQ(-10, static_cast<int>(g_progressCalls[0].wParam));
    EXPECT_EQ(50, static_cast<int>(g_progressCalls[0].lParam));
    EXPECT_EQ(kPbmSetPos, g_progressCalls[1].message);
    EXPECT_EQ(7, static_cast<int>(g_progressCalls[1].wParam));
    EXPECT_FALSE(pProgress->IsCancelled());
}

TEST(SplashCtrl, HoldingCtrlClosesItAndLaterCallsDoNothing)
{
    CTestSplash splash;
    splash.m_bWithProgressControl = true;
    ASSERT_TRUE(splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, kProgressId, IDC_SPLASH_SECOND));
    // The handle is kept aside because the splash forgets it on closing, and IsWindow needs the
    // old value.
    HWND hWnd = splash.GetSafeHwnd();
    // Key messages go to the window with the focus, so the splash must have it before Ctrl is
    // pressed.
    SetFocus(hWnd);
    ASSERT_TRUE(HeadlessKeyInput(VK_CONTROL, TRUE));
    // The test does not pump after the key press. The text call takes the key from the queue and
    // closes the window.
    splash.SetStatusText(u"Scanning MIDI effects...");
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(nullptr, splash.GetSafeHwnd());
    ReleaseCtrl();

    // With the window gone the pump reports FALSE, which tells a caller that the splash has
    // closed.
    EXPECT_FALSE(splash.PumpMessages());
    g_progressCalls.clear();
    splash.SetStatusText(u"Scanning ReWire devices...");
    splash.SetSecondText(u"x");
    splash.SetTopMost(TRUE);
    // The progress id given to Open no longer counts once the window is destroyed.
    EXPECT_EQ(nullptr, splash.HasProgress());
    splash.SetRange(0, 10);
    splash.SetPos(3);
    EXPECT_TRUE(g_progressCalls.empty());
}

TEST(SplashCtrl, EscapeTimerAndDestructor)
{
    // Declared outside the block so that the handle can still be tested after the splash object
    // has gone.
    HWND hWnd = nullptr;
    {
        CTestSplash splash;
        ASSERT_TRUE(splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, 0, IDC_SPLASH_SECOND));
        hWnd = splash.GetSafeHwnd();
        // A second window gives the order a meaning: with the splash alone, first and last would
        // be the same place.
        HWND hOther = CreateWindowEx(0, u"SplashTestFrame", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                     AfxGetInstanceHandle(), nullptr);
        // After 30 seconds the splash falls behind every other window.
        SendMessage(hWnd, WM_TIMER, CSplashCtrl::kTimerToBottom, 0);
        // No next window means the splash is at the bottom of the order. The timer moves it there
        // but does not close it.
        EXPECT_EQ(nullptr, GetWindow(hWnd, GW_HWNDNEXT));
        EXPECT_TRUE(IsWindow(hWnd));
        DestroyWindow(hOther);
    }
    EXPECT_FALSE(IsWindow(hWnd));  // the destructor destroyed it

    CTestSplash splash;
    ASSERT_TRUE(splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, 0, IDC_SPLASH_SECOND));
    // IDCANCEL is the command a dialog gets for Escape; sending it directly tests the closing
    // without any key input.
    SendMessage(splash.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(nullptr, splash.GetSafeHwnd());
}

TEST(SplashCtrl, QuitRequestSurvivesThePump)
{
    CTestSplash splash;
    ASSERT_TRUE(splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, 0, IDC_SPLASH_SECOND));
    // The quit request is waiting when SetStatusText pumps. If the pump swallowed it, the
    // program's main loop would never end, so it must still be in the queue afterwards with exit
    // code 3.
    PostQuitMessage(3);
    splash.SetStatusText(u"Loading");
    EXPECT_EQ(CString(u"Loading"), ItemText(splash.GetSafeHwnd(), IDC_SPLASH_STATUS));
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3, static_cast<int>(msg.wParam));
}

TEST(SplashCtrl, LinesAreTransparentInTheirColours)
{
    CTestSplash splash;
    // The colour is set before there is a window, so the object has to keep it until the line is
    // painted.
    splash.SetSecondTextColor(RGB(255, 32, 32));
    ASSERT_TRUE(splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, 0, IDC_SPLASH_SECOND));
    HWND hWnd = splash.GetSafeHwnd();
    HDC hdc = CreateCompatibleDC(nullptr);
    // Starting from OPAQUE proves that the handler sets TRANSPARENT; it is put back before the
    // second line is tried for the same reason.
    SetBkMode(hdc, OPAQUE);
    LRESULT lr = SendMessage(hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                             reinterpret_cast<LPARAM>(GetDlgItem(hWnd, IDC_SPLASH_SECOND)));
    // A null brush paints no background, so what lies behind the text stays visible.
    EXPECT_EQ(reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)), lr);
    EXPECT_EQ(RGB(255, 32, 32), GetTextColor(hdc));
    EXPECT_EQ(TRANSPARENT, GetBkMode(hdc));
    SetBkMode(hdc, OPAQUE);
    SendMessage(hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                reinterpret_cast<LPARAM>(GetDlgItem(hWnd, IDC_SPLASH_STATUS)));
    EXPECT_EQ(splash.GetStatusTextColor(), GetTextColor(hdc));
    EXPECT_EQ(TRANSPARENT, GetBkMode(hdc));
    DeleteDC(hdc);
}

TEST(SplashCtrl, ResourceLibraryHasTheSplashTemplate)
{
    HMODULE hLibrary = LoadLibrary(u"JovResMv2.dll");
    ASSERT_NE(nullptr, hLibrary) << "libJovResMv2.so is built beside the test";
    HINSTANCE hPrevious = AfxGetResourceHandle();
    // Must come before Open, which looks for the dialog template in the current resource module.
    AfxSetResourceHandle(hLibrary);
    {
        // The program's splash from the library: its lines show their text; Escape closes it.
        CSplashCtrl splash;
        splash.SetSecondTextColor(RGB(255, 32, 32));
        ASSERT_TRUE(splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, 0, IDC_SPLASH_SECOND));
        HWND hWnd = splash.GetSafeHwnd();
        EXPECT_EQ(nullptr, GetParent(hWnd));
        EXPECT_TRUE(IsWindowVisible(hWnd));
        EXPECT_NE(0, GetWindowLong(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
        // The picture static loads the splash picture its template names.
        HWND hPicture = nullptr;
        // The static type is a number in the low style bits, not a flag, so it is masked out and
        // compared whole.
        for (HWND h = GetWindow(hWnd, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
            if ((GetWindowLong(h, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
                hPicture = h;
        ASSERT_NE(nullptr, hPicture);
        // The control returns the picture it is showing; the test only looks at it and does not
        // delete it.
        HANDLE hImage = reinterpret_cast<HANDLE>(SendMessage(hPicture, STM_GETIMAGE, IMAGE_BITMAP, 0));
        ASSERT_NE(nullptr, hImage);
        BITMAP bm{};
        ASSERT_NE(0, GetObject(hImage, sizeof(bm), &bm));
        EXPECT_GT(bm.bmWidth, 0);
        splash.SetSecondText(u"Version 2.0");
        splash.SetStatusText(u"Scanning audio plug-ins...");
        EXPECT_EQ(CString(u"Scanning audio plug-ins..."), ItemText(hWnd, IDC_SPLASH_STATUS));
        EXPECT_EQ(CString(u"Version 2.0"), ItemText(hWnd, IDC_SPLASH_SECOND));
        EXPECT_EQ(nullptr, splash.HasProgress());
        SetFocus(hWnd);
        // Both key messages wait in the queue until PumpMessages below handles them and finds the
        // window closed.
        HeadlessKeyInput(VK_ESCAPE, TRUE);
        HeadlessKeyInput(VK_ESCAPE, FALSE);
        EXPECT_FALSE(splash.PumpMessages());
        EXPECT_FALSE(IsWindow(hWnd));
    }
    // The resource module is global state, so it is put back for later tests. The template check
    // below names the library explicitly.
    AfxSetResourceHandle(hPrevious);
    CDlgTemplateInfo info;
    ASSERT_EQ(S_OK, LoadDialogTemplate(hLibrary, MAKEINTRESOURCE(IDD_SPLASH), &info));
    std::vector<DWORD> ids;
    for (const CDlgTemplateItem& item : info.items)
        ids.push_back(item.id);
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), static_cast<DWORD>(IDC_SPLASH_STATUS)));
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), static_cast<DWORD>(IDC_SPLASH_SECOND)));
    // Guards the back() calls, which are undefined on an empty list.
    ASSERT_FALSE(info.items.empty());
    // The last item has a resource number instead of a title string, and that number is the splash
    // bitmap.
    EXPECT_TRUE(info.items.back().title.bOrdinal);
    EXPECT_EQ(IDB_SPLASH, info.items.back().title.wOrdinal);
    HBITMAP hBitmap = LoadBitmap(hLibrary, MAKEINTRESOURCE(IDB_SPLASH));
    EXPECT_NE(nullptr, hBitmap);
    // A bitmap from LoadBitmap belongs to the caller, so it is freed here.
    DeleteObject(hBitmap);
    FreeLibrary(hLibrary);
}
