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
#include "CommCtrl.h"
#include "CommDlg.h"
#include "CProcessGrooveQuantize.h"
#include "CRegKeyBase.h"
#include "CUserFolder.h"
#include "DialogApi.h"
#include "DialogLabels.h"
#include "FolderPaths.h"
#include "GrooveFiles.h"
#include "Headless.h"
#include "PathApi.h"
#include "ReferencePicture.h"
#include "resource.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    using Bytes = std::vector<BYTE>;

    Bytes ReadFileBytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path GrooveFixture(const std::string& name) { return fs::path(TestEnvironment::DataDir()) / "grv" / name; }
    CString WinPath(const fs::path& path) { return CString(WindowsPathFromHost(path.c_str()).c_str()); }

    CString TextOf(HWND h)
    {
        WCHAR text[300] = {};
        ::GetWindowText(h, text, 300);
        return CString(text);
    }

    CString LastMessageText()
    {
        const WCHAR* pText = nullptr;
        HeadlessLastMessageBox(&pText, nullptr, nullptr);
        return CString(pText ? pText : u"");
    }

    // The number of distinct colours a control shows in its client area.
    size_t Colours(HWND hCtrl)
    {
        RECT rc;
        ::GetClientRect(hCtrl, &rc);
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
    void InitDialogSettingsOnce()
    {
        if (GetAppConfig()->GetGrvFilesFolder())
            return;
        const fs::path program = fs::path(TestEnvironment::ScratchDir()) / "program";
        fs::create_directories(program);
        SetProgramFolderPath(WinPath(program));
        SetUserFoldersPath(WinPath(program));
        CRegKeyBase app(GetAppRegistryKeyPath(), u"", TRUE, CRegKeyBase::kRootCurrentUser);
        ASSERT_TRUE(app.IsOpen());
        ASSERT_EQ(S_OK, GetAppConfig()->Init());
    }

    class GrooveDialogs : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InitDialogSettingsOnce();
            static int serial = 0;
            m_dir = fs::path(TestEnvironment::ScratchDir()) / ("grv-dialogs" + std::to_string(++serial));
            fs::remove_all(m_dir);
            fs::create_directories(m_dir / "Latin");
            fs::copy_file(GrooveFixture("short_grooves.grv"), m_dir / "Short.grv");
            fs::copy_file(GrooveFixture("ext_v1_mixed.grv"), m_dir / "Mixed.grv");
            fs::copy_file(GrooveFixture("Latin/Samba.grv"), m_dir / "Latin" / "Samba.grv");
            GetAppConfig()->GetGrvFilesFolder()->SetPath(WinPath(m_dir), FALSE);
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
        // On screen: the lists show their texts, the sliders their channels and thumbs.
        HeadlessPumpMessages();
        const std::string png = PicturePath("GrooveQuantize");
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(::GetParent(hPage), png.c_str()));
        EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(::GetParent(hPage)));
        for (int nId : {IDC_GQ_FILE, IDC_GQ_GROOVE, IDC_GQ_RESOLUTION, IDC_GQ_TIME_SLIDER, IDC_GQ_VELOCITY_SLIDER,
                        IDC_GQ_ONLY_NOTES})
            EXPECT_GE(Colours(::GetDlgItem(hPage, nId)), 2u) << nId;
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
    EXPECT_EQ(CString(u"Illegal value. Changed to 1"), LastMessageText());
    EXPECT_EQ(CString(u"Samba"), GroovePatternName());
    EXPECT_EQ(CString(u"Latin\\Samba.grv"), GrooveFileName());
}

namespace
{
    HWND Item(HWND hDlg, int nId) { return ::GetDlgItem(hDlg, nId); }

    void ClickItem(SyntheticInput& input, HWND hCtrl)
    {
        RECT r;
        ::GetClientRect(hCtrl, &r);
        input.Click(hCtrl, r.right / 2, r.bottom / 2);
    }

    Bytes ShortRecordBytes(BYTE length, BYTE beat, const char16_t* name8, std::vector<BYTE> gaps)
    {
        Bytes r{length, beat};
        for (int i = 0; i < 8; ++i)
        {
            r.push_back(static_cast<BYTE>(name8[i] & 0xFF));
            r.push_back(static_cast<BYTE>(name8[i] >> 8));
        }
        gaps.resize(56);
        r.insert(r.end(), gaps.begin(), gaps.end());
        return r;
    }
}

