// The windowless control base and its site through a host that follows the host contract:
// ids, paint and hit order, hot tracking, tab order, the key map, value editing and gestures,
// texts, the shared fonts and the indicator.

#include "ColorUtils.h"
#include "NWTestHost.h"

#include <memory>

namespace
{
// A control that fills its rectangle with a colour and draws the base's frames.
class CBoxControl : public CNWControl
{
public:
    CBoxControl(CNWControlSite* pSite, COLORREF crBox) : CNWControl(pSite), m_crBox(crBox) {}
    void Draw(CDC* pDC) override
    {
        CRect rc = GetRect();
        pDC->FillSolidRect(&rc, m_crBox);
        if (GetStateField(NWST_INDICATOR) != 0)
            DrawIndicator(pDC);
        if (GetStateField(NWST_HIGHLIGHT) != 0)
            DrawHighlightFrame(pDC);
        ++m_nDraws;
    }
    COLORREF m_crBox;
    int m_nDraws = 0;
};

class NWControlFixture : public NWHostFixture
{
protected:
    CBoxControl* Box(COLORREF cr, int x, int y, int cx = 40, int cy = 20, BOOL bTabStop = TRUE, BOOL bTopmost = FALSE)
    {
        return m_host.Add(new CBoxControl(&m_host, cr), x, y, cx, cy, bTabStop, bTopmost);
    }
};
using NWSite = NWControlFixture;
using NWControl = NWControlFixture;
}  // namespace

TEST_F(NWSite, IdsStartAtTenAndAreNeverReused)
{
    CBoxControl* a = Box(kRed, 0, 0);
    CBoxControl* b = Box(kBlue, 50, 0);
    EXPECT_EQ(10, a->GetId());
    EXPECT_EQ(11, b->GetId());
    EXPECT_EQ(b, m_host.ControlFromId(11));
    EXPECT_EQ(nullptr, m_host.ControlFromId(12));
    m_host.DeleteAllControls();
    EXPECT_TRUE(m_host.GetControls().empty());
    EXPECT_EQ(nullptr, m_host.GetFocusControl());
    CBoxControl* c = Box(kGreen, 0, 0);
    EXPECT_EQ(12, c->GetId());
    // A removed control belongs to its creator again.
    m_host.RemoveControl(c);
    EXPECT_TRUE(m_host.GetControls().empty());
    delete c;
}

TEST_F(NWSite, TheTopmostControlIsDrawnLastAndHitFirst)
{
    CBoxControl* top = Box(kRed, 10, 10, 40, 20, TRUE, TRUE);
    CBoxControl* under = Box(kBlue, 30, 10, 40, 20);
    CBoxControl* hidden = Box(kGreen, 100, 10);
    hidden->SetVisible(FALSE);
    m_host.SavePng("site-topmost");
    EXPECT_EQ(kRed, m_host.Pixel(40, 20));   // the overlap
    EXPECT_EQ(kBlue, m_host.Pixel(60, 20));
    EXPECT_EQ(kHostBack, m_host.Pixel(110, 20));  // hidden: not drawn
    EXPECT_EQ(0, hidden->m_nDraws);
    EXPECT_EQ(top, m_host.ControlFromPoint(CPoint(40, 20)));
    EXPECT_EQ(under, m_host.ControlFromPoint(CPoint(60, 20)));
    EXPECT_EQ(nullptr, m_host.ControlFromPoint(CPoint(110, 20)));  // hidden: never hit
    under->SetEnabled(FALSE);
    EXPECT_EQ(under, m_host.ControlFromPoint(CPoint(60, 20)));  // disabled ones are
    // Only what the update region shows is drawn.
    m_host.UpdateWindow();
    int nTop = top->m_nDraws, nUnder = under->m_nDraws;
    CRect rc(60, 10, 62, 12);
    m_host.InvalidateRect(&rc, TRUE);
    m_host.UpdateWindow();
    EXPECT_EQ(nTop, top->m_nDraws);
    EXPECT_EQ(nUnder + 1, under->m_nDraws);
    CRect all;
    m_host.GetControlsRect(&all);
    EXPECT_EQ(CRect(10, 10, 140, 30), all);
}

