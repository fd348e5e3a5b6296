// Patterns from files: pattern files (".ptn") written and read back, MIDI files as one pattern,
// the extension's choice of reader, unique names, damaged and missing files reported once with
// nothing left behind; and the shared-pattern folders.

#include "EditFixture.h"
#include "SmfBuilder.h"

#include "CPatternImporter.h"
#include "CSharedPatterns.h"
#include "ComStream.h"
#include "DialogApi.h"
#include "FileApi.h"
#include "PathApi.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace SmfBuilder;

namespace
{
    // A global because the message hook is a lambda without captures, stored in a table of hooks,
    // and cannot reach the fixture. SetUp empties it for each test; a test that checks messages in
    // a loop clears it on each pass.
    std::vector<std::u16string> g_messages;

    class PatternImportTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            EditFixture::SetUp();
            g_messages.clear();
            // Static because SetCoreShellHooks is given its address, and the table has to outlive
            // SetUp. The entries are matched to the hooks by position.
            static const CoreShellHooks s_hooks = {
                [](CDocument*, LPARAM) {},
                [](CDocument*, BOOL) {},
                [](UINT, WPARAM, LPARAM) -> BOOL { return TRUE; },
                [] {},
                [] {},
                [](LPCWSTR pszText, UINT) -> int {
                    // A null text is recorded as an empty string, since a u16string cannot be
                    // built from a null pointer. The message still counts.
                    g_messages.emplace_back(pszText ? pszText : u"");
                    return IDOK;
                },
            };
            SetCoreShellHooks(&s_hooks);
            CSMF::InstallImporter();
        }
        void TearDown() override
        {
            // Both MIDI file readers are taken out before the base fixture tears down, so nothing
            // installed for this test stays for the next.
            CPatternImporter::SetSmfReader(nullptr);
            CPatternImporter::SetSmfPatternReader(nullptr);
            EditFixture::TearDown();
        }

        // Writes the pattern as a pattern file; the file's bytes.
        std::string SavePattern(CPattern* pPattern, const std::string& name)
        {
            // Returns the path, which callers pass to ReadBytes or to the import.
            const std::string path = TestEnvironment::ScratchDir() + "/" + name;
            IStream* pStream = nullptr;
            EXPECT_EQ(S_OK, SHCreateStreamOnFile(WidePath(path), STGM_WRITE | STGM_CREATE, &pStream));
            // EXPECT is used with a guard because the fatal ASSERT macros need a function that
            // returns void. Releasing the stream ends the writing before a caller reads the file.
            if (pStream)
            {
                EXPECT_EQ(S_OK, m_pDoc->StreamPattern(pPattern, pStream, TRUE));
                pStream->Release();
            }
            return path;
        }
        static Bytes ReadBytes(const std::string& path)
        {
            // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty
            // result, so callers check for that before they compare.
            std::ifstream f(path, std::ios::binary);
            return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        // Imports into the document as the document's import does; the first new pattern.
        CPattern* ImportIntoDocument(const std::string& path, HRESULT* phr)
        {
            // Starts as null so that an import which makes no pattern is seen as nullptr by the
            // tests.
            CPattern* pFirst = nullptr;
            *phr = m_pDoc->ImportPatternFile(nullptr, WidePath(path), &pFirst, 0, 0);
            return pFirst;
        }
    };
}

TEST_F(PatternImportTest, ImportedNamesAreMadeUniqueByTheirNumberedSiblings)
{
    // The expected name takes the highest number among the siblings plus one: "Drums_5" alone
    // gives "Drums_6" although "Drums" itself is free. Case is ignored, and a suffix that is no
    // number does not count. With "Drums_0" alone the plain name is still given.
    struct Case
    {
        std::vector<const char16_t*> existing;
        const char16_t* expected;
    } cases[] = {
        {{u"Drums", u"Drums_1"}, u"Drums_2"},
        {{u"Drums_5"}, u"Drums_6"},
        {{u"drums"}, u"Drums_1"},
        {{u"Bass"}, u"Drums"},
        {{u"Drums_0"}, u"Drums"},
        {{u"Drums_x", u"Drums_"}, u"Drums"},
    };
    // Counts on across the cases, so no id is used twice although the patterns are deleted between
    // them.
    short nId = 0;
    for (const Case& c : cases)
    {
        // The ids are copied first, so the loop does not walk the document's own list while
        // DeletePattern changes it.
        for (short id : std::vector<short>(m_pDoc->GetPatternIds().begin(), m_pDoc->GetPatternIds().end()))
            m_pDoc->DeletePattern(id, FALSE, nullptr);
        for (const char16_t* name : c.existing)
            AddPattern(nId++, 960, {}, PATTERN_MIDI, name);
        CString name(u"Drums");
        MakeUniquePatternName(m_pDoc, &name);
        EXPECT_EQ(CString(c.expected), name) << c.existing.size();
    }
}

