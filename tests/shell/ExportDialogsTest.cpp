// The dialogs around offline rendering, answered by synthetic input: the freeze tail length in
// seconds stored as hundredths, the ID3 texts with their length limits and the encoder's
// genres, and the export dialog's type, rate and name working together.

#include "CAppConfig.h"
#include "CAudioExporter.h"
#include "CExportAudioDlg.h"
#include "CFreezeTailDlg.h"
#include "CID3Dlg.h"
#include "DialogLabels.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "ShellScratch.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The number of distinct colours a part of a control shows (its client coordinates).
size_t Colours(HWND hCtrl, const RECT& rc)
{
    std::vector<COLORREF> seen;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
        {
            const COLORREF c = HeadlessGetPixel(hCtrl, x, y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end())
                seen.push_back(c);
        }
    return seen.size();
}

CString WindowTextOf(HWND h)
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
            EXPECT_EQ(CString(u"3.00"), WindowTextOf(hEdit));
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
        EXPECT_EQ(CString(u"12.34"), WindowTextOf(hEdit));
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
            EXPECT_EQ(CString(u"Old"), WindowTextOf(item(CID3Dlg::IDC_TITLE)));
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

namespace
{
// Chooses an entry of a combo box of the option child and tells its dialog, as a click does.
void Choose(HWND hParent, int nId, int nIndex)
{
    HWND hCombo = ::GetDlgItem(hParent, nId);
    ::SendMessage(hCombo, CB_SETCURSEL, static_cast<WPARAM>(nIndex), 0);
    ::SendMessage(hParent, WM_COMMAND, MAKEWPARAM(nId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hCombo));
}

LRESULT Selected(HWND hParent, int nId)
{
    return ::SendDlgItemMessage(hParent, nId, CB_GETCURSEL, 0, 0);
}
}  // namespace

