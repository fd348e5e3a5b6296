#include "CDocCompatibility.h"
#include "CFileStreamTOC.h"
#include "CJovPersistTOC.h"
#include "CMvFile.h"
#include "CProjMetrics.h"
#include "PersistClassIds.h"
#include "ProjectFileHooks.h"

#include "CoreTestPaths.h"
#include "FullDisk.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>

namespace
{
    // A small persistent object standing in for the document, the transport or the main
    // window's layout: a number and a text.
    class CFakeChunk : public CJovPersistObject
    {
    public:
        CFakeChunk(WORD wClassId, BOOL bSequential) : CJovPersistObject(0, wClassId), m_bSequential(bSequential) {}
        HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override
        {
            if (PersistTagVersion(dwTag) != 0)
                return JOV_E_UNKNOWNVERSION;
            if (m_hrFail != S_OK)
                return m_hrFail;
            HRESULT hr = pArchive->Serialize(m_dwValue);
            if (SUCCEEDED(hr))
                hr = pArchive->SerializeString(&m_strText);
            return hr;
        }
        BOOL IsSequential() override { return m_bSequential; }

        DWORD m_dwValue = 0;
        CString m_strText;
        HRESULT m_hrFail = S_OK;

    private:
        BOOL m_bSequential;
    };

    struct FakeProject
    {
        static inline CFakeChunk* pDocument = nullptr;
        static inline CFakeChunk* pTransport = nullptr;
        static inline CString strAudioFolder;
        static inline CString strSetPath;
        static inline int nGrooveMode = 0;
    };

    const ProjectFileHooks kHooks = {
        [](CMidiDoc*) -> UINT { return 7; },
        [](CMidiDoc*) -> UINT { return 3; },
        nullptr,
        [](CMidiDoc*, CString* p) -> HRESULT
        {
            *p = FakeProject::strAudioFolder;
            return S_OK;
        },
        [](CMidiDoc*, LPCWSTR psz) -> HRESULT
        {
            FakeProject::strSetPath = psz;
            return S_OK;
        },
        [](CMidiDoc*) -> IPersistStreamInit* { return FakeProject::pDocument ? FakeProject::pDocument->AsPersistStreamInit() : nullptr; },
        []() -> IPersistStreamInit* { return FakeProject::pTransport ? FakeProject::pTransport->AsPersistStreamInit() : nullptr; },
        [](int n) { FakeProject::nGrooveMode = n; },
    };

    CMidiDoc* const kDocument = reinterpret_cast<CMidiDoc*>(0x1000);

    std::vector<BYTE> ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    void WriteAll(const std::string& path, const std::vector<BYTE>& data)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    template <typename T>
    T At(const std::vector<BYTE>& data, size_t offset)
    {
        T v{};
        std::memcpy(&v, data.data() + offset, sizeof(T));
        return v;
    }

    class ProjectFile : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_folder = CoreTestPaths::FreshFolder("project");
            m_path = m_folder + "/song.mvp";
            m_document.m_dwValue = 0xD0C;
            m_document.m_strText = u"document";
            m_transport.m_dwValue = 0x7A5;
            m_layout.m_dwValue = 0x1A7;
            FakeProject::pDocument = &m_document;
            FakeProject::pTransport = &m_transport;
            FakeProject::strAudioFolder = CoreTestPaths::Win(m_folder + "/Audio");
            FakeProject::strSetPath.Empty();
            SetProjectFileHooks(&kHooks);
        }
        void TearDown() override
        {
            SetProjectFileHooks(nullptr);
            DeleteProjMetrics();
        }

        HRESULT Save()
        {
            CMvFile root(kDocument, CoreTestPaths::Win(m_path));
            root.InitHeaderStrings();
            return root.SaveToFile(m_layout.AsPersistStreamInit());
        }

        HRESULT Load(CFakeChunk& document, CFakeChunk& transport, CFakeChunk& layout, const std::string& path)
        {
            FakeProject::pDocument = &document;
            FakeProject::pTransport = &transport;
            CMvFile root(kDocument, CoreTestPaths::Win(path));
            root.InitHeaderStrings();
            return root.LoadFromFile(layout.AsPersistStreamInit());
        }

        HRESULT LoadBytes(const std::vector<BYTE>& data)
        {
            const std::string path = m_folder + "/damaged.mvp";
            WriteAll(path, data);
            CFakeChunk document(0x6002, TRUE), transport(0x6018, TRUE), layout(0x6014, FALSE);
            return Load(document, transport, layout, path);
        }

        std::string m_folder;
        std::string m_path;
        CFakeChunk m_document{0x6002, TRUE};
        CFakeChunk m_transport{0x6018, TRUE};
        CFakeChunk m_layout{0x6014, FALSE};
    };
}

TEST_F(ProjectFile, LayoutOfHeaderSignatureAndTableOfContents)
{
    ASSERT_EQ(S_OK, Save());
    const std::vector<BYTE> data = ReadAll(m_path);
    ASSERT_GT(data.size(), 40u);
    EXPECT_EQ(20u, At<ULONGLONG>(data, 0));
    EXPECT_EQ(0u, At<DWORD>(data, 8));
    const ULONGLONG tocPos = At<ULONGLONG>(data, 12);
    EXPECT_EQ(0, std::memcmp(data.data() + 20, "Quillane Morvav2\x1A", 17));
    // The project-type name follows as a counted text.
    EXPECT_EQ(20u, At<DWORD>(data, 37));   // "Quillane Mv Project" and its NUL
    EXPECT_EQ(0, std::memcmp(data.data() + 41, "Quillane Mv Project", 20));
    EXPECT_EQ(1u, FakeProject::nGrooveMode);

    // The table of contents is the last chunk: class 1, version 0, 16 + 14 n bytes.
    ASSERT_LT(tocPos, data.size());
    const ULONGLONG tocLen = At<ULONGLONG>(data, tocPos);
    EXPECT_EQ(data.size(), tocPos + tocLen);
    EXPECT_EQ(MakePersistTag(1, 0), At<DWORD>(data, tocPos + 8));
    const DWORD n = At<DWORD>(data, tocPos + 12);
    EXPECT_EQ(16u + 14u * n, tocLen);
    ASSERT_EQ(2u, n);   // the compatibility record and the window layout
    const WORD classes[2] = {At<WORD>(data, tocPos + 16), At<WORD>(data, tocPos + 30)};
    EXPECT_EQ(0x6014, classes[0]);
    EXPECT_EQ(0x602B, classes[1]);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(0u, At<DWORD>(data, tocPos + 16 + 14 * i + 2));   // key
        const ULONGLONG pos = At<ULONGLONG>(data, tocPos + 16 + 14 * i + 6);
        ASSERT_LT(pos + 12, data.size());
        EXPECT_EQ(classes[i], PersistTagClassId(At<DWORD>(data, pos + 8)));
    }
}

