// Missing audio, driven through the dialogs' controls with the application started: the search
// of the drives (where it starts, what it never enters, what it lists, how it stops), and the
// missing-file handler's answers (skip, skip all, the questions, a file where it was expected,
// a copy that would replace another file, the automatic answers and their limits).

#include "CAppConfig.h"
#include "CardEndpoint.h"
#include "CMidiDoc.h"
#include "CMissingAudioDlg.h"
#include "CMissingFileHandler.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CSearchMissingAudioDlg.h"
#include "CTransport.h"
#include "CVirtualSoundCard.h"
#include "CWDMAudio.h"
#include "DialogLabels.h"
#include "EngineTestSupport.h"
#include "IAudDocument.h"
#include "LoopWave.h"
#include "ReferencePicture.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "VirtualCardRegistry.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

    std::string Narrow(const CString& text)
    {
        std::string out;
        for (int i = 0; i < text.GetLength(); ++i)
            out.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
        return out;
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
            ASSERT_NO_FATAL_FAILURE(StartApplication());
            CMissingAudioDlg::SetRememberedChoice(CMissingAudioDlg::IDC_MOVE);
        }

        virtual void StartApplication() { ASSERT_TRUE(Start(u"")); }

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
            if (nSelect == 1)
            {
                HeadlessPumpMessages();
                const std::string png = PicturePath("SearchForMissingAudio");
                EXPECT_EQ(S_OK, HeadlessSaveWindowPng(h, png.c_str()));
                EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(h));
            }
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
            {
                EXPECT_EQ(0, pList->GetNextItem(-1, LVNI_SELECTED)) << "the first match is selected";
            }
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
            // "Skip All" and "Search..." keep to the left edge of the dialog's OK button.
            RECT ok, skipAll, search;
            ::GetWindowRect(::GetDlgItem(hDialog, IDOK), &ok);
            ::GetWindowRect(::GetDlgItem(hPanel, CMissingAudioDlg::IDC_SKIP_ALL), &skipAll);
            ::GetWindowRect(::GetDlgItem(hPanel, CMissingAudioDlg::IDC_SEARCH), &search);
            EXPECT_EQ(ok.left, skipAll.left);
            EXPECT_EQ(ok.left, search.left);
            if (nCase == 0)
            {
                HeadlessPumpMessages();
                const std::string png = PicturePath("FindMissingAudio");
                EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hDialog, png.c_str()));
                EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(hDialog));
            }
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

namespace missingtest
{
    // The application on a virtual card of the kernel-streaming model ("Speakers", 44,100 Hz
    // stereo 16-bit) that renders only when the test runs its buffers.
    class MissingAudioOnACard : public MissingAudio
    {
    protected:
        void StartApplication() override
        {
            m_card.SetClock(CVirtualSoundCard::kOnDemand);
            m_card.AddOutput(enginetest::Endpoint(u"Speakers"));
            m_card.AddInput(enginetest::Endpoint(u"Line In"));
            InstallVirtualCard(kVirtualCardWdm, &m_card);
            GetAppConfig()->SetDriverType(kDriverWdm);
            {
                CWDMAudio wdm(nullptr, GetAppConfig());
                ASSERT_EQ(S_OK, wdm.Initialize());
                ASSERT_EQ(S_OK, wdm.Profile());
            }
            ASSERT_TRUE(Start(u""));
            if (!GetTransport()->IsDeviceOpen())
                GetTransport()->UpdateEngine();
            ASSERT_TRUE(GetTransport()->IsDeviceOpen());
            m_card.PlayIntoMemory(1 << 24);
        }

        void TearDown() override
        {
            if (m_pApp)
            {
                GetTransport()->Stop();
                Exit();
            }
            InstallVirtualCard(kVirtualCardWdm, nullptr);
            MissingAudio::TearDown();
        }

