// The dialogs around offline rendering, answered by synthetic input: the freeze tail length in
// seconds stored as hundredths, and the ID3 texts with their length limits and the encoder's
// genres.

#include "CAppConfig.h"
#include "CAudioExporter.h"
#include "CFreezeTailDlg.h"
#include "CID3Dlg.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Focuses an edit with its whole text selected, so that typing replaces it.
void SelectField(SyntheticInput& input, HWND hEdit)
{
    input.Do([hEdit] {
        ::SetFocus(hEdit);
        ::SendMessage(hEdit, EM_SETSEL, 0, -1);
    });
}

CString TextOf(HWND h)
{
    WCHAR text[256] = {};
    ::GetWindowText(h, text, 256);
    return CString(text);
}
}  // namespace

// The dialog shows the stored length as seconds; typed seconds with two decimals are stored
// as hundredths on OK, and Cancel stores nothing.
TEST(ExportDialogs, TheFreezeTailIsTypedInSecondsAndStoredInHundredths)
{
    GetAppConfig()->SetFreezeTailLength100(300);
    {
        CFreezeTailDlg dlg;
        SyntheticInput input;
        input.Do([&] {
            HWND hEdit = ::GetDlgItem(dlg.m_hWnd, CFreezeTailDlg::IDC_TAIL_SECONDS);
            EXPECT_EQ(CString(u"3.00"), TextOf(hEdit));
            SelectField(input, hEdit);
            input.Type("12.34");
            input.Press(VK_RETURN);
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
        EXPECT_EQ(0, input.Stalls());
    }
    EXPECT_EQ(1234, GetAppConfig()->GetFreezeTailLength100());

    CFreezeTailDlg dlg;
    SyntheticInput input;
    input.Do([&] {
        HWND hEdit = ::GetDlgItem(dlg.m_hWnd, CFreezeTailDlg::IDC_TAIL_SECONDS);
        EXPECT_EQ(CString(u"12.34"), TextOf(hEdit));
        SelectField(input, hEdit);
        input.Type("7");
        input.Press(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(1234, GetAppConfig()->GetFreezeTailLength100());
    GetAppConfig()->SetFreezeTailLength100(300);
}

// A year of five digits is refused (the dialog stays open, the settings untouched); four are
// taken with the other texts and the genre picked from the encoder's list, and the tag is then
// to be written. Cancel takes nothing.
TEST(ExportDialogs, TheId3DialogRefusesAFiveDigitYearAndTakesTheTexts)
{
    std::vector<CString> genres;
    CAudioExporter::GetId3Genres(&genres);
    ASSERT_GT(genres.size(), 100u);
    EXPECT_NE(genres.end(), std::find(genres.begin(), genres.end(), CString(u"Jazz")));

    ExportSettings settings;
    settings.strTitle = u"Old";
    {
        CID3Dlg dlg(&settings);
        SyntheticInput input;
        auto item = [&](int nId) { return ::GetDlgItem(dlg.m_hWnd, nId); };
        input.Do([&] {
            EXPECT_EQ(CString(u"Old"), TextOf(item(CID3Dlg::IDC_TITLE)));
            EXPECT_EQ(static_cast<LRESULT>(genres.size()), ::SendMessage(item(CID3Dlg::IDC_GENRE), CB_GETCOUNT, 0, 0));
            SelectField(input, item(CID3Dlg::IDC_TITLE));
            input.Type("Night Drive");
            SelectField(input, item(CID3Dlg::IDC_YEAR));
            input.Type("20245");
            input.Press(VK_RETURN);
            input.After(10).Do([&] {
                ASSERT_NE(nullptr, dlg.m_hWnd);   // still open
                EXPECT_EQ(item(CID3Dlg::IDC_YEAR), ::GetFocus());
                SelectField(input, item(CID3Dlg::IDC_YEAR));
                input.Type("2024");
                SelectField(input, item(CID3Dlg::IDC_TRACK));
                input.Type("7");
                input.Do([&] {
                    EXPECT_NE(CB_ERR, ::SendMessage(item(CID3Dlg::IDC_GENRE), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                                    reinterpret_cast<LPARAM>(u"Jazz")));
                });
                input.Press(VK_RETURN);
            });
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
        EXPECT_EQ(0, input.Stalls());
    }
    EXPECT_EQ(CString(u"Night Drive"), settings.strTitle);
    EXPECT_EQ(CString(u"2024"), settings.strYear);
    EXPECT_EQ(CString(u"7"), settings.strTrack);
    EXPECT_EQ(CString(u"Jazz"), settings.strGenre);
    EXPECT_TRUE(settings.bWriteId3);

    settings.bWriteId3 = FALSE;
    CID3Dlg dlg(&settings);
    SyntheticInput input;
    input.Do([&] {
        SelectField(input, ::GetDlgItem(dlg.m_hWnd, CID3Dlg::IDC_TITLE));
        input.Type("Other");
        input.Press(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(CString(u"Night Drive"), settings.strTitle);
    EXPECT_FALSE(settings.bWriteId3);
}