// The type list and the rate decide together: MP3 forces 16 bits and offers the bit rates of
// the rate's MPEG group; a rate in no group (96000 Hz) goes back to a wave file, also when MP3
// is chosen after it; a type change puts its extension on the typed name. A name typed without
// extension takes the type's; OK hands everything to the exporter and the export settings.
TEST(ExportDialogs, TheExportTypeFollowsTheRateAndTheTypedName)
{
    ShellScratch scratch;
    scratch.Folder("/home/Docs/mixes");
    const std::u16string folder = scratch.Path("/home/Docs/mixes");
    CAudioExporter exporter;
    exporter.SetSampleRate(44100);
    {
    CExportAudioDlg dlg(&exporter, FALSE);
    dlg.m_ofn.hInstance = ::GetModuleHandle(nullptr);   // the test's own resources
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    std::vector<CString> names;
    SyntheticInput input;
    input.After(20).Do([&] {
        HWND hChild = dlg.GetHookWindow();
        ASSERT_NE(nullptr, hChild);
        HWND hDialog = ::GetParent(hChild);
        auto enabled = [&](int nId) { return ::IsWindowEnabled(::GetDlgItem(hChild, nId)) != FALSE; };
        auto name = [&] { return WindowTextOf(::GetDlgItem(hDialog, cmb13)); };
        EXPECT_FALSE(enabled(CExportAudioDlg::IDC_LOOPED_ONLY));
        EXPECT_FALSE(enabled(CExportAudioDlg::IDC_BITRATE));
        EXPECT_EQ(5, ::SendDlgItemMessage(hChild, CExportAudioDlg::IDC_RATE, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(2, Selected(hChild, CExportAudioDlg::IDC_RATE));   // 44100 Hz
        EXPECT_EQ(2, Selected(hChild, CExportAudioDlg::IDC_STEREO_MODE));   // joint stereo
        Choose(hChild, CExportAudioDlg::IDC_BITS, 1);   // 24 bits

        // MP3: 16 bits, the MPEG-1 bit rates at 128, the name's extension.
        Choose(hDialog, cmb1, 1);
        EXPECT_EQ(1, exporter.GetFileType());
        EXPECT_EQ(0, Selected(hChild, CExportAudioDlg::IDC_BITS));
        EXPECT_FALSE(enabled(CExportAudioDlg::IDC_BITS));
        EXPECT_TRUE(enabled(CExportAudioDlg::IDC_BITRATE));
        EXPECT_EQ(14, ::SendDlgItemMessage(hChild, CExportAudioDlg::IDC_BITRATE, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(8, Selected(hChild, CExportAudioDlg::IDC_BITRATE));   // 128 among the MPEG-1 rates
        names.push_back(name());

        // 96000 Hz has no MPEG group: back to a wave file, and MP3 after it stays a wave file.
        Choose(hChild, CExportAudioDlg::IDC_RATE, 4);
        EXPECT_EQ(0, exporter.GetFileType());
        EXPECT_EQ(0, Selected(hDialog, cmb1));
        EXPECT_TRUE(enabled(CExportAudioDlg::IDC_BITS));
        names.push_back(name());
        // On screen, after the rate's box repainted alone: the format boxes one line high, the
        // bit depth below the rate showing its selection, the tails check box drawn.
        HeadlessPumpMessages();
        const std::string png = PicturePath("Export");
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hDialog, png.c_str()));
        for (int nId : {CExportAudioDlg::IDC_RATE, CExportAudioDlg::IDC_BITS, CExportAudioDlg::IDC_BITRATE, CExportAudioDlg::IDC_STEREO_MODE})
        {
            HWND hCombo = ::GetDlgItem(hChild, nId);
            RECT rc;
            ::GetWindowRect(hCombo, &rc);
            EXPECT_LE(rc.bottom - rc.top, ::SendMessage(hCombo, CB_GETITEMHEIGHT, 0, 0) + 8) << nId;
        }
        HWND hBits = ::GetDlgItem(hChild, CExportAudioDlg::IDC_BITS);
        RECT field;
        ::GetClientRect(hBits, &field);
        field.right -= ::GetSystemMetrics(SM_CXVSCROLL) + 2;
        EXPECT_GE(Colours(hBits, field), 2u);
        HWND hTails = ::GetDlgItem(hChild, CExportAudioDlg::IDC_TAILS);
        RECT box;
        ::GetClientRect(hTails, &box);
        EXPECT_GE(Colours(hTails, box), 3u);
        // Every label of the file dialog and of its export part reads whole.
        EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(hDialog));
        Choose(hDialog, cmb1, 1);
        EXPECT_EQ(0, exporter.GetFileType());
        EXPECT_EQ(0, Selected(hDialog, cmb1));

        // 22050 Hz: the MPEG-2 bit rates.
        Choose(hChild, CExportAudioDlg::IDC_RATE, 1);
        Choose(hDialog, cmb1, 1);
        EXPECT_EQ(1, exporter.GetFileType());
        EXPECT_EQ(11, Selected(hChild, CExportAudioDlg::IDC_BITRATE));   // 128 among the MPEG-2 rates
        Choose(hChild, CExportAudioDlg::IDC_STEREO_MODE, 3);   // mid/side
        ::SendMessage(::GetDlgItem(hChild, CExportAudioDlg::IDC_TAILS), BM_CLICK, 0, 0);
        EXPECT_TRUE(enabled(CExportAudioDlg::IDC_TAIL_SECONDS));
        ::SetDlgItemText(hChild, CExportAudioDlg::IDC_TAIL_SECONDS, u"2.5");
        ::SetDlgItemText(hDialog, cmb13, u"mix");
    }).Press(VK_RETURN);
    EXPECT_EQ(IDOK, dlg.DoModal());
    input.Run();
    EXPECT_EQ(0, input.Stalls());
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ(CString(u"*.mp3"), names[0]);
    EXPECT_EQ(CString(u"*.wav"), names[1]);
    EXPECT_EQ(1, exporter.GetFileType());
    EXPECT_EQ(16, exporter.GetBitDepth());
    EXPECT_EQ(22050, exporter.GetSampleRate());
    EXPECT_EQ(2500, exporter.GetTailMs());
    EXPECT_EQ(CString((folder + u"\\mix.mp3").c_str()), CString(exporter.GetFilePath()));
    const ExportSettings& settings = CAudioExporter::GetExportSettings();
    EXPECT_EQ(128, settings.nMp3BitRate);
    EXPECT_EQ(1, settings.nMp3Mode);
    EXPECT_TRUE(settings.bMidSide);
    }

    // A name typed with ".wav" while MP3 is chosen makes a wave file; a tail of 100 seconds is
    // refused until corrected.
    CExportAudioDlg again(&exporter, TRUE);
    again.m_ofn.hInstance = ::GetModuleHandle(nullptr);
    again.m_ofn.lpstrInitialDir = folder.c_str();
    SyntheticInput input2;
    input2.After(20).Do([&] {
        HWND hChild = again.GetHookWindow();
        ASSERT_NE(nullptr, hChild);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hChild, CExportAudioDlg::IDC_LOOPED_ONLY)));
        EXPECT_EQ(1, Selected(::GetParent(hChild), cmb1));   // the exporter's MP3
        ::SendMessage(::GetDlgItem(hChild, CExportAudioDlg::IDC_LOOPED_ONLY), BM_CLICK, 0, 0);
        ::SetDlgItemText(hChild, CExportAudioDlg::IDC_TAIL_SECONDS, u"100");
        ::SetDlgItemText(::GetParent(hChild), cmb13, u"song.wav");
    }).Press(VK_RETURN);
    input2.After(20).Do([&] {
        HWND hChild = again.GetHookWindow();
        ASSERT_NE(nullptr, hChild);   // still open
        ::SetDlgItemText(hChild, CExportAudioDlg::IDC_TAIL_SECONDS, u"0.25");
    }).Press(VK_RETURN);
    EXPECT_EQ(IDOK, again.DoModal());
    input2.Run();
    EXPECT_EQ(0, exporter.GetFileType());
    EXPECT_EQ(250, exporter.GetTailMs());
    EXPECT_TRUE(again.GetLoopedRegionOnly());
    EXPECT_EQ(CString((folder + u"\\song.wav").c_str()), CString(exporter.GetFilePath()));
}

// The export dialog says what it does in its title, not "Save As".
TEST(ExportDialogs, TheExportDialogIsTitledExport)
{
    ShellScratch scratch;
    scratch.Folder("/home/Docs/mixes");
    const std::u16string folder = scratch.Path("/home/Docs/mixes");
    CAudioExporter exporter;
    CExportAudioDlg dlg(&exporter, FALSE);
    dlg.m_ofn.hInstance = ::GetModuleHandle(nullptr);
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    SyntheticInput input;
    input.After(20).Do([&] {
        HWND hChild = dlg.GetHookWindow();
        ASSERT_NE(nullptr, hChild);
        EXPECT_EQ(CString(u"Export"), WindowTextOf(::GetParent(hChild)));
        ::PostMessage(::GetParent(hChild), WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    input.Run();
    EXPECT_EQ(0, input.Stalls());
}
