// Buttons and static controls: drawn headless from test bitmaps (cells, caps, tiles, states,
// frames) and driven by synthetic mouse and keys (toggling on press and on release, clicks,
// context menus).

#include "CBitmapCache.h"
#include "CCpuMeter.h"
#include "CNWBitmap.h"
#include "CNWBitmapButton.h"
#include "CNWLabelButton.h"
#include "CNWMultiBtn.h"
#include "CNWTooltipArea.h"
#include "NWTestHost.h"

namespace
{
class NWButtonsFixture : public NWHostFixture
{
protected:
    void TearDown() override
    {
        NWHostFixture::TearDown();
        EXPECT_EQ(0, CBitmapCache::GetInstance()->GetCount());  // every reference given back
    }
    // Whether any pixel of the rectangle has a colour other than the background.
    bool Marked(const CRect& rc, COLORREF crBack)
    {
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                if (m_host.Pixel(x, y) != crBack)
                    return true;
        return false;
    }
};
using NWBitmapButton = NWButtonsFixture;
using NWMultiBtn = NWButtonsFixture;
using NWLabelButton = NWButtonsFixture;
using NWToggle = NWButtonsFixture;
using NWStatic = NWButtonsFixture;
}  // namespace

TEST_F(NWBitmapButton, CapsAndTiledMiddleOnOffAndDisabledBitmaps)
{
    auto* stretched = m_host.Add(new CNWBitmapButton(&m_host, IDB_T_BUTTON, IDB_T_BUTTON_ON, IDB_T_BUTTON_OFF, FALSE, 3), 10, 10, 40, 6);
    auto* plain = m_host.Add(new CNWBitmapButton(&m_host, IDB_T_BUTTON, IDB_T_BUTTON_ON, IDB_T_BUTTON_OFF, FALSE, 0), 10, 30);
    auto* on = m_host.Add(new CNWBitmapButton(&m_host, IDB_T_BUTTON, IDB_T_BUTTON_ON, IDB_T_BUTTON_OFF, FALSE, 0), 30, 30);
    auto* off = m_host.Add(new CNWBitmapButton(&m_host, IDB_T_BUTTON, IDB_T_BUTTON_ON, IDB_T_BUTTON_OFF, FALSE, 0), 50, 30);
    EXPECT_EQ(CSize(12, 6), plain->GetSize());  // the normal bitmap's size
    EXPECT_EQ(3, CBitmapCache::GetInstance()->GetCount());
    EXPECT_EQ(4, CBitmapCache::GetInstance()->GetRefCount(IDB_T_BUTTON));
    on->SetValue(1.0, FALSE);
    off->SetEnabled(FALSE);
    for (CNWControl* c : {static_cast<CNWControl*>(stretched), static_cast<CNWControl*>(plain), static_cast<CNWControl*>(on),
                          static_cast<CNWControl*>(off)})
    {
        NWAppearance a;
        c->GetColors(&a);
        a.dwMask = NWM_HOTTRACK;
        a.dwStyle = 0;
        c->SetColors(a);
    }
    m_host.SavePng("bitmap-buttons");
    // Left cap, the middle tiled (green, yellow, green, ...) and clipped, right cap at the end.
    const struct
    {
        int x;
        COLORREF colour;
    } row[] = {{10, kRed}, {12, kRed}, {13, kGreen}, {16, kYellow}, {19, kGreen}, {22, kYellow}, {44, kGreen},
               {46, kYellow}, {47, kBlue}, {49, kBlue}, {50, kHostBack}};
    for (const auto& p : row)
        EXPECT_EQ(p.colour, m_host.Pixel(p.x, 12)) << p.x;
    EXPECT_EQ(kYellow, m_host.Pixel(17, 32));  // whole copy: x 7 of the bitmap
    EXPECT_EQ(kOrange, m_host.Pixel(35, 32));
    EXPECT_EQ(kGrey, m_host.Pixel(55, 32));
}

