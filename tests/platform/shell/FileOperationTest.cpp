// Copying and moving files: one or several destinations, folders made on the way, the user's
// answers, the progress window and its Cancel, and failures that leave no partial file.

#include "ShellFileOperation.h"

#include "FullDisk.h"
#include "Headless.h"
#include "PathApi.h"
#include "TestEnvironment.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    // Each test gets a scratch folder of its own, and the helpers take names relative to it. The
    // progress hook and the piece size are set outside the object and would outlast a test, so
    // TearDown sets both back.
    class FileOperationTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Static, because gtest builds a new fixture object for each test. The count goes on
            // across them and gives fileop-1, fileop-2 and so on.
            static int s_nRun = 0;
            m_root = TestEnvironment::ScratchDir() + "/fileop-" + std::to_string(++s_nRun);
            fs::create_directories(m_root);
        }

        void TearDown() override
        {
            // The hooks capture local variables of the test by reference. One left in place would
            // use them after the test has returned.
            SetFileOperationProgressHook(nullptr);
            SetFileOperationPieceBytes(0);
        }

        // Makes the parent folders and replaces a file that is already there. The stream is a
        // temporary, so the file is closed when the statement ends.
        void Write(const std::string& relative, const std::string& bytes)
        {
            fs::create_directories(fs::path(m_root + "/" + relative).parent_path());
            std::ofstream(m_root + "/" + relative, std::ios::binary) << bytes;
        }

        std::string Read(const std::string& relative)
        {
            std::ifstream in(m_root + "/" + relative, std::ios::binary);
            // Tells a file that is not there from an empty one, which would read as "".
            if (!in)
                return "<missing>";
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }

        bool Exists(const std::string& relative) { return fs::exists(m_root + "/" + relative); }

        // The program-form path of a scratch file.
        std::u16string P(const std::string& relative)
        {
            // An empty name gives the scratch folder itself, without a slash at the end.
            return WindowsPathFromHost((m_root + (relative.empty() ? "" : "/" + relative)).c_str());
        }

        // A NUL-separated list ended by one more NUL.
        std::u16string List(const std::vector<std::string>& relatives)
        {
            std::u16string list;
            for (const auto& r : relatives)
            {
                list += P(r);
                // The NULs have to be pushed as characters, since appending a C string would stop
                // at the first one. Two names A and B give A, NUL, B, NUL, NUL.
                list.push_back(0);
            }
            list.push_back(0);
            return list;
        }

        // Names left in a folder that no caller asked for (the copies' scratch files).
        int Leftovers(const std::string& relative, const std::vector<std::string>& expected)
        {
            // Looks at this folder only, not below it, and counts the names that are not expected.
            // An expected name that is missing does not count, so tests check for that separately.
            // The folder must exist, or the iterator throws.
            int n = 0;
            for (const auto& entry : fs::directory_iterator(m_root + "/" + relative))
            {
                const std::string name = entry.path().filename().string();
                n += std::find(expected.begin(), expected.end(), name) == expected.end() ? 1 : 0;
            }
            return n;
        }

        int Run(UINT wFunc, const std::u16string& from, const std::u16string& to, FILEOP_FLAGS flags,
                BOOL* pbAborted = nullptr, HWND hOwner = nullptr, LPCWSTR pszTitle = nullptr)
        {
            // Starts zeroed, so the abort flag is FALSE unless the operation sets it. The strings
            // are passed as they are: callers must already have ended each list with its second
            // NUL.
            SHFILEOPSTRUCT op{};
            op.hwnd = hOwner;
            op.wFunc = wFunc;
            op.pFrom = from.c_str();
            op.pTo = to.c_str();
            op.fFlags = flags;
            op.lpszProgressTitle = pszTitle;
            const int nResult = SHFileOperation(&op);
            if (pbAborted)
                *pbAborted = op.fAnyOperationsAborted;
            return nResult;
        }

        static std::u16string LastMessage()
        {
            // The pointers stay null if there has been no message box, and that gives an empty
            // string. The text is that of the latest box, which may come from an earlier
            // operation.
            const WCHAR* pszText = nullptr;
            const WCHAR* pszCaption = nullptr;
            UINT uType = 0;
            HeadlessLastMessageBox(&pszText, &pszCaption, &uType);
            return pszText ? std::u16string(pszText) : std::u16string();
        }

        // Serves for the progress window's title and also for the text of a control inside it.
        static std::u16string Text(HWND hWnd)
        {
            WCHAR sz[256] = {};
            GetWindowText(hWnd, sz, 256);
            return sz;
        }

        std::string m_root;
    };
}

