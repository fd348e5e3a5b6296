// The border skin of eight pieces, the dialog painter on a bound dialog (header bands in both
// orders, the skinned and the plain background, the own close button and the own caption) and
// the bitmap toggle button, drawn headless into memory bitmaps.

#include "CBaseApp.h"
#include "CBitmapCache.h"
#include "CBitmapToggleCtrl.h"
#include "CBorderSkin.h"
#include "CGenDialog.h"
#include "COneBorderSkin.h"
#include "CTiler.h"
#include "GradientFill.h"
#include "Headless.h"
#include "PathApi.h"
#include "ReferencePicture.h"
#include "TestCanvas.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The eight piece ids must stay consecutive and in the order of the CBorderSkin slots, since
// FillSkin computes them from the slot number. The UINT base lets them pass as resource ids; calls
// that take an int cast them.
enum : UINT
{
    IDB_T_TOP = 3010,
    IDB_T_BOTTOM,
    IDB_T_LEFT,
    IDB_T_RIGHT,
    IDB_T_TL,
    IDB_T_TR,
    IDB_T_BL,
    IDB_T_BR,
    IDB_T_TILE,
    IDB_T_OFF,
    IDB_T_ON,
    IDB_T_FOCUS,
    IDB_T_DISABLED,
    IDB_T_FRAME,
    IDD_SKINNED = 400,
    IDC_NAME = 1401,
    IDC_TOGGLE = 1500
};
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kMagenta = RGB(255, 0, 255);
// A different grey for each corner, so a pixel tells which corner covered it and that it covered
// the edge beneath.
const COLORREF kTL = RGB(0x40, 0x40, 0x40), kTR = RGB(0x50, 0x50, 0x50), kBL = RGB(0x60, 0x60, 0x60), kBR = RGB(0x70, 0x70, 0x70);

// Fills the four edge slots, the four corner slots or both, and leaves the other slots unset. The
// bitmap id follows from the slot: slot 1, the top edge, gets 3010 and slot 8, the bottom-right
// corner, gets 3017.
void FillSkin(CBorderSkin& skin, bool bEdges, bool bCorners)
{
    for (int slot = CBorderSkin::TopEdge; slot <= CBorderSkin::BottomRight; ++slot)
    {
        // The edges come first in the slot order, so a single comparison separates them from the
        // corners.
        bool bEdge = slot <= CBorderSkin::RightEdge;
        if (bEdge ? bEdges : bCorners)
            skin.SetPiece(slot, IDB_T_TOP + static_cast<UINT>(slot - 1));
    }
}

