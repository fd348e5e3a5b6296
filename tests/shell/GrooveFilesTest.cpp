// The groove files: every fixture of tests/data/grv reads to its noted values, those laid out as
// this program writes them write back byte for byte and cross to the other format where they
// fit; damaged records are refused without reading past the end; saving and deleting replace the
// file with one rename and leave it whole when they cannot; the folder scan lists subfolders
// but follows no link.

#include "AppProfile.h"
#include "CAppConfig.h"
#include "CRegKeyBase.h"
#include "FolderPaths.h"
#include "CGrvFile.h"
#include "CUserFolder.h"
#include "DialogApi.h"
#include "FileApi.h"
#include "GrooveFiles.h"
#include "PathApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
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

    void WriteBytes(const fs::path& path, const Bytes& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }

    fs::path Fixture(const std::string& name) { return fs::path(TestEnvironment::DataDir()) / "grv" / name; }

    CString Win(const fs::path& path) { return CString(WindowsPathFromHost(path.c_str()).c_str()); }

    using Groove = std::unique_ptr<CGrooveTemplate, GrooveDeleter>;

    // Every groove of an image in its own format, at nTicks (0: the file's own).
    std::vector<Groove> ReadAll(const Bytes& bytes, LONG nTicks = 0, LONG* pnVersion = nullptr, BOOL* pbExtended = nullptr)
    {
        CGrvFile file;
        file.OpenMemory(bytes.data(), bytes.size());
        const BOOL bExtended = GrvIsExtendedFile(&file, pnVersion);
        if (pbExtended)
            *pbExtended = bExtended;
        std::vector<Groove> grooves;
        while (CGrooveTemplate* p = bExtended ? GrvReadExtendedRecord(&file, nTicks) : GrvReadShortRecord(&file, nTicks))
            grooves.emplace_back(p);
        return grooves;
    }

    std::vector<LONG> Gaps(const CGrooveTemplate* p)
    {
        std::vector<LONG> v;
        for (LONG i = 0; i < p->PointCount; ++i)
            v.push_back(p->Points[i].Gap);
        return v;
    }
    std::vector<LONG> Durations(const CGrooveTemplate* p)
    {
        std::vector<LONG> v;
        for (LONG i = 0; i < p->PointCount; ++i)
            v.push_back(p->Points[i].Duration);
        return v;
    }
    std::vector<LONG> Velocities(const CGrooveTemplate* p)
    {
        std::vector<LONG> v;
        for (LONG i = 0; i < p->PointCount; ++i)
            v.push_back(p->Points[i].Velocity);
        return v;
    }

    // The grooves written into a scratch file (with the header for the extended format).
    Bytes WriteAll(const std::vector<Groove>& grooves, BOOL bExtended, BOOL* pbAllWritten = nullptr)
    {
        static int serial = 0;
        const fs::path path = fs::path(TestEnvironment::ScratchDir()) / ("written" + std::to_string(++serial) + ".grv");
        CGrvFile out;
        EXPECT_TRUE(out.OpenWrite(Win(path)));
        BOOL bAll = !bExtended || GrvWriteExtendedHeader(&out);
        for (const Groove& g : grooves)
            bAll = (bExtended ? GrvWriteExtendedRecord(&out, g.get()) : GrvWriteShortRecord(&out, g.get())) && bAll;
        EXPECT_TRUE(out.Close());
        if (pbAllWritten)
            *pbAllWritten = bAll;
        return ReadBytes(path);
    }

    CString LastMessage()
    {
        const WCHAR* pText = nullptr;
        HeadlessLastMessageBox(&pText, nullptr, nullptr);
        return CString(pText ? pText : u"");
    }

    // Marks the last message box, so that a later check sees whether another was shown.
    void MarkMessages()
    {
        HeadlessQueueMessageBoxAnswer(IDOK);
        ::MessageBox(nullptr, u"mark", u"test", MB_OK);
    }

    std::vector<uint8_t> ShortRecord(BYTE length, BYTE beat, const char16_t* name8, std::vector<BYTE> gaps)
    {
        std::vector<uint8_t> r{length, beat};
        for (int i = 0; i < 8; ++i)
        {
            r.push_back(static_cast<uint8_t>(name8[i] & 0xFF));
            r.push_back(static_cast<uint8_t>(name8[i] >> 8));
        }
        gaps.resize(56);
        r.insert(r.end(), gaps.begin(), gaps.end());
        return r;
    }

    Bytes Header(int nVersion = 1)
    {
        Bytes h = {'Q', 'u', 'i', 'l', 'l', 'a', 'n', 'e', ' ', 'G', 'r', 'o', 'o', 'v', 'e', 0x1A,
                   static_cast<BYTE>(nVersion), 0, 0, 0};
        return h;
    }

    void Put16(Bytes& b, unsigned v)
    {
        b.push_back(static_cast<BYTE>(v & 0xFF));
        b.push_back(static_cast<BYTE>(v >> 8));
    }

    // The settings of a program installed in the scratch folder, made once per process.
    void InitSettingsOnce()
    {
        if (GetAppConfig()->GetGrvFilesFolder())
            return;
        const fs::path program = fs::path(TestEnvironment::ScratchDir()) / "program";
        fs::create_directories(program);
        SetProgramFolderPath(Win(program));
        SetUserFoldersPath(Win(program));
        CRegKeyBase app(GetAppRegistryKeyPath(), u"", TRUE, CRegKeyBase::kRootCurrentUser);
        ASSERT_TRUE(app.IsOpen());
        ASSERT_EQ(S_OK, GetAppConfig()->Init());
    }

    // A scratch groove folder for one test, made the program's groove folder for this run.
    class GrooveFolder
    {
    public:
        explicit GrooveFolder(const std::string& name)
        {
            m_dir = fs::path(TestEnvironment::ScratchDir()) / ("grv-" + name);
            fs::remove_all(m_dir);
            fs::create_directories(m_dir);
            InitSettingsOnce();
            if (CUserFolder* pFolder = GetAppConfig()->GetGrvFilesFolder())
                pFolder->SetPath(Win(m_dir), FALSE);
            else
                ADD_FAILURE() << "no groove folder";
        }
        fs::path Host(const std::string& relative) const { return m_dir / relative; }
        CString Path(const std::string& relative) const { return Win(m_dir / relative); }
        void Copy(const std::string& fixture, const std::string& relative) const
        {
            fs::create_directories(Host(relative).parent_path());
            fs::copy_file(Fixture(fixture), Host(relative), fs::copy_options::overwrite_existing);
        }
        // The files left in the folder (no temporary file may stay).
        size_t FileCount() const
        {
            size_t n = 0;
            for (const auto& e : fs::directory_iterator(m_dir))
                n += e.is_regular_file() ? 1 : 0;
            return n;
        }

    private:
        fs::path m_dir;
    };
}