TEST_F(ProjectFile, RoundTrip)
{
    ASSERT_EQ(S_OK, Save());
    CFakeChunk document(0x6002, TRUE), transport(0x6018, TRUE), layout(0x6014, FALSE);
    ASSERT_EQ(S_OK, Load(document, transport, layout, m_path));
    EXPECT_EQ(0xD0Cu, document.m_dwValue);
    EXPECT_EQ(CString(u"document"), document.m_strText);
    EXPECT_EQ(0x7A5u, transport.m_dwValue);
    EXPECT_EQ(0x1A7u, layout.m_dwValue);
    CProjMetrics* pMetrics = CProjMetrics::GetInstance();
    EXPECT_EQ(7u, pMetrics->GetPatternCount());
    EXPECT_EQ(3u, pMetrics->GetTrackCount());
    EXPECT_TRUE(pMetrics->GetIncompatibilityText().IsEmpty());
    EXPECT_TRUE(pMetrics->GetWarningText().IsEmpty());
}

TEST_F(ProjectFile, AudioFolderFollowsTheProject)
{
    ASSERT_EQ(S_OK, Save());
    EXPECT_EQ(CString(u"audio"), CProjMetrics::GetInstance()->GetAudioFolder());

    // The project folder moves: the audio folder is found under the new place.
    const std::string moved = CoreTestPaths::FreshFolder("moved") + "/song.mvp";
    std::filesystem::copy_file(m_path, moved);
    CFakeChunk document(0x6002, TRUE), transport(0x6018, TRUE), layout(0x6014, FALSE);
    ASSERT_EQ(S_OK, Load(document, transport, layout, moved));
    CString expected = CoreTestPaths::Win(moved);
    expected = expected.Left(expected.ReverseFind(u'\\')) + u"\\audio";
    EXPECT_EQ(0, FakeProject::strSetPath.CompareNoCase(expected));

    // Outside the project's folder: stored as it is.
    FakeProject::strAudioFolder = u"D:\\Samples\\Loops";
    ASSERT_EQ(S_OK, Save());
    EXPECT_EQ(CString(u"d:\\samples\\loops"), CProjMetrics::GetInstance()->GetAudioFolder());
}