// A bound dialog that counts WM_CLOSE (and does not close).
class CSkinnedDialog : public CGenDialog
{
public:
    CSkinnedDialog() : CGenDialog(IDD_SKINNED) {}
    int m_nCloses = 0;

protected:
    // The base class is not called, so the window outlives WM_CLOSE and one dialog can go through
    // several presses. Each test therefore destroys the window itself.
    afx_msg void OnClose() { ++m_nCloses; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSkinnedDialog, CGenDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

// A parent that records the commands of its children.
class CCommandParent : public CWnd
{
public:
    std::vector<UINT> m_commands;

protected:
    // Keeps only the low word, the control's id. Returning TRUE marks the command as handled, and
    // the base class never sees it.
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        m_commands.push_back(LOWORD(wParam));
        return TRUE;
    }
};

// Finds a direct child by its text, for labels that have no id to look up. It takes the first
// match in Z order, does not check the window class, and returns null when nothing matches.
HWND FindStatic(HWND hDlg, const char16_t* text)
{
    for (HWND h = ::GetWindow(hDlg, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
    {
        WCHAR sz[64] = {};
        ::GetWindowText(h, sz, 64);
        if (CString(sz) == CString(text))
            return h;
    }
    return nullptr;
}

// Gives a child's rectangle in the dialog's client coordinates. GetWindowRect answers in screen
// coordinates, so both corners are converted in place, each pair of LONGs in the rectangle serving
// as a POINT.
CRect ChildRect(HWND hDlg, HWND hChild)
{
    CRect rc;
    ::GetWindowRect(hChild, &rc);
    ::ScreenToClient(hDlg, reinterpret_cast<POINT*>(&rc.left));
    ::ScreenToClient(hDlg, reinterpret_cast<POINT*>(&rc.right));
    return rc;
}
}  // namespace

TEST(BorderSkin, EdgesTileClippedAndCornersDrawOverThem)
{
    CBorderSkin skin;
    FillSkin(skin, true, true);
    // The skin holds its bitmaps through the shared cache. At least 1 is asked for, so another
    // holder of the same bitmap does no harm.
    EXPECT_GE(CBitmapCache::GetInstance()->GetRefCount(static_cast<int>(IDB_T_TOP)), 1);
    CTestCanvas canvas(40, 40);
    // Right and bottom are exclusive: the last pixel drawn is (29, 29). Copies of the top edge
    // start at x 5, 15 and 25.
    const CRect rc(5, 5, 30, 30);  // 25 x 25: each edge three times, the last 5 long
    skin.Draw(canvas.DC(), rc);
    canvas.SavePng("border-skin");
    EXPECT_EQ(kRed, canvas.At(20, 5));
    EXPECT_EQ(kWhite, canvas.At(30, 6));     // nothing past the right
    EXPECT_EQ(kGreen, canvas.At(20, 26));    // the bottom edge ends at the bottom
    EXPECT_EQ(kWhite, canvas.At(20, 25));
    EXPECT_EQ(kBlue, canvas.At(6, 20));
    EXPECT_EQ(kMagenta, canvas.At(25, 20));  // the right edge ends at the right
    EXPECT_EQ(kWhite, canvas.At(24, 20));
    EXPECT_EQ(kTL, canvas.At(5, 5));
    EXPECT_EQ(kTR, canvas.At(29, 5));
    // The corner is 4 x 4 and set against the right side: x 26 to 29, y 5 to 8. This is its inner
    // lower pixel.
    EXPECT_EQ(kTR, canvas.At(26, 8));
    EXPECT_EQ(kBL, canvas.At(5, 29));
    EXPECT_EQ(kBR, canvas.At(29, 29));
    EXPECT_EQ(kWhite, canvas.At(15, 15));
    // The insets are the thicknesses of the edge pieces: left 2, top 3, right 5 and bottom 4, so
    // 30 - 5 = 25 and 30 - 4 = 26.
    EXPECT_EQ(CRect(7, 8, 25, 26), skin.GetInsideRect(rc));

    // Only the flags' pieces: the top edge and the bottom-right corner.
    CTestCanvas some(40, 40);
    // The flags have one bit for each slot number, not for slot - 1. The shifts bind tighter than
    // the |, so no brackets are needed.
    skin.Draw(some.DC(), rc, 1u << CBorderSkin::TopEdge | 1u << CBorderSkin::BottomRight);
    // Red and not the corner's grey: with the top-left corner left out, the edge shows from its
    // very start.
    EXPECT_EQ(kRed, some.At(5, 5));
    EXPECT_EQ(kRed, some.At(28, 6));  // the third copy, 5 long
    EXPECT_EQ(kWhite, some.At(30, 6));
    EXPECT_EQ(kBR, some.At(29, 29));
    EXPECT_EQ(kWhite, some.At(6, 20));
    EXPECT_EQ(kWhite, some.At(5, 29));
}

TEST(BorderSkin, OnlyCornersDrawFourCornersAndNoInsets)
{
    CBorderSkin skin;
    FillSkin(skin, false, true);
    skin.SetPiece(CBorderSkin::TopEdge, 0);  // 0 leaves the slot as it is
    EXPECT_EQ(0u, skin.GetPiece(CBorderSkin::TopEdge));
    CTestCanvas canvas(40, 40);
    skin.Draw(canvas.DC(), CRect(0, 0, 40, 40));
    int nDrawn = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            nDrawn += canvas.At(x, y) != kWhite;
    // Four corners of 4 x 4 pixels. Any other count means that an edge was drawn or that corners
    // overlap.
    EXPECT_EQ(4 * 16, nDrawn);
    EXPECT_EQ(kBR, canvas.At(39, 39));
    // The inside rectangle depends on the edges alone; corners without edges take nothing from it.
    EXPECT_EQ(CRect(0, 0, 40, 40), skin.GetInsideRect(CRect(0, 0, 40, 40)));
}

TEST(DialogPainter, BoundDialogGetsHeaderBandsAndASkinnedBackground)
{
    CSkinnedDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SKINNED));
    // IsWindowVisible also looks at the parent, so in a hidden dialog every line below would count
    // as hidden and every label too.
    dlg.ShowWindow(SW_SHOW);
    HWND hDlg = dlg.GetSafeHwnd();
    CDialogPainter* pPainter = dlg.GetPainter();
    ASSERT_NE(nullptr, pPainter);
    EXPECT_TRUE(pPainter->IsHooked());
    EXPECT_EQ(1, CDialogPainter::GetNoCaptionDraw());  // no INI value: the system draws the caption
    EXPECT_NE(0, dlg.GetStyle() & WS_SYSMENU);