// Each fixture reads to the values its note gives: names, lengths, gaps, durations, velocities,
// flags, settings and descriptions.
TEST(GrooveFiles, EveryFixtureReadsToItsNotedValues)
{
    LONG nVersion = -1;
    BOOL bExtended = TRUE;
    auto shortGrooves = ReadAll(ReadBytes(Fixture("short_grooves.grv")), 0, &nVersion, &bExtended);
    EXPECT_FALSE(bExtended);
    EXPECT_EQ(0, nVersion);
    ASSERT_EQ(3u, shortGrooves.size());
    EXPECT_EQ(CString(u"Straight"), shortGrooves[0]->Name);
    EXPECT_EQ(192, shortGrooves[0]->TicksPerQuarter);
    EXPECT_EQ(4, shortGrooves[0]->LengthBeats);
    EXPECT_EQ(4, shortGrooves[0]->BeatValue);
    EXPECT_EQ(17, shortGrooves[0]->PointCount);
    EXPECT_EQ(0x4111, shortGrooves[0]->Flags);
    EXPECT_EQ(CString(u"Swing 62"), shortGrooves[1]->Name);
    EXPECT_EQ((std::vector<LONG>{0, 119, 73, 119, 73}), Gaps(shortGrooves[1].get()));
    EXPECT_EQ(CString(u"Waltz"), shortGrooves[2]->Name);
    EXPECT_EQ((std::vector<LONG>{0, 200, 192, 184}), Gaps(shortGrooves[2].get()));
    EXPECT_EQ((std::vector<LONG>(4, 0)), Durations(shortGrooves[2].get()));

    // At 960 ticks per quarter a stored 48 is 240.
    auto at960 = ReadAll(ReadBytes(Fixture("short_grooves.grv")), 960);
    std::vector<LONG> sixteenths(17, 240);
    sixteenths[0] = 0;
    EXPECT_EQ(sixteenths, Gaps(at960[0].get()));

    auto samba = ReadAll(ReadBytes(Fixture("Latin/Samba.grv")));
    ASSERT_EQ(1u, samba.size());
    EXPECT_EQ(CString(u"Samba"), samba[0]->Name) << "trailing blanks are not part of the name";
    EXPECT_EQ((std::vector<LONG>{0, 40, 56, 54, 42, 40, 56, 54, 42}), Gaps(samba[0].get()));

    auto mixed = ReadAll(ReadBytes(Fixture("ext_v1_mixed.grv")), 0, &nVersion, &bExtended);
    EXPECT_TRUE(bExtended);
    EXPECT_EQ(1, nVersion);
    ASSERT_EQ(3u, mixed.size());
    const CGrooveTemplate* push = mixed[0].get();
    EXPECT_EQ(CString(u"Push"), push->Name);
    EXPECT_EQ(480, push->TicksPerQuarter);
    EXPECT_EQ(0xC118, push->Flags);
    EXPECT_EQ((std::vector<LONG>{0, 110, 130}), Gaps(push)) << "negative grid-relative values";
    EXPECT_EQ((std::vector<LONG>{60, 100, 0}), Durations(push));
    EXPECT_EQ((std::vector<LONG>{0, 100, 80}), Velocities(push));
    EXPECT_EQ((std::vector<LONG>{120, 80, 2, 90, 50, 40}),
              (std::vector<LONG>{push->Resolution, push->Sensitivity, push->OutsideWindow, push->TimeStrength,
                                 push->DurationStrength, push->VelocityStrength}));
    EXPECT_EQ(CString(u"Eighth push"), push->Description);
    const CGrooveTemplate* wide = mixed[1].get();
    EXPECT_EQ(CString(u"Wide offsets"), wide->Name);
    EXPECT_EQ(0x4931, wide->Flags);
    EXPECT_EQ((std::vector<LONG>{0, 960, 960}), Gaps(wide));
    EXPECT_EQ((std::vector<LONG>{700, 300, 0}), Durations(wide));
    EXPECT_EQ((std::vector<LONG>{0, 246, 10}), Velocities(wide));
    EXPECT_EQ(480, wide->Resolution) << "without stored settings the new groove's resolution of one beat";
    EXPECT_EQ(nullptr, wide->Description);
    EXPECT_EQ((std::vector<LONG>{0, 250, 230, 240, 240}), Gaps(mixed[2].get()));
    EXPECT_EQ(CString(u"Second eighth late, third early"), mixed[2]->Description);

    auto newer = ReadAll(ReadBytes(Fixture("ext_v2.grv")), 0, &nVersion);
    EXPECT_EQ(2, nVersion);
    ASSERT_EQ(1u, newer.size());
    EXPECT_EQ(CString(u"Newer"), newer[0]->Name) << "the 4 extra header bytes are skipped";
    EXPECT_EQ(5, newer[0]->PointCount);

    auto played = ReadAll(ReadBytes(Fixture("played_2bar.grv")));
    ASSERT_EQ(1u, played.size());
    EXPECT_EQ(33, played[0]->PointCount);
    LONG nSum = 0;
    for (LONG g : Gaps(played[0].get()))
        nSum += g;
    EXPECT_EQ(7680, nSum);
    EXPECT_EQ(0xC111, played[0]->Flags);
    EXPECT_EQ(CString(u"Two bars played in"), played[0]->Description);

    // Read at another resolution, gaps and durations are rescaled, the beat value stays.
    auto push960 = ReadAll(ReadBytes(Fixture("ext_v1_mixed.grv")), 960);
    EXPECT_EQ((std::vector<LONG>{0, 220, 260}), Gaps(push960[0].get()));
    EXPECT_EQ((std::vector<LONG>{120, 200, 0}), Durations(push960[0].get()));
    EXPECT_EQ(16, push960[0]->BeatValue);
    EXPECT_EQ(240, push960[0]->Resolution);
    EXPECT_EQ(960, push960[0]->TicksPerQuarter);
}