// Define saves the page's groove with the page's settings: into a new file in the extended
// format (the header and one record, nothing more), over a groove of the same name in a
// short-format file after asking (the file's format kept, its order too), and Delete removes
// a groove after asking. Each time the sheet's Cancel becomes "Close".
TEST_F(GrooveDialogs, DefineSavesReplacesAndDeletesGroovesInTheFiles)
{
    const Bytes shortBefore = ReadFileBytes(m_dir / "Short.grv");
    SyntheticInput input;
    HWND hPage = nullptr;
    HWND hDefine = nullptr;
    auto findDefine = [&] {
        hDefine = ::FindWindow(nullptr, u"Define Groove");
        ASSERT_NE(nullptr, hDefine);
    };
    // Focuses a list's text with all of it selected, so that typing replaces it.
    auto selectText = [&](int nId) {
        ::SetFocus(Item(hDefine, nId));
        ::SendMessage(::GetFocus(), EM_SETSEL, 0, -1);
    };
    input.Do([&] {
        hPage = FindPage();
        ASSERT_NE(nullptr, hPage);
        HWND hDefineButton = Item(hPage, IDC_GQ_DEFINE);
        Choose(hPage, IDC_GQ_FILE, u"Short.grv");
        Choose(hPage, IDC_GQ_GROOVE, u"Swing 62");
        // Save as "Swing 62" into the new file "New": the format is the user's choice (extended).
        ClickItem(input, hDefineButton);
        input.After(10).Do([&] {
            findDefine();
            EXPECT_EQ(CString(u"Short.grv"), TextOf(Item(hDefine, IDC_GD_SOURCE)));
            EXPECT_EQ(CString(u"4"), TextOf(Item(hDefine, IDC_GD_SIZE)));
            EXPECT_EQ(CString(u"2"), TextOf(Item(hDefine, IDC_GD_LENGTH)));
            EXPECT_EQ(CString(u"960"), TextOf(Item(hDefine, IDC_GD_PPQ)));
            EXPECT_EQ(CString(u"Swing 62"), TextOf(Item(hDefine, IDC_GD_NAME)));
            EXPECT_TRUE(::IsWindowEnabled(Item(hDefine, IDC_GD_DELETE)));
            EXPECT_FALSE(::IsWindowEnabled(Item(hDefine, IDC_GD_FORMAT))) << "an existing file keeps its format";
            EXPECT_EQ(BST_UNCHECKED, ::IsDlgButtonChecked(hDefine, IDC_GD_FORMAT));
            HeadlessPumpMessages();
            const std::string png = PicturePath("DefineGroove");
            EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hDefine, png.c_str()));
            EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(hDefine));
            for (int nId : {IDC_GD_SOURCE, IDC_GD_FILE, IDC_GD_NAME, IDC_GD_FORMAT, IDC_GD_DELETE})
                EXPECT_GE(Colours(Item(hDefine, nId)), 2u) << nId;
            selectText(IDC_GD_FILE);
        });
        input.Type("New");
        input.After(10).Do([&] {
            EXPECT_TRUE(::IsWindowEnabled(Item(hDefine, IDC_GD_FORMAT))) << "a new file: the user's choice";
            EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(hDefine, IDC_GD_FORMAT));
            EXPECT_FALSE(::IsWindowEnabled(Item(hDefine, IDC_GD_DELETE)));
        });
        input.Press(VK_RETURN);
        input.After(10).Do([&] {
            EXPECT_EQ(nullptr, ::FindWindow(nullptr, u"Define Groove"));
            EXPECT_EQ(CString(u"Close"), TextOf(Item(::GetParent(hPage), IDCANCEL)));
            EXPECT_EQ(CString(u"New.grv"), TextOf(Item(hPage, IDC_GQ_FILE)));
            EXPECT_EQ(CString(u"Swing 62"), TextOf(Item(hPage, IDC_GQ_GROOVE)));
            Choose(hPage, IDC_GQ_FILE, u"Short.grv");
            Choose(hPage, IDC_GQ_GROOVE, u"Swing 62");
        });
        // Over "Waltz" of the short-format file, after "Replace existing groove?".
        ClickItem(input, hDefineButton);
        input.After(10).Do([&] {
            findDefine();
            selectText(IDC_GD_NAME);
        });
        input.Type("Waltz");
        input.After(10).Do([] { HeadlessQueueMessageBoxAnswer(IDOK); });
        input.Press(VK_RETURN);
        input.After(10).Do([&] {
            EXPECT_EQ(CString(u"Replace existing groove?"), LastMessageText());
            Choose(hPage, IDC_GQ_GROOVE, u"Straight");
        });
        // Delete "Straight" after "Delete groove?", then Cancel.
        ClickItem(input, hDefineButton);
        input.After(10).Do([&] {
            findDefine();
            EXPECT_EQ(CString(u"Straight"), TextOf(Item(hDefine, IDC_GD_NAME)));
            HeadlessQueueMessageBoxAnswer(IDOK);
            ::PostMessage(Item(hDefine, IDC_GD_DELETE), BM_CLICK, 0, 0);
        });
        input.After(10).Do([&] {
            EXPECT_EQ(CString(u"Delete groove?"), LastMessageText());
            EXPECT_FALSE(::IsWindowEnabled(Item(hDefine, IDC_GD_DELETE)));
        });
        input.Press(VK_ESCAPE);
        input.After(10).Do([&] {
            EXPECT_EQ(nullptr, ::FindWindow(nullptr, u"Define Groove"));
            EXPECT_EQ((std::vector<CString>{u"Swing 62", u"Waltz"}), Items(Item(hPage, IDC_GQ_GROOVE)));
        });
        input.Press(VK_ESCAPE);
    });
    GrooveQuantizeParams params;
    EXPECT_EQ(IDCANCEL, AskGrooveQuantize(&params));
    EXPECT_EQ(0, input.Stalls());

    // New.grv: the header, "Swing 62" at 960 ticks per quarter with plain 16-bit gaps (flags
    // 0xC001) and the page's settings (240, 100, Do Not Change, 100, 100, 100).
    Bytes expected = {'Q', 'u', 'i', 'l', 'l', 'a', 'n', 'e', ' ', 'G', 'r', 'o', 'o', 'v', 'e', 0x1A, 1, 0, 0, 0,
                      8, 0, 'S', 'w', 'i', 'n', 'g', ' ', '6', '2', 0xC0, 0x03, 2, 0, 4, 0, 0x01, 0xC0, 5, 0,
                      0xF0, 0, 100, 0, 0, 0, 100, 0, 100, 0, 100, 0,
                      0, 0, 0x53, 0x02, 0x6D, 0x01, 0x53, 0x02, 0x6D, 0x01, 0, 0};
    EXPECT_EQ(expected, ReadFileBytes(m_dir / "New.grv"));
    // Short.grv: "Straight" deleted, "Waltz" now holds the swing; the order kept.
    Bytes shortAfter(shortBefore.begin() + 74, shortBefore.begin() + 148);
    const Bytes waltz = ShortRecordBytes(2, 4, u"Waltz   ", {0, 119, 73, 119, 73});
    shortAfter.insert(shortAfter.end(), waltz.begin(), waltz.end());
    EXPECT_EQ(shortAfter, ReadFileBytes(m_dir / "Short.grv"));
}

