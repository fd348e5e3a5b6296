// Help > About Morvane... run from the main window as a menu click runs it, answered by
// synthetic input: the product line and legal notice from the version record, the picture and
// its animation started and stopped by clicks on its centre, the corner click that sets V2EE,
// the web link opened through the desktop's handler (recorded by the test launcher) under the
// hand cursor, and the Trademarks dialog with its notices, pictures and gradient.

#include "CAboutDlg.h"
#include "CAppConfig.h"
#include "CMorvaApp.h"
#include "CTrademarksDlg.h"
#include "DialogLabels.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "ShellApi.h"
#include "ShellCommands.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    constexpr UINT kCmdAbout = 57664;
    // The pictures' colours (tools/pictures/shell_dialogs.py).
    constexpr COLORREF kPanel = RGB(0x2E, 0x4A, 0x62);
    constexpr COLORREF kNote = RGB(0xF0, 0xC0, 0x40);
    constexpr COLORREF kTrademarkPanel = RGB(0x4F, 0x7F, 0x7F);

    std::vector<std::string> g_launched;
    BOOL RecordLaunch(const char* pszTarget)
    {
        g_launched.push_back(pszTarget);
        return TRUE;
    }

    std::string Utf8(const CString& str)
    {
        std::string out;
        for (int i = 0; i < str.GetLength(); ++i)
            out += static_cast<char>(str[i] < 0x80 ? str[i] : '?');
        return out;
    }

    std::string ItemText(HWND hDialog, int nId)
    {
        WCHAR text[256] = {};
        ::GetDlgItemText(hDialog, nId, text, 256);
        return Utf8(CString(text));
    }

    // Where the moving picture is: the top-left pixel of its colour in the picture area, or
    // (-1, -1).
    POINT FindNote(HWND hDialog)
    {
        for (int y = 5; y < 125; ++y)
            for (int x = 5; x < 205; ++x)
                if (HeadlessGetPixel(hDialog, x, y) == kNote)
                    return {x, y};
        return {-1, -1};
    }

    // The left button pressed and released there, queued for the window as a person's click.
    void ClickAt(HWND hWnd, int x, int y)
    {
        HeadlessMouseInputAt(hWnd, WM_LBUTTONDOWN, x, y, 0);
        HeadlessMouseInputAt(hWnd, WM_LBUTTONUP, x, y, 0);
    }

    // A step that only looks gives the waiting loop something to take, so that it goes on to
    // the next step.
    void Wake(HWND hWnd)
    {
        ::PostMessage(hWnd, WM_NULL, 0, 0);
    }

    RECT ItemRect(HWND hDialog, int nId)
    {
        RECT rc = {};
        ::GetWindowRect(::GetDlgItem(hDialog, nId), &rc);
        ::MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }

    class ShellAboutDialog : public shelltest::ShellCommands
    {
    protected:
        void SetUp() override
        {
            ShellCommands::SetUp();
            g_launched.clear();
            m_pfnOldLauncher = SetShellLauncher(RecordLaunch);
        }
        void TearDown() override
        {
            SetShellLauncher(m_pfnOldLauncher);
            ShellCommands::TearDown();
        }
        PFN_SHELL_LAUNCHER m_pfnOldLauncher = nullptr;
    };
}

TEST(AboutProductLine, EmptyCommentsLeaveTheLineEndingInABlank)
{
    EXPECT_EQ("Morvane 2.0.0.217 ", Utf8(CAboutDlg::FormatProductLine(u"Morvane", u"2.0.0.217", u"")));
    EXPECT_EQ("Morvane 2.0 Beta", Utf8(CAboutDlg::FormatProductLine(u"Morvane", u"2.0", u"Beta")));
}