// The records laid out as this program writes them write back byte for byte, and each groove
// crosses to the other format where it fits.
TEST(GrooveFiles, WrittenFixturesWriteBackByteForByteAndCrossFormats)
{
    for (const char* name : {"short_grooves.grv", "Latin/Samba.grv", "played_2bar.grv", "ext_sixteenths.grv"})
    {
        const Bytes bytes = ReadBytes(Fixture(name));
        BOOL bExtended = FALSE;
        auto grooves = ReadAll(bytes, 0, nullptr, &bExtended);
        ASSERT_FALSE(grooves.empty()) << name;
        EXPECT_EQ(bytes, WriteAll(grooves, bExtended)) << name;
    }

    // Straight sixteenths of the short format in the extended one: plain 8-bit gaps, flags 0xC000.
    auto shortGrooves = ReadAll(ReadBytes(Fixture("short_grooves.grv")));
    std::vector<Groove> straight;
    straight.push_back(std::move(shortGrooves[0]));
    EXPECT_EQ(ReadBytes(Fixture("ext_sixteenths.grv")), WriteAll(straight, TRUE));
    EXPECT_EQ(0xC000, straight[0]->Flags);
    // And back.
    const Bytes shortBytes = ReadBytes(Fixture("short_grooves.grv"));
    EXPECT_EQ(Bytes(shortBytes.begin(), shortBytes.begin() + 74),
              WriteAll(ReadAll(ReadBytes(Fixture("ext_sixteenths.grv"))), FALSE));

    // Extended grooves to the short format: "Late two" fits and reads back at 480 ticks per
    // quarter the same; "Wide offsets" (gaps of 384 at 192) does not fit, without an error.
    auto mixed = ReadAll(ReadBytes(Fixture("ext_v1_mixed.grv")));
    std::vector<Groove> late;
    late.push_back(std::move(mixed[2]));
    const Bytes lateShort = WriteAll(late, FALSE);
    ASSERT_EQ(74u, lateShort.size());
    auto lateBack = ReadAll(lateShort, 480);
    ASSERT_EQ(1u, lateBack.size());
    EXPECT_EQ((std::vector<LONG>{0, 250, 230, 240, 240}), Gaps(lateBack[0].get()));
    std::vector<Groove> wide;
    wide.push_back(std::move(mixed[1]));
    BOOL bAll = TRUE;
    GrvClearError();
    EXPECT_TRUE(WriteAll(wide, FALSE, &bAll).empty());
    EXPECT_FALSE(bAll);
    EXPECT_EQ(0, GrvError);
    // ... and the other groove of that file crosses to the extended format and reads back whole.
    auto pushBack = ReadAll(WriteAll(ReadAll(ReadBytes(Fixture("ext_v1_mixed.grv"))), TRUE));
    ASSERT_EQ(3u, pushBack.size());
    EXPECT_EQ((std::vector<LONG>{0, 110, 130}), Gaps(pushBack[0].get()));
    EXPECT_EQ((std::vector<LONG>{0, 246, 10}), Velocities(pushBack[1].get()));
    EXPECT_NE(0, pushBack[1]->Flags & CGrooveTemplate::kVelocityOffsets);
}

