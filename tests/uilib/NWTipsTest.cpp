// The program's tooltips over windowless controls (the display text after the hover delay,
// switched off and on together) and the control mouse tip's placement on the screen.

#include "CCtrlMouseTip.h"
#include "CFlatHorizCtrl.h"
#include "CNWTooltipArea.h"
#include "COurToolTipCtrl.h"
#include "NWTestHost.h"

#include <string>

namespace
{
class NWTipsFixture : public NWHostFixture
{
protected:
    void TearDown() override
    {
        SetAllToolTipsActive(TRUE);
        NWHostFixture::TearDown();
    }
    bool TipShown()
    {
        COurToolTipCtrl* pTip = m_host.GetToolTipPtr();
        return pTip != nullptr && pTip->m_hWnd != nullptr && pTip->IsWindowVisible();
    }
    CString TipText()
    {
        CString text;
        m_host.GetToolTipPtr()->GetWindowText(text);
        return text;
    }
    // Rests the pointer at a point of the host long enough for a tip.
    void Rest(SyntheticInput& input, int x, int y)
    {
        input.Mouse(WM_MOUSEMOVE, m_host, x, y).After(600).Do([] {});
        input.Run();
    }
    void Away(SyntheticInput& input)
    {
        input.Mouse(WM_MOUSEMOVE, m_host, 300, 190).After(50).Do([] {});
        input.Run();
    }
};
using NWTips = NWTipsFixture;
using CtrlMouseTip = NWTipsFixture;
}  // namespace

TEST_F(NWTips, ShowTheDisplayTextAfterTheHoverDelayAndAreSilencedTogether)
{
    COurToolTipCtrl* pTip = m_host.GetToolTipPtr();
    ASSERT_NE(nullptr, pTip->m_hWnd);  // made in the host's WM_CREATE
    EXPECT_NE(0, pTip->GetStyle() & TTS_ALWAYSTIP);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN) / 2, pTip->SendMessage(TTM_GETMAXTIPWIDTH));
    auto* area = m_host.Add(new CNWTooltipArea(&m_host), 10, 10, 80, 20);
    area->SetName(u"Vol");
    area->GetValueTextBuffer() = u"-3.0 dB";
    auto* other = m_host.Add(new CNWTooltipArea(&m_host), 10, 40, 80, 20);
    other->SetName(u"Pan");
    EXPECT_EQ(2, pTip->GetToolCount());
    SyntheticInput input;
    bool early = true;
    input.Mouse(WM_MOUSEMOVE, m_host, 20, 20).After(400).Do([&] { early = TipShown(); }).After(200).Do([] {});
    input.Run();
    EXPECT_FALSE(early);
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(CString(u"Vol = -3.0 dB"), TipText());
    // On to the next control: its text.
    input.Mouse(WM_MOUSEMOVE, m_host, 20, 50).After(600).Do([] {});
    input.Run();
    EXPECT_EQ(CString(u"Pan"), TipText());
    Away(input);
    EXPECT_FALSE(TipShown());

    // Switched off: nothing shows, also in tooltips made later; on again: tips come back.
    SetAllToolTipsActive(FALSE);
    Rest(input, 20, 20);
    EXPECT_FALSE(TipShown());
    CNWTestHost later;
    ASSERT_TRUE(later.CreateHost(500, 100, 100, 100));
    auto* laterArea = later.Add(new CNWTooltipArea(&later), 0, 0, 100, 100);
    laterArea->SetName(u"Later");
    input.Mouse(WM_MOUSEMOVE, later, 50, 50).After(600).Do([] {});
    input.Run();
    EXPECT_FALSE(later.GetToolTipPtr()->IsWindowVisible());
    SetAllToolTipsActive(TRUE);
    Rest(input, 20, 21);
    Away(input);
    Rest(input, 20, 20);
    EXPECT_TRUE(TipShown());
    Away(input);
}