// Two files of one name from two folders go to two names in a folder that is made on the way;
// the progress window carries the title and the file at work while the owner is disabled.
TEST_F(FileOperationTest, CopyToSeveralDestinationsMakesTheFolderAndShowsProgress)
{
    Write("a/Kick.wav", std::string(5000, 'a'));
    Write("b/Kick.wav", std::string(3000, 'b'));
    HWND hOwner = CreateWindowEx(0, u"STATIC", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, hOwner);
    // Small pieces make the files take several steps: 5000 bytes are four pieces of 1024 and one
    // of 904.
    SetFileOperationPieceBytes(1024);
    std::vector<std::u16string> seen;
    std::u16string title;
    // Starts as TRUE, so the check for a disabled owner fails if the hook is never called.
    BOOL bOwnerEnabled = TRUE;
    SetFileOperationProgressHook([&](HWND hProgress) {
        title = Text(hProgress);
        const std::u16string file = Text(GetDlgItem(hProgress, IDC_FILEOP_TEXT));
        // Notes a text only when it differs from the one before, so many reports on one file make
        // one entry.
        if (seen.empty() || seen.back() != file)
            seen.push_back(file);
        bOwnerEnabled = IsWindowEnabled(hOwner);
    });

    // Starts as TRUE to show that the operation really clears it.
    BOOL bAborted = TRUE;
    EXPECT_EQ(0, Run(FO_COPY, List({"a/Kick.wav", "b/Kick.wav"}), List({"Song Audio/Kick.wav", "Song Audio/Kick (1).wav"}),
                     FOF_MULTIDESTFILES | FOF_NOCONFIRMMKDIR, &bAborted, hOwner, u"Copying..."));
    EXPECT_FALSE(bAborted);
    EXPECT_EQ(std::string(5000, 'a'), Read("Song Audio/Kick.wav"));
    EXPECT_EQ(std::string(3000, 'b'), Read("Song Audio/Kick (1).wav"));
    EXPECT_EQ(std::string(5000, 'a'), Read("a/Kick.wav"));
    EXPECT_EQ(0, Leftovers("Song Audio", {"Kick.wav", "Kick (1).wav"}));
    EXPECT_EQ(u"Copying...", title);
    // One entry for two files: the text names the source, and both sources are called Kick.wav.
    // Had it named the destination, "Kick (1).wav" would appear as a second entry.
    EXPECT_EQ((std::vector<std::u16string>{u"Copying Kick.wav"}), seen);
    EXPECT_FALSE(bOwnerEnabled);
    // The owner was disabled only while the copy ran and has to accept input again afterwards.
    EXPECT_TRUE(IsWindowEnabled(hOwner));
    DestroyWindow(hOwner);
}

// One destination: a folder takes every source under its own name; for one source a name that
// is no folder is the new file's name. A move leaves no source behind.
TEST_F(FileOperationTest, OneDestinationIsAFolderOrTheNewNameAndMoveTakesTheSourcesAway)
{
    struct
    {
        const char* what;
        UINT wFunc;
        std::vector<std::string> from;
        std::string to;
        // Runs parallel to the sources: the file at index i comes from the source at index i.
        std::vector<std::string> made;
    } cases[] = {
        {"copy two into a new folder", FO_COPY, {"src/one.wav", "src/two.wav"}, "dst1", {"dst1/one.wav", "dst1/two.wav"}},
        {"copy one under a new name", FO_COPY, {"src/one.wav"}, "dst2/renamed.wav", {"dst2/renamed.wav"}},
        {"copy one into a folder ended by a separator", FO_COPY, {"src/two.wav"}, "dst3\\", {"dst3/two.wav"}},
        {"move two into a folder", FO_MOVE, {"src/one.wav", "src/two.wav"}, "dst4", {"dst4/one.wav", "dst4/two.wav"}},
    };
    // The sources are written again in each round, because a move takes them away.
    for (const auto& c : cases)
    {
        Write("src/one.wav", "first");
        Write("src/two.wav", "second");
        // Builds the list by hand from one name and two NULs. In the dst3 case the name keeps its
        // backslash at the end, which marks it as a folder although only one source is given.
        std::u16string to = P(c.to);
        to.push_back(0);
        to.push_back(0);
        EXPECT_EQ(0, Run(c.wFunc, List(c.from), to, FOF_NOCONFIRMMKDIR | FOF_SILENT)) << c.what;
        for (size_t i = 0; i < c.made.size(); ++i)
        {
            // The source decides the expected contents, so two files swapped on the way would be
            // noticed.
            EXPECT_EQ(c.from[i] == "src/one.wav" ? "first" : "second", Read(c.made[i])) << c.what;
            // One check for both operations: after a copy the source must exist, after a move it
            // must not.
            EXPECT_EQ(c.wFunc == FO_COPY, Exists(c.from[i])) << c.what;
        }
    }
}