// Every groove of every fixture crosses to the other format where it fits: read back at its own
// resolution, its points lie where they were (within one tick of the short format's 192 per
// quarter), its length and beat value stay and a short name is the first 8 characters.
TEST(GrooveFiles, EveryFixtureGrooveCrossesToTheOtherFormatWhereItFits)
{
    int nCrossed = 0;
    int nTooLarge = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TestEnvironment::DataDir()) / "grv"))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".grv")
            continue;
        BOOL bExtended = FALSE;
        auto grooves = ReadAll(ReadBytes(entry.path()), 0, nullptr, &bExtended);
        GrvClearError();
        for (Groove& g : grooves)
        {
            SCOPED_TRACE(entry.path().filename().string() + ": " + std::string(CString(g->Name).GetLength(), '.'));
            const LONG nTicks = g->TicksPerQuarter;
            std::vector<Groove> one;
            one.push_back(Groove(GrvCopyTemplate(g.get())));
            BOOL bWritten = FALSE;
            const Bytes crossed = WriteAll(one, !bExtended, &bWritten);
            if (!bWritten)
            {
                ++nTooLarge;
                continue;
            }
            auto back = ReadAll(crossed, nTicks);
            ASSERT_EQ(1u, back.size());
            EXPECT_EQ(g->LengthBeats, back[0]->LengthBeats);
            EXPECT_EQ(g->BeatValue, back[0]->BeatValue);
            EXPECT_EQ(bExtended ? CString(g->Name).Left(8) : CString(g->Name), CString(back[0]->Name));
            ASSERT_EQ(g->PointCount, back[0]->PointCount);
            long long at = 0, atBack = 0;
            for (LONG i = 0; i < g->PointCount; ++i)
            {
                at += g->Points[i].Gap;
                atBack += back[0]->Points[i].Gap;
                EXPECT_LE(std::llabs(at - atBack), nTicks / 192 + 1) << "entry " << i;
            }
            ++nCrossed;
        }
    }
    EXPECT_GE(nCrossed, 10);
    EXPECT_GE(nTooLarge, 1) << "\"Wide offsets\" does not fit the short format";
}