TEST_F(NWTips, HiddenAndMovedControlsMoveTheirTools)
{
    auto* area = m_host.Add(new CNWTooltipArea(&m_host), 10, 10, 80, 20);
    area->SetName(u"Meter");
    area->SetVisible(FALSE);
    SyntheticInput input;
    Rest(input, 20, 20);
    EXPECT_FALSE(TipShown());
    Away(input);
    area->SetVisible(TRUE);
    area->SetPosition(CPoint(150, 100), FALSE);
    Rest(input, 20, 20);
    EXPECT_FALSE(TipShown());  // moved away
    Away(input);
    Rest(input, 160, 110);
    EXPECT_TRUE(TipShown());
    EXPECT_EQ(CString(u"Meter"), TipText());
    Away(input);
    // Removed: its tool goes with it.
    m_host.RemoveControl(area);
    EXPECT_EQ(0, m_host.GetToolTipPtr()->GetToolCount());
    delete area;
}

TEST_F(NWTips, DispInfoTextIsCutAndToolsFromStringsKeepTheTip)
{
    COurToolTipCtrl* pTip = m_host.GetToolTipPtr();
    std::u16string longText(2000, u'x');
    longText[1022] = u'y';
    NMTTDISPINFO di{};
    pTip->SetDispInfoText(&di, longText.c_str());
    ASSERT_NE(nullptr, di.lpszText);
    EXPECT_EQ(1023u, std::u16string(di.lpszText).size());
    EXPECT_EQ(u'y', di.lpszText[1022]);
    EXPECT_EQ(nullptr, di.hinst);
    pTip->SetDispInfoText(&di, nullptr);
    EXPECT_EQ(0u, std::u16string(di.lpszText).size());

    // A tool that is a child window, its text from a command prompt string.
    CWnd child;
    ASSERT_TRUE(child.Create(AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, CRect(200, 10, 260, 40), &m_host, 5));
    ASSERT_TRUE(pTip->AddToolFromString(&child, 2100));
    SyntheticInput input;
    input.Mouse(WM_MOUSEMOVE, child, 10, 10).After(600).Do([] {});
    input.Run();
    EXPECT_TRUE(TipShown());
    EXPECT_EQ(CString(u"Play"), TipText());
    Away(input);
    child.DestroyWindow();
}

TEST_F(CtrlMouseTip, StaysOnTheScreenOneTextHeightClearOfItsEdges)
{
    CCtrlMouseTip tip;
    ASSERT_NE(nullptr, tip.m_hWnd);
    EXPECT_NE(0, tip.GetExStyle() & WS_EX_TOPMOST);
    EXPECT_NE(0, tip.GetStyle() & WS_DISABLED);
    tip.SetTip(100, 200, u"Vol = -3.0 dB");
    CRect rc;
    tip.GetWindowRect(&rc);
    EXPECT_EQ(CPoint(100, 200), rc.TopLeft());
    int h = rc.Height() - 4;  // the text height
    EXPECT_GT(h, 0);
    CString text;
    tip.GetWindowText(text);
    EXPECT_EQ(CString(u"Vol = -3.0 dB"), text);
    // At the top edge: one text height below it.
    tip.SetTip(100, 0, u"Vol");
    tip.GetWindowRect(&rc);
    EXPECT_EQ(h, rc.top);
    // At the bottom right corner: fully on the screen.
    tip.SetTip(1919, 1079, u"Vol");
    tip.GetWindowRect(&rc);
    EXPECT_EQ(1920, rc.right);
    EXPECT_EQ(1080, rc.bottom);
    // Shown without taking the activation, painted on the info colour.
    CWnd* pActive = CWnd::GetActiveWindow();
    tip.Show(TRUE);
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(pActive, CWnd::GetActiveWindow());
    tip.UpdateWindow();
    EXPECT_EQ(::GetSysColor(COLOR_INFOBK), HeadlessGetPixel(tip.m_hWnd, 1, 1));
    EXPECT_EQ(RGB(0, 0, 0), HeadlessGetPixel(tip.m_hWnd, 0, 0));  // the frame
    tip.Show(FALSE);
    EXPECT_FALSE(tip.IsWindowVisible());
}