// Cancel in the progress window ends the operation after the piece at work: the files done
// stay, the file at work leaves nothing, and the abort is reported.
TEST_F(FileOperationTest, CancelEndsTheOperationAndLeavesNoPartialFile)
{
    Write("src/one.wav", std::string(4096, '1'));
    Write("src/two.wav", std::string(8192, '2'));
    Write("src/three.wav", std::string(100, '3'));
    // Splits the first file into four pieces and the second into eight, so there is work left in
    // the second when Cancel arrives.
    SetFileOperationPieceBytes(1024);
    // Counts only the reports that name two.wav, because the text is compared first. The click
    // comes with the second of them, and later reports do not click again.
    int nPieces = 0;
    SetFileOperationProgressHook([&](HWND hProgress) {
        // The first piece of the second file: the user clicks Cancel.
        if (Text(GetDlgItem(hProgress, IDC_FILEOP_TEXT)) == u"Copying two.wav" && ++nPieces == 2)
        {
            HWND hCancel = GetDlgItem(hProgress, IDCANCEL);
            // Press and release are both needed for a click, and both must fall on the button.
            HeadlessMouseInputAt(hCancel, WM_LBUTTONDOWN, 5, 5, 0);
            HeadlessMouseInputAt(hCancel, WM_LBUTTONUP, 5, 5, 0);
        }
    });
    BOOL bAborted = FALSE;
    EXPECT_EQ(ERROR_CANCELLED, Run(FO_COPY, List({"src/one.wav", "src/two.wav", "src/three.wav"}), List({"dst"}),
                                   FOF_NOCONFIRMMKDIR, &bAborted));
    EXPECT_TRUE(bAborted);
    // This file was complete before the click, and cancelling does not undo it.
    EXPECT_EQ(std::string(4096, '1'), Read("dst/one.wav"));
    EXPECT_FALSE(Exists("dst/two.wav"));
    // Never begun, because Cancel ends the whole list and not just the file at work.
    EXPECT_FALSE(Exists("dst/three.wav"));
    EXPECT_EQ(0, Leftovers("dst", {"one.wav"}));
}

// A destination that exists: Yes replaces it, No skips the file, Cancel ends everything;
// without asking it is replaced.
TEST_F(FileOperationTest, AnExistingDestinationIsReplacedSkippedOrEndsTheOperationAsAnswered)
{
    struct
    {
        const char* what;
        FILEOP_FLAGS flags;
        // An answer of 0 means that none is queued, for the case in which no question may come up.
        int answer;
        int result;
        const char* left;
    } cases[] = {
        {"yes", 0, IDYES, 0, "new"},
        {"no", 0, IDNO, 0, "old"},
        {"cancel", 0, IDCANCEL, ERROR_CANCELLED, "old"},
        {"not asked", FOF_NOCONFIRMATION, 0, 0, "new"},
    };
    for (const auto& c : cases)
    {
        // Both files are written anew, since a round that answers Yes leaves the new contents in
        // the destination.
        Write("src/take.wav", "new");
        Write("dst/take.wav", "old");
        // Has to be queued before the operation starts, because the box comes up inside that call
        // and takes its answer there.
        if (c.answer)
            HeadlessQueueMessageBoxAnswer(c.answer);
        BOOL bAborted = FALSE;
        // No gives result 0 and no abort, the same as a full success; only the file's contents
        // tell that it was skipped. FOF_SILENT hides the progress window but not the question.
        EXPECT_EQ(c.result, Run(FO_COPY, List({"src/take.wav"}), List({"dst"}), c.flags | FOF_SILENT, &bAborted))
            << c.what;
        EXPECT_EQ(c.left, Read("dst/take.wav")) << c.what;
        EXPECT_EQ(c.result == ERROR_CANCELLED, bAborted != FALSE) << c.what;
        EXPECT_EQ(0, Leftovers("dst", {"take.wav"})) << c.what;
    }
    // The last case asks nothing, so the latest box is the one from the cancel round.
    EXPECT_EQ(u"This folder already contains a file named \"take.wav\".\n\nDo you want to replace the existing file?",
              LastMessage());
}