// Short records: the gaps rescaled with a carried remainder, the name's trailing blanks cut, a
// record of blanks or one tick short ending the file without an error, a cut record a read error.
TEST(GrooveFiles, ShortRecordsAreValidatedAndRescaled)
{
    auto ones = ShortRecord(1, 64, u"Ones    ", {1, 1, 1, 9});
    auto at480 = ReadAll(Bytes(ones.begin(), ones.end()), 480);
    ASSERT_EQ(1u, at480.size());
    EXPECT_EQ((std::vector<LONG>{2, 3, 2, 23}), Gaps(at480[0].get()));

    struct Case
    {
        const char* what;
        Bytes bytes;
        size_t nGrooves;
        LONG nError;
    };
    const Bytes tickShort = ReadBytes(Fixture("short_tick_short.grv"));
    auto blank = ShortRecord(4, 4, u"        ", std::vector<BYTE>{0, 192, 192, 192, 192});
    auto zeroBeat = ShortRecord(4, 0, u"Zero    ", std::vector<BYTE>{0, 192});
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"one byte", ReadBytes(Fixture("one_byte.grv")), 0, 1},
        {"73 bytes", ReadBytes(Fixture("short_73_bytes.grv")), 0, 1},
        {"second record one tick short", tickShort, 1, 0},
        {"first record one tick short", Bytes(tickShort.begin() + 74, tickShort.end()), 0, 0},
        {"a name of blanks", Bytes(blank.begin(), blank.end()), 0, 0},
        {"beat value 0", Bytes(zeroBeat.begin(), zeroBeat.end()), 0, 0},
    };
    for (const Case& c : cases)
    {
        GrvClearError();
        EXPECT_EQ(c.nGrooves, ReadAll(c.bytes).size()) << c.what;
        EXPECT_EQ(c.nError, GrvError) << c.what;
    }
    GrvClearError();

    // The writer never makes such a record: one whose cycle is not its length, or a name of
    // blanks, would end the file for every reader and hide the grooves after it.
    auto grooves = ReadAll(ReadBytes(Fixture("short_grooves.grv")));
    std::vector<Groove> bad;
    bad.push_back(Groove(GrvCopyTemplate(grooves[0].get())));
    bad[0]->LengthBeats = 3;
    bad.push_back(Groove(GrvCopyTemplate(grooves[1].get())));
    GrvSetName(bad[1].get(), u"   ");
    for (const Groove& g : bad)
    {
        CGrvFile out;
        out.OpenMemoryWrite();
        EXPECT_EQ(0, GrvWriteShortRecord(&out, g.get()));
        EXPECT_TRUE(out.GetWrittenBytes().empty());
    }
    EXPECT_EQ(0, GrvError);
}

