// The spinner and the two horizontal faders: layout, drawing from test bitmaps (caps, tiles,
// bars and markers of every kind), and the endless drags with the cursor hidden and held at the
// press point, driven by synthetic mouse and keys.

#include "CFlatHorizCtrl.h"
#include "CNWHorizGradientCtrl.h"
#include "CNWSpinner.h"
#include "CCtrlMouseTip.h"
#include "ColorUtils.h"
#include "NWTestHost.h"

#include <climits>

namespace
{
class NWDragFixture : public NWHostFixture
{
protected:
    // The leftmost and rightmost columns of the rectangle with a pixel other than crBack
    // (INT_MAX, INT_MIN when none).
    std::pair<int, int> Span(const CRect& rc, COLORREF crBack)
    {
        std::pair<int, int> span{INT_MAX, INT_MIN};
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                if (m_host.Pixel(x, y) != crBack)
                {
                    span.first = std::min(span.first, x);
                    span.second = std::max(span.second, x);
                }
        return span;
    }
    static POINT Cursor()
    {
        POINT pt{};
        ::GetCursorPos(&pt);
        return pt;
    }
};
using NWSpinner = NWDragFixture;
using NWFader = NWDragFixture;

class CFixedFormatter : public INWValueFormatter
{
public:
    void FormatValue(int nUserId, float fValue, CString* pText) override { pText->Format(u"%d/%.1f", nUserId, fValue); }
};
}  // namespace

TEST_F(NWSpinner, LayoutSizeAndDrawing)
{
    auto* spin = m_host.Add(new CNWSpinner(&m_host, IDB_T_SPINNER, 0), 0, 0);
    EXPECT_EQ(CSize(30, 12), spin->GetSize());
    EXPECT_DOUBLE_EQ(0.5, spin->GetValue());
    spin->SetSize(CSize(90, 40), FALSE);
    EXPECT_EQ(CSize(30, 12), spin->GetSize());  // follows the bitmap
    // Both texts: the button area starts two thirds in, the texts meet halfway before it.
    SetStyle(spin, NWM_NAME | NWM_VALUE, (1u << NWS_NAME) | (1u << NWS_VALUE));
    spin->SetPosition(CPoint(0, 0), FALSE);
    EXPECT_EQ(CRect(20, 0, 30, 12), spin->GetButtonArea());
    EXPECT_EQ(10, spin->GetNameArea().right);
    EXPECT_EQ(10, spin->GetValueArea().left);
    // Only the name: the whole control, less the margin on the aligned side.
    SetStyle(spin, NWM_NAME | NWM_VALUE | NWM_TEXTMARGIN, 1u << NWS_NAME);
    NWAppearance a;
    spin->GetColors(&a);
    a.dwMask = NWM_TEXTMARGIN;
    a.nTextMargin = 3;
    spin->SetColors(a);
    spin->SetPosition(CPoint(40, 20), FALSE);
    EXPECT_EQ(CRect(43, 20, 70, 32), spin->GetNameArea());
    // The bitmap and the level bar over it.
    spin->m_bLevelBar = TRUE;
    spin->m_crLevelBar = kYellow;
    spin->m_rcLevelInset = CRect(2, 2, 2, 2);
    spin->m_dLevelFraction = 0.5;
    SetStyle(spin, NWM_NAME | NWM_HOTTRACK, 0);
    m_host.SavePng("spinner");
    EXPECT_EQ(kNavy, m_host.Pixel(41, 21));
    EXPECT_EQ(kYellow, m_host.Pixel(42, 22));
    EXPECT_EQ(kYellow, m_host.Pixel(54, 29));
    EXPECT_EQ(kNavy, m_host.Pixel(56, 25));
}