TEST_F(NWBitmapButton, TransparentStyleFramesAndCaption)
{
    // The arrows bitmap (151) has magenta around its arrows.
    auto* keyed = m_host.Add(new CNWBitmapButton(&m_host, 151, 0, 0, FALSE, 0), 10, 10);
    NWAppearance a;
    keyed->GetColors(&a);
    a.dwMask = NWM_TRANSPARENT;
    a.dwStyle = 1u << NWS_TRANSPARENT;
    keyed->SetColors(a);
    auto* framed = m_host.Add(new CNWBitmapButton(&m_host, IDB_T_SPINNER, 0, 0, FALSE, 0), 40, 10);
    EXPECT_EQ(CSize(30, 12), framed->GetSize());
    m_host.SavePng("bitmap-button-keyed");
    EXPECT_EQ(kHostBack, m_host.Pixel(10, 10));  // magenta: not drawn
    EXPECT_EQ(kBlack, m_host.Pixel(11, 12));     // the enabled arrow
    // Pressing: the sunken frame; hovering: the raised one.
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_host, 50, 15).After(10).Do([&] {
        m_host.UpdateWindow();
        EXPECT_TRUE(framed->IsPressed());
        EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), m_host.Pixel(40, 10));
        EXPECT_EQ(::GetSysColor(COLOR_BTNHIGHLIGHT), m_host.Pixel(69, 21));
    });
    input.Mouse(WM_LBUTTONUP, m_host, 50, 15).After(10);
    input.Mouse(WM_MOUSEMOVE, m_host, 52, 15).After(10).Do([&] {
        m_host.UpdateWindow();
        EXPECT_EQ(::GetSysColor(COLOR_BTNHIGHLIGHT), m_host.Pixel(40, 10));
        EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), m_host.Pixel(69, 21));
    });
    input.Run();
    // A caption in the text colour, centred.
    framed->SetCaption(u"OK");
    keyed->GetColors(&a);
    a.dwMask = NWM_VALUE | NWM_TEXT;
    a.dwStyle = 1u << NWS_VALUE;
    a.crText = kWhite;
    framed->SetColors(a);
    m_host.SavePng("bitmap-button-caption");
    EXPECT_TRUE(Marked(CRect(48, 12, 62, 20), kNavy));
    EXPECT_FALSE(Marked(CRect(42, 12, 45, 20), kNavy));
}

TEST_F(NWMultiBtn, CellsByStateAndLookAndTheThreePartStretch)
{
    auto* btn = m_host.Add(new CNWMultiBtn(&m_host, FALSE), 10, 10);
    btn->SetBitmap(IDB_T_MULTI, NWMB_PRESSED | NWMB_ON | NWMB_DISABLED, 2, 0);
    EXPECT_EQ(CSize(6, 4), btn->GetCellSize());
    EXPECT_EQ(CSize(6, 4), btn->GetSize());
    auto* stretched = m_host.Add(new CNWMultiBtn(&m_host, FALSE), 10, 30);
    stretched->SetBitmap(IDB_T_MULTI, NWMB_PRESSED | NWMB_ON | NWMB_DISABLED, 2, 1);
    stretched->SetThreePartStretch(TRUE, 2, 1);
    stretched->SetSize(CSize(20, 4), FALSE);
    EXPECT_EQ(1, CBitmapCache::GetInstance()->GetCount());
    m_host.SavePng("multi-button");
    EXPECT_EQ(kRed, m_host.Pixel(12, 12));
    EXPECT_EQ(kYellow, m_host.Pixel(10, 30));  // state 1: the second row
    EXPECT_EQ(kYellow, m_host.Pixel(29, 32));
    btn->SetState(1);
    btn->SetState(2);  // out of range: ignored
    EXPECT_EQ(1, btn->GetState());
    btn->SetValue(1.0, FALSE);
    m_host.SavePng("multi-button-on");
    EXPECT_EQ(kOrange, m_host.Pixel(12, 12));  // on, state 1
    btn->SetEnabled(FALSE);
    m_host.SavePng("multi-button-disabled");
    EXPECT_EQ(RGB(128, 0, 128), m_host.Pixel(12, 12));
    btn->SetEnabled(TRUE);
    btn->SetValue(0.0, FALSE);
    btn->SetState(0);
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_host, 12, 12).After(10).Do([&] {
        m_host.UpdateWindow();
        EXPECT_EQ(kBlue, m_host.Pixel(12, 12));  // toggled on at the press: the "on" column
    });
    input.Mouse(WM_LBUTTONUP, m_host, 12, 12);
    input.Run();

    // The columns come from the flags: on and disabled make three (normal, on, disabled).
    btn->SetBitmap(IDB_T_MULTI, NWMB_ON | NWMB_DISABLED, 0, 0);
    EXPECT_EQ(CSize(8, 8), btn->GetCellSize());  // no states count as one
    EXPECT_EQ(2, CBitmapCache::GetInstance()->GetRefCount(IDB_T_MULTI));
    btn->SetBitmap(IDB_T_TILE, 0, 1, 0);  // the old id is given back
    EXPECT_EQ(1, CBitmapCache::GetInstance()->GetRefCount(IDB_T_MULTI));
    EXPECT_EQ(1, CBitmapCache::GetInstance()->GetRefCount(IDB_T_TILE));
}

