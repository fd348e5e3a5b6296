// Device-chain files: saving a track's chain, new tracks read from a file, a track replaced by
// one read from a file, damaged and foreign files.

#include "EditFixture.h"

#include "AppProfile.h"
#include "CAppConfig.h"
#include "CRegKeyBase.h"
#include "CFilterWrap.h"
#include "COutputBranch.h"
#include "ComStream.h"
#include "DocumentFileDialog.h"
#include "FolderPaths.h"
#include "FullDisk.h"
#include "IFxChain.h"
#include "IOutputBranch.h"
#include "PathApi.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
    namespace fs = std::filesystem;

    // A class id no plug-in is registered under.
    DEFINE_GUID(CLSID_ChainTestUnknown, 0xDEADBEEF, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x98);

    // Returns an empty vector for a file that cannot be opened, so a test that depends on the file
    // checks its existence or size separately.
    std::vector<char> ReadAll(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void WriteAll(const fs::path& path, const std::vector<char>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // What the scripted save dialog was asked and answers.
    struct DialogScript
    {
        // Filled in by the dialog callback, for the test to compare after the save.
        CString title, filter, folder, proposed;
        CString answer;   // empty: Cancel
    };
    // The dialog callback is a lambda without captures, used as a plain function pointer, so it
    // can reach the script only through static storage. SetUp resets it for each test.
    DialogScript& Script()
    {
        static DialogScript s_script;
        return s_script;
    }

    // Gives each test an empty chain folder, an initialized app configuration and a save dialog
    // answered from the script. All of that is state shared by the process, which is why TearDown
    // puts it back before the base fixture ends.
    class DeviceChainTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            EditFixture::SetUp();
            m_folder = fs::path(TestEnvironment::ScratchDir()) / "chains";
            // Removes what an interrupted earlier run may have left, since some tests count the
            // entries of this folder.
            fs::remove_all(m_folder);
            fs::create_directories(m_folder / "Drums");
            // The user's folders of a program installed in the scratch folder.
            const fs::path program = fs::path(TestEnvironment::ScratchDir()) / "program";
            fs::create_directories(program);
            SetProgramFolderPath(Host(program));
            SetUserFoldersPath(Host(program));
            {
                // The key lives in its own scope, so the wrapper is gone again before the
                // configuration is initialized.
                CRegKeyBase app(GetAppRegistryKeyPath(), u"", TRUE, CRegKeyBase::kRootCurrentUser);
                ASSERT_TRUE(app.IsOpen());
            }
            ASSERT_NE(nullptr, GetAppConfig());
            ASSERT_EQ(S_OK, GetAppConfig()->Init());
            // Set after Init, so that nothing Init does can replace the test's folder.
            GetAppConfig()->SetDeviceChainsFolder(Host(m_folder));
            Script() = DialogScript();
            // Static because SetDocumentFileDialog gets a pointer that is used long after SetUp
            // has returned.
            static const DocumentFileDialog s_dialog = {
                [](LPCWSTR pszTitle, LPCWSTR pszFilter, LPCWSTR, LPCWSTR pszFolder, CString* pPath) -> BOOL {
                    Script().title = pszTitle;
                    Script().filter = pszFilter;
                    Script().folder = pszFolder;
                    // The path goes both ways: it comes in as the proposed name, noted here before
                    // the answer overwrites it.
                    Script().proposed = *pPath;
                    if (Script().answer.IsEmpty())
                        return FALSE;
                    *pPath = Script().answer;
                    return TRUE;
                }};
            SetDocumentFileDialog(&s_dialog);
            // The record of missing plug-ins outlasts a document, so it is cleared before and
            // after each test; one test makes a plug-in missing on purpose.
            CFilterWrap::ClearMissingPlugins();
        }

        void TearDown() override
        {
            // Takes the scripted dialog out first, so that nothing later in the clean-up can still
            // call it.
            SetDocumentFileDialog(nullptr);
            DeleteAppConfig();
            SetProgramFolderPath(nullptr);
            SetUserFoldersPath(nullptr);
            CFilterWrap::ClearMissingPlugins();
            fs::remove_all(m_folder);
            EditFixture::TearDown();
        }

        static CString Host(const fs::path& path) { return WideText(path.string()); }

        // A track of the two-output test synth with a gain on its second output and a level.
        CTrack* AddChainTrack(LPCWSTR pszName)
        {
            CTrack* pTrack = AddTrack(pszName);
            // Index 1 is the second output. The cast relies on the branch being a COutputBranch,
            // because effects are inserted through that class.
            auto* pBranch = static_cast<COutputBranch*>(pTrack->GetOutputBranch(1));
            EXPECT_EQ(S_OK, pBranch->InsertEffect(0, CLSID_TestGain, u"Gain"));
            ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
            if (pTest)
            {
                // A recognizable state that travels with the saved chain; the tests look for 4711
                // in a loaded track to see that the synth's state came along.
                pTest->SetStateValue(4711);
                pTest->Release();
            }
            return pTrack;
        }

        // Returns -1 when the track has no synth or the synth is not a test plug-in, so a
        // comparison with 4711 fails without touching a null pointer.
        static LONG SynthState(CTrack* pTrack)
        {
            ITestPlugIn* pTest = pTrack->GetSynth(0) ? testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter()) : nullptr;
            if (!pTest)
                return -1;
            const LONG lValue = pTest->GetStateValue();
            // QueryTest hands out a reference, which is given back once the value has been read.
            pTest->Release();
            return lValue;
        }

        // The chain's bytes as the document streams them.
        std::vector<char> ChainBytes(CTrack* pTrack)
        {
            IStream* pStream = nullptr;
            // TRUE lets the stream free its memory on its last release, so the Release below is
            // the whole clean-up.
            EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
            EXPECT_EQ(S_OK, m_pDoc->StreamTrackDeviceChain(pTrack, pStream, TRUE));
            STATSTG stat = {};
            // STATFLAG_NONAME leaves out the name, which the caller would otherwise have to free;
            // only the size is needed.
            pStream->Stat(&stat, STATFLAG_NONAME);
            std::vector<char> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
            LARGE_INTEGER zero = {};
            // Writing left the position at the end of the stream, and a read from there would
            // return nothing.
            pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
            ULONG cb = 0;
            pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &cb);
            pStream->Release();
            return bytes;
        }

        CTrack* TrackAt(int nIndex)
        {
            CTrack* pTrack = nullptr;
            m_pDoc->GetTrackByIndex(nIndex, &pTrack);
            return pTrack;
        }

        // Returns a copy, so a reference from Messages().back() is good only within the expression
        // that makes the call.
        std::vector<std::u16string> Messages() const { return ShellLog().messages; }

        fs::path m_folder;
    };
}