// The project path in either form, with backslashes or with '/': the audio folder is stored relative
// to the file's folder when it lies inside it, an empty folder stays empty, and a load hands the
// document the folder under the project's own folder (never the drive's root); saving again
// stores what was stored, byte for byte.
TEST_F(ProjectFile, TheAudioFolderComesBackAsStoredWhateverFormThePathsHave)
{
    auto slashes = [](const std::string& host) { return CString(std::u16string(host.begin(), host.end()).c_str()); };
    auto Narrow = [](const CString& str) {
        std::string out;
        for (int i = 0; i < str.GetLength(); ++i)
            out += static_cast<char>(str[i]);
        return out;
    };
    const CString folderWin = CoreTestPaths::Win(m_folder);
    const CString folderSlash = slashes(m_folder);
    CString folderBack(folderSlash);
    folderBack.Replace(u'/', u'\\');
    const struct
    {
        const char* name;
        CString project;   // the project file's path
        CString audio;     // the document's audio folder at the first save
        CString stored;    // the folder the metrics store
        CString given;     // the folder a load hands the document (compared without regard to case)
    } cases[] = {
        {"program form, empty", folderWin + u"\\song.mvp", u"", u"", folderWin + u"\\"},
        {"slash form, empty", folderSlash + u"/song.mvp", u"", u"", folderBack + u"\\"},
        {"slash form, inside", folderSlash + u"/song.mvp", folderSlash + u"/Song Audio", u"song audio",
         folderBack + u"\\song audio"},
        {"slash form, folder in program form", folderSlash + u"/song.mvp", folderBack + u"\\Takes", u"takes",
         folderBack + u"\\takes"},
        {"slash form, outside", folderSlash + u"/song.mvp", u"/Elsewhere/Takes", u"\\elsewhere\\takes",
         u"\\elsewhere\\takes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> first;
        for (int nRound = 0; nRound < 3; ++nRound)
        {
            {
                FakeProject::pDocument = &m_document;
                FakeProject::pTransport = &m_transport;
                if (nRound == 0)
                    FakeProject::strAudioFolder = c.audio;
                CMvFile root(kDocument, c.project);
                root.InitHeaderStrings();
                ASSERT_EQ(S_OK, root.SaveToFile(m_layout.AsPersistStreamInit()));
            }
            EXPECT_EQ(c.stored, CProjMetrics::GetInstance()->GetAudioFolder()) << nRound;
            const std::vector<BYTE> bytes = ReadAll(m_path);
            if (nRound == 0)
                first = bytes;
            EXPECT_EQ(first, bytes) << "round " << nRound;

            CFakeChunk document(0x6002, TRUE), transport(0x6018, TRUE), layout(0x6014, FALSE);
            FakeProject::pDocument = &document;
            FakeProject::pTransport = &transport;
            FakeProject::strSetPath = u"(not set)";
            CMvFile root(kDocument, c.project);
            root.InitHeaderStrings();
            ASSERT_EQ(S_OK, root.LoadFromFile(layout.AsPersistStreamInit()));
            EXPECT_EQ(0, FakeProject::strSetPath.CompareNoCase(c.given)) << nRound << ": " << Narrow(FakeProject::strSetPath);
            // The document keeps the folder it was given, and the next save captures it.
            FakeProject::strAudioFolder = FakeProject::strSetPath;
        }
    }
}

TEST_F(ProjectFile, FailedSaveLeavesTheOldProject)
{
    ASSERT_EQ(S_OK, Save());
    const std::vector<BYTE> before = ReadAll(m_path);
    m_transport.m_hrFail = STG_E_MEDIUMFULL;
    m_document.m_dwValue = 0xBAD;
    EXPECT_EQ(STG_E_MEDIUMFULL, Save());
    EXPECT_EQ(before, ReadAll(m_path));
    // Nothing else is left in the folder.
    int nFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
    {
        (void)entry;
        ++nFiles;
    }
    EXPECT_EQ(1, nFiles);

    // A missing document object is an error too, not an empty project.
    m_transport.m_hrFail = S_OK;
    FakeProject::pDocument = nullptr;
    EXPECT_EQ(E_UNEXPECTED, Save());
    EXPECT_EQ(before, ReadAll(m_path));
}

TEST_F(ProjectFile, SignatureForms)
{
    ASSERT_EQ(S_OK, Save());
    std::vector<BYTE> data = ReadAll(m_path);
    std::memcpy(data.data() + 20, "Quillane Mv File\x1A", 17);
    EXPECT_EQ(S_OK, LoadBytes(data));
    std::memcpy(data.data() + 20, "Quillane Mv Fil?\x1A", 17);
    EXPECT_EQ(E_FAIL, LoadBytes(data));
}

TEST_F(ProjectFile, CompatibilityOfTheWritingVersion)
{
    ASSERT_EQ(S_OK, Save());
    const std::vector<BYTE> good = ReadAll(m_path);
    // The record's last text is the minimum version, the one before it the feature version.
    auto patchText = [&](int nFromEnd, const char* pszNew)
    {
        std::vector<BYTE> data = good;
        int nSeen = 0;
        for (size_t i = data.size() - 5; i-- > 0;)
        {
            if (std::memcmp(data.data() + i, "2.0.0", 5) == 0 && ++nSeen == nFromEnd)
            {
                std::memcpy(data.data() + i, pszNew, 5);
                break;
            }
        }
        return data;
    };
    EXPECT_EQ(E_FAIL, LoadBytes(patchText(1, "3.0.0")));
    EXPECT_FALSE(CProjMetrics::GetInstance()->GetIncompatibilityText().IsEmpty());
    EXPECT_NE(-1, CProjMetrics::GetInstance()->GetIncompatibilityText().Find(u"Morvane"));

    EXPECT_EQ(S_OK, LoadBytes(patchText(2, "2.1.0")));
    EXPECT_FALSE(CProjMetrics::GetInstance()->GetWarningText().IsEmpty());

    EXPECT_EQ(S_OK, LoadBytes(patchText(2, "2.0.5")));
    EXPECT_TRUE(CProjMetrics::GetInstance()->GetWarningText().IsEmpty());
}

TEST(ProjectVersionText, ParseAndCompare)
{
    int n[4];
    CProjMetrics::ParseVersionString(u"2.0.0", n);
    EXPECT_EQ(2, n[0]);
    EXPECT_EQ(0, n[1]);
    EXPECT_EQ(-1, n[2]);
    EXPECT_EQ(0, n[3]);
    CProjMetrics::ParseVersionString(u"2,0,0,217", n);
    EXPECT_EQ(217, n[3]);
    EXPECT_EQ(0, CProjMetrics::CompareVersionStrings(u"2.0.0", u"2.0.5"));
    EXPECT_EQ(-1, CProjMetrics::CompareVersionStrings(u"2.0.0", u"2.1"));
    EXPECT_EQ(1, CProjMetrics::CompareVersionStrings(u"3.0.0", u"2.9.9"));
}

// Every truncation of a good file, and hostile lengths and positions, give an error and never
// a crash or a hang.
TEST_F(ProjectFile, DamagedContainersAreRefused)
{
    ASSERT_EQ(S_OK, Save());
    const std::vector<BYTE> good = ReadAll(m_path);
    const ULONGLONG tocPos = At<ULONGLONG>(good, 12);
    // Cut anywhere before the table of contents: the root's data is incomplete.
    for (size_t cut = 0; cut < tocPos; cut += (cut < 64 ? 1 : 7))
    {
        SCOPED_TRACE(cut);
        EXPECT_TRUE(FAILED(LoadBytes(std::vector<BYTE>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)))));
    }

    auto patched = [&](size_t offset, ULONGLONG value, size_t cb)
    {
        std::vector<BYTE> data = good;
        std::memcpy(data.data() + offset, &value, cb);
        return data;
    };
    EXPECT_TRUE(FAILED(LoadBytes(patched(0, 0, 8))));                      // header length 0
    EXPECT_TRUE(FAILED(LoadBytes(patched(0, 3, 8))));                      // shorter than a chunk
    EXPECT_TRUE(FAILED(LoadBytes(patched(0, ~0ULL, 8))));                  // beyond everything
    EXPECT_TRUE(FAILED(LoadBytes(patched(8, MakePersistTag(5, 0), 4))));   // not a header
    // A table position that names nothing loads the project without its table.
    EXPECT_EQ(S_OK, LoadBytes(patched(12, good.size() + 1000, 8)));
    EXPECT_EQ(S_OK, LoadBytes(patched(12, 25, 8)));
    EXPECT_EQ(S_OK, LoadBytes(patched(tocPos + 12, 0xFFFFFFFF, 4)));       // entry count
    // A text count beyond the file.
    EXPECT_TRUE(FAILED(LoadBytes(patched(37, 0x7FFFFFFF, 4))));
    // The metrics chunk's length made huge or tiny.
    const size_t metrics = 41 + At<DWORD>(good, 37) + 4 + At<DWORD>(good, 41 + At<DWORD>(good, 37));
    EXPECT_EQ(CProjMetrics::kClassId, PersistTagClassId(At<DWORD>(good, metrics + 8)));
    EXPECT_TRUE(FAILED(LoadBytes(patched(metrics, 1ULL << 40, 8))));
    EXPECT_TRUE(FAILED(LoadBytes(patched(metrics, 4, 8))));
}