TEST_F(NWMultiBtn, NextStateWrapsOrPingPongs)
{
    auto* btn = m_host.Add(new CNWMultiBtn(&m_host, FALSE), 10, 10);
    btn->SetBitmap(IDB_T_MULTI, 0, 3, 2);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i)
    {
        btn->NextState(TRUE);
        seen.push_back(btn->GetState());
    }
    EXPECT_EQ((std::vector<int>{1, 0, 1, 2}), seen);
    btn->NextState(FALSE);
    EXPECT_EQ(0, btn->GetState());  // wraps after the last
    btn->SetBitmap(IDB_T_MULTI, 0, 1, 0);
    btn->NextState(FALSE);
    EXPECT_EQ(0, btn->GetState());  // one state: nothing to step
    btn->SetBitmap(IDB_T_MULTI, 0, 2, 5);  // out of range: reset to 0 first
    btn->NextState(FALSE);
    EXPECT_EQ(1, btn->GetState());
}

TEST_F(NWLabelButton, FacesByStateAndRoundedOrSquareFrames)
{
    auto* rounded = m_host.Add(new CNWLabelButton(&m_host, FALSE), 10, 10, 30, 12);
    auto* square = m_host.Add(new CNWLabelButton(&m_host, FALSE), 50, 10, 30, 12);
    auto* disabled = m_host.Add(new CNWLabelButton(&m_host, FALSE), 90, 10, 30, 12);
    for (CNWLabelButton* b : {rounded, square, disabled})
    {
        NWAppearance a;
        b->GetColors(&a);
        a.dwMask = NWM_FACE | NWM_FACEON | NWM_FACEDISABLED | NWM_HOTTRACK;
        a.crFace = kNavy;
        a.crFaceOn = kOrange;
        a.crFaceDisabled = kGrey;
        a.dwStyle = 0;
        b->SetColors(a);
    }
    rounded->SetFrameStyle(kYellow, 1, 0);
    square->SetFrameStyle(kYellow, 1, 1);
    square->SetValue(1.0, FALSE);
    disabled->SetEnabled(FALSE);
    m_host.SavePng("label-buttons");
    EXPECT_EQ(kNavy, m_host.Pixel(20, 15));
    EXPECT_EQ(kOrange, m_host.Pixel(60, 15));
    EXPECT_EQ(kGrey, m_host.Pixel(100, 15));
    // Square: corners set, on the rectangle less one pixel right and bottom.
    EXPECT_EQ(kYellow, m_host.Pixel(50, 10));
    EXPECT_EQ(kYellow, m_host.Pixel(78, 20));
    EXPECT_EQ(kOrange, m_host.Pixel(79, 21));
    // Rounded: no corner pixels, one pixel inside each corner instead.
    EXPECT_EQ(kNavy, m_host.Pixel(10, 10));
    EXPECT_EQ(kYellow, m_host.Pixel(11, 10));
    EXPECT_EQ(kYellow, m_host.Pixel(11, 11));
    EXPECT_EQ(kNavy, m_host.Pixel(38, 20));
    EXPECT_EQ(kYellow, m_host.Pixel(37, 19));
}

TEST_F(NWToggle, TogglesOnPressOrOnReleaseAndClicksOnlyInside)
{
    auto* press = m_host.Add(new CNWLabelButton(&m_host, FALSE), 10, 10, 40, 20);
    auto* release = m_host.Add(new CNWLabelButton(&m_host, TRUE), 60, 10, 40, 20);
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_host, 20, 20).After(10).Do([&] {
        EXPECT_DOUBLE_EQ(1.0, press->GetValue());
        EXPECT_EQ(1, m_host.Count("click:10"));
    });
    input.Mouse(WM_LBUTTONUP, m_host, 20, 20).After(600);
    input.Mouse(WM_LBUTTONDOWN, m_host, 70, 20).After(10).Do([&] { EXPECT_DOUBLE_EQ(0.0, release->GetValue()); });
    input.Mouse(WM_LBUTTONUP, m_host, 70, 20).After(600);
    input.Run();
    EXPECT_DOUBLE_EQ(1.0, release->GetValue());
    EXPECT_EQ(1, m_host.Count("click:11"));
    // Released outside: the value changes, no click.
    m_host.m_events.clear();
    input.Mouse(WM_LBUTTONDOWN, m_host, 70, 20).After(10).Mouse(WM_MOUSEMOVE, m_host, 200, 100).After(10);
    input.Mouse(WM_LBUTTONUP, m_host, 200, 100).After(600);
    input.Run();
    EXPECT_DOUBLE_EQ(0.0, release->GetValue());
    EXPECT_EQ(1, m_host.Count("value=0.00:11"));
    EXPECT_EQ(0, m_host.Count("click"));
    EXPECT_EQ(m_host.Count("begin"), m_host.Count("end"));
    // A right release opens the host's menu.
    input.Mouse(WM_RBUTTONDOWN, m_host, 70, 20).Mouse(WM_RBUTTONUP, m_host, 70, 20);
    input.Run();
    EXPECT_EQ(1, m_host.Count("menu:11"));
}