TEST_F(PatternImportTest, APatternFileRoundTripsAndArrivesUnderAFreshIdAndAUniqueName)
{
    // Step multiplier, swing and trigger key are set before saving, so the checks on the loaded
    // pattern show that the file carries them along with the type, duration and event times.
    CPattern* pStep = AddPattern(0, 3840, {0, 960, 1920}, PATTERN_STEP, u"Bass");
    ASSERT_EQ(S_OK, pStep->SetStepMult(9));
    ASSERT_EQ(S_OK, pStep->SetSwing(4));
    pStep->SetTriggerKey(36);
    const std::string path = SavePattern(pStep, "Bass.ptn");

    // Starts as a failure, so S_OK can only come from the import.
    HRESULT hr = E_FAIL;
    CPattern* pLoaded = ImportIntoDocument(path, &hr);
    ASSERT_EQ(S_OK, hr);
    ASSERT_NE(nullptr, pLoaded);
    // The source pattern is still in the document, so the loaded one has to take another id, and
    // "Bass" being in use turns its name into "Bass_1".
    EXPECT_NE(pStep->GetId(), pLoaded->GetId());
    EXPECT_EQ(CString(u"Bass_1"), pLoaded->GetName());
    EXPECT_EQ(PATTERN_STEP, pLoaded->GetType());
    EXPECT_EQ(3840, pLoaded->GetDuration());
    EXPECT_EQ(9, pLoaded->GetStepMult());
    EXPECT_EQ(4, pLoaded->GetSwing());
    EXPECT_EQ(36, pLoaded->GetTriggerKey());
    EXPECT_EQ(Times(pStep), Times(pLoaded));
    EXPECT_EQ(2, m_pDoc->GetPatternCount());
    EXPECT_TRUE(g_messages.empty());

    // The extension is matched in lower case; a second import counts on.
    const std::string upper = TestEnvironment::ScratchDir() + "/BASS.PTN";
    std::filesystem::copy_file(path, upper, std::filesystem::copy_options::overwrite_existing);
    CPattern* pAgain = ImportIntoDocument(upper, &hr);
    ASSERT_EQ(S_OK, hr);
    // The name comes from the file's name, capitals included, while the siblings "Bass" and
    // "Bass_1" are matched without regard to case; hence 2.
    EXPECT_EQ(CString(u"BASS_2"), pAgain->GetName());
}

TEST_F(PatternImportTest, PatternFilesAreWrittenAndImportedUnderTheProgramsOwnPaths)
{
    CPattern* pStep = AddPattern(0, 1920, {0, 480, 960}, PATTERN_STEP, u"Hats");
    // The bytes written through a host path are the reference: each spelling of a path below has
    // to produce the same file.
    const Bytes expected = ReadBytes(SavePattern(pStep, "Hats.ptn"));
    ASSERT_FALSE(expected.empty());
    // The program's form of a host path ("C:\" and backslashes), also with a folder spelled in
    // another case; the host form beside it.
    const std::string folder = TestEnvironment::ScratchDir() + "/ptn";
    std::filesystem::create_directories(folder);
    auto program = [](const std::string& host) { return CString(WindowsPathFromHost(host.c_str()).c_str()); };
    std::string upper = folder;
    // Replaces the last three characters, which are the folder's name "ptn". Only "ptn" was
    // created, and the expected file of the third form lies there, so the write has to find the
    // existing folder despite the capitals.
    upper.replace(upper.size() - 3, 3, "PTN");
    const struct
    {
        const char* what;
        CString path;
        std::string file;
    } forms[] = {
        {"host path", WidePath(folder + "/host.ptn"), folder + "/host.ptn"},
        {"program path", program(folder + "/program.ptn"), folder + "/program.ptn"},
        {"program path, folder in another case", program(upper + "/cased.ptn"), folder + "/cased.ptn"},
    };
    for (const auto& f : forms)
    {
        // Removes what an earlier run left, so the bytes compared below were written in this pass.
        std::filesystem::remove(f.file);
        IStream* pStream = nullptr;
        ASSERT_EQ(S_OK, SHCreateStreamOnFile(f.path, STGM_WRITE | STGM_CREATE, &pStream)) << f.what;
        EXPECT_EQ(S_OK, m_pDoc->StreamPattern(pStep, pStream, TRUE)) << f.what;
        pStream->Release();
        EXPECT_EQ(expected, ReadBytes(f.file)) << f.what;

        g_messages.clear();
        CPattern* pLoaded = nullptr;
        ASSERT_EQ(S_OK, m_pDoc->ImportPatternFile(nullptr, f.path, &pLoaded, 0, 0)) << f.what;
        ASSERT_NE(nullptr, pLoaded) << f.what;
        EXPECT_EQ(PATTERN_STEP, pLoaded->GetType()) << f.what;
        EXPECT_EQ(1920, pLoaded->GetDuration()) << f.what;
        EXPECT_EQ(Times(pStep), Times(pLoaded)) << f.what;
        EXPECT_TRUE(g_messages.empty()) << f.what;
    }
}