// Walks one chain through the whole round: a cancelled dialog, a save, a load as a new track, then
// undo and redo. Comparing bytes in both directions shows that neither the save nor the load drops
// or adds anything.
TEST_F(DeviceChainTest, AChainSavedThroughTheDialogLoadsAsANewTrackByteForByte)
{
    CTrack* pSource = AddChainTrack(u"Drums: Kit");
    // Cancel asks with the track's safe name in the user's folder, and saves nothing.
    EXPECT_EQ(S_FALSE, m_pDoc->SaveTrackDeviceChain(pSource));
    EXPECT_EQ(CString(u"Save Device Chain"), Script().title);
    EXPECT_EQ(CString(u"Device Chain Files (*.mvh)|*.mvh|"), Script().filter);
    EXPECT_EQ(Host(m_folder), Script().folder);
    // The colon of the track's name may not stand in a file name and becomes an underscore, so
    // "Drums: Kit" is proposed as "Drums_ Kit.MvH".
    EXPECT_EQ(CString(u"Drums_ Kit.MvH"), Script().proposed);

    // The chosen name without the extension gets it; the track remembers the sub-folder.
    Script().answer = Host(m_folder / "Drums" / "kit");
    ASSERT_EQ(S_OK, m_pDoc->SaveTrackDeviceChain(pSource));
    const fs::path file = m_folder / "Drums" / "kit.MvH";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ChainBytes(pSource), ReadAll(file));
    // The folder is remembered relative to the chain folder: the part of the chosen path between
    // m_folder and the file name.
    EXPECT_EQ(CString(u"\\Drums"), pSource->GetDeviceChainFolder());
    EXPECT_EQ(1u, static_cast<size_t>(std::distance(fs::directory_iterator(m_folder / "Drums"), fs::directory_iterator())))
        << "nothing is left beside the file";

    // Read as a new track in front of the first: the chain, the name, where it came from.
    const std::vector<short> before = Order();
    // Index 0 puts the new track in front, which is why TrackAt(0) finds it below. The name passed
    // is the source's own, so that the two chains can be compared byte for byte.
    ASSERT_EQ(S_OK, m_pDoc->CreateTrackFromFile(0, TRUE, Host(file), u"Drums: Kit", nullptr));
    ASSERT_EQ(before.size() + 1, Order().size());
    CTrack* pLoaded = TrackAt(0);
    ASSERT_NE(pSource, pLoaded);
    EXPECT_EQ(CString(u"Drums: Kit"), pLoaded->GetName());
    // The label counts from one, so the track inserted at index 0 is called 1.
    EXPECT_EQ(CString(u"Insert Track 1"), LastLabel());
    EXPECT_EQ(pLoaded->GetId(), m_pDoc->GetActiveContainerId());
    ASSERT_NE(nullptr, pLoaded->GetSynth(0));
    EXPECT_TRUE(IsEqualGUID(CLSID_EditTestSynth, pLoaded->GetSynth(0)->GetClassId()));
    EXPECT_EQ(4711, SynthState(pLoaded));
    ASSERT_EQ(2, pLoaded->GetOutputCount());
    EXPECT_EQ(1, pLoaded->GetOutputBranch(1)->GetEffectChain()->GetEffectCount());
    // The test sets no folder on this track, so the value must have been derived from the path of
    // the file it was read from.
    EXPECT_EQ(CString(u"\\Drums"), pLoaded->GetDeviceChainFolder());
    EXPECT_EQ(ReadAll(file), ChainBytes(pLoaded)) << "saved again under the same name, the chain is the file";

    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(before, Order());
    ASSERT_EQ(S_OK, Redo());
    EXPECT_EQ(before.size() + 1, Order().size());
}