TEST_F(NWSpinner, ClicksInTheButtonHalvesStepAndTheValueRestsAtAHalf)
{
    auto* spin = m_host.Add(new CNWSpinner(&m_host, IDB_T_SPINNER, 0), 10, 10);
    SyntheticInput input;
    input.Click(m_host, 35, 12).After(600).Click(m_host, 35, 20).After(600).Click(m_host, 15, 12).After(600);
    input.Run();
    EXPECT_EQ(1, m_host.Count("value=1.00"));
    EXPECT_EQ(1, m_host.Count("value=0.00"));
    EXPECT_EQ(2, m_host.Count("value"));  // the text area does not step
    EXPECT_DOUBLE_EQ(0.5, spin->GetValue());
    // Left and right halves of the button area.
    spin->SetLeftRightHalves();
    m_host.m_events.clear();
    input.Click(m_host, 38, 12).After(600).Click(m_host, 32, 12).After(600);
    input.Run();
    EXPECT_EQ(1, m_host.Count("value=1.00"));
    EXPECT_EQ(1, m_host.Count("value=0.00"));
    // A double click on the text asks the host to edit.
    m_host.m_events.clear();
    input.Click(m_host, 15, 15).After(50).Mouse(WM_LBUTTONDOWN, m_host, 15, 15).Mouse(WM_LBUTTONUP, m_host, 15, 15).After(600);
    input.Run();
    EXPECT_EQ(1, m_host.Count("click"));
    EXPECT_EQ(0, m_host.Count("value"));
    EXPECT_EQ(m_host.Count("begin"), m_host.Count("end"));
    // Keys step and activate.
    m_host.m_events.clear();
    EXPECT_TRUE(spin->OnKeyAction(NWKA_LARGEUP));
    EXPECT_TRUE(spin->OnKeyAction(NWKA_SMALLDOWN));
    EXPECT_TRUE(spin->OnKeyAction(NWKA_ACTIVATE));
    EXPECT_FALSE(spin->OnKeyAction(NWKA_DELETE));
    EXPECT_EQ("begin:10 value=1.00:10 end:10 updated:10 begin:10 value=0.00:10 end:10 updated:10 click:10", m_host.Events());
    EXPECT_DOUBLE_EQ(0.5, spin->GetValue());
}

TEST_F(NWSpinner, ADragStepsOnceWithTheCursorHiddenAndHeldAtThePressPoint)
{
    auto* spin = m_host.Add(new CNWSpinner(&m_host, IDB_T_SPINNER, 0), 10, 10);
    POINT press{100 + 35, 100 + 15};
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_host, 35, 15).After(10).Do([&] { EXPECT_LT(m_host.GetCursorCount(), 0); });
    input.Mouse(WM_MOUSEMOVE, m_host, 35, 5).After(10).Do([&] {
        EXPECT_EQ(1, m_host.Count("value=1.00"));
        EXPECT_EQ(press.x, Cursor().x);
        EXPECT_EQ(press.y, Cursor().y);
        EXPECT_LT(m_host.GetCursorCount(), 0);
    });
    input.Mouse(WM_MOUSEMOVE, m_host, 35, 16).After(10);  // within a pixel: no step
    input.Mouse(WM_MOUSEMOVE, m_host, 35, 30).After(10);  // down
    // Released in the button area after a drag: no extra step.
    input.Mouse(WM_LBUTTONUP, m_host, 35, 12).After(10);
    input.Run();
    EXPECT_EQ(1, m_host.Count("value=1.00"));
    EXPECT_EQ(1, m_host.Count("value=0.00"));
    EXPECT_EQ(0, m_host.GetCursorCount());
    EXPECT_EQ(1, m_host.Count("begin"));  // the whole press is one gesture
    EXPECT_EQ(1, m_host.Count("end"));
    // Horizontal: right is up.
    spin->SetHorizontalDrag();
    m_host.m_events.clear();
    input.Mouse(WM_LBUTTONDOWN, m_host, 15, 15).After(10).Mouse(WM_MOUSEMOVE, m_host, 25, 15).After(10).Mouse(WM_LBUTTONUP, m_host, 15, 15);
    input.Run();
    EXPECT_EQ(1, m_host.Count("value=1.00"));
    // Disabled: the cursor is hidden and shown again, nothing steps.
    spin->SetEnabled(FALSE);
    m_host.m_events.clear();
    input.After(600).Mouse(WM_LBUTTONDOWN, m_host, 15, 15).After(10).Do([&] { EXPECT_LT(m_host.GetCursorCount(), 0); });
    input.Mouse(WM_MOUSEMOVE, m_host, 30, 15).After(10).Mouse(WM_LBUTTONUP, m_host, 35, 12);
    input.Run();
    EXPECT_EQ(0, m_host.Count("value"));
    EXPECT_EQ(0, m_host.Count("begin"));
    EXPECT_EQ(0, m_host.GetCursorCount());
}