        // What the card plays of the song's first frames, from its start.
        std::vector<BYTE> Play(LONG lFrames)
        {
            CTransport* pTransport = GetTransport();
            EXPECT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
            const LONG lBuffer = pTransport->GetBufferFrames();
            EXPECT_GT(lBuffer, 0);
            if (lBuffer <= 0)
                return {};
            m_card.TakePlayed();
            EXPECT_EQ(S_OK, pTransport->Play());
            const LONG lBuffers = (lFrames + lBuffer - 1) / lBuffer + enginetest::kWdmPrerollBuffers;
            EXPECT_EQ(lBuffers, m_card.RunBuffers(lBuffers));
            EXPECT_EQ(S_OK, pTransport->Stop());
            return m_card.TakePlayed();
        }

        CVirtualSoundCard m_card;
    };
}

// The program writes a project with three waves in its audio folder; the folder is moved to
// another drive, beside a link that loops back and under the user's cache folder a copy. Opening
// the project asks once: Search finds the folder, Copy is chosen, and the other two files
// resolve without asking. The three land in the project's audio folder, the project refers to
// them there, and the song plays them on the card sample for sample.
TEST_F(MissingAudioOnACard, AMovedAudioFolderIsFoundOnceCopiedBackAndPlaysAsBefore)
{
    constexpr int kFrames = 4410;
    const std::string src = m_hostFolder + "/src";
    std::vector<std::string> bytes;
    for (int i = 0; i < 3; ++i)
    {
        bytes.push_back(WaveBytes(1000 * (i + 1), kFrames));
        const std::string path = src + "/" + Unique("clip") + std::to_string(i) + ".wav";
        Write(path, bytes.back());
        ASSERT_TRUE(SUCCEEDED(m_pApp->GetOpenDocument()->ImportFile(Win(path), 0, FALSE, FALSE))) << i;
    }
    const std::string song = m_hostFolder + "/proj/Song.mvp";
    const std::string audio = m_hostFolder + "/proj/Song Audio";
    std::filesystem::create_directories(m_hostFolder + "/proj");
    ASSERT_TRUE(m_pApp->GetOpenDocument()->DoSave(Win(song), TRUE));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(audio))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(3u, names.size()) << "the three waves in the project's audio folder";

    CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
    m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
    const std::string moved = m_test + "/elsewhere/Song Audio";
    std::filesystem::create_directories(m_test + "/elsewhere");
    std::filesystem::rename(audio, moved);
    std::filesystem::create_directory_symlink(m_test, m_test + "/elsewhere/loop");
    for (const std::string& name : names)
        std::filesystem::copy_file(moved + "/" + name, DrivesFolder() + "/d/cache/" + name);

    int nAsked = 0;
    CString missingName;
    SyntheticInput input;
    input.After(20).Do([&] {
        ++nAsked;
        HWND hDialog = FileDialog();
        HWND hPanel = ChildHolding(hDialog, CMissingAudioDlg::IDC_SEARCH);
        ASSERT_NE(nullptr, hPanel);
        ::SendDlgItemMessage(hPanel, CMissingAudioDlg::IDC_COPY, BM_CLICK, 0, 0);
        missingName = TextOf(::GetDlgItem(hDialog, cmb13));
        missingName = missingName.Mid(missingName.ReverseFind(u'\\') + 1);
        ::PostMessage(::GetDlgItem(hPanel, CMissingAudioDlg::IDC_SEARCH), BM_CLICK, 0, 0);
    });
    input.After(20).Do([&] {
        HWND hSearch = ::GetActiveWindow();
        ASSERT_EQ(CString(u"Search for Missing Audio"), TextOf(hSearch));
        auto* pSearch = dynamic_cast<CSearchMissingAudioDlg*>(CWnd::FromHandlePermanent(hSearch));
        ASSERT_NE(nullptr, pSearch);
        ASSERT_TRUE(Waits::Until([&] {
            HeadlessPumpMessages();
            return !pSearch->IsSearching();
        }));
        HWND hList = ::GetDlgItem(hSearch, CSearchMissingAudioDlg::IDC_RESULTS);
        auto* pList = static_cast<CListCtrl*>(CWnd::FromHandle(hList));
        ASSERT_EQ(1, pList->GetItemCount()) << "once, not through the loop, not in the cache";
        EXPECT_EQ(Narrow(missingName), Narrow(pList->GetItemText(0, 0)));
        EXPECT_EQ(Narrow(Win(moved)), Narrow(pList->GetItemText(0, 1)));
        ::PostMessage(::GetDlgItem(hSearch, IDOK), BM_CLICK, 0, 0);
    });
    input.After(20).Do([&] {
        HWND hDialog = FileDialog();
        EXPECT_EQ(Narrow(missingName), Narrow(TextOf(::GetDlgItem(hDialog, cmb13)))) << "the name is back after the move to the folder";
        WCHAR szFolder[MAX_PATH] = {};
        ::SendMessage(hDialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(szFolder));
        EXPECT_EQ(Win(moved), CString(szFolder));
    });
    input.Press(VK_RETURN);
    // A further question (there must be none) is counted and skipped, so the load ends.
    std::vector<CString> further;
    for (int i = 0; i < 4; ++i)
    {
        input.After(500).Do([&] {
            HWND hDialog = ::GetActiveWindow();
            if (TextOf(hDialog) != u"Find Missing Audio")
                return;
            further.push_back(TextOf(::GetDlgItem(hDialog, cmb13)));
            ::PostMessage(hDialog, WM_COMMAND, IDCANCEL, 0);
        });
    }
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(Win(song)));
    input.Run();
    EXPECT_EQ(0, input.Stalls());
    EXPECT_EQ(1, nAsked);
    EXPECT_TRUE(further.empty()) << "asked again about " << (further.empty() ? std::string() : HostPathFromWindows(further[0]));

    // The project's audio folder as the loaded document names it.
    CMidiDoc* pModel = m_pApp->GetOpenDocument()->GetMidiDoc();
    const std::string audioNow = HostPathFromWindows(pModel->GetProjectPath());
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_TRUE(ReadAll(moved + "/" + names[i]) == ReadAll(audioNow + "/" + names[i])) << names[i];
        EXPECT_TRUE(std::filesystem::exists(moved + "/" + names[i])) << "copied, not moved";
    }
    std::vector<CString> refs;
    ASSERT_TRUE(SUCCEEDED(pModel->GatherAudioFileRefs(&refs)));
    ASSERT_EQ(3u, refs.size());
    for (const CString& ref : refs)
        EXPECT_EQ(audioNow, std::filesystem::path(HostPathFromWindows(ref)).parent_path().string());
    // The three clips from the song's start, summed (unity gain, centred), within the output's
    // triangular dither (two steps); then silence.
    const std::vector<BYTE> played = Play(2 * kFrames);
    const size_t nPreroll = static_cast<size_t>(enginetest::kWdmPrerollBuffers) * GetTransport()->GetBufferFrames() * 2;
    ASSERT_GE(played.size() / 2, nPreroll + 4 * static_cast<size_t>(kFrames));
    const auto* pSamples = reinterpret_cast<const int16_t*>(played.data()) + nPreroll;
    int nWorst = 0;
    for (int i = 0; i < 4 * kFrames; ++i)
    {
        const int nExpected = i < 2 * kFrames ? 6000 + 3 * i : 0;
        nWorst = std::max(nWorst, std::abs(pSamples[i] - nExpected));
    }
    EXPECT_LE(nWorst, 2) << "every frame of the three clips in place (a frame off would be 6 away)";
}

// Not a test by itself: the display test of missing audio runs it to have a project with three
// waves in its audio folder ("Song.mvp" and "Song Audio" in the host folder that
// MORVANE_MISSING_AUDIO_PROJECT names).
TEST_F(MissingAudio, DISABLED_WriteAProjectWithThreeWaves)
{
    const char* pszFolder = std::getenv("MORVANE_MISSING_AUDIO_PROJECT");
    ASSERT_NE(nullptr, pszFolder);
    const std::string folder = pszFolder;
    for (int i = 0; i < 3; ++i)
    {
        const std::string path = folder + "/src/clip" + std::to_string(i) + ".wav";
        Write(path, WaveBytes(1000 * (i + 1), 4410));
        ASSERT_TRUE(SUCCEEDED(m_pApp->GetOpenDocument()->ImportFile(Win(path), 0, FALSE, FALSE))) << i;
    }
    ASSERT_TRUE(m_pApp->GetOpenDocument()->DoSave(Win(folder + "/Song.mvp"), TRUE));
    std::filesystem::remove_all(folder + "/src");
}