// Two kinds of failure: a plug-in that refuses to give its state in the middle of a save, and a
// target that cannot be created. Neither may harm the earlier file or leave a new one.
TEST_F(DeviceChainTest, AFailedSaveKeepsTheEarlierFileAndLeavesNothingBeside)
{
    CTrack* pTrack = AddChainTrack(u"Bass");
    const fs::path file = m_folder / "bass.mvh";   // any case of the extension is kept
    ASSERT_EQ(S_OK, m_pDoc->SaveTrackDeviceChainTo(pTrack, Host(file)));
    const std::vector<char> earlier = ReadAll(file);
    ASSERT_FALSE(earlier.empty());

    ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pTest);
    // The state differs from the saved one, so an overwritten file would no longer match the
    // earlier bytes.
    pTest->SetStateValue(99);
    pTest->SetFailures(testplugins::kFailSave);
    EXPECT_TRUE(FAILED(m_pDoc->SaveTrackDeviceChainTo(pTrack, Host(file))));
    // The failure is switched off again through the same interface pointer, so the saves that
    // follow fail for their own reasons only.
    pTest->SetFailures(0);
    pTest->Release();
    EXPECT_EQ(earlier, ReadAll(file));
    EXPECT_EQ(u"The file '" + std::u16string(Host(file).GetString()) + u"' could not be saved. The operation failed.", Messages().back());
    // The folder should hold two entries, bass.mvh and the Drums sub-folder, and 2 - 1 = 1; a
    // leftover partial file would make it 2.
    EXPECT_EQ(1u, static_cast<size_t>(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator())) - 1u)
        << "the folder holds the file and the sub-folder, no partial file";

    // A file that cannot be made: nothing made, and the cause is told (not a full disk).
    const struct
    {
        const char* what;
        CString path;
        const char16_t* cause;
    } refused[] = {
        {"a missing folder", Host(m_folder / "absent" / "x"), u"The folder could not be found."},
        {"a network path", CString(u"\\\\server\\share\\x"), u"The network path could not be found."},
    };
    for (const auto& c : refused)
    {
        // Both cases share one result code, so the cause can be told apart by the message alone.
        EXPECT_EQ(E_UNEXPECTED, m_pDoc->SaveTrackDeviceChainTo(pTrack, c.path)) << c.what;
        // The paths were given without an extension, and the message names the file with .MvH
        // added, as it would have been written.
        EXPECT_EQ(u"The file '" + std::u16string(c.path.GetString()) + u".MvH' could not be saved. " + c.cause,
                  Messages().back())
            << c.what;
    }
    // A layer has no chain of its own.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SaveTrackDeviceChainTo(AddLayer(pTrack), Host(file)));
}