TEST_F(NWFader, GradientBackgroundBarsMarkersAndCentreBars)
{
    auto* bar = m_host.Add(new CNWHorizGradientCtrl(&m_host, IDB_T_FADER, 4, 0), 10, 10, 60, 10);
    auto* marker = m_host.Add(new CNWHorizGradientCtrl(&m_host, IDB_T_FADER, 4, 1), 10, 30, 60, 10);
    auto* centre = m_host.Add(new CNWHorizGradientCtrl(&m_host, IDB_T_FADER, 4, 3), 10, 50, 60, 10);
    auto* right = m_host.Add(new CNWHorizGradientCtrl(&m_host, IDB_T_FADER, 4, 3), 10, 70, 60, 10);
    auto* empty = m_host.Add(new CNWHorizGradientCtrl(&m_host, IDB_T_FADER, 4, 0), 10, 90, 60, 10);
    EXPECT_EQ(CSize(60, 10), bar->GetSize());
    for (CNWHorizGradientCtrl* f : {bar, marker})
    {
        f->SetColor(kYellow, 0.0);
        f->SetValue(0.5, FALSE);
    }
    for (CNWHorizGradientCtrl* f : {centre, right})
        f->SetColor(kOrange, 0.5);
    centre->SetValue(0.5, FALSE);
    right->SetValue(0.6, FALSE);
    empty->SetColor(kYellow, 0.0);
    empty->SetRange(0.3, 0.3);
    empty->SetValue(0.3, FALSE);
    m_host.SavePng("gradient-faders");
    // The background: caps and the middle tiled from the left cap to the right one.
    const struct
    {
        int x;
        COLORREF colour;
    } background[] = {{10, kMaroon}, {13, kMaroon}, {14, kTeal}, {20, kOlive}, {26, kTeal}, {68, kDarkGreen}};
    for (const auto& p : background)
        EXPECT_EQ(p.colour, m_host.Pixel(p.x, 11)) << p.x;  // row 1: above the bar area
    // Kind 0: a bar from x 12 (margin 2) over half of the 56 pixels.
    EXPECT_EQ(kYellow, m_host.Pixel(12, 15));
    EXPECT_EQ(kYellow, m_host.Pixel(39, 15));
    EXPECT_NE(kYellow, m_host.Pixel(40, 15));
    EXPECT_NE(kYellow, m_host.Pixel(20, 12));  // the vertical margin
    // Kind 1: a 4-pixel marker at 12 + 28 - 2.
    EXPECT_EQ(kYellow, m_host.Pixel(38, 35));
    EXPECT_EQ(kYellow, m_host.Pixel(41, 35));
    EXPECT_NE(kYellow, m_host.Pixel(42, 35));
    EXPECT_NE(kYellow, m_host.Pixel(37, 35));
    // Kind 3 at the centre: dark only; at 0.6: from dark at the centre towards the colour.
    COLORREF dark = DarkenColor(kOrange, 0.5);
    EXPECT_EQ(dark, m_host.Pixel(40, 55));
    EXPECT_EQ(dark, m_host.Pixel(43, 55));
    EXPECT_EQ(dark, m_host.Pixel(40, 75));
    COLORREF end = m_host.Pixel(48, 75);
    EXPECT_GT(GetRValue(end), GetRValue(dark));
    EXPECT_NE(dark, m_host.Pixel(36, 75));
    // No range: no bar.
    EXPECT_NE(kYellow, m_host.Pixel(12, 95));
}