TEST_F(NWToggle, KeysSwitchAndActivate)
{
    auto* btn = m_host.Add(new CNWLabelButton(&m_host, FALSE), 10, 10, 40, 20);
    EXPECT_TRUE(btn->OnKeyAction(NWKA_SMALLUP));
    EXPECT_DOUBLE_EQ(1.0, btn->GetValue());
    EXPECT_EQ(1, m_host.Count("click"));
    EXPECT_TRUE(btn->OnKeyAction(NWKA_SMALLUP));  // on already: no click
    EXPECT_EQ(1, m_host.Count("click"));
    EXPECT_TRUE(btn->OnKeyAction(NWKA_ACTIVATE));
    EXPECT_DOUBLE_EQ(0.0, btn->GetValue());
    EXPECT_EQ(2, m_host.Count("click"));
    EXPECT_TRUE(btn->OnKeyAction(NWKA_MINIMUM));  // off already
    EXPECT_EQ(2, m_host.Count("click"));
    EXPECT_FALSE(btn->OnKeyAction(NWKA_DELETE));
    // Through the host's key handling: Enter activates the focused button.
    SyntheticInput input;
    input.Do([&] {
        m_host.SetFocus();
        m_host.SetFocusControl(btn);
    });
    input.Press(VK_RETURN);
    input.Run();
    EXPECT_DOUBLE_EQ(1.0, btn->GetValue());
    // A button that is not editable takes no notifying check but still clicks.
    NWAppearance a;
    btn->GetColors(&a);
    a.dwMask = NWM_EDITABLE;
    a.dwStyle = 0;
    btn->SetColors(a);
    EXPECT_TRUE(btn->OnKeyAction(NWKA_ACTIVATE));
    EXPECT_DOUBLE_EQ(1.0, btn->GetValue());
    btn->SetCheck(FALSE, FALSE);
    EXPECT_FALSE(btn->GetCheck());
    btn->SetEnabled(FALSE);
    EXPECT_FALSE(btn->OnKeyAction(NWKA_ACTIVATE));
}

TEST_F(NWStatic, BitmapWithCaptionsAndATooltipArea)
{
    auto* picture = m_host.Add(new CNWBitmap(&m_host, IDB_T_STATIC), 10, 10);
    picture->SetSize(CSize(100, 100), FALSE);
    EXPECT_EQ(CSize(40, 12), picture->GetSize());  // follows the bitmap
    EXPECT_FALSE(picture->IsEnabled());
    auto* starred = m_host.Add(new CNWBitmap(&m_host, IDB_T_STATIC), 10, 40);
    auto* cut = m_host.Add(new CNWBitmap(&m_host, IDB_T_STATIC), 10, 60);
    for (CNWBitmap* b : {picture, starred, cut})
    {
        NWAppearance a;
        b->GetColors(&a);
        a.dwMask = NWM_NAME | NWM_TEXT | NWM_TEXTDISABLED;
        a.dwStyle = 1u << NWS_NAME;
        a.crText = kYellow;
        a.crTextDisabled = kWhite;
        b->SetColors(a);
    }
    picture->SetName(u"Ab");
    starred->SetName(u"A long pattern name*");
    cut->SetName(u"A long pattern name");
    m_host.SavePng("static-bitmaps");
    EXPECT_EQ(kTeal, m_host.Pixel(10, 10));
    // The caption of a disabled bitmap is in the text-disabled colour (white over teal gives
    // reddish pixels, yellow would give blue-less ones).
    bool white = false, yellow = false;
    for (int y = 10; y < 22; ++y)
        for (int x = 10; x < 50; ++x)
        {
            COLORREF c = m_host.Pixel(x, y);
            white = white || (GetRValue(c) > 160 && GetBValue(c) > 160);
            yellow = yellow || (GetRValue(c) > 160 && GetBValue(c) < 100);
        }
    EXPECT_TRUE(white);
    EXPECT_FALSE(yellow);
    // A too-wide caption ending in "*" keeps the star after "...".
    EXPECT_TRUE(Marked(CRect(10, 40, 50, 52), kTeal));
    EXPECT_EQ(kHostBack, m_host.Pixel(51, 45));
    CClientDC dc(&m_host);
    CFont* pOld = dc.SelectObject(CNWControl::GetNormalFont());
    CString fit = CNWBitmap::FitStarredName(&dc, u"A long pattern name*", 40);
    EXPECT_EQ(CString(u"...*"), fit.Right(4));
    EXPECT_LE(dc.GetTextExtent(fit).cx, 40);
    EXPECT_GT(fit.GetLength(), 4);
    EXPECT_EQ(CString(u"A long pattern name"), CNWBitmap::FitStarredName(&dc, u"A long pattern name", 40));
    EXPECT_EQ(CString(u"Ab*"), CNWBitmap::FitStarredName(&dc, u"Ab*", 40));
    EXPECT_EQ(CString(u"...*"), CNWBitmap::FitStarredName(&dc, u"Wide*", 1));
    dc.SelectObject(pOld);

    auto* area = m_host.Add(new CNWTooltipArea(&m_host), 200, 10, 40, 20);
    area->SetName(u"Meter");
    EXPECT_FALSE(area->IsEnabled());
    m_host.SavePng("tooltip-area");
    EXPECT_EQ(kHostBack, m_host.Pixel(210, 15));  // draws nothing
    SyntheticInput input;
    input.Mouse(WM_RBUTTONDOWN, m_host, 210, 15).Mouse(WM_RBUTTONUP, m_host, 210, 15);
    input.Run();
    EXPECT_EQ(1, m_host.Count("menu:" + std::to_string(area->GetId())));
}