// Extended records: names of any length the count gives, bounded by the file; names, points and
// descriptions past the end, descriptions of 32768 bytes or more, no ticks per quarter, or grid
// gaps without a beat value give null without reading past the end (under the sanitizers).
TEST(GrooveFiles, ExtendedRecordsAreReadWithinTheFile)
{
    auto record = [](unsigned nameBytes, unsigned ticks, unsigned beat, unsigned flags, unsigned count, Bytes points,
                     unsigned description, size_t descriptionBytes) {
        Bytes b = Header();
        Put16(b, nameBytes);
        for (unsigned i = 0; i < nameBytes; ++i)
            b.push_back(static_cast<BYTE>('a' + i % 26));
        for (unsigned v : {ticks, 4u, beat, flags, count})
            Put16(b, v);
        b.insert(b.end(), points.begin(), points.end());
        Put16(b, description);
        b.insert(b.end(), descriptionBytes, 'd');
        return b;
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        size_t nGrooves;
        LONG nError;
    };
    Bytes nameCut = record(20, 960, 4, 0, 2, {0, 200}, 0, 0);
    nameCut.resize(20 + 2 + 10);
    Bytes headerCut = record(3, 960, 4, 0, 2, {0, 200}, 0, 0);
    headerCut.resize(20 + 2 + 3 + 5);
    const Case cases[] = {
        {"a name of 300 bytes", record(300, 960, 4, 0, 2, {0, 200}, 0, 0), 1, 0},
        {"the name past the end", nameCut, 0, 1},
        {"the header past the end", headerCut, 0, 1},
        {"the points past the end", record(3, 960, 4, 0, 40000, {0, 200}, 0, 0), 0, 0},
        {"the description past the end", record(3, 960, 4, 0, 2, {0, 200}, 10, 4), 0, 0},
        {"a description of 32768 bytes", record(3, 960, 4, 0, 2, {0, 200}, 32768, 32768), 0, 0},
        {"a description of 32767 bytes", record(3, 960, 4, 0, 2, {0, 200}, 32767, 32767), 1, 0},
        {"0 ticks per quarter", record(3, 0, 4, 0, 2, {0, 200}, 0, 0), 0, 1},
        {"grid gaps without a beat value", record(3, 960, 0, 0x0008, 2, {0, 200}, 0, 0), 0, 1},
        {"plain gaps without a beat value", record(3, 960, 0, 0, 2, {0, 200}, 0, 0), 1, 0},
    };
    for (const Case& c : cases)
    {
        GrvClearError();
        auto grooves = ReadAll(c.bytes);
        EXPECT_EQ(c.nGrooves, grooves.size()) << c.what;
        EXPECT_EQ(c.nError, GrvError) << c.what;
    }
    auto longName = ReadAll(cases[0].bytes);
    ASSERT_EQ(1u, longName.size());
    EXPECT_EQ(300, CString(longName[0]->Name).GetLength());
    GrvClearError();
}

// Loading reports a read error once ("Error raading .GRV file", as the program words it); an
// empty file and a missing groove say nothing.
TEST(GrooveFiles, LoadingReportsReadErrorsOnce)
{
    GrooveFolder folder("load");
    folder.Copy("one_byte.grv", "one.grv");
    folder.Copy("empty.grv", "empty.grv");
    folder.Copy("short_grooves.grv", "short.grv");

    MarkMessages();
    EXPECT_EQ(nullptr, GrvLoadGroove(folder.Path("one.grv"), u"Straight", 960));
    EXPECT_EQ(CString(u"Error raading .GRV file"), LastMessage());
    EXPECT_EQ(0, GrvError);

    MarkMessages();
    EXPECT_EQ(nullptr, GrvLoadGroove(folder.Path("empty.grv"), u"Straight", 960));
    EXPECT_EQ(nullptr, GrvLoadGroove(folder.Path("short.grv"), u"straight", 960)) << "names compare with case";
    EXPECT_EQ(CString(u"mark"), LastMessage());

    Groove waltz(GrvLoadGroove(folder.Path("short.grv"), u"Waltz", 960));
    ASSERT_NE(nullptr, waltz);
    EXPECT_EQ((std::vector<LONG>{0, 1000, 960, 920}), Gaps(waltz.get()));
}