    // Header bands: the label spans to its line's right, one pixel more on each side and two at
    // the top; the lines are hidden, in either order. A label with an id makes no band.
    HWND hName = ::GetDlgItem(hDlg, IDC_NAME);
    // The label with an id stays an ordinary static, so its window procedure is the one to compare
    // the subclassed band labels with.
    const LONG_PTR plainProc = ::GetWindowLongPtr(hName, GWLP_WNDPROC);
    struct Band
    {
        const char16_t* title;
        CRect label;  // dialog units
    };
    for (const Band& b : {Band{u"General", CRect(7, 7, 47, 15)}, Band{u"Audio", CRect(7, 37, 47, 45)}})
    {
        HWND hText = FindStatic(hDlg, b.title);
        ASSERT_NE(nullptr, hText);
        EXPECT_TRUE(::IsWindowVisible(hText));
        // Only the right of lineRight matters: the lines end at 190 dialog units, mapped to pixels
        // the same way as the label.
        CRect label = b.label, lineRight(0, 0, 190, 0);
        dlg.MapDialogRect(&label);
        dlg.MapDialogRect(&lineRight);
        EXPECT_EQ(CRect(label.left - 1, label.top - 2, lineRight.right + 1, label.bottom + 1), ChildRect(hDlg, hText));
        EXPECT_NE(plainProc, ::GetWindowLongPtr(hText, GWLP_WNDPROC));
    }
    int nHiddenLines = 0, nLines = 0;
    for (HWND h = ::GetWindow(hDlg, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
        if ((::GetWindowLong(h, GWL_STYLE) & SS_TYPEMASK) == SS_ETCHEDHORZ)
        {
            ++nLines;
            nHiddenLines += !::IsWindowVisible(h);
        }
    EXPECT_EQ(3, nLines);
    // The third line belongs to no band and stays visible.
    EXPECT_EQ(2, nHiddenLines);
    EXPECT_LT(ChildRect(hDlg, hName).Width(), 100);

    CRect rcClient;
    dlg.GetClientRect(&rcClient);
    // Plain: the face, shaded towards the shadow in the bottom 10 pixels.
    {
        CTestCanvas canvas(rcClient.Width(), rcClient.Height());
        // The message carries the canvas's DC, so the dialog paints its background into the test's
        // bitmap. The answer 1 says that the background is erased.
        EXPECT_EQ(1, ::SendMessage(hDlg, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.DC()->GetSafeHdc()), 0));
        EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), canvas.At(5, rcClient.Height() / 2));
        // The first of the ten shaded rows still has the plain face colour; the change shows only
        // further down.
        EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), canvas.At(5, rcClient.Height() - 10));
        // With equal face and shadow colours, or a display without gradients, the last row may
        // look like the rest, so it is not compared.
        if (::GetSysColor(COLOR_BTNFACE) != ::GetSysColor(COLOR_BTNSHADOW) && IsGradientCapableDisplay())
        {
            EXPECT_NE(::GetSysColor(COLOR_BTNFACE), canvas.At(5, rcClient.Height() - 1));
        }
        canvas.SavePng("dialog-plain");
    }
    // Skinned: the tile inside the frame.
    COneBorderSkin frame;
    frame.SetBitmap(static_cast<int>(IDB_T_FRAME), 3, 3, 3, 3);
    CTiler tiler;
    tiler.SetBitmap(static_cast<int>(IDB_T_TILE));
    pPainter->SetSkin(&frame, nullptr);
    EXPECT_FALSE(pPainter->IsSkinned());  // both or nothing
    pPainter->SetSkin(&frame, &tiler);
    EXPECT_TRUE(pPainter->IsSkinned());
    {
        CTestCanvas canvas(rcClient.Width(), rcClient.Height());
        EXPECT_EQ(1, ::SendMessage(hDlg, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.DC()->GetSafeHdc()), 0));
        // Inside the frame's 3 pixel border; the pixel at the opposite corner shows that the frame
        // reaches the right and the bottom as well.
        EXPECT_EQ(RGB(0xFF, 0x80, 0), canvas.At(1, 1));
        EXPECT_EQ(RGB(0xFF, 0x80, 0), canvas.At(rcClient.Width() - 2, rcClient.Height() - 2));
        EXPECT_EQ(RGB(0x20, 0x80, 0x20), canvas.At(rcClient.Width() / 2, rcClient.Height() / 2));
        canvas.SavePng("dialog-skinned");
    }
    // The window goes first: the painter was given the addresses of frame and tiler, which are
    // destroyed before dlg because they were declared after it.
    dlg.DestroyWindow();
    HeadlessPumpMessages();
}