TEST_F(PatternImportTest, MissingAndDamagedPatternFilesAreReportedAndLeaveNothing)
{
    CPattern* pSource = AddPattern(0, 1920, {0, 480}, PATTERN_MIDI, u"Lead");
    const Bytes whole = ReadBytes(SavePattern(pSource, "Lead.ptn"));
    // More than 16 bytes keeps the four cuts below distinct: 17 bytes would give 0, 4, 8 and 16.
    ASSERT_GT(whole.size(), 16u);
    const int nPatterns = m_pDoc->GetPatternCount();

    // Starts as a success, so the failure has to come from the import.
    HRESULT hr = S_OK;
    EXPECT_EQ(nullptr, ImportIntoDocument(TestEnvironment::ScratchDir() + "/Nowhere.ptn", &hr));
    EXPECT_EQ(E_FAIL, hr);
    // Comparing the whole list checks the text and that it was shown once. The message names the
    // file without its folder.
    EXPECT_EQ((std::vector<std::u16string>{u"There was an error opening the file \"Nowhere.ptn\"."}), g_messages);
    EXPECT_EQ(nPatterns, m_pDoc->GetPatternCount());

    // An empty file, a few bytes, half the file, and all but the last byte. The last one shows
    // that even a nearly whole file leaves no partly loaded pattern in the document.
    for (size_t nCut : {size_t(0), size_t(4), whole.size() / 2, whole.size() - 1})
    {
        g_messages.clear();
        const std::string path = Write(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(nCut)), "Cut.ptn");
        EXPECT_EQ(nullptr, ImportIntoDocument(path, &hr)) << nCut;
        EXPECT_TRUE(FAILED(hr)) << nCut;
        EXPECT_EQ(1u, g_messages.size()) << nCut;
        EXPECT_EQ(nPatterns, m_pDoc->GetPatternCount()) << nCut;
    }
}