TEST_F(NWFader, FlatFillFrameSpreadAndTexts)
{
    auto* spread = m_host.Add(new CFlatHorizCtrl(nullptr, &m_host, 4), 10, 10, 100, 20);
    spread->SetColors(kYellow, 0.0, kRed, TRUE, kNavy, TRUE);
    spread->SetValue(0.5, FALSE);
    SetStyle(spread, NWM_HOTTRACK | NWM_NAME | NWM_VALUE, 0);
    m_host.SavePng("flat-fader");
    EXPECT_EQ(kRed, m_host.Pixel(10, 10));     // the frame
    EXPECT_EQ(kNavy, m_host.Pixel(20, 20));    // the fill
    EXPECT_EQ(kYellow, m_host.Pixel(36, 20));  // markers at 60 - 24 and 60 + 24 - 2
    EXPECT_EQ(kYellow, m_host.Pixel(83, 20));
    EXPECT_EQ(kNavy, m_host.Pixel(60, 20));
    EXPECT_EQ(kNavy, m_host.Pixel(35, 20));
    EXPECT_EQ(kNavy, m_host.Pixel(84, 20));
    // The indicator takes the flat fader's own colour (red) over the marker area.
    spread->SetIndicatorVisible(TRUE);
    m_host.SavePng("flat-fader-indicator");
    EXPECT_EQ(kRed, m_host.Pixel(11, 15));

    // Texts: an inactive value text in parentheses reaches further left (right-aligned); a long
    // name is drawn shortened, with "+" while alternate.
    auto* texts = m_host.Add(new CFlatHorizCtrl(nullptr, &m_host, 0), 10, 40, 200, 20);
    texts->SetColors(kNavy, 0.0, kRed, FALSE, kNavy, TRUE);
    NWAppearance a;
    texts->GetColors(&a);
    a.dwMask = NWM_NAME | NWM_VALUE | NWM_TEXT | NWM_HOTTRACK;
    a.dwStyle = (1u << NWS_NAME) | (1u << NWS_VALUE);
    a.crText = kWhite;
    texts->SetColors(a);
    texts->SetPosition(CPoint(10, 40), FALSE);
    texts->SetValue(0.5, FALSE);
    texts->SetName(u"Reverb Send 12");  // 14 characters
    CRect valueArea(110, 40, 210, 60), nameArea(10, 40, 110, 60);
    m_host.SavePng("flat-fader-texts");
    auto active = Span(valueArea, kNavy);
    auto shortName = Span(nameArea, kNavy);
    texts->SetActive(FALSE);
    m_host.SavePng("flat-fader-inactive");
    auto inactive = Span(valueArea, kNavy);
    EXPECT_LT(inactive.first, active.first);
    EXPECT_NEAR(active.second, inactive.second, 3);
    texts->SetActive(TRUE);
    texts->SetName(u"Reverb");
    m_host.SavePng("flat-fader-short");
    auto plainName = Span(nameArea, kNavy);
    texts->SetAlternate(TRUE);
    m_host.SavePng("flat-fader-alternate");
    auto alternate = Span(nameArea, kNavy);
    EXPECT_GT(shortName.second, plainName.second);  // 8 characters of "Reverb Send 12"
    EXPECT_GT(alternate.second, plainName.second);  // the "+"
}

TEST_F(NWFader, ADragMovesAShareOfTheRangePerPixelAndStopsAtTheLimits)
{
    auto* fader = m_host.Add(new CFlatHorizCtrl(nullptr, &m_host, 0), 10, 10, 100, 20);
    fader->SetValue(0.2, FALSE);
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_host, 50, 20).After(10).Do([&] { EXPECT_LT(m_host.GetCursorCount(), 0); });
    input.Mouse(WM_MOUSEMOVE, m_host, 178, 20).After(10).Do([&] {
        EXPECT_NEAR(0.65, fader->GetValue(), 1e-9);
        EXPECT_EQ(150, Cursor().x);  // back at the press point
    });
    input.Mouse(WM_LBUTTONUP, m_host, 50, 20).After(600);
    input.Run();
    EXPECT_EQ(0, m_host.GetCursorCount());
    EXPECT_EQ(1, m_host.Count("begin"));
    EXPECT_EQ(1, m_host.Count("end"));
    // 300 pixels from 0.9 stop at 1.0; leftwards below the minimum stop at 0.
    fader->SetValue(0.9, FALSE);
    input.Mouse(WM_LBUTTONDOWN, m_host, 50, 20).After(10).Mouse(WM_MOUSEMOVE, m_host, 350, 20).After(10);
    input.Do([&] { EXPECT_DOUBLE_EQ(1.0, fader->GetValue()); });
    input.Mouse(WM_MOUSEMOVE, m_host, -280, 20).After(10).Mouse(WM_LBUTTONUP, m_host, 50, 20).After(600);
    input.Run();
    EXPECT_DOUBLE_EQ(0.0, fader->GetValue());
    // A fader whose range has no width ignores drags.
    fader->SetRange(0.5, 0.5);
    fader->SetValue(0.5, FALSE);
    m_host.m_events.clear();
    input.Mouse(WM_LBUTTONDOWN, m_host, 50, 20).After(10).Mouse(WM_MOUSEMOVE, m_host, 150, 20).After(10).Mouse(WM_LBUTTONUP, m_host, 50, 20);
    input.Run();
    EXPECT_DOUBLE_EQ(0.5, fader->GetValue());
    EXPECT_EQ(0, m_host.Count("value"));
}