TEST(DialogPainter, TheOwnCloseButtonTracksThePointerAndClosesOnRelease)
{
    CSkinnedDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SKINNED));
    dlg.ShowWindow(SW_SHOW);
    HWND hDlg = dlg.GetSafeHwnd();
    CDialogPainter* pPainter = dlg.GetPainter();
    CRect rcWindow;
    dlg.GetWindowRect(&rcWindow);
    CRect button = pPainter->GetCloseButtonRect();
    ASSERT_FALSE(button.IsRectEmpty());
    // The button's rectangle is relative to the window's corner, while the hit test and the WM_NC
    // mouse messages use screen coordinates.
    CPoint over(rcWindow.left + button.CenterPoint().x, rcWindow.top + button.CenterPoint().y);
    EXPECT_EQ(HTSYSMENU, ::SendMessage(hDlg, WM_NCHITTEST, 0, MAKELPARAM(over.x, over.y)));
    EXPECT_NE(HTSYSMENU, ::SendMessage(hDlg, WM_NCHITTEST, 0, MAKELPARAM(rcWindow.left + 20, rcWindow.top + 40)));

    // WM_MOUSEMOVE and WM_LBUTTONUP carry client coordinates. A point in the caption lies above
    // the client area, so its y is negative and the receiver has to read the 16 bit halves as
    // signed. The point is taken by value because ScreenToClient changes it.
    auto clientOf = [&](CPoint pt) {
        dlg.ScreenToClient(&pt);
        return MAKELPARAM(pt.x, pt.y);
    };
    // Pressed, moved away and released outside: no close.
    ::SendMessage(hDlg, WM_NCLBUTTONDOWN, HTSYSMENU, MAKELPARAM(over.x, over.y));
    // The capture brings the moves and the release to the dialog even when the pointer has left
    // the button.
    EXPECT_EQ(hDlg, ::GetCapture());
    ::SendMessage(hDlg, WM_MOUSEMOVE, 0, clientOf(CPoint(rcWindow.left + 20, rcWindow.top + 60)));
    ::SendMessage(hDlg, WM_LBUTTONUP, 0, clientOf(CPoint(rcWindow.left + 20, rcWindow.top + 60)));
    EXPECT_EQ(nullptr, ::GetCapture());
    EXPECT_EQ(0, dlg.m_nCloses);
    // Pressed and released over it: WM_CLOSE.
    ::SendMessage(hDlg, WM_NCLBUTTONDOWN, HTSYSMENU, MAKELPARAM(over.x, over.y));
    ::SendMessage(hDlg, WM_MOUSEMOVE, 0, clientOf(over));
    ::SendMessage(hDlg, WM_LBUTTONUP, 0, clientOf(over));
    // No messages are pumped in between, so the close has to be handled before the release message
    // returns.
    EXPECT_EQ(1, dlg.m_nCloses);
    // A lost capture ends the tracking at the next move.
    ::SendMessage(hDlg, WM_NCLBUTTONDOWN, HTSYSMENU, MAKELPARAM(over.x, over.y));
    ::ReleaseCapture();
    ::SendMessage(hDlg, WM_MOUSEMOVE, 0, clientOf(over));
    ::SendMessage(hDlg, WM_LBUTTONUP, 0, clientOf(over));
    // Still 1: the release was over the button, but the press had ended with the capture.
    EXPECT_EQ(1, dlg.m_nCloses);
    // Activation paints nothing of the system's and answers 1.
    EXPECT_EQ(1, ::SendMessage(hDlg, WM_NCACTIVATE, FALSE, 0));
    EXPECT_TRUE(::IsWindowVisible(hDlg));
    dlg.DestroyWindow();
    HeadlessPumpMessages();
}