// Saving replaces a groove of the same name where it stands and appends a new one; a new file in
// the extended format holds the header and the one record; a file of a later version is asked
// about; a read-only file says "Cannot modify file" and stays whole; deleting the last groove
// deletes the file. No temporary file stays behind.
TEST(GrooveFiles, SavingAndDeletingReplaceTheFileWhole)
{
    GrooveFolder folder("save");
    folder.Copy("short_grooves.grv", "short.grv");
    const Bytes original = ReadBytes(folder.Host("short.grv"));

    // Replace the middle groove: the order stays.
    Groove swing(GrvLoadGroove(folder.Path("short.grv"), u"Swing 62", 192));
    ASSERT_NE(nullptr, swing);
    swing->Points[1].Gap = 120;
    swing->Points[2].Gap = 72;
    EXPECT_TRUE(GrvSaveGroove(folder.Path("short.grv"), swing.get(), FALSE));
    std::vector<CString> names;
    GrvListGrooves(folder.Path("short.grv"), &names);
    EXPECT_EQ((std::vector<CString>{u"Straight", u"Swing 62", u"Waltz"}), names);
    Bytes expected = original;
    expected[74 + 18 + 1] = 120;
    expected[74 + 18 + 2] = 72;
    EXPECT_EQ(expected, ReadBytes(folder.Host("short.grv")));

    // A new name goes to the end.
    EXPECT_EQ(1, GrvSetName(swing.get(), u"Swing 2"));
    EXPECT_TRUE(GrvSaveGroove(folder.Path("short.grv"), swing.get(), FALSE));
    names.clear();
    GrvListGrooves(folder.Path("short.grv"), &names);
    EXPECT_EQ((std::vector<CString>{u"Straight", u"Swing 62", u"Waltz", u"Swing 2"}), names);
    EXPECT_EQ(1u, folder.FileCount());

    // A new extended file: the header and one record, nothing more.
    auto played = ReadAll(ReadBytes(Fixture("played_2bar.grv")));
    EXPECT_TRUE(GrvSaveGroove(folder.Path("new.grv"), played[0].get(), TRUE));
    EXPECT_EQ(ReadBytes(Fixture("played_2bar.grv")), ReadBytes(folder.Host("new.grv")));

    // Version 2: Cancel keeps it, OK rewrites it as version 1.
    folder.Copy("ext_v2.grv", "v2.grv");
    const Bytes v2 = ReadBytes(folder.Host("v2.grv"));
    HeadlessQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_FALSE(GrvSaveGroove(folder.Path("v2.grv"), played[0].get(), TRUE));
    EXPECT_EQ(0, LastMessage().Find(u"The file '"));
    EXPECT_NE(-1, LastMessage().Find(u"' was created by a newer version of a Quillane product.  Overwrite file in older format?"));
    EXPECT_EQ(v2, ReadBytes(folder.Host("v2.grv")));
    HeadlessQueueMessageBoxAnswer(IDOK);
    EXPECT_TRUE(GrvSaveGroove(folder.Path("v2.grv"), played[0].get(), TRUE));
    LONG nVersion = 0;
    EXPECT_EQ(2u, ReadAll(ReadBytes(folder.Host("v2.grv")), 0, &nVersion).size());
    EXPECT_EQ(1, nVersion);

    // Read-only: the message, the file whole.
    const Bytes before = ReadBytes(folder.Host("short.grv"));
    ASSERT_TRUE(::SetFileAttributes(folder.Path("short.grv"), FILE_ATTRIBUTE_READONLY));
    MarkMessages();
    EXPECT_FALSE(GrvSaveGroove(folder.Path("short.grv"), swing.get(), FALSE));
    CString cannot;
    cannot.Format(u"Cannot modify file '%s' (might be read-only)", static_cast<LPCWSTR>(folder.Path("short.grv")));
    EXPECT_EQ(cannot, LastMessage());
    EXPECT_EQ(before, ReadBytes(folder.Host("short.grv")));
    MarkMessages();
    EXPECT_FALSE(GrvDeleteGroove(folder.Path("short.grv"), u"Waltz"));
    EXPECT_EQ(cannot, LastMessage());
    EXPECT_EQ(before, ReadBytes(folder.Host("short.grv")));
    ASSERT_TRUE(::SetFileAttributes(folder.Path("short.grv"), FILE_ATTRIBUTE_NORMAL));

    // No path (as a file name too long for the groove folder gives) is a write error.
    EXPECT_FALSE(GrvSaveGroove(u"", swing.get(), TRUE));
    EXPECT_EQ(CString(u"Error writing .GRV file"), LastMessage());

    // A record that cannot be read is not dropped by a save: the file is left alone.
    Bytes cut = ReadBytes(Fixture("short_grooves.grv"));
    cut.resize(74 + 40);
    WriteBytes(folder.Host("cut.grv"), cut);
    EXPECT_FALSE(GrvSaveGroove(folder.Path("cut.grv"), swing.get(), FALSE));
    EXPECT_EQ(CString(u"Error raading .GRV file"), LastMessage());
    EXPECT_EQ(cut, ReadBytes(folder.Host("cut.grv")));

    // Delete: a name the file lacks changes nothing, silently; the others go one by one and
    // the last takes the file.
    MarkMessages();
    EXPECT_FALSE(GrvDeleteGroove(folder.Path("short.grv"), u"Nothing"));
    EXPECT_EQ(CString(u"mark"), LastMessage());
    EXPECT_EQ(before, ReadBytes(folder.Host("short.grv")));
    for (const char16_t* name : {u"Straight", u"Swing 62", u"Waltz"})
        EXPECT_TRUE(GrvDeleteGroove(folder.Path("short.grv"), name));
    names.clear();
    GrvListGrooves(folder.Path("short.grv"), &names);
    EXPECT_EQ((std::vector<CString>{u"Swing 2"}), names);
    EXPECT_TRUE(GrvDeleteGroove(folder.Path("short.grv"), u"Swing 2"));
    EXPECT_FALSE(fs::exists(folder.Host("short.grv")));
    EXPECT_EQ(3u, folder.FileCount()) << "new, v2, cut and nothing else";
}

