// The built-in controller names, as menus and lists show them without a project.

#include "ControllerNames.h"

#include <gtest/gtest.h>

// Looks up each number with a null project and compares the whole text, so the trailing space in
// "0:Bank Select " counts. Numbers without a General MIDI name, such as 20, fall back to "CC 20".
TEST(ControllerNames, WithoutAProjectTheNumberPrefixesTheGeneralMidiNameOrCcNumber)
{
    struct
    {
        int nController;
        LPCWSTR pszText;
    } cases[] = {
        {7, u"7:Master Volume"},
        {20, u"20:CC 20"},
        {16, u"16:General Purpose Slider #1"},
        {83, u"83:General Purpose Slider #8"},
        {0, u"0:Bank Select "},
        {9, u"9:CC 9"},
        {12, u"12:Effect Control #1"},
        {127, u"127:Poly On "},
    };
    for (const auto& c : cases)
    {
        CString text;
        EXPECT_EQ(S_OK, GetControllerName(c.nController, &text, nullptr)) << c.nController;
        EXPECT_EQ(CString(c.pszText), text) << c.nController;
    }
    // The two numbers just outside 0..127 are refused, and the caller's text must survive.
    for (int nController : {128, -1})
    {
        CString text(u"kept");
        EXPECT_EQ(E_INVALIDARG, GetControllerName(nController, &text, nullptr)) << nController;
        EXPECT_EQ(CString(u"kept"), text) << nController;
    }
}