// Browsing to a file in another folder lists that folder's groove files for the rest of the
// run and chooses the file; the stored groove folder is not changed.
TEST_F(GrooveDialogs, BrowsingListsAnotherFolderForTheRun)
{
    const fs::path other = m_dir.parent_path() / (m_dir.filename().string() + "-other");
    fs::remove_all(other);
    fs::create_directories(other);
    fs::copy_file(GrooveFixture("played_2bar.grv"), other / "Played.grv");
    fs::copy_file(GrooveFixture("ext_v2.grv"), other / "Newer.grv");
    CUserFolder stored(u"GrvFilesFolder", u"");
    stored.Load();
    const CString storedPath = stored.GetPath();

    HeadlessQueueFileDialogAnswer(WinPath(other / "Played.grv"));
    SyntheticInput input;
    HWND hPage = nullptr;
    input.Do([&] {
        hPage = FindPage();
        ASSERT_NE(nullptr, hPage);
        ClickItem(input, Item(hPage, IDC_GQ_BROWSE));
        input.After(10).Do([&] {
            EXPECT_EQ((std::vector<CString>{u"Newer.grv", u"Played.grv"}), Items(Item(hPage, IDC_GQ_FILE)));
            EXPECT_EQ(CString(u"Played.grv"), TextOf(Item(hPage, IDC_GQ_FILE)));
            EXPECT_EQ(CString(u"Played 2 bars"), TextOf(Item(hPage, IDC_GQ_GROOVE)));
            EXPECT_EQ(Item(hPage, IDC_GQ_FILE), ::GetParent(::GetFocus()));
            const OPENFILENAMEW* pAsked = HeadlessLastFileDialog();
            ASSERT_NE(nullptr, pAsked);
            EXPECT_EQ(CString(u"Open Groove File"), pAsked->lpstrTitle);
        });
        input.Press(VK_RETURN);
    });
    GrooveQuantizeParams params;
    ASSERT_EQ(IDOK, AskGrooveQuantize(&params));
    EXPECT_EQ(0, input.Stalls());
    ASSERT_NE(nullptr, params.pGroove);
    EXPECT_EQ(33, params.pGroove->PointCount);
    EXPECT_EQ(WinPath(other), CString(GetAppConfig()->GetGrvFilesFolder()->GetPath()));
    stored.Load();
    EXPECT_EQ(storedPath, CString(stored.GetPath())) << "the stored folder stays";
}

// An empty groove folder: both lists stay empty and the sheet's OK and "Def&ine..." are
// disabled, so that no run starts without a groove.
TEST_F(GrooveDialogs, AnEmptyFolderDisablesOkAndDefine)
{
    const fs::path empty = m_dir / "Empty";
    fs::create_directories(empty);
    GetAppConfig()->GetGrvFilesFolder()->SetPath(WinPath(empty), FALSE);
    SyntheticInput input;
    input.Do([&] {
        HWND hPage = FindPage();
        ASSERT_NE(nullptr, hPage);
        EXPECT_EQ(0, ::SendDlgItemMessage(hPage, IDC_GQ_FILE, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(0, ::SendDlgItemMessage(hPage, IDC_GQ_GROOVE, CB_GETCOUNT, 0, 0));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(::GetParent(hPage), IDOK)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_GQ_DEFINE)));
        input.Press(VK_ESCAPE);
    });
    GrooveQuantizeParams params;
    EXPECT_EQ(IDCANCEL, AskGrooveQuantize(&params));
    EXPECT_EQ(0, input.Stalls());
}
