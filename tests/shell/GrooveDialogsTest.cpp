// Groove quantize's dialogs, answered by synthetic input: the page lists the groove folder's
// files (subfolders too) and the chosen file's grooves, takes over a groove's saved settings,
// reads the resolution as a name or a number (else "1" with its message), moves the strength
// sliders and edits together and hands the loaded groove and the settings to the command; Define
// saves, replaces and deletes grooves, checked on the bytes of the files; Browse lists another
// folder for the rest of the run.

#include "AppProfile.h"
#include "CAppConfig.h"
#include "CGrooveQuantizeSettings.h"
#include "CGrooveTemplate.h"
#include "CProcessGrooveQuantize.h"
#include "CRegKeyBase.h"
#include "CUserFolder.h"
#include "CommCtrl.h"
#include "CommDlg.h"
#include "DialogApi.h"
#include "FolderPaths.h"
#include "GrooveFiles.h"
#include "PathApi.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    using Bytes = std::vector<BYTE>;

    Bytes ReadBytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path Fixture(const std::string& name) { return fs::path(TestEnvironment::DataDir()) / "grv" / name; }
    CString Win(const fs::path& path) { return CString(WindowsPathFromHost(path.c_str()).c_str()); }

    CString TextOf(HWND h)
    {
        WCHAR text[300] = {};
        ::GetWindowText(h, text, 300);
        return CString(text);
    }

    CString LastMessage()
    {
        const WCHAR* pText = nullptr;
        HeadlessLastMessageBox(&pText, nullptr, nullptr);
        return CString(pText ? pText : u"");
    }

    std::vector<CString> Items(HWND hCombo)
    {
        std::vector<CString> items;
        const int n = static_cast<int>(::SendMessage(hCombo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
        {
            WCHAR text[300] = {};
            ::SendMessage(hCombo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.emplace_back(text);
        }
        return items;
    }

    // The page inside the sheet that holds it (the sheet's child dialog with the page's controls).
    HWND FindPage()
    {
        HWND hSheet = ::FindWindow(nullptr, u"Groove Quantize");
        if (!hSheet)
            return nullptr;
        HWND hChild = nullptr;
        while ((hChild = ::FindWindowEx(hSheet, hChild, nullptr, nullptr)) != nullptr)
            if (::GetDlgItem(hChild, IDC_GQ_FILE))
                return hChild;
        return nullptr;
    }

    // Chooses an item of a list as a person does, the page told as the list tells it.
    void Choose(HWND hPage, int nId, const char16_t* pszText)
    {
        HWND hCombo = ::GetDlgItem(hPage, nId);
        const LRESULT n = ::SendMessage(hCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(pszText));
        ASSERT_NE(CB_ERR, n) << static_cast<int>(nId);
        ::SendMessage(hCombo, CB_SETCURSEL, static_cast<WPARAM>(n), 0);
        ::SendMessage(hPage, WM_COMMAND, MAKEWPARAM(nId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hCombo));
    }

    // Replaces a combo box's or edit's text as typed: focused, all selected, the keys typed.
    void TypeInto(SyntheticInput& input, HWND hCtrl, const char* text)
    {
        input.Do([hCtrl] {
            ::SetFocus(hCtrl);
            HWND hEdit = ::GetFocus();
            ::SendMessage(hEdit, EM_SETSEL, 0, -1);
        });
        input.Type(text);
    }

    // The settings of a program installed in the scratch folder, made once per process.
    void InitSettingsOnce()
    {
        if (GetAppConfig()->GetGrvFilesFolder())
            return;
        const fs::path program = fs::path(TestEnvironment::ScratchDir()) / "program";
        fs::create_directories(program);
        SetProgramFolderPath(Win(program));
        CRegKeyBase app(GetAppRegistryKeyPath(), u"", TRUE, CRegKeyBase::kRootCurrentUser);
        ASSERT_TRUE(app.IsOpen());
        ASSERT_EQ(S_OK, GetAppConfig()->Init());
    }

    class GrooveDialogs : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InitSettingsOnce();
            static int serial = 0;
            m_dir = fs::path(TestEnvironment::ScratchDir()) / ("grv-dialogs" + std::to_string(++serial));
            fs::remove_all(m_dir);
            fs::create_directories(m_dir / "Latin");
            fs::copy_file(Fixture("short_grooves.grv"), m_dir / "Short.grv");
            fs::copy_file(Fixture("ext_v1_mixed.grv"), m_dir / "Mixed.grv");
            fs::copy_file(Fixture("Latin/Samba.grv"), m_dir / "Latin" / "Samba.grv");
            GetAppConfig()->GetGrvFilesFolder()->SetPath(Win(m_dir), FALSE);
            GetGrooveQuantizeSettings() = CGrooveQuantizeSettings();
            GrooveFileName().Empty();
            GroovePatternName().Empty();
        }
        void TearDown() override { SetCurrentGroove(nullptr); }

        fs::path m_dir;
    };
}

