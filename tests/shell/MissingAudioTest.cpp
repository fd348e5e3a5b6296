// Missing audio, driven through the dialogs' controls with the application started: the search
// of the drives (where it starts, what it never enters, what it lists, how it stops), and the
// missing-file handler's answers (skip, skip all, the questions, a file where it was expected,
// a copy that would replace another file, the automatic answers and their limits).

#include "CMissingAudioDlg.h"
#include "CMissingFileHandler.h"
#include "CSearchMissingAudioDlg.h"
#include "CTransport.h"
#include "IAudDocument.h"
#include "LoopWave.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace missingtest
{
    std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A short stereo wave whose samples start at nSeed.
    std::string WaveBytes(int nSeed, int nFrames = 64)
    {
        std::vector<int16_t> samples(2 * static_cast<size_t>(nFrames));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(nSeed + static_cast<int>(i));
        return LoopWaveBytes(samples, 0);
    }

    void Write(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    CString TextOf(HWND hWnd)
    {
        WCHAR sz[512] = {};
        ::GetWindowText(hWnd, sz, 512);
        return CString(sz);
    }

    // The dialog's child that holds the control (the file dialog's panel).
    HWND ChildHolding(HWND hDialog, int nId)
    {
        for (HWND h = ::GetWindow(hDialog, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
            if (::GetDlgItem(h, nId))
                return h;
        return nullptr;
    }

    // The project as the audio layer sees it: its audio folder.
    class CTestDocument : public IAudDocument
    {
    public:
        explicit CTestDocument(const CString& folder) : m_folder(folder) {}
        BOOL IsOutsideAudioFolder(LPCWSTR) override { return FALSE; }
        HRESULT MakeAudioFilePath(LPCWSTR, LPWSTR, int) override { return E_NOTIMPL; }
        LPCWSTR GetAudioFolder() override { return m_folder; }
        int GetAudioBitDepth() override { return 16; }
        int GetAudioSampleRate() override { return 44100; }

    private:
        CString m_folder;
    };

    // The application started with its drives under a scratch folder of this test program: D:
    // (each test in a folder of its own), and the user's cache folder inside D:. The search
    // starts at D: unless a test says otherwise.
    class MissingAudio : public shelltest::ShellStartup
    {
    protected:
        static std::string DrivesFolder()
        {
            static const std::string s_folder = TestEnvironment::ScratchDir() + "/missing-drives";
            return s_folder;
        }

        void SetUp() override
        {
            ShellStartup::SetUp();
            static int s_nTest = 0;
            m_nTest = ++s_nTest;
            std::filesystem::create_directories(DrivesFolder() + "/d/cache");
            ::setenv("MORVANE_DRIVES", DrivesFolder().c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (DrivesFolder() + "/d/cache").c_str(), 1);
            m_test = DrivesFolder() + "/d/t" + std::to_string(m_nTest);
            std::filesystem::create_directories(m_test);
            Setting(u"DriveScanStart", u"3", u"LocateMissingAudio");
            ASSERT_TRUE(Start(u""));
            CMissingAudioDlg::SetRememberedChoice(CMissingAudioDlg::IDC_MOVE);
        }

        void TearDown() override
        {
            ShellStartup::TearDown();
            ::unsetenv("MORVANE_DRIVES");
            ::unsetenv("XDG_CACHE_HOME");
        }

        CString Win(const std::string& host) const { return CString(WindowsPathFromHost(host.c_str()).c_str()); }
        // A name no other test of this program uses (the drives are shared).
        std::string Unique(const char* pszName) const { return "t" + std::to_string(m_nTest) + pszName; }

        // The handler asked about the missing path with the script given; its answer.
        HRESULT Resolve(const CString& missing, const CString& audioFolder, SyntheticInput& input, CString* pPath,
                        int* pnAnswer, BOOL bNewBatch = TRUE)
        {
            CTestDocument document(audioFolder);
            WCHAR szPath[MAX_PATH] = {};
            std::char_traits<WCHAR>::copy(szPath, missing.GetString(), static_cast<size_t>(missing.GetLength()) + 1);
            IAudMissingFile* pHandler = GetTransport()->GetMissingFileHandler();
            EXPECT_NE(nullptr, pHandler) << "the application installed its handler";
            if (!pHandler)
                return E_UNEXPECTED;
            const HRESULT hr = pHandler->Resolve(&document, szPath, pnAnswer, bNewBatch);
            input.Run();
            EXPECT_EQ(0, input.Stalls());
            *pPath = szPath;
            return hr;
        }

        // The file dialog on top, checked.
        static HWND FileDialog()
        {
            HWND hDialog = ::GetActiveWindow();
            EXPECT_EQ(CString(u"Find Missing Audio"), TextOf(hDialog));
            return hDialog;
        }

        // Types a path into the file dialog's name box and presses Enter.
        static void Choose(SyntheticInput& input, const CString& path, int nRadio)
        {
            input.After(20).Do([path, nRadio] {
                HWND hDialog = FileDialog();
                HWND hPanel = ChildHolding(hDialog, CMissingAudioDlg::IDC_SEARCH);
                ASSERT_NE(nullptr, hPanel);
                ::SendDlgItemMessage(hPanel, nRadio, BM_CLICK, 0, 0);
                ::SetDlgItemText(hDialog, cmb13, path);
            });
            input.Press(VK_RETURN);
        }

        int m_nTest = 0;
        std::string m_test;   // this test's folder on D:
    };
}

using namespace missingtest;

// The search lists each file of the name once with its folder, from the drive the settings
// name: never through a link (a loop here), never in the cache folder, never on a memory or
// kernel file system, never in a folder it cannot read; it stops when asked, with the dialog
// still open; OK hands back the folder of the one selected match, else nothing.
TEST_F(MissingAudio, TheSearchListsEachMatchOnceFromTheSetDriveAndLeavesOutWhatItMustNotEnter)
{
    const std::string name = Unique("Take.wav");
    Write(m_test + "/songs/deep/" + name, WaveBytes(1));
    Write(m_test + "/other/" + name, WaveBytes(2));
    std::filesystem::create_directory_symlink(m_test, m_test + "/songs/loop");
    Write(DrivesFolder() + "/d/cache/web/" + name, WaveBytes(3));
    Write(DrivesFolder() + "/a/" + name, WaveBytes(4));
    const bool bShm = std::filesystem::is_directory("/dev/shm");
    const std::string shm = "/dev/shm/morvane-" + std::to_string(::getpid());
    if (bShm)
    {
        Write(shm + "/" + name, WaveBytes(5));
        std::filesystem::remove(DrivesFolder() + "/m");
        std::filesystem::create_directory_symlink(shm, DrivesFolder() + "/m");
    }
    const bool bLocked = ::geteuid() != 0;   // the superuser reads every folder
    if (bLocked)
    {
        Write(m_test + "/locked/" + name, WaveBytes(6));
        std::filesystem::permissions(m_test + "/locked", std::filesystem::perms::none);
    }

    // Each start: the folders listed (column 1), the name in column 0.
    // bStopAtFirst: Stop is pressed once the first match is listed (a scan from A goes on to C:,
    // the machine's root).
    auto search = [&](LPCWSTR pszStart, std::vector<CString>* pFolders, CString* pChosen, int nSelect, bool bStopAtFirst = false) {
        Setting(u"DriveScanStart", pszStart, u"LocateMissingAudio");
        CSearchMissingAudioDlg dlg(m_pApp->m_pMainWnd);
        dlg.SetFileName(CString(name.c_str()));
        SyntheticInput input;
        input.After(20).Do([&] {
            HWND h = dlg.m_hWnd;
            if (bStopAtFirst)
            {
                ASSERT_TRUE(Waits::Until([&] {
                    HeadlessPumpMessages();
                    return !dlg.IsSearching() || ::SendDlgItemMessage(h, CSearchMissingAudioDlg::IDC_RESULTS, LVM_GETITEMCOUNT, 0, 0) > 0;
                }));
                ::SendDlgItemMessage(h, IDCANCEL, BM_CLICK, 0, 0);
            }
            ASSERT_TRUE(Waits::Until([&] {
                HeadlessPumpMessages();
                return !dlg.IsSearching();
            }));
            EXPECT_EQ(CString(u"Cancel"), TextOf(::GetDlgItem(h, IDCANCEL)));
            EXPECT_EQ(CString(name.c_str()), TextOf(::GetDlgItem(h, CSearchMissingAudioDlg::IDC_PATH)));
            HWND hList = ::GetDlgItem(h, CSearchMissingAudioDlg::IDC_RESULTS);
            const int nCount = static_cast<int>(::SendMessage(hList, LVM_GETITEMCOUNT, 0, 0));
            EXPECT_EQ(nCount > 0, ::IsWindowEnabled(::GetDlgItem(h, IDOK)) != FALSE);
            auto* pList = static_cast<CListCtrl*>(CWnd::FromHandle(hList));
            for (int i = 0; i < nCount; ++i)
            {
                EXPECT_EQ(CString(name.c_str()), pList->GetItemText(i, 0));
                pFolders->push_back(pList->GetItemText(i, 1));
            }
            if (nCount > 0)
                EXPECT_EQ(0, pList->GetNextItem(-1, LVNI_SELECTED)) << "the first match is selected";
            // nSelect: -1 none, 2 two, else that one.
            pList->SetItemState(-1, 0, LVIS_SELECTED);
            if (nSelect == 2 && nCount >= 2)
            {
                pList->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                pList->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
            }
            else if (nSelect >= 0 && nSelect < nCount)
            {
                pList->SetItemState(nSelect, LVIS_SELECTED, LVIS_SELECTED);
            }
            ::SendDlgItemMessage(h, nCount > 0 ? IDOK : IDCANCEL, BM_CLICK, 0, 0);
        });
        const INT_PTR nResult = dlg.DoModal();
        input.Run();
        EXPECT_EQ(0, input.Stalls());
        *pChosen = dlg.GetChosenPath();
        return nResult;
    };

    const CString songs = Win(m_test + "/songs/deep");
    const CString other = Win(m_test + "/other");
    std::vector<CString> folders;
    CString chosen;
    EXPECT_EQ(IDOK, search(u"3", &folders, &chosen, 1));
    EXPECT_EQ((std::vector<CString>{other, songs}), folders) << "D: only, each folder once, in the drive's order";
    EXPECT_EQ(songs, chosen);

    // From A (also below 0): A: first. OK with none or two selected hands back nothing.
    for (LPCWSTR pszStart : {u"0", u"-4"})
    {
        folders.clear();
        SCOPED_TRACE(std::string(pszStart, pszStart + std::char_traits<char16_t>::length(pszStart)));
        EXPECT_EQ(IDOK, search(pszStart, &folders, &chosen, pszStart[0] == u'0' ? -1 : 2, true));
        ASSERT_FALSE(folders.empty());
        EXPECT_EQ(CString(u"A:\\"), folders[0]);
        EXPECT_TRUE(chosen.IsEmpty());
    }
    // 26 and above: nothing is searched; the dialog shows the empty list at once.
    folders.clear();
    EXPECT_EQ(IDCANCEL, search(u"26", &folders, &chosen, 0));
    EXPECT_TRUE(folders.empty());

    if (bLocked)
        std::filesystem::permissions(m_test + "/locked", std::filesystem::perms::owner_all);
    if (bShm)
        std::filesystem::remove_all(shm);
}

// A search of the machine's root (C:) stops when Cancel or Enter is pressed during it: the
// dialog stays open until the worker has stopped and given the buttons back; then Cancel closes
// it.
TEST_F(MissingAudio, CancelDuringASearchOnlyStopsIt)
{
    Setting(u"DriveScanStart", u"2", u"LocateMissingAudio");
    CSearchMissingAudioDlg dlg(m_pApp->m_pMainWnd);
    dlg.SetFileName(u"no such file anywhere.wav");
    BOOL bWasSearching = FALSE;
    BOOL bOpenAfterStop = FALSE;
    SyntheticInput input;
    input.Do([&] {
        HWND h = dlg.m_hWnd;
        bWasSearching = dlg.IsSearching();
        EXPECT_EQ(CString(u"Stop"), TextOf(::GetDlgItem(h, IDCANCEL)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, IDOK)));
        ::SendMessage(h, WM_COMMAND, IDOK, 0);       // Enter
        ::SendMessage(h, WM_COMMAND, IDCANCEL, 0);   // Escape, the Stop button
        ::SendMessage(h, WM_CLOSE, 0, 0);            // the close box
        bOpenAfterStop = ::IsWindow(h) && ::IsWindowVisible(h);
        ASSERT_TRUE(Waits::Until([&] {
            HeadlessPumpMessages();
            return !dlg.IsSearching();
        }));
        EXPECT_EQ(CString(u"Cancel"), TextOf(::GetDlgItem(h, IDCANCEL)));
        ::SendDlgItemMessage(h, IDCANCEL, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    input.Run();
    EXPECT_EQ(0, input.Stalls());
    EXPECT_TRUE(bWasSearching) << "the root of the machine takes longer than the first idle moment";
    EXPECT_TRUE(bOpenAfterStop);
    EXPECT_EQ(nullptr, dlg.GetSearchThread()) << "the worker was joined";
}

// "S&kip" answers 1 and "Skip &All" 2, the path unchanged.
TEST_F(MissingAudio, SkipAndSkipAllAnswerOneAndTwo)
{
    const CString missing = Win(m_test + "/gone/" + Unique("a.wav"));
    for (int nCase = 0; nCase < 2; ++nCase)
    {
        SyntheticInput input;
        input.After(20).Do([nCase] {
            HWND hDialog = FileDialog();
            EXPECT_EQ(CString(u"S&kip"), TextOf(::GetDlgItem(hDialog, IDCANCEL)));
            HWND hPanel = ChildHolding(hDialog, CMissingAudioDlg::IDC_SKIP_ALL);
            ASSERT_NE(nullptr, hPanel);
            EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(hPanel, CMissingAudioDlg::IDC_MOVE)) << "the remembered choice";
            if (nCase == 1)
                ::SendDlgItemMessage(hPanel, CMissingAudioDlg::IDC_SKIP_ALL, BM_CLICK, 0, 0);
        });
        if (nCase == 0)
            input.Press(VK_ESCAPE);
        CString path;
        int nAnswer = -1;
        EXPECT_EQ(S_FALSE, Resolve(missing, Win(m_test + "/Song Audio"), input, &path, &nAnswer)) << nCase;
        EXPECT_EQ(nCase == 0 ? 1 : 2, nAnswer);
        EXPECT_EQ(missing, path);
    }
}

// The questions: a file of another name (Cancel keeps the dialog open, OK takes it) and a move
// (Cancel keeps the dialog open, OK moves it into the audio folder); a file in the folder where
// the missing one was expected is taken as it is (4), nothing moved.
TEST_F(MissingAudio, TheQuestionsGuardAnotherNameAndAMove)
{
    const std::string found = m_test + "/found/" + Unique("a.wav");
    const std::string other = m_test + "/found/" + Unique("other.wav");
    Write(found, WaveBytes(10));
    Write(other, WaveBytes(20));
    const CString missing = Win(m_test + "/gone/" + Unique("a.wav"));
    const std::string audio = m_test + "/Song Audio";

    // Another name, referenced where it is: asked; Cancel, then OK.
    {
        SyntheticInput input;
        HeadlessQueueMessageBoxAnswer(IDCANCEL);
        Choose(input, Win(other), CMissingAudioDlg::IDC_REFERENCE);
        input.After(20).Do([] {
            EXPECT_EQ(CString(u"Find Missing Audio"), TextOf(::GetActiveWindow())) << "still open";
            HeadlessQueueMessageBoxAnswer(IDOK);
        });
        input.Press(VK_RETURN);
        CString path;
        int nAnswer = -1;
        EXPECT_EQ(S_OK, Resolve(missing, Win(audio), input, &path, &nAnswer));
        EXPECT_EQ(3, nAnswer);
        EXPECT_EQ(Win(other), path);
        const WCHAR* pszText = nullptr;
        const WCHAR* pszCaption = nullptr;
        UINT uType = 0;
        HeadlessLastMessageBox(&pszText, &pszCaption, &uType);
        EXPECT_EQ(CString(u"Possible File Mismatch"), CString(pszCaption));
        EXPECT_EQ(CMissingAudioDlg::IDC_REFERENCE, CMissingAudioDlg::GetRememberedChoice());
    }
    // A move: confirmed (Cancel, then OK), then moved.
    {
        SyntheticInput input;
        HeadlessQueueMessageBoxAnswer(IDCANCEL);
        Choose(input, Win(found), CMissingAudioDlg::IDC_MOVE);
        input.After(20).Do([] {
            EXPECT_EQ(CString(u"Find Missing Audio"), TextOf(::GetActiveWindow())) << "still open";
            HeadlessQueueMessageBoxAnswer(IDOK);
        });
        input.Press(VK_RETURN);
        CString path;
        int nAnswer = -1;
        EXPECT_EQ(S_OK, Resolve(missing, Win(audio), input, &path, &nAnswer));
        EXPECT_EQ(0, nAnswer);
        EXPECT_EQ(Win(audio + "/" + Unique("a.wav")), path);
        const WCHAR* pszText = nullptr;
        const WCHAR* pszCaption = nullptr;
        UINT uType = 0;
        HeadlessLastMessageBox(&pszText, &pszCaption, &uType);
        EXPECT_EQ(CString(u"Confirmation"), CString(pszCaption));
        EXPECT_FALSE(std::filesystem::exists(found));
        EXPECT_EQ(WaveBytes(10), ReadAll(audio + "/" + Unique("a.wav")));
    }
    // In the folder where it was expected, under another name: 4, nothing moved.
    {
        const std::string expected = m_test + "/gone/" + Unique("renamed.wav");
        Write(expected, WaveBytes(30));
        SyntheticInput input;
        HeadlessQueueMessageBoxAnswer(IDOK);
        Choose(input, Win(expected), CMissingAudioDlg::IDC_MOVE);
        CString path;
        int nAnswer = -1;
        EXPECT_EQ(S_OK, Resolve(missing, Win(audio), input, &path, &nAnswer));
        EXPECT_EQ(4, nAnswer);
        EXPECT_EQ(Win(expected), path);
        EXPECT_TRUE(std::filesystem::exists(expected));
    }
}

// A copy never replaces another file of that name in the audio folder: it fails with the
// message, both files stay as they were and the located one is used where it is (3); the
// automatic answers then stop for the load. A copy of a file that lies in the audio folder
// already does nothing.
TEST_F(MissingAudio, ACopyOntoAnotherFileOfThatNameKeepsBothAndUsesTheFileInPlace)
{
    const std::string audio = m_test + "/Song Audio";
    const std::string name = Unique("a.wav");
    Write(audio + "/" + name, WaveBytes(100));
    Write(m_test + "/found/" + name, WaveBytes(200));
    Write(m_test + "/found/" + Unique("b.wav"), WaveBytes(300));
    SyntheticInput input;
    Choose(input, Win(m_test + "/found/" + name), CMissingAudioDlg::IDC_COPY);
    CString path;
    int nAnswer = -1;
    EXPECT_EQ(E_FAIL, Resolve(Win(m_test + "/gone/" + name), Win(audio), input, &path, &nAnswer));
    EXPECT_EQ(3, nAnswer);
    EXPECT_EQ(Win(m_test + "/found/" + name), path);
    EXPECT_EQ(WaveBytes(100), ReadAll(audio + "/" + name));
    EXPECT_EQ(WaveBytes(200), ReadAll(m_test + "/found/" + name));
    EXPECT_EQ(CString(u"Copy File to '") + Win(audio + "/" + name) + CString(u"' failed. File will be used in-place."),
              shelltest::LastMessageBoxText());
    EXPECT_TRUE(CMissingFileHandler::GetLastLocatedPath().IsEmpty());

    CString same;
    EXPECT_EQ(S_OK, CMissingFileHandler::MoveOrCopyToAudioFolder(Win(audio + "/" + name), Win(audio), FALSE, &same));
    EXPECT_EQ(Win(audio + "/" + name), same);
}

// After a file was located and copied, a missing file of another plain name in the same folder
// resolves without a dialog; a name that is a folder there, ".." or a name with a folder in it
// is asked about (here skipped).
TEST_F(MissingAudio, OnlyAPlainNameOfAnExistingFileResolvesWithoutADialog)
{
    const std::string audio = m_test + "/Song Audio";
    const std::string found = m_test + "/found";
    Write(found + "/" + Unique("a.wav"), WaveBytes(1));
    Write(found + "/" + Unique("b.wav"), WaveBytes(2));
    std::filesystem::create_directories(found + "/" + Unique("dir.wav"));
    {
        SyntheticInput input;
        Choose(input, Win(found + "/" + Unique("a.wav")), CMissingAudioDlg::IDC_COPY);
        CString path;
        int nAnswer = -1;
        ASSERT_EQ(S_OK, Resolve(Win(m_test + "/gone/" + Unique("a.wav")), Win(audio), input, &path, &nAnswer));
        EXPECT_EQ(0, nAnswer);
    }
    {
        SyntheticInput input;
        CString path;
        int nAnswer = -1;
        EXPECT_EQ(S_OK, Resolve(Win(m_test + "/gone/" + Unique("b.wav")), Win(audio), input, &path, &nAnswer, FALSE));
        EXPECT_EQ(0, nAnswer);
        EXPECT_EQ(Win(audio + "/" + Unique("b.wav")), path);
        EXPECT_EQ(WaveBytes(2), ReadAll(audio + "/" + Unique("b.wav")));
    }
    for (const CString& missing : {Win(m_test + "/gone/" + Unique("dir.wav")), Win(m_test + "/gone") + CString(u"\\.."),
                                   Win(m_test + "/gone") + CString(u"\\")})
    {
        SyntheticInput input;
        input.After(20).Do([] { FileDialog(); });
        input.Press(VK_ESCAPE);
        CString path;
        int nAnswer = -1;
        EXPECT_EQ(S_FALSE, Resolve(missing, Win(audio), input, &path, &nAnswer, FALSE)) << std::string(HostPathFromWindows(missing));
        EXPECT_EQ(1, nAnswer);
    }
    EXPECT_TRUE(std::filesystem::is_directory(found + "/" + Unique("dir.wav"))) << "no folder is ever copied";
    EXPECT_FALSE(std::filesystem::exists(audio + "/" + Unique("dir.wav")));
}