// The file list holds the groove files of the folder and its subfolders as relative paths; a
// link to a folder is not followed (a link back up would loop). Paths are made in the groove
// folder with the extension forced.
TEST(GrooveFiles, TheFolderScanListsSubfoldersButFollowsNoLink)
{
    GrooveFolder folder("scan");
    folder.Copy("short_grooves.grv", "Short.grv");
    folder.Copy("Latin/Samba.grv", "Latin/Samba.grv");
    folder.Copy("played_2bar.grv", "Latin/Deep/Played.GRV");
    std::ofstream(folder.Host("notes.txt")) << "x";
    fs::create_directory_symlink(folder.Host(""), folder.Host("Latin/Loop"));
    std::vector<CString> files;
    EXPECT_EQ(3, GrvListFiles(&files));
    EXPECT_EQ((std::vector<CString>{u"Latin\\Deep\\Played.GRV", u"Latin\\Samba.grv", u"Short.grv"}), files);

    WCHAR path[MAX_PATH] = {};
    EXPECT_EQ(folder.Path("Latin/Samba.grv"), CString(GrvMakePath(path, u"Latin\\Samba")));
    EXPECT_EQ(CString(), CString(GrvMakePath(path, CString(u'x', MAX_PATH)))) << "too long: no path, not a cut one";
    struct
    {
        const char16_t* in;
        const char16_t* out;
    } const extensions[] = {
        {u"", u""}, {u"a", u"a.grv"}, {u"a.txt", u"a.grv"}, {u"x.y\\b", u"x.y\\b.grv"}, {u"c.d.GRV", u"c.d.grv"}};
    for (const auto& e : extensions)
        EXPECT_EQ(CString(e.out), GrvForceExtension(e.in));

    BOOL bExists = FALSE, bExtended = FALSE, bFound = FALSE;
    GrvFindGroove(folder.Path("Latin/Deep/Played.GRV"), nullptr, &bExists, &bExtended, &bFound);
    EXPECT_TRUE(bExists && bExtended && bFound);
    GrvFindGroove(folder.Path("Short.grv"), u"Samba", &bExists, &bExtended, &bFound);
    EXPECT_TRUE(bExists);
    EXPECT_FALSE(bExtended || bFound);
    GrvFindGroove(folder.Path("none.grv"), u"Samba", &bExists, &bExtended, &bFound);
    EXPECT_FALSE(bExists || bExtended || bFound);
}

// The short format's check: too large a groove is refused with its message; durations or
// velocities that would be lost are asked about.
TEST(GrooveFiles, TheShortFormatCheckRefusesOrAsks)
{
    auto shortGrooves = ReadAll(ReadBytes(Fixture("short_grooves.grv")), 960);
    MarkMessages();
    EXPECT_TRUE(GrvCheckShortFormat(shortGrooves[0].get()));
    EXPECT_EQ(CString(u"mark"), LastMessage());
    shortGrooves[0]->Points[3].Duration = 100;
    HeadlessQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_FALSE(GrvCheckShortFormat(shortGrooves[0].get()));
    EXPECT_EQ(CString(u"Duration and velocity cannot be stored in the selected file format.  Choose the Quillane "
                      u"format to save this information."),
              LastMessage());
    HeadlessQueueMessageBoxAnswer(IDOK);
    EXPECT_TRUE(GrvCheckShortFormat(shortGrooves[0].get()));

    auto wide = ReadAll(ReadBytes(Fixture("ext_v1_mixed.grv")));
    EXPECT_FALSE(GrvCheckShortFormat(wide[1].get()));
    EXPECT_EQ(CString(u"This groove is too large to be stored in the groove file format you have chosen.  Please "
                      u"choose the Quillane format instead."),
              LastMessage());
}