namespace
{
    // A CPU meter showing a load the test sets.
    class CSetCpuMeter : public CCpuMeter
    {
    public:
        explicit CSetCpuMeter(CNWControlSite* pSite) : CCpuMeter(pSite, IDB_T_CPU) {}
        float m_fLoad = 0.0f;

    protected:
        float ReadLoad() override { return m_fLoad; }
    };
}

// The bars lit and the percentage: 0.26 lights 3 bars and shows 26, 1.7 all ten and 100.
TEST_F(NWStatic, CpuMeterBarsAndPercentage)
{
    const COLORREF kLit = RGB(60, 66, 90);
    const COLORREF kUnlit = RGB(201, 203, 219);
    auto* meter = m_host.Add(new CSetCpuMeter(&m_host), 10, 10);
    ASSERT_EQ(CSize(80, 18), meter->GetSize());
    struct Case
    {
        float fLoad;
        int nLit;
        int nPercent;
        const char* png;
    };
    const Case cases[] = {
        {0.26f, 3, 26, "cpu-meter-26"},
        {1.7f, 10, 100, "cpu-meter-100"},
        {0.0f, 0, 0, "cpu-meter-0"},
        {-0.5f, 0, 0, "cpu-meter-negative"},
        {0.04f, 0, 4, "cpu-meter-4"},
        {0.96f, 10, 96, "cpu-meter-96"},
    };
    int nLeftOf100 = 0;
    int nLeftOf26 = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.png);
        meter->m_fLoad = c.fLoad;
        EXPECT_EQ(c.nLit, CCpuMeter::LitBars(c.fLoad));
        EXPECT_EQ(c.nPercent, CCpuMeter::Percent(c.fLoad));
        m_host.SavePng(c.png);
        for (int i = 0; i < CCpuMeter::kBars; ++i)
            for (int y = 10 + 5; y < 10 + 13; ++y)
                ASSERT_EQ(i < c.nLit ? kLit : kUnlit, m_host.Pixel(10 + 28 + 3 * i, y)) << "bar " << i;
        // Between the bars the bitmap shows; above and below the bar area too.
        EXPECT_EQ(kWhite, m_host.Pixel(10 + 28 + 2, 12));
        EXPECT_EQ(kWhite, m_host.Pixel(10 + 28, 10 + 14));
        // The text ends 3 pixels inside the right edge; its leftmost column tells its width.
        int nLeft = 0;
        for (int x = 10 + 59; x < 10 + 80 && nLeft == 0; ++x)
            for (int y = 10; y < 10 + 18; ++y)
                if (m_host.Pixel(x, y) != kWhite)
                {
                    nLeft = x;
                    break;
                }
        ASSERT_NE(0, nLeft) << "a percentage is written";
        for (int y = 10; y < 10 + 18; ++y)
            for (int x = 10 + 77; x < 10 + 80; ++x)
                EXPECT_EQ(kWhite, m_host.Pixel(x, y));
        if (c.nPercent == 100)
            nLeftOf100 = nLeft;
        if (c.nPercent == 26)
            nLeftOf26 = nLeft;
    }
    EXPECT_LT(nLeftOf100, nLeftOf26);  // three digits reach further left than two
}