TEST_F(ShellAboutDialog, ThePictureAnimatesTheLinkOpensAndTrademarksShowTheirNotices)
{
    GetAppConfig()->SetV2EE(0);
    const std::string strProduct = Utf8(m_pApp->GetVersionString(u"ProductName")) + " " +
                                   Utf8(m_pApp->GetVersionString(u"ProductVersion")) + " " +
                                   Utf8(m_pApp->GetVersionString(u"Comments"));
    HWND hAbout = nullptr;
    POINT ptFirst = {-1, -1};
    SyntheticInput input;
    input.After(10).Do([&] {
        hAbout = ::GetActiveWindow();
        ASSERT_NE(nullptr, ::GetDlgItem(hAbout, CAboutDlg::IDC_TRADEMARKS)) << "the About box is open";
        WCHAR caption[64] = {};
        ::GetWindowText(hAbout, caption, 64);
        EXPECT_EQ("About Morvane", Utf8(CString(caption)));
        EXPECT_EQ(strProduct, ItemText(hAbout, CAboutDlg::IDC_PRODUCT_LINE));
        EXPECT_EQ(Utf8(m_pApp->GetVersionString(u"LegalCopyright")), ItemText(hAbout, CAboutDlg::IDC_LEGAL_NOTICE));
        HeadlessPumpMessages();
        EXPECT_EQ(kPanel, HeadlessGetPixel(hAbout, 8, 8)) << "the still picture at (5, 5)";
        EXPECT_EQ(POINT({-1, -1}).x, FindNote(hAbout).x);
        const std::string png = PicturePath("About");
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hAbout, png.c_str()));
        EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(hAbout));
        // A click on the picture's centre (200 x 120 at (5, 5)) starts the animation.
        ClickAt(hAbout, 105, 65);
    });
    input.After(400).Do([&] {
        HeadlessPumpMessages();
        ptFirst = FindNote(hAbout);
        EXPECT_GE(ptFirst.x, 10) << "the moving picture is drawn";
        Wake(hAbout);
    });
    input.After(300).Do([&] {
        HeadlessPumpMessages();
        const POINT ptNow = FindNote(hAbout);
        EXPECT_TRUE(ptNow.x != ptFirst.x || ptNow.y != ptFirst.y) << "it moved";
        EXPECT_GE(ptNow.x, 10);
        EXPECT_LE(ptNow.x + 24, 200);
        const std::string png = PicturePath("AboutAnimating");
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hAbout, png.c_str()));
        // A second click on the centre stops it: the still picture is back.
        ClickAt(hAbout, 105, 65);
    });
    input.After(50).Do([&] {
        HeadlessPumpMessages();
        EXPECT_EQ(-1, FindNote(hAbout).x);
        EXPECT_EQ(0, GetAppConfig()->GetV2EE());
        ClickAt(hAbout, 3, 3);
    });
    input.After(20).Do([&] {
        EXPECT_EQ(1, GetAppConfig()->GetV2EE()) << "the corner click";
        HWND hLink = ::GetDlgItem(hAbout, CAboutDlg::IDC_WEB_LINK);
        ::SendMessage(hLink, WM_SETCURSOR, reinterpret_cast<WPARAM>(hLink), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(::LoadCursor(nullptr, IDC_HAND), ::GetCursor());
        ClickAt(hLink, 4, 4);
    });
    input.After(20).Do([&] {
        EXPECT_EQ(std::vector<std::string>{"https://www.quillane-music.example/Morvane/"}, g_launched);
        ::PostMessage(::GetDlgItem(hAbout, CAboutDlg::IDC_TRADEMARKS), BM_CLICK, 0, 0);
    });
    input.After(20).Do([&] {
        HWND hTrademarks = ::GetActiveWindow();
        ASSERT_NE(hAbout, hTrademarks);
        WCHAR caption[64] = {};
        ::GetWindowText(hTrademarks, caption, 64);
        EXPECT_EQ("Trademarks", Utf8(CString(caption)));
        EXPECT_EQ(0u, ItemText(hTrademarks, CTrademarksDlg::IDC_FIRST_NOTICE).find("ASIO is a trademark"));
        EXPECT_EQ(0u, ItemText(hTrademarks, CTrademarksDlg::IDC_SECOND_NOTICE).find("ReWire is a trademark"));
        HeadlessPumpMessages();
        for (int nId : {CTrademarksDlg::IDC_FIRST_PICTURE, CTrademarksDlg::IDC_SECOND_PICTURE, CTrademarksDlg::IDC_THIRD_PICTURE})
        {
            const RECT rc = ItemRect(hTrademarks, nId);
            EXPECT_EQ(kTrademarkPanel, HeadlessGetPixel(hTrademarks, rc.left + 6, rc.top + 6)) << nId;
            EXPECT_EQ(HeadlessGetPixel(hTrademarks, rc.left - 1, rc.top), HeadlessGetPixel(hTrademarks, rc.left, rc.top))
                << "the picture's white drawn transparent over the background";
        }
        RECT rcClient;
        ::GetClientRect(hTrademarks, &rcClient);
        const COLORREF crBottom = HeadlessGetPixel(hTrademarks, 2, rcClient.bottom - 1);
        EXPECT_LE(GetRValue(crBottom), 8) << "the gradient reaches teal at the bottom";
        EXPECT_NEAR(128, GetGValue(crBottom), 8);
        EXPECT_NEAR(128, GetBValue(crBottom), 8);
        EXPECT_EQ(RGB(255, 255, 255), HeadlessGetPixel(hTrademarks, 2, 2)) << "white above the first notice's bottom";
        const std::string png = PicturePath("Trademarks");
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hTrademarks, png.c_str()));
        EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(hTrademarks));
        ::PostMessage(::GetDlgItem(hTrademarks, IDOK), BM_CLICK, 0, 0);
    });
    input.After(20).Do([&] {
        EXPECT_EQ(hAbout, ::GetActiveWindow());
        ::PostMessage(::GetDlgItem(hAbout, IDOK), BM_CLICK, 0, 0);
    });
    Command(kCmdAbout);
    input.Run();
    EXPECT_EQ(0, input.Stalls());
    EXPECT_EQ(0u, input.Pending());
}