TEST(BitmapToggle, PressMoveReleaseSpaceAndTheBitmapsDrawn)
{
    CCommandParent parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
    struct Case
    {
        // Chooses when the single command goes out: at the press if set, otherwise at the release.
        BOOL bNotifyOnPress;
        bool bReleaseInside;
        BOOL bOnAfter;
        size_t nCommandsAfterPress;
    };
    // In the first case the press turns the toggle on, leaving turns it off, coming back turns it
    // on again, and the release keeps that and sends the command.
    const Case cases[] = {
        {FALSE, true, TRUE, 0},
        {FALSE, false, FALSE, 0},  // released outside: unchanged, still notified
        {TRUE, true, TRUE, 1},
        {TRUE, false, FALSE, 1},
    };
    for (const Case& c : cases)
    {
        CBitmapToggleCtrl toggle;
        ASSERT_TRUE(toggle.Create(u"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 40, 30), &parent, IDC_TOGGLE));
        ASSERT_TRUE(toggle.LoadBitmaps(IDB_T_OFF, IDB_T_ON, IDB_T_FOCUS, IDB_T_DISABLED, TRUE, c.bNotifyOnPress));
        // Create was given BS_PUSHBUTTON, so the control made itself owner-drawn; without that
        // style the parent would get no draw requests for it.
        EXPECT_EQ(static_cast<DWORD>(BS_OWNERDRAW), toggle.GetStyle() & BS_TYPEMASK);
        CRect rc;
        toggle.GetWindowRect(&rc);
        EXPECT_EQ(CSize(20, 12), rc.Size());  // sized to its bitmap
        // Drops the previous case's commands, since the counts below are for this case alone.
        parent.m_commands.clear();
        toggle.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        EXPECT_TRUE(toggle.m_bOn);
        // Emptying the queue before counting includes a command that was posted as well as one
        // that was sent.
        HeadlessPumpMessages();
        EXPECT_EQ(c.nCommandsAfterPress, parent.m_commands.size());
        // x 50 is outside the 20 pixel wide control, so the press is taken back for as long as the
        // pointer stays there.
        toggle.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 5));
        EXPECT_FALSE(toggle.m_bOn);
        LPARAM at = c.bReleaseInside ? MAKELPARAM(5, 5) : MAKELPARAM(50, 5);
        toggle.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at);
        toggle.SendMessage(WM_LBUTTONUP, 0, at);
        HeadlessPumpMessages();
        EXPECT_EQ(c.bOnAfter, toggle.m_bOn);
        // One command in either mode: a toggle that reported at the press stays silent at the
        // release, even when the state went back to off.
        ASSERT_EQ(1u, parent.m_commands.size());
        EXPECT_EQ(static_cast<UINT>(IDC_TOGGLE), parent.m_commands[0]);
        toggle.DestroyWindow();
    }

    // Drawing: on, off, focused, disabled; and Space toggles.
    CBitmapToggleCtrl toggle;
    ASSERT_TRUE(toggle.Create(u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 40, 30), &parent, IDC_TOGGLE));
    ASSERT_TRUE(toggle.LoadBitmaps(IDB_T_OFF, IDB_T_ON, IDB_T_FOCUS, IDB_T_DISABLED, FALSE, FALSE));
    // Calls DrawItem directly on a fresh canvas and returns its middle pixel. itemState stays
    // zero, so the picture has to follow from the control's own state, focus and enabling, not
    // from the flags the system would pass.
    auto drawn = [&]() {
        CTestCanvas canvas(20, 12);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.hwndItem = toggle.m_hWnd;
        dis.hDC = canvas.DC()->GetSafeHdc();
        dis.rcItem = CRect(0, 0, 20, 12);
        toggle.DrawItem(&dis);
        return canvas.At(10, 6);
    };
    ::SetFocus(parent.m_hWnd);
    EXPECT_EQ(RGB(0x80, 0, 0), drawn());
    toggle.SetFocus();
    EXPECT_EQ(RGB(0, 0, 0x80), drawn());
    toggle.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(toggle.m_bOn);
    // The control still has the focus, so the picture for on takes precedence over the focused
    // one.
    EXPECT_EQ(RGB(0, 0x80, 0), drawn());
    toggle.EnableWindow(FALSE);
    // Disabled comes before both: the toggle is still on, yet the grey picture is drawn.
    EXPECT_EQ(RGB(0x80, 0x80, 0x80), drawn());
    EXPECT_TRUE(toggle.UnloadBitmaps());
    toggle.DestroyWindow();
    parent.DestroyWindow();
    HeadlessPumpMessages();
}