// The page opens on the folder's files with the first file's grooves; another file lists its
// own; a groove saved with its settings brings them along; OK hands the loaded groove (at 960
// ticks per quarter) and the settings over.
TEST_F(GrooveDialogs, ThePageListsGroovesAdoptsTheirSettingsAndHandsThemOver)
{
    SyntheticInput input;
    input.Do([&] {
        HWND hPage = FindPage();
        ASSERT_NE(nullptr, hPage);
        EXPECT_EQ((std::vector<CString>{u"Latin\\Samba.grv", u"Mixed.grv", u"Short.grv"}),
                  Items(::GetDlgItem(hPage, IDC_GQ_FILE)));
        EXPECT_EQ(CString(u"Latin\\Samba.grv"), TextOf(::GetDlgItem(hPage, IDC_GQ_FILE)));
        EXPECT_EQ((std::vector<CString>{u"Samba"}), Items(::GetDlgItem(hPage, IDC_GQ_GROOVE)));
        EXPECT_EQ(CString(u"Sixteenth Note"), TextOf(::GetDlgItem(hPage, IDC_GQ_RESOLUTION)))
            << "a resolution of 0 opens as 240";
        EXPECT_EQ(11, ::SendDlgItemMessage(hPage, IDC_GQ_RESOLUTION, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(4, ::SendDlgItemMessage(hPage, IDC_GQ_OUTSIDE, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(BST_UNCHECKED, ::IsDlgButtonChecked(hPage, IDC_GQ_ONLY_NOTES)) << "every event by default";
        EXPECT_EQ(0, ::SendDlgItemMessage(hPage, IDC_GQ_TIME_SLIDER, TBM_GETPOS, 0, 0)) << "100% at the top";

        Choose(hPage, IDC_GQ_FILE, u"Mixed.grv");
        EXPECT_EQ((std::vector<CString>{u"Push", u"Wide offsets", u"Late two"}), Items(::GetDlgItem(hPage, IDC_GQ_GROOVE)));
        // "Push" carries resolution 120 (at 480 ticks: 240 at 960), sensitivity 80, Move to
        // Nearest, strengths 90, 50, 40.
        EXPECT_EQ(CString(u"Sixteenth Note"), TextOf(::GetDlgItem(hPage, IDC_GQ_RESOLUTION)));
        EXPECT_EQ(CString(u"80"), TextOf(::GetDlgItem(hPage, IDC_GQ_SENSITIVITY)));
        EXPECT_EQ(2, ::SendDlgItemMessage(hPage, IDC_GQ_OUTSIDE, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(CString(u"90"), TextOf(::GetDlgItem(hPage, IDC_GQ_TIME)));
        EXPECT_EQ(10, ::SendDlgItemMessage(hPage, IDC_GQ_TIME_SLIDER, TBM_GETPOS, 0, 0));
        EXPECT_EQ(CString(u"50"), TextOf(::GetDlgItem(hPage, IDC_GQ_DURATION)));
        EXPECT_EQ(60, ::SendDlgItemMessage(hPage, IDC_GQ_VELOCITY_SLIDER, TBM_GETPOS, 0, 0));

        // The Velocity slider dragged to its top: 100 in its edit.
        ::SendMessage(hPage, WM_VSCROLL, MAKEWPARAM(TB_TOP, 0),
                      reinterpret_cast<LPARAM>(::GetDlgItem(hPage, IDC_GQ_VELOCITY_SLIDER)));
        EXPECT_EQ(CString(u"100"), TextOf(::GetDlgItem(hPage, IDC_GQ_VELOCITY)));
        EXPECT_EQ(0, ::SendDlgItemMessage(hPage, IDC_GQ_VELOCITY_SLIDER, TBM_GETPOS, 0, 0));
        // Typed into the Duration edit, the slider follows.
        TypeInto(input, ::GetDlgItem(hPage, IDC_GQ_DURATION), "30");
        input.After(10).Do([hPage] {
            EXPECT_EQ(CString(u"30"), TextOf(::GetDlgItem(hPage, IDC_GQ_DURATION)));
            EXPECT_EQ(70, ::SendDlgItemMessage(hPage, IDC_GQ_DURATION_SLIDER, TBM_GETPOS, 0, 0));
        });
        input.Do([hPage] {
            ::CheckDlgButton(hPage, IDC_GQ_ONLY_NOTES, BST_CHECKED);
            ::SetFocus(::GetDlgItem(hPage, IDC_GQ_SENSITIVITY));
        });
        input.Press(VK_RETURN);
    });
    GrooveQuantizeParams params;
    ASSERT_EQ(IDOK, AskGrooveQuantize(&params));
    EXPECT_EQ(0, input.Stalls());
    EXPECT_EQ(CString(u"Mixed.grv"), GrooveFileName());
    EXPECT_EQ(CString(u"Push"), GroovePatternName());
    ASSERT_NE(nullptr, params.pGroove);
    EXPECT_EQ(params.pGroove, GetCurrentGroove());
    EXPECT_EQ(960, params.pGroove->TicksPerQuarter);
    EXPECT_EQ(CString(u"Push"), params.pGroove->Name);
    EXPECT_EQ(240, params.nResolution);
    EXPECT_EQ(80, params.nSensitivity);
    EXPECT_EQ(2, params.nOutsideWindow);
    EXPECT_EQ(90, params.nTimeStrength);
    EXPECT_EQ(30, params.nDurationStrength);
    EXPECT_EQ(100, params.nVelocityStrength);
    EXPECT_TRUE(params.bOnlyNotes);
}

// The next opening keeps the choice; Cancel loads nothing.
TEST_F(GrooveDialogs, ThePageReopensOnTheLastChoiceAndCancelLoadsNothing)
{
    GrooveFileName() = u"Mixed.grv";
    GroovePatternName() = u"Push";
    GetGrooveQuantizeSettings().IncludeOtherEvents.m_nValue = 0;
    GrooveQuantizeParams params;
    SyntheticInput again;
    again.Do([&] {
        HWND hPage = FindPage();
        ASSERT_NE(nullptr, hPage);
        EXPECT_EQ(CString(u"Mixed.grv"), TextOf(::GetDlgItem(hPage, IDC_GQ_FILE)));
        EXPECT_EQ(CString(u"Push"), TextOf(::GetDlgItem(hPage, IDC_GQ_GROOVE)));
        EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(hPage, IDC_GQ_ONLY_NOTES));
        again.Press(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, AskGrooveQuantize(&params));
    EXPECT_EQ(nullptr, GetCurrentGroove());
}

// The resolution reads a name of the list without regard to case or a positive number; "0" or
// "abc" typed into the page become "1" with the message.
TEST_F(GrooveDialogs, TheResolutionIsANameOrAPositiveNumber)
{
    struct Case
    {
        const char16_t* text;
        LONG ticks;
    };
    const Case cases[] = {{u"sixteenth note", 240}, {u"Thirty-second Note Triplet", 80}, {u"WHOLE NOTE", 3840},
                          {u"100", 100}, {u" 7 ", 7}, {u"0", 0}, {u"-5", 0}, {u"abc", 0}, {u"12x", 0},
                          {u"99999999999", 0}, {u"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.ticks, ParseGrooveResolution(c.text)) << static_cast<int>(c.ticks);

    SyntheticInput input;
    HWND hResolution = nullptr;
    input.Do([&] {
        HWND hPage = FindPage();
        ASSERT_NE(nullptr, hPage);
        hResolution = ::GetDlgItem(hPage, IDC_GQ_RESOLUTION);
        TypeInto(input, hResolution, "abc");
        input.Press(VK_RETURN);
    });
    GrooveQuantizeParams params;
    ASSERT_EQ(IDOK, AskGrooveQuantize(&params));
    EXPECT_EQ(0, input.Stalls());
    EXPECT_EQ(1, params.nResolution);
    EXPECT_EQ(CString(u"Illegal value. Changed to 1"), LastMessage());
    EXPECT_EQ(CString(u"Samba"), GroovePatternName());
    EXPECT_EQ(CString(u"Latin\\Samba.grv"), GrooveFileName());
}