TEST_F(FileOperationTest, FailuresAreReportedAndChangeNothing)
{
    Write("src/kept.wav", "kept");
    Write("src/folder/inside.wav", "x");
    // A null message means that the text is not checked. In the second case the names differ only
    // in case and still count as one file, even where the host's file system would keep them
    // apart.
    struct
    {
        const char* what;
        UINT wFunc;
        std::vector<std::string> from;
        std::vector<std::string> to;
        FILEOP_FLAGS flags;
        int result;
        const char16_t* message;
        // The default lets the cases that need no answer leave the field out.
        int answer = 0;
    } cases[] = {
        {"missing source", FO_COPY, {"src/gone.wav"}, {"dst"}, FOF_NOCONFIRMMKDIR, ERROR_FILE_NOT_FOUND,
         u"Cannot copy \"gone.wav\": The file cannot be found."},
        {"its own destination", FO_COPY, {"src/kept.wav"}, {"src/KEPT.wav"}, FOF_NOCONFIRMATION,
         ERROR_INVALID_PARAMETER, u"Cannot copy \"kept.wav\": The source and the destination are the same file."},
        {"a folder", FO_MOVE, {"src/folder"}, {"dst"}, 0, ERROR_NOT_SUPPORTED,
         u"Cannot move \"folder\": Only files can be copied or moved, one name each."},
        {"a wildcard", FO_COPY, {"src/*.wav"}, {"dst"}, 0, ERROR_NOT_SUPPORTED, nullptr},
        {"lists of two lengths", FO_COPY, {"src/kept.wav"}, {"dst/a.wav", "dst/b.wav"}, FOF_MULTIDESTFILES,
         ERROR_INVALID_PARAMETER, nullptr},
        {"delete", FO_DELETE, {"src/kept.wav"}, {"dst"}, 0, ERROR_NOT_SUPPORTED, nullptr},
        // The question whether to make the missing folder, answered No.
        {"the folder refused", FO_COPY, {"src/kept.wav"}, {"dst/copy.wav"}, 0, ERROR_CANCELLED, nullptr, IDNO},
        {"no error box", FO_COPY, {"src/gone.wav"}, {"src"}, FOF_NOERRORUI, ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const auto& c : cases)
    {
        if (c.answer)
            HeadlessQueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(c.result, Run(c.wFunc, List(c.from), List(c.to), c.flags | FOF_SILENT)) << c.what;
        if (c.message)
            EXPECT_EQ(c.message, LastMessage()) << c.what;
        // These last three checks hold for every case, whatever the failure was.
        EXPECT_EQ("kept", Read("src/kept.wav")) << c.what;
        // The first case may make folders without asking, so this shows that a missing source is
        // noticed before the destination folder is made.
        EXPECT_FALSE(Exists("dst")) << c.what;
        // Besides scratch files this would also count a KEPT.wav made next to kept.wav.
        EXPECT_EQ(0, Leftovers("src", {"kept.wav", "folder"})) << c.what;
    }
}

// A copy that runs out of room leaves the file it was to replace as it was.
TEST_F(FileOperationTest, ACopyThatRunsOutOfRoomKeepsTheOldDestination)
{
    Write("src/big.wav", std::string(64 * 1024, 'n'));
    Write("dst/big.wav", "the old take");
    // With pieces of 4 KB and a limit of 16 KB, four pieces fit and the fifth does not. The 64 KB
    // copy thus fails midway, after data has already been written.
    SetFileOperationPieceBytes(4096);
    int nResult = 0;
    FullDisk::WithFileSizeLimit(16 * 1024, [&] {
        nResult = Run(FO_COPY, List({"src/big.wav"}), List({"dst"}), FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI);
    });
    EXPECT_NE(0, nResult);
    // The exact error is left open, but running out of room must not look as if the user had
    // cancelled.
    EXPECT_NE(ERROR_CANCELLED, nResult);
    // Holds only if the new data goes to a file of its own and takes the old one's place once it
    // is complete.
    EXPECT_EQ("the old take", Read("dst/big.wav"));
    // The part that was written before the failure has to be removed as well.
    EXPECT_EQ(0, Leftovers("dst", {"big.wav"}));
}