TEST_F(NWFader, TheMouseTipFollowsTheDragWithTheDisplayText)
{
    CFixedFormatter formatter;
    auto* fader = m_host.Add(new CFlatHorizCtrl(nullptr, &m_host, 0), 10, 10, 100, 20);
    CString text;
    fader->GetDisplayText(&text);
    EXPECT_TRUE(text.IsEmpty());  // no formatter: nothing
    fader->SetFormatter(&formatter);
    fader->SetName(u"Vol");
    fader->SetUserId(7);
    fader->SetValue(0.5, FALSE);
    fader->GetDisplayText(&text);
    EXPECT_EQ(CString(u"Vol: 7/0.5"), text);
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_host, 50, 20).After(10).Do([&] {
        CCtrlMouseTip* pTip = m_host.GetMouseTipWnd();
        ASSERT_NE(nullptr, pTip);
        EXPECT_TRUE(pTip->IsWindowVisible());
        CRect rc;
        pTip->GetWindowRect(&rc);
        EXPECT_EQ(CPoint(110, 130), rc.TopLeft());  // the control's bottom-left corner
        CString shown;
        pTip->GetWindowText(shown);
        EXPECT_EQ(CString(u"Vol: 7/0.5"), shown);
    });
    input.Mouse(WM_MOUSEMOVE, m_host, 78, 20).After(10).Do([&] {
        CString shown;
        m_host.GetMouseTipWnd()->GetWindowText(shown);
        EXPECT_EQ(CString(u"Vol: 7/0.6"), shown);
    });
    input.Mouse(WM_LBUTTONUP, m_host, 50, 20);
    input.Run();
    EXPECT_FALSE(m_host.GetMouseTipWnd()->IsWindowVisible());
}

TEST_F(NWFader, DoubleClicksKeysAndTheContextPressPoint)
{
    auto* fader = m_host.Add(new CNWHorizGradientCtrl(&m_host, IDB_T_FADER, 4, 0), 10, 10, 100, 10);
    fader->SetDefaultValue(0.25);
    fader->SetValue(0.8, FALSE);
    SyntheticInput input;
    input.Click(m_host, 50, 15).After(50).Mouse(WM_LBUTTONDOWN, m_host, 50, 15).Mouse(WM_LBUTTONUP, m_host, 50, 15).After(600);
    input.Run();
    EXPECT_DOUBLE_EQ(0.25, fader->GetValue());
    EXPECT_FALSE(fader->IsPressed());
    EXPECT_EQ(0, m_host.GetCursorCount());
    EXPECT_TRUE(fader->OnKeyAction(NWKA_SMALLUP));
    EXPECT_DOUBLE_EQ(0.25 + 1.0 / 127, fader->GetValue());
    m_host.m_events.clear();
    EXPECT_TRUE(fader->OnKeyAction(NWKA_ACTIVATE));
    EXPECT_EQ("click:10", m_host.Events());
    // The press point is there for the host while the menu is open, and only then.
    CPoint during(-1, -1);
    int nContext = -1;
    m_host.m_onMenu = [&](CNWControl* pControl) { nContext = pControl->GetPressPoint(&during); };
    input.Mouse(WM_RBUTTONDOWN, m_host, 30, 15).Mouse(WM_RBUTTONUP, m_host, 30, 15);
    input.Run();
    EXPECT_EQ(1, nContext);
    EXPECT_EQ(CPoint(30, 15), during);
    CPoint after(-1, -1);
    EXPECT_EQ(0, fader->GetPressPoint(&after));
    EXPECT_EQ(CPoint(-1, -1), after);
    fader->SetEnabled(FALSE);
    EXPECT_FALSE(fader->OnKeyAction(NWKA_ACTIVATE));
}