// Random damage anywhere in the file: the load answers, whatever it answers, under the
// sanitizers and without hanging.
TEST_F(ProjectFile, RandomDamageNeverCrashes)
{
    ASSERT_EQ(S_OK, Save());
    const std::vector<BYTE> good = ReadAll(m_path);
    unsigned seed = 12345;
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
    int nFailed = 0;
    for (int i = 0; i < 300; ++i)
    {
        std::vector<BYTE> data = good;
        const int nFlips = 1 + static_cast<int>(next() % 4);
        for (int k = 0; k < nFlips; ++k)
            data[next() % data.size()] ^= static_cast<BYTE>(1u << (next() % 8));
        if (FAILED(LoadBytes(data)))
            ++nFailed;
    }
    EXPECT_GT(nFailed, 0);
}

TEST(ProjectFileStream, FindsTheTableByWalkingChunks)
{
    const std::string path = CoreTestPaths::FreshFolder("walk") + "/chunks.bin";
    auto chunk = [](std::vector<BYTE>& data, WORD wClassId, ULONGLONG cbLength)
    {
        const size_t at = data.size();
        data.resize(at + static_cast<size_t>(cbLength < 12 ? 12 : cbLength));
        DWORD dwTag = MakePersistTag(wClassId, 0);
        std::memcpy(data.data() + at, &cbLength, 8);
        std::memcpy(data.data() + at + 8, &dwTag, 4);
    };
    auto walk = [&](const std::vector<BYTE>& data, WORD wExpected, ULONGLONG* pPos)
    {
        WriteAll(path, data);
        CFile file;
        EXPECT_TRUE(file.Open(CoreTestPaths::Win(path), CFile::modeRead));
        CFileStreamTOC stream(&file, FALSE, 0x7777, nullptr);
        HRESULT hr = stream.FindTOCChunk(wExpected);
        *pPos = file.GetPosition();
        return hr;
    };
    std::vector<BYTE> data;
    chunk(data, 0x6000, 40);
    chunk(data, 0x6014, 20);
    CJovPersistTOC toc;
    CTestMemStream tocStream;
    ASSERT_EQ(S_OK, toc.Save(&tocStream, TRUE));
    EXPECT_EQ(16u, tocStream.Data().size());   // a table without entries
    data.insert(data.end(), tocStream.Data().begin(), tocStream.Data().end());
    ULONGLONG pos = 0;
    EXPECT_EQ(S_OK, walk(data, 0x6000, &pos));
    EXPECT_EQ(60u, pos);
    EXPECT_EQ(STG_E_INVALIDFUNCTION, walk(data, 0x6001, &pos));
    EXPECT_EQ(0u, pos);

    std::vector<BYTE> looping;
    chunk(looping, 0x6000, 40);
    chunk(looping, 0x6014, 4);   // would step back for ever
    EXPECT_TRUE(FAILED(walk(looping, 0x6000, &pos)));
    std::vector<BYTE> zero;
    chunk(zero, 0x6000, 0);
    EXPECT_EQ(STG_E_READFAULT, walk(zero, 0x6000, &pos));
}

TEST(ProjectFileStream, SeeksAre64Bit)
{
    const std::string path = CoreTestPaths::FreshFolder("seek") + "/big.bin";
    CFile file;
    ASSERT_TRUE(file.Open(CoreTestPaths::Win(path), CFile::modeCreate | CFile::modeReadWrite));
    CFileStream stream(&file);
    LARGE_INTEGER move;
    move.QuadPart = 0x140000000LL;   // 5 GiB
    ULARGE_INTEGER pos = {};
    ASSERT_EQ(S_OK, stream.Seek(move, STREAM_SEEK_SET, &pos));
    EXPECT_EQ(0x140000000ULL, pos.QuadPart);
    move.QuadPart = -0x100000000LL;
    ASSERT_EQ(S_OK, stream.Seek(move, STREAM_SEEK_CUR, &pos));
    EXPECT_EQ(0x40000000ULL, pos.QuadPart);
    move.QuadPart = -0x50000000LL;
    EXPECT_EQ(E_UNEXPECTED, stream.Seek(move, STREAM_SEEK_CUR, &pos));
    EXPECT_EQ(STG_E_INVALIDFUNCTION, stream.Seek(move, 7, &pos));

    STATSTG stat;
    ASSERT_EQ(S_OK, stream.Stat(&stat, 0));
    EXPECT_EQ(std::u16string(u"FileStream"), std::u16string(stat.pwcsName));
    EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), stat.type);
    CoTaskMemFree(stat.pwcsName);
    void* pv = nullptr;
    EXPECT_EQ(E_NOINTERFACE, stream.QueryInterface(IID_IPersistTOC, &pv));
    EXPECT_EQ(1u, stream.AddRef());
    EXPECT_EQ(0u, stream.Release());
}

namespace
{
    // A file stream checked against a plain file: each operation is made on the stream and on
    // a model of the file's bytes and position, and the stream must answer as the model does.
    struct CCheckedStream
    {
        CFileStream& stream;
        std::vector<BYTE>& model;
        ULONGLONG pos = 0;