TEST_F(PatternImportTest, TheExtensionChoosesTheReaderAndAMidiFileBecomesOnePattern)
{
    // Two tracks on two channels, with 96 ticks to the quarter note. The second note starts at
    // tick 48, half a quarter, which is 480 in the pattern: file ticks are scaled by ten.
    Bytes first;
    Append(first, Ev(0, {0x90, 60, 100}));
    Append(first, Ev(96, {0x80, 60, 0}));
    Bytes second;
    Append(second, Ev(48, {0x91, 64, 90}));
    Append(second, Ev(48, {0x81, 64, 0}));
    // The first track holds a tempo of 0x0F4240, 1,000,000 microseconds per quarter note. It gives
    // the import a tempo that it has to leave out of the song.
    const Bytes song = File(1, 96, {Track(Meta(0, 0x51, {0x0F, 0x42, 0x40})), Track(first), Track(second)});
    const int nTempos = static_cast<int>(m_pDoc->GetSongTempoMap().size());

    HRESULT hr = E_FAIL;
    CPattern* pMid = ImportIntoDocument(Write(song, "song.mid"), &hr);
    ASSERT_EQ(S_OK, hr);
    ASSERT_NE(nullptr, pMid);
    EXPECT_EQ(CString(u"song"), pMid->GetName());
    EXPECT_EQ(PATTERN_MIDI, pMid->GetType());
    EXPECT_EQ((std::vector<LONG>{0, 480}), Times(pMid));
    // The song is left alone: no tempo, no track.
    EXPECT_EQ(nTempos, static_cast<int>(m_pDoc->GetSongTempoMap().size()));
    EXPECT_EQ(0, m_pDoc->GetTrackCount());

    CPattern* pMidi = ImportIntoDocument(Write(song, "song.midi"), &hr);
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(CString(u"song_1"), pMidi->GetName());

    // A damaged MIDI file: reported, nothing made.
    const int nPatterns = m_pDoc->GetPatternCount();
    // Without its last three bytes the file ends before the last track's stated length is reached.
    // No message was shown by the two good imports, so the count of one belongs to this file.
    EXPECT_EQ(nullptr, ImportIntoDocument(Write(Bytes(song.begin(), song.end() - 3), "cut.mid"), &hr));
    EXPECT_EQ(STG_E_DOCFILECORRUPT, hr);
    EXPECT_EQ(1u, g_messages.size());
    EXPECT_EQ(nPatterns, m_pDoc->GetPatternCount());

    // Other extensions make nothing; a wave is recognised whatever the case of its extension.
    EXPECT_EQ(nullptr, ImportIntoDocument(Write(Text("text"), "notes.txt"), &hr));
    EXPECT_EQ(E_INVALIDARG, hr);
    // Four bytes are no complete wave, so the import is not expected to succeed. An error other
    // than E_INVALIDARG shows that the extension was recognised, and the pattern count that
    // nothing was made.
    ImportIntoDocument(Write(Text("RIFF"), "Loop.WAV"), &hr);
    EXPECT_NE(E_INVALIDARG, hr);
    EXPECT_EQ(nPatterns, m_pDoc->GetPatternCount());
    // The dot in the folder "a.b" must not be taken for the start of an extension; the second path
    // has no other dot.
    EXPECT_EQ(CString(u".wav"), CPatternImporter::GetLowerExtension(u"C:\\a.b\\Loop.WAV"));
    EXPECT_EQ(CString(u""), CPatternImporter::GetLowerExtension(u"C:\\a.b\\Loop"));
}

TEST_F(PatternImportTest, SharedPatternFoldersListTheirPatternFilesByName)
{
    namespace fs = std::filesystem;
    const fs::path midi = fs::path(TestEnvironment::ScratchDir()) / "shared-midi";
    const fs::path audio = fs::path(TestEnvironment::ScratchDir()) / "shared-audio";
    for (const fs::path& folder : {midi, audio})
    {
        // Files from an earlier run would be counted too, so both folders start empty.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // Of these, two are listed. The capital extension is accepted; the hidden file, the text file
    // and the folder named like a pattern file are left out.
    for (const char* name : {"bass line.PTN", "arp.ptn", ".hidden.ptn", "notes.txt"})
        std::ofstream(midi / name) << "x";
    fs::create_directories(midi / "folder.ptn");
    std::ofstream(audio / "Loop.ptn") << "x";

    // One shared object whose lists are replaced by each Init, as the later calls show. Index 1 is
    // the MIDI folder and 0 the audio folder.
    CSharedPatterns& shared = CSharedPatterns::Get();
    ASSERT_EQ(S_OK, shared.Init(WidePath(midi.string()), WidePath(audio.string())));
    ASSERT_EQ(2, shared.GetCount(1));
    CString name;
    ASSERT_EQ(S_OK, shared.GetName(1, 0, &name));
    // The listed name drops the extension and gets a capital first letter, and "arp" comes before
    // "bass line" whatever order the files were made in.
    EXPECT_EQ(CString(u"Arp"), name);
    ASSERT_EQ(S_OK, shared.GetName(1, 1, &name));
    EXPECT_EQ(CString(u"Bass line"), name);
    EXPECT_EQ(E_INVALIDARG, shared.GetName(1, 2, &name));
    ASSERT_EQ(1, shared.GetCount(0));
    CString path;
    ASSERT_EQ(S_OK, shared.GetPath(0, 0, &path));
    // The path keeps the file's own spelling and is joined with a backslash.
    EXPECT_EQ(WidePath(audio.string()) + u"\\Loop.ptn", path);

    // One folder for both: its files are MIDI patterns only.
    ASSERT_EQ(S_OK, shared.Init(WidePath(midi.string()), WidePath(midi.string())));
    EXPECT_EQ(0, shared.GetCount(0));
    EXPECT_EQ(2, shared.GetCount(1));
    // A folder that does not exist lists nothing.
    ASSERT_EQ(S_OK, shared.Init(WidePath((midi / "none").string()), WidePath((audio / "none").string())));
    EXPECT_EQ(0, shared.GetCount(0) + shared.GetCount(1));
}
