// Drop-downs and the edit text: their areas, presses on release or press, split and arrow-only
// drop-downs, the shared arrows, the bitmap drop-down's caps and tiles, and double clicks that
// close the gesture they open.

#include "CBitmapDropDownCtrl.h"
#include "CDropDownCtrl.h"
#include "CMvEditControl.h"
#include "NWTestHost.h"

namespace
{
class NWDropDownFixture : public NWHostFixture
{
protected:
    static void SetFace(CNWControl* c, COLORREF crFace, COLORREF crText)
    {
        NWAppearance a;
        c->GetColors(&a);
        a.dwMask = NWM_FACE | NWM_TEXT;
        a.crFace = crFace;
        a.crText = crText;
        c->SetColors(a);
    }
};
using NWDropDown = NWDropDownFixture;
}  // namespace

TEST_F(NWDropDown, AreasAndArrowsAsDrawn)
{
    auto* dd = m_host.Add(new CDropDownCtrl(&m_host), 0, 0, 100, 20);
    EXPECT_EQ(CRect(88, 6, 100, 14), dd->GetArrowArea());
    EXPECT_EQ(CRect(0, 0, 88, 20), dd->GetTextArea());
    EXPECT_FALSE(dd->IsEditable());
    ASSERT_NE(nullptr, CDropDownCtrl::GetArrowImages());
    EXPECT_EQ(2, CDropDownCtrl::GetArrowImages()->GetImageCount());
    auto* disabled = m_host.Add(new CDropDownCtrl(&m_host), 0, 30, 100, 20);
    disabled->SetEnabled(FALSE);
    SetFace(dd, kNavy, kWhite);
    SetFace(disabled, kNavy, kWhite);
    dd->SetName(u"Choice");
    m_host.SavePng("drop-downs");
    EXPECT_EQ(kNavy, m_host.Pixel(89, 3));
    EXPECT_EQ(kNavy, m_host.Pixel(90, 6));   // magenta around the arrow: transparent
    EXPECT_EQ(kBlack, m_host.Pixel(91, 8));  // the enabled arrow, 8 x 8 centred in its area
    EXPECT_EQ(kGrey, m_host.Pixel(91, 38));  // the disabled one
    bool text = false;
    for (int x = 0; x < 88 && !text; ++x)
        for (int y = 0; y < 20 && !text; ++y)
            text = m_host.Pixel(x, y) != kNavy;
    EXPECT_TRUE(text);
    // The shared arrows live from the first drop-down to the last.
    m_host.DeleteAllControls();
    EXPECT_EQ(nullptr, CDropDownCtrl::GetArrowImages());
}

TEST_F(NWDropDown, PressesOpenTheMenuOrClickOnRelease)
{
    auto* dd = m_host.Add(new CDropDownCtrl(&m_host), 10, 10, 100, 20);
    dd->m_bSplit = TRUE;
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_host, 30, 20).After(10).Do([&] { EXPECT_EQ(0, m_host.Count("click")); });
    input.Mouse(WM_LBUTTONUP, m_host, 30, 20).After(600);
    input.Mouse(WM_LBUTTONDOWN, m_host, 104, 20).After(10).Do([&] { EXPECT_EQ(0, m_host.Count("menu")); });
    input.Mouse(WM_LBUTTONUP, m_host, 104, 20).After(600);
    input.Run();
    EXPECT_EQ(1, m_host.Count("click"));
    EXPECT_EQ(1, m_host.Count("menu"));
    EXPECT_EQ(0, m_host.Count("begin"));  // no press state, no gesture
    // On the press, without split: the text opens the menu too.
    dd->m_bSplit = FALSE;
    dd->m_bOpenOnRelease = FALSE;
    input.Mouse(WM_LBUTTONDOWN, m_host, 30, 20).After(10).Do([&] { EXPECT_EQ(2, m_host.Count("menu")); });
    input.Mouse(WM_LBUTTONUP, m_host, 30, 20).After(600);
    input.Run();
    EXPECT_EQ(2, m_host.Count("menu"));
    // Arrow only: the text does nothing.
    dd->m_bArrowOnly = TRUE;
    input.Click(m_host, 30, 20).After(600).Click(m_host, 104, 20).After(600);
    input.Run();
    EXPECT_EQ(3, m_host.Count("menu"));
    // Disabled: nothing at all.
    dd->SetEnabled(FALSE);
    input.Click(m_host, 104, 20).After(600);
    input.Run();
    EXPECT_EQ(3, m_host.Count("menu"));
    EXPECT_EQ(1, m_host.Count("click"));
}