// A chain saved where the disk refuses it (a folder that may not be written, a disk without room)
// is told with the file and the cause, and the chain saved there before stays as it was, with
// nothing beside it.
TEST_F(DeviceChainTest, ASaveTheDiskRefusesSaysWhyAndKeepsTheOldFile)
{
    // Both cases save over an existing file, once where the folder cannot be written and once
    // where the disk has no room. They need mounts, so the test is skipped where the process may
    // not make them.
    CTrack* pTrack = AddChainTrack(u"Bass");
    const struct
    {
        const char* what;
        bool bReadOnly;
        HRESULT hr;
        const char16_t* message;  // after "The file '<path>' ", or the whole of it
    } cases[] = {
        {"read-only folder", true, E_UNEXPECTED, u"could not be saved. Access was denied."},
        {"full disk", false, STG_E_MEDIUMFULL, u"The file could not be saved. There may not be enough space on the drive."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case has its own folder, so the files of one do not show up in the listing of the
        // other.
        const fs::path folder = m_folder / (c.bReadOnly ? "read-only" : "full");
        fs::create_directories(folder);
        const fs::path file = folder / "Kept.MvH";
        const std::string old = "the chain saved before";
        // Filled inside the save step and compared after it, because the folder may look different
        // once the mount is gone.
        std::vector<std::string> left;
        HRESULT hr = S_OK;
        // Runs while the folder is read-only or is the small disk. The listing and the check of
        // the old file belong in here, since the content of the small disk can be seen only during
        // the mount.
        const auto save = [&] {
            if (!c.bReadOnly)
            {
                // The old file (a page) and a filler that leaves no room.
                std::ofstream(file) << old;
                std::ofstream(folder / "filler") << std::string(4096, 'x');
            }
            hr = m_pDoc->SaveTrackDeviceChainTo(pTrack, Host(file));
            for (const auto& entry : fs::directory_iterator(folder))
                left.push_back(entry.path().filename().string());
            // A directory iterator gives no fixed order. Sorted by character code, the capital K
            // of "Kept.MvH" comes before the f of "filler".
            std::sort(left.begin(), left.end());
            EXPECT_EQ(std::vector<char>(old.begin(), old.end()), ReadAll(file));
        };
        // For the read-only case the old file must exist beforehand, as nothing can be written
        // there later. The full-disk case writes its own inside the step, on the small disk.
        if (c.bReadOnly)
            std::ofstream(file) << old;
        // The small disk has 2 * 4096 = 8192 bytes: one page goes to the short old file and one to
        // the filler of 4096, so nothing remains for a new file.
        const bool bMounted = c.bReadOnly ? FullDisk::WithReadOnlyFolder(folder.string(), save)
                                          : FullDisk::WithSmallDiskAt(folder.string(), 2 * 4096, save);
        // Without the mount there is no result to judge, so the test stops before the comparisons.
        if (!bMounted)
            GTEST_SKIP() << "this process may not mount";
        EXPECT_EQ(c.hr, hr);
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(c.bReadOnly ? u"The file '" + std::u16string(Host(file).GetString()) + u"' " + c.message : std::u16string(c.message),
                  Messages().back());
        EXPECT_EQ((c.bReadOnly ? std::vector<std::string>{"Kept.MvH"} : std::vector<std::string>{"Kept.MvH", "filler"}), left);
    }
}

// One chain is saved and opened under three spellings of a path. Each must reach the expected file
// on disk, with the same bytes and the same plug-in state after loading.
TEST_F(DeviceChainTest, ChainsAreSavedAndOpenedUnderTheProgramsOwnPathsAsUnderHostPaths)
{
    CTrack* pSource = AddChainTrack(u"Lead");
    const std::vector<char> chain = ChainBytes(pSource);
    // The program's form of a host path: "C:\" and backslashes; a folder may be spelled in
    // another case.
    auto program = [](const fs::path& path) { return CString(WindowsPathFromHost(path.string().c_str()).c_str()); };
    std::string upper = (m_folder / "Drums").string();
    // Replaces the last five characters, "Drums", with capitals; the lengths match, so the rest of
    // the path stays as it was.
    upper.replace(upper.size() - 5, 5, "DRUMS");
    const struct
    {
        const char* what;
        CString path;     // as handed to the save and the open
        fs::path file;    // the file on disk
    } forms[] = {
        {"host path", Host(m_folder / "host.MvH"), m_folder / "host.MvH"},
        {"program path", program(m_folder / "program.MvH"), m_folder / "program.MvH"},
        {"program path, folder in another case", program(fs::path(upper) / "cased.MvH"), m_folder / "Drums" / "cased.MvH"},
    };
    for (const auto& f : forms)
    {
        // Cleared for each form, so the check for no messages speaks about this save and not an
        // earlier one.
        ShellLog().messages.clear();
        ASSERT_EQ(S_OK, m_pDoc->SaveTrackDeviceChainTo(pSource, f.path)) << f.what;
        EXPECT_TRUE(Messages().empty()) << f.what;
        ASSERT_TRUE(fs::exists(f.file)) << f.what;
        EXPECT_EQ(chain, ReadAll(f.file)) << f.what;
        // A save that succeeded must not leave its temporary ".partial" file beside the target.
        EXPECT_FALSE(fs::exists(f.file.string() + ".partial")) << f.what;

        // Each round inserts at index 0, so TrackAt(0) is the track just loaded, however many
        // earlier rounds have added.
        ASSERT_EQ(S_OK, m_pDoc->CreateTrackFromFile(0, TRUE, f.path, u"Lead", nullptr)) << f.what;
        CTrack* pLoaded = TrackAt(0);
        ASSERT_NE(pSource, pLoaded) << f.what;
        EXPECT_EQ(4711, SynthState(pLoaded)) << f.what;
        EXPECT_EQ(chain, ChainBytes(pLoaded)) << f.what;
    }
}

TEST_F(DeviceChainTest, ALongPathIsCutAndTheUserIsTold)
{
    // Folders of 100 characters each, so no single name is too long for the file system.
    fs::path folder = m_folder;
    // Each round adds a separator and 100 characters. A folder path of 40 grows to 141 and then
    // 242, where the loop ends.
    for (char c = 'a'; Host(folder).GetLength() < 190; ++c)
        folder /= std::string(1, c) + std::string(99, 'f');
    fs::create_directories(folder);
    // Fills the path up to exactly 300, with one character kept for the separator: a folder path
    // of 242 gives a name of 300 - 242 - 1 = 57.
    const std::string name(300 - Host(folder).GetLength() - 1, 'n');
    const CString path = Host(folder / name);
    ASSERT_EQ(300, path.GetLength());
    ASSERT_EQ(S_OK, m_pDoc->SaveTrackDeviceChainTo(AddChainTrack(u"Long"), path));
    // The path keeps its first 254 characters and then gets the extension, 258 in all. With a
    // folder path of 242, 11 characters of the name are left before ".MvH".
    const CString cut = path.Left(254) + u".MvH";
    const CString cutName = cut.Mid(Host(folder).GetLength() + 1);
    std::string name8;
    // Narrowing each character loses nothing, since the name consists of the letter n and the
    // extension.
    for (int i = 0; i < cutName.GetLength(); ++i)
        name8 += static_cast<char>(cutName[i]);
    EXPECT_TRUE(fs::exists(folder / name8));
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(std::u16string(u"The name provided is too long. It has been truncated to fit:\n '") +
                  std::u16string(cut.GetString()) + u"'",
              Messages().back());
}

// Runs each damaged file through both ways of loading, as a new track and as a replacement. The
// order of the tracks and the length of the history must stay the same, so a failed load leaves no
// undo step behind.
TEST_F(DeviceChainTest, AFileThatCannotBeReadAddsNoTrack)
{
    CTrack* pTrack = AddChainTrack(u"Keys");
    const fs::path file = m_folder / "keys.MvH";
    ASSERT_EQ(S_OK, m_pDoc->SaveTrackDeviceChainTo(pTrack, Host(file)));
    // The complete file serves as raw material: the cases cut it at 12 bytes, in the middle and
    // one byte before the end.
    const std::vector<char> whole = ReadAll(file);
    const std::vector<short> before = Order();
    const int nHistory = HistoryCount();

    // Missing, empty, cut short at a few places, a chunk of another class.
    std::vector<char> foreign = whole;
    // Flipping a bit changes the byte whatever its value was, and the file keeps its full length,
    // so this case is not just another short file.
    foreign[9] ^= 0x01;
    const struct
    {
        const char* what;
        bool bPresent;
        std::vector<char> bytes;
        const char16_t* message;
    } cases[] = {
        {"missing", false, {}, u"The file could not be opened. It may be corrupted, or the format may be incorrect."},
        {"empty", true, {}, u"There was an error opening the file \"damaged.MvH\"."},
        {"header only", true, std::vector<char>(whole.begin(), whole.begin() + 12), u"There was an error opening the file \"damaged.MvH\"."},
        {"half", true, std::vector<char>(whole.begin(), whole.begin() + whole.size() / 2), u"There was an error opening the file \"damaged.MvH\"."},
        {"last byte gone", true, std::vector<char>(whole.begin(), whole.end() - 1), u"There was an error opening the file \"damaged.MvH\"."},
        {"another class", true, foreign, u"There was an error opening the file \"damaged.MvH\"."},
    };
    const fs::path damaged = m_folder / "damaged.MvH";
    for (const auto& c : cases)
    {
        // Clears away the file of the case before; when there is none, remove reports no error.
        // The "missing" case depends on this.
        fs::remove(damaged);
        if (c.bPresent)
            WriteAll(damaged, c.bytes);
        // Leaves only the messages of this case, so that back() cannot return one from the case
        // before.
        ShellLog().messages.clear();
        EXPECT_TRUE(FAILED(m_pDoc->CreateTrackFromFile(0, TRUE, Host(damaged), u"X", nullptr))) << c.what;
        EXPECT_EQ(before, Order()) << c.what;
        EXPECT_EQ(nHistory, HistoryCount()) << c.what;
        ASSERT_FALSE(Messages().empty()) << c.what;
        EXPECT_EQ(std::u16string(c.message), Messages().back()) << c.what;
        // Replacing a track with it changes nothing either.
        EXPECT_TRUE(FAILED(m_pDoc->LoadDeviceChain(0, TRUE, Host(damaged), u"X", nullptr))) << c.what;
        EXPECT_EQ(before, Order()) << c.what;
        // The pointer is compared as well as the order, so a track rebuilt under the same ID would
        // be noticed.
        EXPECT_EQ(pTrack, TrackAt(0)) << c.what;
        EXPECT_EQ(nHistory, HistoryCount()) << c.what;
    }
}

// Makes a well-formed chain that asks for an unregistered effect, by exchanging the class ID in
// the bytes. Both ways of loading must refuse it as a whole and not deliver a track without the
// effect.
TEST_F(DeviceChainTest, AChainWithAPlugInThatIsNotThereIsRefusedAndTheUserIsTold)
{
    CTrack* pTrack = AddChainTrack(u"Pads");
    std::vector<char> bytes = ChainBytes(pTrack);
    // The gain's class id replaced by one nothing registers.
    int nReplaced = 0;
    // Each byte offset is tried, because the ID need not be aligned in the stream. Adding the size
    // on the left keeps the unsigned arithmetic from wrapping when there are fewer than 16 bytes.
    for (size_t i = 0; i + sizeof(GUID) <= bytes.size(); ++i)
    {
        if (std::memcmp(&bytes[i], &CLSID_TestGain, sizeof(GUID)) == 0)
        {
            std::memcpy(&bytes[i], &CLSID_ChainTestUnknown, sizeof(GUID));
            ++nReplaced;
        }
    }
    // Exactly one match is required: none would leave the chain loadable, and several would mean
    // that more than the single gain was changed.
    ASSERT_EQ(1, nReplaced);
    const fs::path file = m_folder / "pads.MvH";
    WriteAll(file, bytes);
    const std::vector<short> before = Order();

    EXPECT_EQ(E_FAIL, m_pDoc->CreateTrackFromFile(1, TRUE, Host(file), u"Pads", nullptr));
    EXPECT_EQ(before, Order());
    // The first attempt may have reported something too, so the message checked below must come
    // from the replacement.
    ShellLog().messages.clear();
    EXPECT_EQ(E_FAIL, m_pDoc->LoadDeviceChain(0, TRUE, Host(file), u"Pads", nullptr));
    EXPECT_EQ(before, Order());
    EXPECT_EQ(pTrack, TrackAt(0));
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(std::u16string(u"This device chain requires components that are either not present\n on your system or "
                             u"are not allowed by the application.\n\nThe device chain will not be loaded."),
              Messages().back());
}

// Checks what moves to a track that replaces another: timeline, groove cell, automation, layers
// and place in the order. Undo must bring back the old objects themselves, and redo the order with
// the new track.
TEST_F(DeviceChainTest, AReplacedTrackHandsItsInstancesLayersAndAutomationToTheLoadedOneAndUndoes)
{
    CTrack* pOther = AddChainTrack(u"Other");
    const fs::path file = m_folder / "lead.MvH";
    ASSERT_EQ(S_OK, m_pDoc->SaveTrackDeviceChainTo(pOther, Host(file)));

    // The old track uses a different synth class from the one saved in the file, so the class
    // check after the load shows that the chain was really exchanged.
    CTrack* pOld = AddTrack(u"Old", CLSID_TestSynth1);
    CTrack* pLayerA = AddLayer(pOld);
    CTrack* pLayerB = AddLayer(pOld);
    CTrack* pAfter = AddTrack(u"After");
    CPattern* pPattern = AddPattern(1, 1920, {0, 480});
    const LONG lFirst = Place(pOld, pPattern, 0);
    const LONG lSecond = Place(pOld, pPattern, 3840);
    CPatternInstanceGroove cell(pPattern);
    // Slot 5 is not the first slot, so a cell that lost its slot number on the way would not be
    // found there.
    cell.SetSlot(5);
    ASSERT_EQ(S_OK, pOld->AddGrooveInstance(cell, FALSE, nullptr));
    ASSERT_NE(nullptr, pOld->GetAutomationPattern());
    ASSERT_EQ(S_OK, pOld->GetAutomationPattern()->InsertEvent(Controller(960, 7, 100), FALSE, nullptr, FALSE, nullptr));
    // The old track is made active so that the test can see where the active state goes when the
    // track leaves.
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pOld->GetId(), FALSE, nullptr));
    const std::vector<short> before = Order();
    const int nOldAt = 1;
    // The tracks stand as Other, Old, the two layers and After, so Old is at index 1 and its first
    // layer at index 2.
    ASSERT_EQ(pOld->GetId(), before[nOldAt]);

    // A layer cannot be replaced, and nothing is opened for it.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->LoadDeviceChain(nOldAt + 1, TRUE, Host(file), u"Lead", nullptr));
    EXPECT_FALSE(CMvCommand::IsOpen());

    ASSERT_EQ(S_OK, m_pDoc->LoadDeviceChain(nOldAt, TRUE, Host(file), u"Lead", nullptr));
    EXPECT_EQ(CString(u"Load Device Chain Lead"), LastLabel());
    const std::vector<short> after = Order();
    ASSERT_EQ(before.size(), after.size());
    CTrack* pNew = TrackAt(nOldAt);
    ASSERT_NE(nullptr, pNew);
    // The old track can still be read after it left the document, because the command keeps it for
    // undo. The new one has an ID of its own.
    EXPECT_NE(pOld->GetId(), pNew->GetId());
    EXPECT_EQ(CString(u"Lead"), pNew->GetName());
    EXPECT_TRUE(IsEqualGUID(CLSID_EditTestSynth, pNew->GetSynth(0)->GetClassId()));
    EXPECT_EQ(4711, SynthState(pNew));
    // The new ID takes the place of the old one at index 1, and the four other tracks keep their
    // positions.
    EXPECT_EQ((std::vector<short>{before[0], pNew->GetId(), before[2], before[3], before[4]}), after);
    // The instances are copies under new IDs, at the same places.
    ASSERT_EQ(2u, pNew->GetTimeline()->size());
    EXPECT_EQ(0, (*pNew->GetTimeline())[0].GetStart());
    EXPECT_EQ(3840, (*pNew->GetTimeline())[1].GetStart());
    for (size_t i = 0; i < 2; ++i)
    {
        // Each copy is compared with both old IDs, so an instance that kept or swapped an ID is
        // caught.
        const LONG lId = static_cast<LONG>((*pNew->GetTimeline())[i].GetInstanceId());
        EXPECT_NE(lFirst, lId);
        EXPECT_NE(lSecond, lId);
    }
    ASSERT_NE(nullptr, pNew->GetGrooveInstanceInSlot(5));
    EXPECT_EQ(pPattern, pNew->GetGrooveInstanceInSlot(5)->GetPattern());
    ASSERT_EQ(1, pNew->GetAutomationPattern()->GetEventCount());
    EXPECT_EQ(960, (*pNew->GetAutomationPattern())[0].GetTime());
    // The layers follow the new track; the active container moved on to the track after the old.
    EXPECT_EQ(pNew->GetId(), pLayerA->GetMasterTrackId());
    EXPECT_EQ(pNew->GetId(), pLayerB->GetMasterTrackId());
    EXPECT_EQ((std::set<short>{pLayerA->GetId(), pLayerB->GetId()}), pNew->GetLayerSet());
    EXPECT_EQ(pNew, pLayerA->GetRootTrack());
    // The next track in the order is the first layer at index 2, so a layer can become the active
    // container as well.
    EXPECT_EQ(before[nOldAt + 1], m_pDoc->GetActiveContainerId());
    CTrack* pGone = nullptr;
    // A look-up by the old ID must fail although the object itself still exists for undo.
    EXPECT_TRUE(FAILED(m_pDoc->GetTrack(before[nOldAt], &pGone)));

    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(before, Order());
    // Undo puts the same object back rather than a copy, so pOld can be compared directly and used
    // from here on.
    ASSERT_EQ(pOld, TrackAt(nOldAt));
    EXPECT_EQ(pOld->GetId(), pLayerA->GetMasterTrackId());
    EXPECT_EQ(pOld->GetId(), pLayerB->GetMasterTrackId());
    EXPECT_EQ((std::set<short>{pLayerA->GetId(), pLayerB->GetId()}), pOld->GetLayerSet());
    EXPECT_EQ(pOld, pLayerB->GetRootTrack());
    EXPECT_EQ(pOld->GetId(), m_pDoc->GetActiveContainerId());
    EXPECT_EQ(2u, pOld->GetTimeline()->size());
    // The original instance returns with its original ID, while the copies on the new track had
    // others.
    EXPECT_EQ(lFirst, static_cast<LONG>((*pOld->GetTimeline())[0].GetInstanceId()));

    ASSERT_EQ(S_OK, Redo());
    EXPECT_EQ(after, Order());
    // The track is fetched again by its position, so the checks do not assume that redo brings
    // back the object pNew pointed to.
    CTrack* pRedone = TrackAt(nOldAt);
    EXPECT_EQ(pRedone->GetId(), pLayerA->GetMasterTrackId());
    EXPECT_EQ(2u, pRedone->GetTimeline()->size());
    EXPECT_NE(nullptr, pAfter);
}

// The edge case of the active state: there is no track after the replaced one that could take it
// over.
TEST_F(DeviceChainTest, ReplacingTheOnlyTrackThatIsActiveLeavesNoTrackActive)
{
    CTrack* pOnly = AddChainTrack(u"Only");
    const fs::path file = m_folder / "only.MvH";
    // The chain comes from the very track it replaces, so both tracks have the same content and
    // only the change of track matters here.
    ASSERT_EQ(S_OK, m_pDoc->SaveTrackDeviceChainTo(pOnly, Host(file)));
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pOnly->GetId(), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->LoadDeviceChain(0, TRUE, Host(file), u"Again", nullptr));
    // The count stays at one: the loaded track came in and the old one went out.
    EXPECT_EQ(1, m_pDoc->GetTrackCount());
    // None is made active; the command's repair then makes the main bus active.
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetMainBus(&pMain));
    EXPECT_EQ(pMain->GetId(), m_pDoc->GetActiveContainerId());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(pOnly, TrackAt(0));
    // Undo must restore the active container too, which by now is the main bus and not a track.
    EXPECT_EQ(pOnly->GetId(), m_pDoc->GetActiveContainerId());
}
