// The hyperlink static: its address drawn underlined in the link colour when the static has no
// text of its own, the hand cursor over it, and a click opening the address through
// ShellExecute (whose launcher the test replaces); without an address a click opens nothing.

#include "CCJHyperLink.h"
#include "Headless.h"
#include "ShellApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string> g_launched;

    BOOL RecordLaunch(const char* pszTarget)
    {
        g_launched.emplace_back(pszTarget);
        return TRUE;
    }

    class HyperLinkTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            g_launched.clear();
            m_pfnOld = SetShellLauncher(&RecordLaunch);
            m_hParent = ::CreateWindowEx(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 40, nullptr, nullptr,
                                         nullptr, nullptr);
            ASSERT_NE(nullptr, m_hParent);
            HWND hStatic = ::CreateWindowEx(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 4, 4, 280, 20, m_hParent,
                                            reinterpret_cast<HMENU>(100), nullptr, nullptr);
            ASSERT_NE(nullptr, hStatic);
            ASSERT_TRUE(m_link.SubclassWindow(hStatic));
        }
        void TearDown() override
        {
            ::DestroyWindow(m_hParent);
            SetShellLauncher(m_pfnOld);
        }

        PFN_SHELL_LAUNCHER m_pfnOld = nullptr;
        HWND m_hParent = nullptr;
        CCJHyperLink m_link;
    };
}

TEST_F(HyperLinkTest, AClickOpensTheAddressShownUnderlinedUnderTheHandCursor)
{
    EXPECT_NE(0, ::GetWindowLong(m_link.m_hWnd, GWL_STYLE) & SS_NOTIFY) << "the static takes clicks";
    m_link.SetURL(u"https://www.quillane-music.example/Morvane/");
    HeadlessPumpMessages();
    // The address is drawn in the link colour (its letters smoothed towards the background),
    // with an unbroken underline: a row of link-coloured pixels across the text's width.
    auto isLink = [](COLORREF c) { return GetBValue(c) > 150 && GetRValue(c) < 110 && GetGValue(c) < 110; };
    int nLinkPixels = 0;
    int nWidestRow = 0;
    for (int y = 0; y < 20; ++y)
    {
        int nRow = 0;
        for (int x = 0; x < 280; ++x)
            nRow += isLink(HeadlessGetPixel(m_link.m_hWnd, x, y));
        nLinkPixels += nRow;
        nWidestRow = std::max(nWidestRow, nRow);
    }
    EXPECT_GT(nLinkPixels, 2 * nWidestRow) << "letters above the line";
    EXPECT_GT(nWidestRow, 120) << "the underline";

    ::SendMessage(m_link.m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_link.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::LoadCursor(nullptr, IDC_HAND), ::GetCursor());

    HeadlessMouseInputAt(m_link.m_hWnd, WM_LBUTTONDOWN, 10, 10, 0);
    HeadlessMouseInputAt(m_link.m_hWnd, WM_LBUTTONUP, 10, 10, 0);
    HeadlessPumpMessages();
    EXPECT_EQ(std::vector<std::string>{"https://www.quillane-music.example/Morvane/"}, g_launched);

    m_link.SetURL(u"");
    EXPECT_FALSE(m_link.GotoURL());
    EXPECT_EQ(1u, g_launched.size());
}