        void Read(ULONG cb)
        {
            std::vector<BYTE> got(cb + 1, 0xEE);
            ULONG cbRead = 99;
            ASSERT_EQ(S_OK, stream.Read(got.data(), cb, &cbRead));
            const ULONG cbExpected = pos >= model.size() ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, model.size() - pos));
            ASSERT_EQ(cbExpected, cbRead);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + cbRead, model.begin() + static_cast<ptrdiff_t>(pos)));
            pos += cbRead;
        }
        // Where the stream stands (past the end: the gap reads as zeros).
        void Write(const std::vector<BYTE>& bytes)
        {
            const ULONG cb = static_cast<ULONG>(bytes.size());
            ULONG cbWritten = 0;
            ASSERT_EQ(S_OK, stream.Write(bytes.data(), cb, &cbWritten));
            ASSERT_EQ(cb, cbWritten);
            if (model.size() < pos + cb)
                model.resize(pos + cb, 0);
            std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<ptrdiff_t>(pos));
            pos += cb;
        }
        // A move of the origin; one before the start fails and leaves the stream where it was.
        void Seek(LONGLONG llMove, DWORD dwOrigin)
        {
            const LONGLONG llBase = dwOrigin == STREAM_SEEK_SET ? 0
                                    : dwOrigin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(pos)
                                                                  : static_cast<LONGLONG>(model.size());
            LARGE_INTEGER move = {};
            move.QuadPart = llMove;
            ULARGE_INTEGER newPos = {};
            if (llBase + llMove < 0)
            {
                ASSERT_EQ(E_UNEXPECTED, stream.Seek(move, dwOrigin, &newPos));
                return;
            }
            ASSERT_EQ(S_OK, stream.Seek(move, dwOrigin, &newPos));
            pos = static_cast<ULONGLONG>(llBase + llMove);
            ASSERT_EQ(pos, newPos.QuadPart);
        }
    };
}

// With read-ahead: reads, seeks of every origin (inside and outside what was read ahead, before
// the start, past the end) and writes in a random order, each checked against the bytes and position a plain
// file would give; the file itself stands at the stream's position when the stream gives it out
// and when the stream goes.
TEST(ProjectFileStream, ReadAheadGivesThePlainFilesBytesAndPositions)
{
    const std::string path = CoreTestPaths::FreshFolder("readahead") + "/data.bin";
    std::vector<BYTE> model(200000);
    for (size_t i = 0; i < model.size(); ++i)
        model[i] = static_cast<BYTE>(i * 7 + (i >> 8));
    WriteAll(path, model);
    CFile file;
    ASSERT_TRUE(file.Open(CoreTestPaths::Win(path), CFile::modeReadWrite));
    ULONGLONG pos = 0;
    {
        CFileStream stream(&file);
        stream.EnableReadAhead();
        CCheckedStream checked{stream, model};
        std::mt19937 random(29);
        auto below = [&](ULONGLONG n) { return static_cast<ULONGLONG>(random() % n); };
        for (int step = 0; step < 4000; ++step)
        {
            SCOPED_TRACE(step);
            const ULONGLONG size = model.size();
            switch (below(8))
            {
            case 0:
            case 1:
            case 2:
                // Mostly the few bytes of a value; now and then more than a whole block.
                ASSERT_NO_FATAL_FAILURE(checked.Read(static_cast<ULONG>(below(50) == 0 ? 60000 + below(80000) : below(20))));
                break;
            case 3:
                ASSERT_NO_FATAL_FAILURE(checked.Seek(static_cast<LONGLONG>(below(size + 20)), STREAM_SEEK_SET));
                break;
            case 4:
            case 5:
            {
                // Near moves either way, a far one now and then; one before the start fails
                // and leaves the stream where it was.
                LONGLONG llMove = static_cast<LONGLONG>(below(below(10) == 0 ? 200000 : 300)) - (below(2) ? 0 : 150);
                if (below(10) == 0)
                    llMove = -llMove - 100000;
                ASSERT_NO_FATAL_FAILURE(checked.Seek(llMove, STREAM_SEEK_CUR));
                break;
            }
            case 6:
                ASSERT_NO_FATAL_FAILURE(checked.Seek(-static_cast<LONGLONG>(below(2000)), STREAM_SEEK_END));
                break;
            default:
                // A write where the stream stands (past the end: the gap reads as zeros).
                ASSERT_NO_FATAL_FAILURE(checked.Write({static_cast<BYTE>(step), static_cast<BYTE>(step >> 8), 0x5A}));
                break;
            }
            if (step % 500 == 0)
            {
                ASSERT_EQ(checked.pos, stream.GetFile()->GetPosition());
            }
        }
        ULONG cbRead = 0;
        BYTE byte = 0;
        ASSERT_EQ(S_OK, stream.Read(&byte, 1, &cbRead));   // something read ahead as the stream goes
        pos = checked.pos + cbRead;
    }
    EXPECT_EQ(pos, file.GetPosition());
    file.Close();
    EXPECT_TRUE(ReadAll(path) == model);
}