TEST_F(NWDropDown, DoubleClicksClickAndCloseTheirGesture)
{
    auto* dd = m_host.Add(new CDropDownCtrl(&m_host), 10, 10, 100, 20);
    auto* edit = m_host.Add(new CMvEditControl(&m_host), 10, 40, 100, 20);
    SyntheticInput input;
    for (int y : {20, 50})
        input.Click(m_host, 30, y).After(50).Mouse(WM_LBUTTONDOWN, m_host, 30, y).Mouse(WM_LBUTTONUP, m_host, 30, y).After(600);
    input.Run();
    EXPECT_EQ(1, m_host.Count("click:" + std::to_string(dd->GetId())));
    EXPECT_EQ(1, m_host.Count("click:" + std::to_string(edit->GetId())));
    EXPECT_EQ(1, m_host.Count("begin:" + std::to_string(dd->GetId())));
    EXPECT_EQ(1, m_host.Count("end:" + std::to_string(dd->GetId())));
    EXPECT_EQ(m_host.Count("begin:" + std::to_string(edit->GetId())), m_host.Count("end:" + std::to_string(edit->GetId())));
    EXPECT_FALSE(dd->IsPressed());
    EXPECT_FALSE(edit->IsPressed());
    // A second double click opens and closes again: the gestures do not pile up.
    input.Click(m_host, 30, 20).After(50).Mouse(WM_LBUTTONDOWN, m_host, 30, 20).Mouse(WM_LBUTTONUP, m_host, 30, 20);
    input.Run();
    EXPECT_EQ(2, m_host.Count("end:" + std::to_string(dd->GetId())));
    EXPECT_DOUBLE_EQ(0.0, edit->GetValue());
}

TEST_F(NWDropDown, BitmapDropDownAndEditTextAsDrawn)
{
    auto* plain = m_host.Add(new CBitmapDropDownCtrl(&m_host, IDB_T_DROPDOWN, IDB_T_DROPDOWN_ON, 0), 10, 10);
    EXPECT_EQ(CSize(30, 16), plain->GetSize());
    auto* stretched = m_host.Add(new CBitmapDropDownCtrl(&m_host, IDB_T_DROPDOWN, IDB_T_DROPDOWN_ON, 0), 10, 30, 60, 16);
    stretched->SetThreePartStretch(TRUE, 1, 1);
    auto* on = m_host.Add(new CBitmapDropDownCtrl(&m_host, IDB_T_DROPDOWN, IDB_T_DROPDOWN_ON, 0), 10, 50);
    on->SetValue(1.0, FALSE);
    auto* off = m_host.Add(new CBitmapDropDownCtrl(&m_host, IDB_T_DROPDOWN, IDB_T_DROPDOWN_ON, 0), 10, 70);
    off->SetEnabled(FALSE);  // no disabled bitmap: the normal one
    auto* edit = m_host.Add(new CMvEditControl(&m_host), 100, 10, 80, 20);
    SetFace(edit, kPurple, kWhite);
    edit->SetName(u"120.00");
    m_host.SavePng("bitmap-drop-downs");
    EXPECT_EQ(kRed, m_host.Pixel(10, 12));
    EXPECT_EQ(kCyan, m_host.Pixel(24, 12));  // one copy: the cyan column at x 14
    EXPECT_EQ(kBlue, m_host.Pixel(39, 12));
    // Caps of one pixel, the 28-pixel middle tiled, the right cap at the end.
    EXPECT_EQ(kRed, m_host.Pixel(10, 32));
    EXPECT_EQ(kCyan, m_host.Pixel(24, 32));
    EXPECT_EQ(kCyan, m_host.Pixel(52, 32));
    EXPECT_EQ(kGreen, m_host.Pixel(68, 32));
    EXPECT_EQ(kBlue, m_host.Pixel(69, 32));
    EXPECT_EQ(kOrange, m_host.Pixel(20, 52));
    EXPECT_EQ(kRed, m_host.Pixel(10, 72));
    EXPECT_EQ(kPurple, m_host.Pixel(101, 11));
    bool text = false;
    for (int x = 120; x < 160 && !text; ++x)
        for (int y = 10; y < 30 && !text; ++y)
            text = m_host.Pixel(x, y) != kPurple;
    EXPECT_TRUE(text);
    EXPECT_EQ(kPurple, m_host.Pixel(103, 20));  // centred: the left end stays clear
}