TEST_F(NWSite, HotTrackingAsksForOneMouseLeave)
{
    CBoxControl* a = Box(kRed, 10, 10);
    CBoxControl* b = Box(kBlue, 60, 10);
    SyntheticInput input;
    input.Mouse(WM_MOUSEMOVE, m_host, 5, 5).After(10).Mouse(WM_MOUSEMOVE, m_host, 20, 20).After(10);
    input.Do([&] {
        EXPECT_EQ(a, m_host.GetHotControl());
        EXPECT_EQ(1, a->GetStateField(NWST_HOVER));
    });
    input.Mouse(WM_MOUSEMOVE, m_host, 70, 20).After(10).Do([&] {
        EXPECT_EQ(b, m_host.GetHotControl());
        EXPECT_EQ(0, a->GetStateField(NWST_HOVER));
        EXPECT_EQ(1, b->GetStateField(NWST_HOVER));
    });
    // Leaving the window brings one WM_MOUSELEAVE, which clears the hot control.
    input.MouseAtScreen(WM_MOUSEMOVE, POINT{600, 600}).After(10).Do([] {});
    input.Run();
    EXPECT_EQ(1, m_host.m_nMouseLeaves);
    EXPECT_EQ(nullptr, m_host.GetHotControl());
    EXPECT_EQ(0, b->GetStateField(NWST_HOVER));
    // A pressed hot control stays hot while the mouse moves over another one.
    input.Mouse(WM_MOUSEMOVE, m_host, 20, 20).After(10).Mouse(WM_LBUTTONDOWN, m_host, 20, 20).After(10);
    input.Mouse(WM_MOUSEMOVE, m_host, 70, 20).After(10).Do([&] { EXPECT_EQ(a, m_host.GetHotControl()); });
    input.Mouse(WM_LBUTTONUP, m_host, 70, 20).After(10).Mouse(WM_MOUSEMOVE, m_host, 71, 20).After(10);
    input.Run();
    EXPECT_EQ(b, m_host.GetHotControl());
}

TEST_F(NWSite, TabOrderFollowsPositionsAndSkipsDisabledStops)
{
    // Added out of order: the tab order is sorted by top, then left.
    CBoxControl* c = Box(kGreen, 10, 100);
    CBoxControl* a = Box(kRed, 10, 10);
    CBoxControl* b = Box(kBlue, 60, 10);
    Box(kYellow, 200, 10, 40, 20, FALSE);  // not a tab stop
    m_host.FocusNext();
    EXPECT_EQ(b, m_host.GetFocusControl());  // no focus: the stop after the first
    EXPECT_EQ(1, b->GetStateField(NWST_FOCUS));
    m_host.SetFocusControl(c);
    EXPECT_EQ(0, b->GetStateField(NWST_FOCUS));
    EXPECT_TRUE(m_host.IsFocusLast());
    m_host.FocusNext();
    EXPECT_EQ(a, m_host.GetFocusControl());  // wraps
    EXPECT_TRUE(m_host.IsFocusFirst());
    b->SetEnabled(FALSE);
    m_host.FocusNext();
    EXPECT_EQ(c, m_host.GetFocusControl());  // the disabled one skipped
    EXPECT_EQ(2, m_host.GetFocusIndex());
    m_host.SetFocusControl(nullptr);
    m_host.FocusPrev();
    EXPECT_EQ(c, m_host.GetFocusControl());  // no focus: the last stop
    m_host.FocusPrev();
    EXPECT_EQ(a, m_host.GetFocusControl());
    m_host.FocusIndex(7);  // clamped to the last
    EXPECT_EQ(c, m_host.GetFocusControl());
    // Tab and Shift+Tab through the host.
    b->SetEnabled(TRUE);
    SyntheticInput input;
    input.Do([&] { m_host.SetFocus(); }).Press(VK_TAB).After(10).Do([&] { EXPECT_EQ(a, m_host.GetFocusControl()); });
    input.PressWith(VK_SHIFT, VK_TAB);
    input.Run();
    EXPECT_EQ(c, m_host.GetFocusControl());
}

TEST_F(NWSite, KeyMap)
{
    const struct
    {
        UINT vk;
        int action;
    } keys[] = {{VK_RETURN, 7}, {VK_F2, 7},      {VK_ESCAPE, 13},  {VK_LEFT, 11},  {VK_UP, 11},   {VK_RIGHT, 12},
                {VK_DOWN, 12},  {VK_INSERT, 9},  {VK_DELETE, 10},  {VK_APPS, 8},   {VK_ADD, 4},   {187, 4},
                {VK_SUBTRACT, 3}, {189, 3},      {219, 5},         {221, 6},       {'A', 0},      {VK_SPACE, 0}};
    for (const auto& k : keys)
        EXPECT_EQ(k.action, m_host.MapKeyToAction(k.vk)) << k.vk;
    EXPECT_FALSE(m_host.ForwardKeyDown(4));  // no focused control
}