// With write-behind (and read-ahead beside it): writes of a few bytes and of more than the
// stream holds, reads, and seeks of every origin in a random order, each checked against the
// bytes and position a plain file would give; the file holds every byte written when the stream
// gives it out and after Commit, and stands at the stream's position.
TEST(ProjectFileStream, WriteBehindGivesThePlainFilesBytesAndPositions)
{
    for (const bool bReadAhead : {false, true})
    {
        SCOPED_TRACE(bReadAhead ? "with read-ahead" : "write-behind alone");
        const std::string path = CoreTestPaths::FreshFolder("writebehind") + "/data.bin";
        std::vector<BYTE> model(100000);
        for (size_t i = 0; i < model.size(); ++i)
            model[i] = static_cast<BYTE>(i * 5 + (i >> 9));
        WriteAll(path, model);
        CFile file;
        ASSERT_TRUE(file.Open(CoreTestPaths::Win(path), CFile::modeReadWrite));
        CFileStream stream(&file);
        stream.EnableWriteBehind();
        if (bReadAhead)
            stream.EnableReadAhead();
        CCheckedStream checked{stream, model};
        std::mt19937 random(31);
        auto below = [&](ULONGLONG n) { return static_cast<ULONGLONG>(random() % n); };
        for (int step = 0; step < 3000; ++step)
        {
            SCOPED_TRACE(step);
            switch (below(10))
            {
            case 0:
            case 1:
            case 2:
            case 3:
            {
                // Mostly the few bytes of a value; now and then a few megabytes, so that what
                // is held outgrows the stream's block.
                const ULONG cb = static_cast<ULONG>(below(400) == 0 ? (1u << 20) + below(4u << 20) : below(24));
                std::vector<BYTE> bytes(cb);
                for (ULONG i = 0; i < cb; ++i)
                    bytes[i] = static_cast<BYTE>(step + i * 3);
                ASSERT_NO_FATAL_FAILURE(checked.Write(bytes));
                break;
            }
            case 4:
                if (below(4) == 0)
                {
                    ASSERT_NO_FATAL_FAILURE(checked.Read(static_cast<ULONG>(below(40))));
                }
                break;
            case 5:
                ASSERT_NO_FATAL_FAILURE(checked.Seek(static_cast<LONGLONG>(below(model.size() + 20)), STREAM_SEEK_SET));
                break;
            case 6:
            case 7:
                // Back to a chunk's start to fill in its length, and forward again; a move
                // before the start fails and leaves the stream where it was.
                ASSERT_NO_FATAL_FAILURE(
                    checked.Seek(-static_cast<LONGLONG>(below(below(8) == 0 ? model.size() + 1000 : 600)), STREAM_SEEK_CUR));
                break;
            case 8:
                ASSERT_NO_FATAL_FAILURE(checked.Seek(static_cast<LONGLONG>(below(30)) - 20, STREAM_SEEK_END));
                break;
            default:
            {
                STATSTG stat = {};
                ASSERT_EQ(S_OK, stream.Stat(&stat, STATFLAG_NONAME));
                ASSERT_EQ(model.size(), stat.cbSize.QuadPart);
                if (below(20) == 0)
                {
                    ASSERT_EQ(checked.pos, stream.GetFile()->GetPosition());
                    ASSERT_TRUE(ReadAll(path) == model);
                }
                break;
            }
            }
        }
        ASSERT_EQ(S_OK, stream.Commit(STGC_DEFAULT));
        EXPECT_EQ(checked.pos, file.GetPosition());
        EXPECT_TRUE(ReadAll(path) == model);
    }
}

namespace
{
    // A file that counts the calls that reach the system.
    class CCountingFile : public CFile
    {
    public:
        void Write(const void* lpBuf, UINT nCount) override
        {
            ++m_nWrites;
            CFile::Write(lpBuf, nCount);
        }
        ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override
        {
            ++m_nSeeks;
            return CFile::Seek(lOff, nFrom);
        }
        int m_nWrites = 0;
        int m_nSeeks = 0;
    };

    // A document of many small objects, each its own chunk within the list's.
    class CFakeList : public CJovPersistObject
    {
    public:
        explicit CFakeList(int nItems) : CJovPersistObject(2, 0x6002)
        {
            for (int i = 0; i < nItems; ++i)
            {
                m_items.emplace_back(std::make_unique<CFakeChunk>(0x6019, TRUE));
                m_items.back()->m_dwValue = static_cast<DWORD>(i * 7);
                m_items.back()->m_strText = CString(u"note ") + CString(std::to_string(i).c_str());
            }
        }
        HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override
        {
            if (PersistTagVersion(dwTag) != 2)
                return PersistTagVersion(dwTag) < 2 ? S_OK : JOV_E_UNKNOWNVERSION;
            DWORD dwCount = static_cast<DWORD>(m_items.size());
            HRESULT hr = pArchive->Serialize(dwCount);
            if (FAILED(hr) || dwCount > 100000)
                return FAILED(hr) ? hr : E_FAIL;
            while (m_items.size() < dwCount)
                m_items.emplace_back(std::make_unique<CFakeChunk>(0x6019, TRUE));
            for (DWORD i = 0; i < dwCount && SUCCEEDED(hr); ++i)
                hr = pArchive->SerializeObject(m_items[i]->AsPersistStreamInit());
            return hr;
        }
        std::vector<std::unique_ptr<CFakeChunk>> m_items;
    };
}

// A save reaches the file in a few large writes, whatever number of chunks and values it has,
// and the project reads back whole.
TEST_F(ProjectFile, ASaveReachesTheFileInAFewLargeWrites)
{
    CFakeList list(5000);
    FakeProject::pDocument = nullptr;
    static CFakeList* s_pList = nullptr;
    s_pList = &list;
    ProjectFileHooks hooks = kHooks;
    hooks.pfnGetDocumentPersist = [](CMidiDoc*) -> IPersistStreamInit* { return s_pList->AsPersistStreamInit(); };
    SetProjectFileHooks(&hooks);
    {
        CCountingFile file;
        ASSERT_TRUE(file.Open(CoreTestPaths::Win(m_path), CFile::modeCreate | CFile::modeReadWrite));
        CMvFile root(kDocument, CoreTestPaths::Win(m_path));
        root.InitHeaderStrings();
        ASSERT_EQ(S_OK, root.SaveToOpenFile(&file, m_layout.AsPersistStreamInit()));
        EXPECT_GT(file.GetLength(), 5000u * 25);
        EXPECT_LE(file.m_nWrites, 4);
        EXPECT_LE(file.m_nSeeks, 8);
    }
    CFakeList loaded(0);
    s_pList = &loaded;
    CFakeChunk transport(0x6018, TRUE), layout(0x6014, FALSE);
    FakeProject::pTransport = &transport;
    {
        CMvFile root(kDocument, CoreTestPaths::Win(m_path));
        ASSERT_EQ(S_OK, root.LoadFromFile(layout.AsPersistStreamInit()));
    }
    ASSERT_EQ(5000u, loaded.m_items.size());
    for (size_t i = 0; i < loaded.m_items.size(); i += 499)
    {
        EXPECT_EQ(list.m_items[i]->m_dwValue, loaded.m_items[i]->m_dwValue);
        EXPECT_EQ(list.m_items[i]->m_strText, loaded.m_items[i]->m_strText);
    }
    EXPECT_EQ(m_transport.m_dwValue, transport.m_dwValue);
    EXPECT_EQ(m_layout.m_dwValue, layout.m_dwValue);
}