TEST(DialogPainter, WithNoCaptionDrawOffThePainterDrawsTheCaptionAndItsCloseButton)
{
    CBaseApp app(u"Morvane", u"2.0");
    app.m_strIniFile = WindowsPathFromHost((TestEnvironment::ScratchDir() + "/own-caption.ini").c_str()).c_str();
    app.m_strIniSection = u"Options";
    // Written before the dialog is created, so the setting is in place when the painter asks for
    // it.
    ASSERT_TRUE(app.WriteIniInt(u"NoCaptionDraw", 0));
    CSkinnedDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SKINNED));
    dlg.ShowWindow(SW_SHOW);
    HWND hDlg = dlg.GetSafeHwnd();
    CDialogPainter* pPainter = dlg.GetPainter();
    ASSERT_NE(nullptr, pPainter);
    EXPECT_EQ(0, CDialogPainter::GetNoCaptionDraw());
    EXPECT_EQ(0, dlg.GetStyle() & WS_SYSMENU);   // the system's buttons go

    // Window coordinates to the client coordinates the pixels are read in.
    CRect rcWindow;
    dlg.GetWindowRect(&rcWindow);
    CPoint origin(0, 0);
    dlg.ClientToScreen(&origin);
    // HeadlessGetPixel counts from the client area's corner, so the width of the frame and the
    // height of the caption are subtracted. With the client area 3 right of and 22 below the
    // window's corner, window pixel (10, 2) is read at (7, -20).
    auto pixel = [&](int x, int y) { return HeadlessGetPixel(hDlg, x - (origin.x - rcWindow.left), y - (origin.y - rcWindow.top)); };

    // A region of 1 means the whole frame. Sending the message paints the caption now, before the
    // pixels are read.
    EXPECT_EQ(0, ::SendMessage(hDlg, WM_NCPAINT, 1, 0));
    const int cyFrame = ::GetSystemMetrics(SM_CYDLGFRAME), cyCaption = ::GetSystemMetrics(SM_CYCAPTION);
    const BOOL bActive = ::GetForegroundWindow() == hDlg;
    const COLORREF caption = ::GetSysColor(bActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    const COLORREF title = ::GetSysColor(bActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    // The band shades from the highlight at its top to the caption colour at its bottom, with
    // the title's text in it.
    const CRect button = pPainter->GetCloseButtonRect();
    // The caption's last row: with a frame of 3 and a caption of 19, row 21.
    const int yBottom = cyCaption + cyFrame - 1;
    // The sum of the channel differences. The bytes are widened to int before the subtraction, so
    // a negative difference does not wrap; white against RGB(0, 0, 128) gives 255 + 255 + 127 =
    // 637.
    auto distance = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) + std::abs(GetBValue(a) - GetBValue(b));
    };
    const COLORREF top = pixel(button.left - 4, 2), bottom = pixel(button.left - 4, yBottom);
    // Compared by nearness because a gradient's rows need not hit either end colour exactly.
    EXPECT_LT(distance(top, ::GetSysColor(COLOR_BTNHIGHLIGHT)), distance(top, caption));
    EXPECT_LT(distance(bottom, caption), distance(top, caption));
    bool bTitle = false;
    // Looks for one pixel in exactly the title's colour and stops at the first. The columns end
    // before the button, so its cross cannot pass for text.
    for (int y = cyFrame; y < yBottom && !bTitle; ++y)
        for (int x = 2; x < button.left - 2 && !bTitle; ++x)
            bTitle = pixel(x, y) == title && title != caption;
    EXPECT_TRUE(bTitle);
    // The close button is drawn, and drawn pushed while pressed.
    auto buttonPixels = [&]() {
        std::vector<COLORREF> pixels;
        for (int y = button.top; y < button.bottom; ++y)
            for (int x = button.left; x < button.right; ++x)
                pixels.push_back(pixel(x, y));
        return pixels;
    };
    const std::vector<COLORREF> up = buttonPixels();
    EXPECT_NE(up.end(), std::find(up.begin(), up.end(), ::GetSysColor(COLOR_BTNTEXT)));
    const CPoint over(rcWindow.left + button.CenterPoint().x, rcWindow.top + button.CenterPoint().y);
    ::SendMessage(hDlg, WM_NCLBUTTONDOWN, HTSYSMENU, MAKELPARAM(over.x, over.y));
    // The same pixels read again during the press; a pushed button must differ from the raised one
    // somewhere.
    EXPECT_NE(up, buttonPixels());
    ::ReleaseCapture();
    HeadlessSaveWindowPng(hDlg, PicturePath("dialog-own-caption").c_str());
    dlg.DestroyWindow();
    HeadlessPumpMessages();
}