TEST_F(NWSite, FindsControlsByIdentityOrByClassAndIndex)
{
    const GUID kClass = {0x11111111, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID kParam = {0x22222222, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    CBoxControl* a = Box(kRed, 0, 0);
    CBoxControl* b = Box(kBlue, 50, 0);
    a->SetIdentity(kParam);
    b->SetClassIdentity(kClass);
    b->SetUserId(3);
    EXPECT_EQ(a, m_host.FindControlByGuid(GUID_NULL, kParam, 0));
    EXPECT_EQ(b, m_host.FindControlByGuid(kClass, GUID_NULL, 3));
    EXPECT_EQ(nullptr, m_host.FindControlByGuid(kClass, GUID_NULL, 2));
    EXPECT_EQ(nullptr, m_host.FindControlByGuid(GUID_NULL, GUID_NULL, -1));  // a null class never matches
    a->SetEnabled(FALSE);
    EXPECT_EQ(b, m_host.FindControlByGuid(kClass, kParam, 3));  // disabled: the class search goes on
    EXPECT_TRUE(m_host.FocusControlByGuid(kClass, GUID_NULL, 3));
    EXPECT_EQ(b, m_host.GetFocusControl());
    EXPECT_FALSE(m_host.FocusControlByGuid(kClass, GUID_NULL, 9));
}

TEST_F(NWControl, ValuesGesturesAndDefaults)
{
    CBoxControl* box = Box(kRed, 10, 10);
    box->SetValue(0.25, TRUE);
    EXPECT_EQ("begin:10 value=0.25:10 end:10 updated:10", m_host.Events());
    EXPECT_EQ(CString(u"0.25"), box->GetValueText());
    m_host.m_events.clear();
    // The same value with notify: no change is reported, only its own gesture.
    box->SetValue(0.25, TRUE);
    EXPECT_EQ("begin:10 end:10 updated:10", m_host.Events());
    m_host.m_events.clear();
    // Without notify: the text follows, nobody hears of it.
    box->SetValue(0.5, FALSE);
    EXPECT_TRUE(m_host.m_events.empty());
    EXPECT_EQ(CString(u"0.50"), box->GetValueText());
    // A disabled control takes no notifying value.
    box->SetEnabled(FALSE);
    box->SetValue(0.75, TRUE);
    EXPECT_DOUBLE_EQ(0.5, box->GetValue());
    EXPECT_TRUE(m_host.m_events.empty());
    box->SetEnabled(TRUE);

    // Keys step and stay within the range (still answering 1 at the maximum).
    box->SetRange(0.0, 127.0);
    box->SetValue(126.5, FALSE);
    EXPECT_TRUE(box->OnKeyAction(NWKA_SMALLUP));
    EXPECT_DOUBLE_EQ(127.0, box->GetValue());
    EXPECT_TRUE(box->OnKeyAction(NWKA_SMALLUP));
    EXPECT_DOUBLE_EQ(127.0, box->GetValue());
    EXPECT_TRUE(box->OnKeyAction(NWKA_LARGEDOWN));
    EXPECT_DOUBLE_EQ(127.0 - 127.0 / 30, box->GetValue());
    EXPECT_TRUE(box->OnKeyAction(NWKA_MINIMUM));
    EXPECT_DOUBLE_EQ(0.0, box->GetValue());
    EXPECT_FALSE(box->OnKeyAction(NWKA_ACTIVATE));
    box->SetEnabled(FALSE);
    EXPECT_FALSE(box->OnKeyAction(NWKA_MAXIMUM));
    box->SetEnabled(TRUE);

    // A double click restores the plain default, also while the alternate one applies.
    box->SetRange(0.0, 1.0);
    box->SetDefaultValue(0.3);
    box->SetAlternate(TRUE);
    box->SetDefaultValue(0.9);
    EXPECT_DOUBLE_EQ(0.9, box->GetDefaultValue());
    m_host.m_events.clear();
    SyntheticInput input;
    input.Click(m_host, 20, 20).After(50).Mouse(WM_LBUTTONDOWN, m_host, 20, 20).Mouse(WM_LBUTTONUP, m_host, 20, 20);
    input.Run();
    EXPECT_DOUBLE_EQ(0.3, box->GetValue());
    // One gesture per press, each closed by its release.
    EXPECT_EQ(m_host.Count("begin"), m_host.Count("end"));
    EXPECT_EQ(2, m_host.Count("begin"));
    EXPECT_EQ(1, m_host.Count("value"));
}

TEST_F(NWControl, NamesAndTexts)
{
    CBoxControl* box = Box(kRed, 10, 10);
    CString text;
    m_host.m_bFormat = false;
    box->GetValueTextBuffer() = u"3";
    box->GetDisplayText(&text);
    EXPECT_EQ(CString(u"3"), text);  // no name: no separator
    box->GetValueTextBuffer().Empty();
    box->SetName(u"Vol");
    box->GetDisplayText(&text);
    EXPECT_EQ(CString(u"Vol"), text);
    box->GetValueTextBuffer() = u"-3.0";
    box->GetDisplayText(&text);
    EXPECT_EQ(CString(u"Vol = -3.0"), text);
    box->SetSeparator(u": ");
    m_host.m_nIndex = 4;
    box->GetToolTipText(&text);
    EXPECT_EQ(CString(u"Vol: -3.0@5"), text);
    box->GetToolTipText(nullptr);  // nothing happens
    box->GetColors(nullptr);
    // The display name is the name shortened to the short-name length.
    box->SetName(u"Reverb Send Level 2");
    EXPECT_EQ(8, box->GetDisplayName().GetLength());
    NWAppearance a;
    box->GetColors(&a);
    a.dwMask = NWM_TRANSPARENT;
    a.nShortNameLength = 5;
    box->SetColors(a);
    EXPECT_EQ(5, box->GetDisplayName().GetLength());
    // A focused control reports its new name.
    m_host.SetFocusControl(box);
    m_host.m_events.clear();
    box->SetName(u"Pan");
    box->SetName(u"Pan");  // unchanged: nothing
    EXPECT_EQ("updated:10", m_host.Events());
}

TEST_F(NWControl, SharedFontsLiveWithTheControls)
{
    int nLive = CNWControl::GetInstanceCount();
    ASSERT_EQ(0, nLive);
    {
        CBoxControl one(&m_host, kRed);
        ASSERT_NE(nullptr, CNWControl::GetBoldFont());
        LOGFONT lf{};
        CNWControl::GetBoldFont()->GetLogFont(&lf);
        EXPECT_EQ(FW_BOLD, lf.lfWeight);
        EXPECT_GT(lf.lfHeight, 0);
        CNWControl::GetSmallFont()->GetLogFont(&lf);
        EXPECT_EQ(MulDivRound(8, 96, 80), lf.lfHeight);
    }
    EXPECT_EQ(nullptr, CNWControl::GetBoldFont());  // the last one deleted them
    CBoxControl again(&m_host, kRed);
    EXPECT_NE(nullptr, CNWControl::GetNormalFont());
}

TEST_F(NWControl, IndicatorsAndHighlightFrames)
{
    CBoxControl* left = Box(kGrey, 10, 10, 40, 20);
    CBoxControl* right = Box(kGrey, 60, 10, 40, 20);
    left->SetFillColor(kYellow);
    left->SetIndicatorVisible(TRUE);
    right->SetFillColor(kYellow);
    right->SetIndicatorSize(-5, -4);
    right->SetIndicatorVisible(TRUE);
    right->SetHighlight(TRUE);
    m_host.SavePng("indicators");
    // 5 x 4 from one pixel inside the top-left corner; its outline darker.
    EXPECT_EQ(kYellow, m_host.Pixel(12, 12));
    EXPECT_NE(kYellow, m_host.Pixel(11, 11));
    EXPECT_NE(kGrey, m_host.Pixel(11, 11));
    EXPECT_EQ(kGrey, m_host.Pixel(17, 12));
    // Negative: against the right and bottom edges.
    EXPECT_EQ(kYellow, m_host.Pixel(96, 26));
    EXPECT_EQ(kGrey, m_host.Pixel(90, 26));
    EXPECT_EQ(kGrey, m_host.Pixel(62, 12));
    // The red highlight frame one pixel inside.
    EXPECT_EQ(kRed, m_host.Pixel(61, 20));
    EXPECT_EQ(kRed, m_host.Pixel(80, 28));
    EXPECT_EQ(kGrey, m_host.Pixel(60, 20));
}

TEST_F(NWControl, CancelledTrackingBringsTheCursorBackAndEndsTheGesture)
{
    CBoxControl* box = Box(kRed, 10, 10);
    m_host.SetFocusControl(box);
    m_host.m_events.clear();
    box->OnLButtonDown(0, CPoint(20, 20));
    m_host.ShowCursorCounted(FALSE);
    m_host.ShowCursorCounted(FALSE);
    EXPECT_EQ(-2, m_host.GetCursorCount());
    m_host.CancelMouseTracking();
    EXPECT_EQ(0, m_host.GetCursorCount());
    EXPECT_FALSE(box->IsPressed());
    EXPECT_EQ("begin:10 end:10 updated:10", m_host.Events());
    // Showing without a hidden cursor changes nothing.
    m_host.ShowCursorCounted(TRUE);
    EXPECT_EQ(0, m_host.GetCursorCount());
}