// A disk that fills up at any point of a save fails it with STG_E_MEDIUMFULL and leaves the
// project as it was, with no temporary file beside it; room for the whole file saves it.
TEST_F(ProjectFile, AFullDiskFailsTheSaveWhereverItFillsAndKeepsTheOldProject)
{
    ASSERT_EQ(S_OK, Save());
    const std::vector<BYTE> before = ReadAll(m_path);
    m_document.m_strText = CString(std::string(20000, 'x').c_str());
    ASSERT_EQ(S_OK, Save());
    const std::vector<BYTE> after = ReadAll(m_path);
    const size_t cbNew = after.size();
    ASSERT_GT(cbNew, 20000u);
    WriteAll(m_path, before);
    for (const size_t limit : {size_t(0), size_t(20), cbNew / 2, cbNew - 1})
    {
        SCOPED_TRACE(limit);
        HRESULT hr = S_OK;
        FullDisk::WithFileSizeLimit(limit, [&] { hr = Save(); });
        EXPECT_EQ(STG_E_MEDIUMFULL, hr);
        EXPECT_EQ(before, ReadAll(m_path));
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(m_folder), std::filesystem::directory_iterator()));
    }
    HRESULT hr = E_FAIL;
    FullDisk::WithFileSizeLimit(cbNew, [&] { hr = Save(); });
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(after, ReadAll(m_path));
}

// Under write-behind a write that fails on its way to the file is told by the write that sent
// it there or by Commit, and by every write after it: the stream never answers success for
// bytes the file did not take.
TEST(ProjectFileStream, AWriteBehindFailureIsKeptAndToldByCommit)
{
    const std::string path = CoreTestPaths::FreshFolder("writebehind-full") + "/data.bin";
    FullDisk::WithFileSizeLimit(64 * 1024, [&] {
        // Held until Commit: the failure comes there.
        {
            CFile file;
            ASSERT_TRUE(file.Open(CoreTestPaths::Win(path), CFile::modeCreate | CFile::modeReadWrite));
            CFileStream stream(&file);
            stream.EnableWriteBehind();
            const std::vector<BYTE> bytes(100 * 1024, 0x42);
            ULONG cbWritten = 0;
            EXPECT_EQ(S_OK, stream.Write(bytes.data(), static_cast<ULONG>(bytes.size()), &cbWritten));
            EXPECT_EQ(STG_E_MEDIUMFULL, stream.Commit(STGC_DEFAULT));
            EXPECT_EQ(STG_E_MEDIUMFULL, stream.Write(bytes.data(), 4, &cbWritten));
            EXPECT_EQ(0u, cbWritten);
            EXPECT_EQ(STG_E_MEDIUMFULL, stream.Commit(STGC_DEFAULT));
        }
        // Larger than the stream holds: the write itself fails.
        {
            CFile file;
            ASSERT_TRUE(file.Open(CoreTestPaths::Win(path), CFile::modeCreate | CFile::modeReadWrite));
            CFileStream stream(&file);
            stream.EnableWriteBehind();
            const std::vector<BYTE> bytes(9 * 1024 * 1024, 0x42);
            ULONG cbWritten = 0;
            EXPECT_EQ(S_OK, stream.Write(bytes.data(), 8, &cbWritten));
            EXPECT_EQ(STG_E_MEDIUMFULL, stream.Write(bytes.data(), static_cast<ULONG>(bytes.size()), &cbWritten));
            EXPECT_EQ(STG_E_MEDIUMFULL, stream.Commit(STGC_DEFAULT));
        }
    });
    // Without write-behind the stream holds nothing to commit.
    CFile file;
    ASSERT_TRUE(file.Open(CoreTestPaths::Win(path), CFile::modeCreate | CFile::modeReadWrite));
    CFileStream stream(&file);
    EXPECT_EQ(E_NOTIMPL, stream.Commit(STGC_DEFAULT));
}

TEST(ProjectTableOfContents, KeysAndEntries)
{
    CJovPersistTOC toc;
    DWORD dwKey = 99;
    ASSERT_EQ(S_OK, toc.Register(0x6014, 100, &dwKey));
    EXPECT_EQ(0u, dwKey);
    ASSERT_EQ(S_OK, toc.Register(0x6014, 200, &dwKey));
    EXPECT_EQ(1u, dwKey);
    ULONGLONG pos = 0;
    ASSERT_EQ(S_OK, toc.Lookup(0x6014, 1, &pos));
    EXPECT_EQ(200u, pos);
    EXPECT_EQ(E_FAIL, toc.Lookup(0x6014, 2, &pos));
    EXPECT_EQ(E_INVALIDARG, toc.Lookup(0x6014, 0, nullptr));
    ASSERT_EQ(S_OK, toc.ResetKey(0x6014));
    EXPECT_EQ(E_FAIL, toc.Register(0x6014, 300, &dwKey));   // (0x6014, 0) exists
    EXPECT_EQ(S_FALSE, toc.ResetKey(0x6021));
    EXPECT_EQ(S_OK, toc.Remove(0x6014, 0));
    EXPECT_EQ(S_FALSE, toc.Remove(0x6014, 0));
    DWORD dwMode = 0;
    ASSERT_EQ(S_OK, toc.GetMode(&dwMode));
    EXPECT_EQ(1u, dwMode);

    // A saved table with a repeated entry is refused.
    CTestMemStream stream;
    ASSERT_EQ(S_OK, toc.Register(0x6021, 500, nullptr));
    ASSERT_EQ(S_OK, toc.Save(&stream, TRUE));
    std::vector<BYTE>& data = stream.Data();
    ASSERT_EQ(16u + 2 * 14, data.size());
    std::memcpy(data.data() + 16 + 14, data.data() + 16, 6);   // second entry = first
    stream.Rewind();
    CJovPersistTOC loaded;
    EXPECT_EQ(E_FAIL, loaded.Load(&stream));
}

TEST(PersistClassIds, EveryClassHasItsOwnId)
{
    using namespace PersistClassId;
    const WORD ids[] = {FileHeader, TableOfContents, MvFile, ProjMetrics, MidiDoc, Pattern, NivoEvent, Track,
                        PatternInstance, FxChain, FxWrap, SynthWrap, Timeline, Tempo, TempoMap, MeterKey,
                        MeterKeySigMap, AuxBus, MainBus, MidiMsg, MvRCParam, RCParamMap, MainFrame,
                        LegacyTrackInspectorBar, LegacyPatternEditorBar, Transport, NivoChain, NivoFilterWrap,
                        LegacyPatternBinBar, MvRCCommand, RCCommandMap, MidiSyncGen, Patch, TabInspectorBar,
                        AudPersist, AudEvent, Arpeggiator, InspectorTabView, PatternInstanceGroove, GroovePaneList,
                        GroovePane, GroovePaneGrooveNames, OutputBranch, GrooveClip, DocCompatibility};
    std::set<WORD> unique(std::begin(ids), std::end(ids));
    EXPECT_EQ(sizeof(ids) / sizeof(ids[0]), unique.size());
    EXPECT_EQ(0x6006, PatternInstance);
    EXPECT_EQ(0u, unique.count(0x6017));
}

// ---------------------------------------------------------------------------------------------
// The temporary file of a save.

namespace
{
    // A layout chunk that notes, while the save writes it, which files lie in a folder.
    class CFolderProbe : public CFakeChunk
    {
    public:
        explicit CFolderProbe(const std::string& folder) : CFakeChunk(0x6014, FALSE), m_folder(folder) {}
        HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override
        {
            m_names.clear();
            for (const auto& entry : std::filesystem::directory_iterator(m_folder))
                m_names.insert(entry.path().filename().string());
            return CFakeChunk::PersistData(dwTag, pArchive);
        }
        std::string m_folder;
        std::set<std::string> m_names;
    };

    std::set<std::string> FolderNames(const std::string& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    bool IsSaveTemp(const std::string& name)
    {
        return name.size() == std::string("~song.mvp.0000.tmp").size() && name.rfind("~song.mvp.", 0) == 0 &&
               name.compare(name.size() - 4, 4, ".tmp") == 0;
    }
}

TEST_F(ProjectFile, TheTemporaryFileLiesBesideTheTargetWhateverFormThePathHas)
{
    // The same target written with a drive, rooted without one, with forward slashes, and
    // relative to the current folder.
    const CString strDrive = CoreTestPaths::Win(m_path);
    const CString strRooted(m_path.c_str());
    CString strSlashes(strDrive);
    strSlashes.Replace(u"\\", u"/");
    const std::string cwd = std::filesystem::current_path().string();
    const std::string elsewhere = CoreTestPaths::FreshFolder("elsewhere");
    const CString forms[] = {strDrive, strRooted, strSlashes, CString(u"song.mvp")};
    for (int nForm = 0; nForm < 4; ++nForm)
    {
        std::filesystem::current_path(nForm == 3 ? m_folder : elsewhere);
        CFolderProbe probe(m_folder);
        CMvFile root(kDocument, forms[nForm]);
        root.InitHeaderStrings();
        EXPECT_EQ(S_OK, root.SaveToFile(probe.AsPersistStreamInit())) << nForm;
        std::filesystem::current_path(cwd);
        // While the save wrote, its temporary file lay beside the target, named for it; now
        // only the target is left.
        std::set<std::string> temps = probe.m_names;
        temps.erase("song.mvp");
        ASSERT_EQ(1u, temps.size()) << nForm;
        EXPECT_TRUE(IsSaveTemp(*temps.begin())) << *temps.begin();
        EXPECT_EQ(std::set<std::string>{"song.mvp"}, FolderNames(m_folder)) << nForm;
        EXPECT_TRUE(FolderNames(elsewhere).empty()) << nForm;
    }
}

TEST_F(ProjectFile, TheNextSaveRemovesWhatAKilledSaveLeftButNotWhatAnotherSaveHolds)
{
    const std::string stale = m_folder + "/~song.mvp.1234.tmp";
    const std::string held = m_folder + "/~song.mvp.5678.tmp";
    const std::string other = m_folder + "/~other.mvp.1111.tmp";
    for (const std::string& path : {stale, held, other})
        WriteAll(path, {1, 2, 3});
    // A save in progress holds a lock on its file (another process's, as far as this one can tell).
    HANDLE hHeld = CreateFile(CoreTestPaths::Win(held), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    OVERLAPPED range = {};
    ASSERT_TRUE(LockFileEx(hHeld, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range));
    ASSERT_EQ(S_OK, Save());
    EXPECT_EQ((std::set<std::string>{"song.mvp", "~song.mvp.5678.tmp", "~other.mvp.1111.tmp"}), FolderNames(m_folder));
    // Once its save has gone, the next save removes it too.
    CloseHandle(hHeld);
    ASSERT_EQ(S_OK, Save());
    EXPECT_EQ((std::set<std::string>{"song.mvp", "~other.mvp.1111.tmp"}), FolderNames(m_folder));
}
