/*
 * Pins down the byte format of persisted objects and how loading copes with damaged input. A test
 * class hands its fields to an archive version by version; the base class wraps these in an outer
 * chunk holding one sub-chunk per version, and ExampleBytes spells out the result by hand. The
 * damage tests alter that example and expect a given error. Later parts cover nested objects, a
 * table of contents that finds objects by class and key, loading from a second stream, and a
 * placeholder that keeps unknown chunks whole.
 */
#include "CJovPersistBaseObject.h"
#include "CJovPersistObject.h"
#include "CNullWriteStream.h"
#include "CPlaceholderChunk.h"
#include "IPersistTOC.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace
{
    // A class with three versions, as a project object of class 0x6001 would be stored.
    class CThing : public CJovPersistObject
    {
    public:
        // Versions wOldest to wCurrent are written, so the default stores 0 to 2; version 3 takes
        // part only when asked for.
        explicit CThing(WORD wCurrent = 2, WORD wOldest = 0) : CJovPersistObject(wCurrent, 0x6001, nullptr, wOldest) {}

        // Called for one version at a time, in both directions: the archive knows whether it saves
        // or loads, so the order of calls here is the stored format.
        HRESULT PersistData(DWORD dwTag, CPersistArchive* ar) override
        {
            HRESULT hr = S_OK;
            switch (PersistTagVersion(dwTag))
            {
            case 0:
                return bEmpty ? S_OK : ar->Serialize(lValue);
            case 1:
                return bEmpty ? S_OK : ar->SerializeString(&strName);
            case 2:
                if (bEmpty)
                    return S_OK;
                // One byte for the flag, then two for the word; the second step must not run after
                // a failed first.
                hr = ar->SerializeBool(&bFlag);
                if (SUCCEEDED(hr))
                    hr = ar->Serialize(wExtra);
                return hr;
            case 3:
                return ar->Serialize(lNewer);
            default:
                return JOV_E_UNKNOWNVERSION;
            }
        }

        LONG lValue = 0;
        CString strName;
        BOOL bFlag = FALSE;
        WORD wExtra = 0;
        LONG lNewer = 0;
        bool bEmpty = false;
    };

    std::vector<BYTE> Le64(ULONGLONG v)
    {
        std::vector<BYTE> b;
        for (int i = 0; i < 8; ++i)
            b.push_back(static_cast<BYTE>(v >> (8 * i)));
        return b;
    }

    void Append(std::vector<BYTE>& to, std::initializer_list<BYTE> bytes) { to.insert(to.end(), bytes); }
    void Append(std::vector<BYTE>& to, const std::vector<BYTE>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

    // The expected bytes of a CThing {0x11223344, "Ab", flag 1, 0xBEEF}.
    std::vector<BYTE> ExampleBytes()
    {
        std::vector<BYTE> v;
        // A chunk length counts its own 12-byte header (8 of length, 2 of version, 2 of class id):
        // 16, 19 and 15 bytes here, and 62 for the whole.
        const ULONGLONG sub0 = 12 + 4, sub1 = 12 + 4 + 3, sub2 = 12 + 1 + 2;
        Append(v, Le64(12 + sub0 + sub1 + sub2));
        Append(v, {0x02, 0x00, 0x01, 0x60});
        Append(v, Le64(sub0));
        Append(v, {0x00, 0x00, 0x01, 0x60, 0x44, 0x33, 0x22, 0x11});
        Append(v, Le64(sub1));
        // The text count, 3, includes the terminator, and characters take one byte each.
        Append(v, {0x01, 0x00, 0x01, 0x60, 0x03, 0x00, 0x00, 0x00, 'A', 'b', 0x00});
        Append(v, Le64(sub2));
        Append(v, {0x02, 0x00, 0x01, 0x60, 0x01, 0xEF, 0xBE});
        return v;
    }

    CThing Example()
    {
        CThing t;
        t.lValue = 0x11223344;
        t.strName = u"Ab";
        t.bFlag = TRUE;
        t.wExtra = 0xBEEF;
        return t;
    }
}

TEST(Persistence, ExampleChunkHasExactLayoutAndReadsBack)
{
    CThing saved = Example();
    CTestMemStream stream;
    ASSERT_EQ(S_OK, saved.Save(&stream, TRUE));
    EXPECT_EQ(ExampleBytes(), stream.Data());

    ULARGE_INTEGER size;
    ASSERT_EQ(S_OK, saved.GetSizeMax(&size));
    EXPECT_EQ(stream.Data().size(), size.QuadPart);

    stream.Rewind();
    CThing loaded;
    ASSERT_EQ(S_OK, loaded.Load(&stream));
    EXPECT_EQ(stream.Data().size(), stream.Position());
    EXPECT_EQ(0x11223344, loaded.lValue);
    EXPECT_EQ(CString(u"Ab"), loaded.strName);
    EXPECT_EQ(1, loaded.bFlag);
    EXPECT_EQ(0xBEEF, loaded.wExtra);
}

TEST(Persistence, EmptyVersionsKeepTheirSubChunksAndSingleEmptyVersionTakesNoBytes)
{
    CThing multi;
    multi.bEmpty = true;
    CTestMemStream stream;
    ASSERT_EQ(S_OK, multi.Save(&stream, TRUE));
    // Four bare headers: the outer one and one for each of the three versions, 4 * 12 = 48.
    ASSERT_EQ(48u, stream.Data().size());
    EXPECT_EQ(Le64(48), std::vector<BYTE>(stream.Data().begin(), stream.Data().begin() + 8));

    CThing single(0, 0);
    single.bEmpty = true;
    CTestMemStream stream2;
    ASSERT_EQ(S_OK, single.Save(&stream2, TRUE));
    // The stream stands where it started, while GetSizeMax still reserves the 12-byte header.
    EXPECT_EQ(0u, stream2.Position());
    ULARGE_INTEGER size;
    ASSERT_EQ(S_OK, single.GetSizeMax(&size));
    EXPECT_EQ(12u, size.QuadPart);
}

TEST(Persistence, OlderClassReadsNewerChunkAndStepsOverUnknownVersions)
{
    CThing newer(3, 0);
    newer.lValue = 7;
    newer.strName = u"new";
    newer.lNewer = 99;
    CTestMemStream stream;
    ASSERT_EQ(S_OK, newer.Save(&stream, TRUE));
    stream.Data().push_back(0x5A);   // whatever follows the object

    stream.Rewind();
    CThing older(1, 0);
    ASSERT_EQ(S_OK, older.Load(&stream));
    EXPECT_EQ(7, older.lValue);
    EXPECT_EQ(CString(u"new"), older.strName);
    EXPECT_EQ(FALSE, older.bFlag);
    // One short of the end: versions 2 and 3 were passed over without touching the byte that
    // follows the object.
    EXPECT_EQ(stream.Data().size() - 1, stream.Position());
}

TEST(Persistence, DirtyFlagFollowsClearDirty)
{
    CThing t = Example();
    t.SetDirty();
    CTestMemStream stream;
    // A clear-dirty argument of 2 leaves the flag set; 1 clears it.
    ASSERT_EQ(S_OK, t.Save(&stream, 2));
    EXPECT_EQ(S_OK, t.IsDirty());
    ASSERT_EQ(S_OK, t.Save(&stream, 1));
    EXPECT_EQ(S_FALSE, t.IsDirty());
}

TEST(Persistence, TextsAndBools)
{
    CTestMemStream stream;
    {
        CPersistArchive ar(&stream, TRUE, TRUE);
        CString empty;
        ASSERT_EQ(S_OK, ar.SerializeString(&empty));
        ASSERT_EQ(S_OK, ar.SerializeString(nullptr));
        CString accented(u"caf\u00e9");
        ASSERT_EQ(S_OK, ar.SerializeString(&accented));
        BOOL b = 5;
        ASSERT_EQ(S_OK, ar.SerializeBool(&b));
    }
    // Empty text: count 1 and a terminator. Null text: count 0 alone. The accented text: count 5
    // and one byte per character, 0xE9 for the accented one. The BOOL 5 is stored as 1.
    const std::vector<BYTE> expected = {1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 'c', 'a', 'f', 0xE9, 0, 1};
    EXPECT_EQ(expected, stream.Data());

    // A negative count and a stored BOOL of 2 read back as empty and 2.
    std::vector<BYTE> data = {0xFF, 0xFF, 0xFF, 0xFF, 2};
    CTestMemStream in(data);
    CPersistArchive ar(&in, FALSE, TRUE);
    CString text(u"x");
    ASSERT_EQ(S_OK, ar.SerializeString(&text));
    EXPECT_TRUE(text.IsEmpty());
    BOOL b = 0;
    ASSERT_EQ(S_OK, ar.SerializeBool(&b));
    EXPECT_EQ(2, b);
    // Null is accepted when saving but not when loading, where there must be somewhere to put the
    // text.
    EXPECT_EQ(E_POINTER, ar.SerializeString(nullptr));

    CPersistArchive none(nullptr, FALSE, FALSE);
    LONG l = 0;
    EXPECT_EQ(E_FAIL, none.Serialize(l));
}

TEST(Persistence, LoadIndexedWithoutTableReadsNothing)
{
    CThing t;
    CTestMemStream stream(ExampleBytes());
    // This stream has no table of contents, so nothing is read and the call still reports success.
    EXPECT_EQ(S_OK, t.LoadIndexed(&stream, 0, TRUE));
    EXPECT_EQ(0u, stream.Position());
    EXPECT_EQ(STG_E_INVALIDPOINTER, t.Load(nullptr));
    EXPECT_EQ(STG_E_INVALIDPOINTER, t.Save(nullptr, TRUE));
}

TEST(Persistence, SkipStepsOverTheChunk)
{
    CTestMemStream stream(ExampleBytes());
    CThing t;
    ASSERT_EQ(S_OK, t.Skip(&stream));
    EXPECT_EQ(stream.Data().size(), stream.Position());
}

TEST(Persistence, NullWriteStreamCounts)
{
    CNullWriteStream counter;
    ULONG written = 0;
    EXPECT_EQ(S_OK, counter.Write("abc", 3, &written));
    EXPECT_EQ(3u, written);
    LARGE_INTEGER move;
    move.QuadPart = -4;
    ULARGE_INTEGER pos;
    // Moving is refused in both calls, the missing position pointer with its own error, and the
    // count stays at 3.
    EXPECT_EQ(STG_E_INVALIDFUNCTION, counter.Seek(move, STREAM_SEEK_CUR, &pos));
    EXPECT_EQ(STG_E_INVALIDPOINTER, counter.Seek(move, STREAM_SEEK_CUR, nullptr));
    EXPECT_EQ(3u, counter.GetSize());
}

namespace
{
    // Offsets into ExampleBytes().
    const size_t kOuterLength = 0, kSub0Length = 12, kSub1Length = 28, kSub1TextCount = 40, kSub2Length = 47;

    void Poke64(std::vector<BYTE>& v, size_t at, ULONGLONG value)
    {
        auto b = Le64(value);
        std::copy(b.begin(), b.end(), v.begin() + static_cast<long>(at));
    }
    void Poke32(std::vector<BYTE>& v, size_t at, DWORD value)
    {
        for (int i = 0; i < 4; ++i)
            v[at + static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
    }

    // One way to spoil the example and the error that loading must return. A plain function
    // pointer suffices because the lambdas capture nothing.
    struct DamageCase
    {
        const char* name;
        void (*damage)(std::vector<BYTE>&);
        HRESULT expected;
        bool hideSize;   // the stream does not report its size
    };
}

class PersistenceDamage : public testing::TestWithParam<DamageCase>
{
};

TEST_P(PersistenceDamage, IsRefusedWithAnError)
{
    const DamageCase& c = GetParam();
    std::vector<BYTE> data = ExampleBytes();
    c.damage(data);
    CTestMemStream stream(data);
    // Without a reported size the loader cannot compare a length with the end of the stream, so
    // those cases must be caught in other ways, such as by the parent chunk's bounds or a short
    // read.
    stream.SetStatSupported(!c.hideSize);
    CThing t;
    EXPECT_EQ(c.expected, t.Load(&stream)) << c.name;
    EXPECT_LE(stream.Position(), data.size() + 0) << c.name;
}

// Lengths that do not fit expect STG_E_DOCFILECORRUPT, running out of bytes STG_E_READFAULT, and a
// foreign class id STG_E_INVALIDHEADER. Where a case inserts, erases or appends bytes it also
// rewrites the outer length, so that the intended damage is the one met first.
INSTANTIATE_TEST_SUITE_P(
    Chunks, PersistenceDamage,
    testing::Values(
        DamageCase{"sub-chunk shorter than its header", [](std::vector<BYTE>& v) { Poke64(v, kSub0Length, 4); }, STG_E_DOCFILECORRUPT, false},
        DamageCase{"sub-chunk of length 0", [](std::vector<BYTE>& v) { Poke64(v, kSub1Length, 0); }, STG_E_DOCFILECORRUPT, true},
        DamageCase{"sub-chunk beyond its parent", [](std::vector<BYTE>& v) { Poke64(v, kSub2Length, 1000); }, STG_E_DOCFILECORRUPT, true},
        DamageCase{"outer chunk beyond the stream", [](std::vector<BYTE>& v) { Poke64(v, kOuterLength, 1ULL << 40); }, STG_E_DOCFILECORRUPT, false},
        DamageCase{"outer chunk shorter than its header", [](std::vector<BYTE>& v) { Poke64(v, kOuterLength, 3); }, STG_E_DOCFILECORRUPT, false},
        DamageCase{"truncated header", [](std::vector<BYTE>& v) { v.resize(10); }, STG_E_READFAULT, true},
        DamageCase{"truncated data", [](std::vector<BYTE>& v) { v.resize(v.size() - 1); }, STG_E_READFAULT, true},
        DamageCase{"text count beyond the chunk", [](std::vector<BYTE>& v) { Poke32(v, kSub1TextCount, 0x7FFFFFF0); }, STG_E_DOCFILECORRUPT, true},
        DamageCase{"version data read short", [](std::vector<BYTE>& v) {
            // One more byte inside version 0's data than its reader takes.
            v.insert(v.begin() + 24, 0x00);
            // Version 0 grows from 16 to 17 bytes; its reader takes 4 of the 5 data bytes, and the
            // leftover is an error.
            Poke64(v, kSub0Length, 17);
            Poke64(v, kOuterLength, v.size());
        }, STG_E_DOCFILECORRUPT, false},
        DamageCase{"version data read long", [](std::vector<BYTE>& v) {
            // Version 0 holds 3 bytes where its reader takes 4.
            v.erase(v.begin() + 24);
            // Down from 16 to 15: the reader asks for 4 bytes with 3 left in the sub-chunk.
            Poke64(v, kSub0Length, 15);
            Poke64(v, kOuterLength, v.size());
        }, STG_E_READFAULT, false},
        DamageCase{"sub-chunk of another class", [](std::vector<BYTE>& v) { v[kSub1Length + 11] = 0x61; }, STG_E_INVALIDHEADER, false},
        DamageCase{"bytes left after the last sub-chunk", [](std::vector<BYTE>& v) {
            v.push_back(0);
            Poke64(v, kOuterLength, v.size());
        }, STG_E_UNKNOWN, false},
        DamageCase{"run ends before the current version", [](std::vector<BYTE>& v) {
            // Cuts the data to 47 bytes, just after version 1, though the outer header still names
            // version 2 as current.
            v.resize(kSub2Length);
            Poke64(v, kOuterLength, v.size());
        }, STG_E_DOCFILECORRUPT, false}),
    [](const testing::TestParamInfo<DamageCase>& info) { return "Case" + std::to_string(info.index); });

TEST(Persistence, OtherClassIdLeavesStreamTwelveBytesIn)
{
    std::vector<BYTE> data = ExampleBytes();
    // Byte 11 is the high byte of the class id, so 0x6001 becomes 0x6101.
    data[11] = 0x61;
    CTestMemStream stream(data);
    CThing t;
    EXPECT_EQ(STG_E_INVALIDHEADER, t.Load(&stream));
    // The header has been read and is not given back; a caller who wants to try another class must
    // seek back itself.
    EXPECT_EQ(12u, stream.Position());
}

// Random damage never crashes or hangs, with or without a known stream size.
TEST(Persistence, RandomDamageNeverCrashesOrHangs)
{
    std::mt19937 rng(1234);
    const std::vector<BYTE> good = ExampleBytes();
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<BYTE> data = good;
        // One to four bytes are overwritten, about a quarter of the rounds are also cut to between
        // 0 and 61 bytes, and about half hide the stream size.
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f)
            data[rng() % data.size()] = static_cast<BYTE>(rng());
        if (rng() % 4 == 0)
            data.resize(rng() % data.size());
        CTestMemStream stream(data);
        stream.SetStatSupported(rng() % 2 == 0);
        CThing t;
        // The result may be success or an error; the test is that Load returns at all.
        HRESULT hr = t.Load(&stream);
        (void)hr;
    }
}

namespace
{
    class COwner : public CJovPersistBaseObject
    {
    public:
        COwner() : CJovPersistBaseObject(0, 0x6010) {}
        HRESULT PersistData(DWORD, CPersistArchive* ar) override { return ar->Serialize(lValue); }
        LONG lValue = 0;
    };
}

TEST(Persistence, ProxyPersistsItsOwnerAsNestedObject)
{
    COwner owner;
    owner.lValue = 42;
    CTestMemStream stream;
    {
        CPersistArchive ar(&stream, TRUE, TRUE);
        ASSERT_EQ(S_OK, owner.Serialize(&ar));
    }
    // A 12-byte header and the 4-byte LONG: the nested object is a full chunk.
    EXPECT_EQ(16u, stream.Data().size());
    stream.Rewind();
    COwner copy;
    CPersistArchive ar(&stream, FALSE, TRUE);
    ASSERT_EQ(S_OK, copy.Serialize(&ar));
    EXPECT_EQ(42, copy.lValue);
}

namespace
{
    // A memory stream with a table of contents, as the project file stream has.
    class CTocStream : public CTestMemStream, public IPersistTOC
    {
    public:
        // The table is offered as an interface of the stream; other requests go to the memory
        // stream. No reference is added, since AddRef and Release return a constant and the object
        // lives on the test's stack.
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (ppv && riid == IID_IPersistTOC)
            {
                *ppv = static_cast<IPersistTOC*>(this);
                return S_OK;
            }
            return CTestMemStream::QueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }

        HRESULT SetMode(DWORD dwMode) override
        {
            m_dwMode = dwMode;
            return S_OK;
        }
        HRESULT GetMode(DWORD* p) override
        {
            if (!p)
                return E_INVALIDARG;
            *p = m_dwMode;
            return S_OK;
        }
        HRESULT Lookup(WORD c, DWORD k, ULONGLONG* p) override
        {
            auto it = m_entries.find({c, k});
            if (!p)
                return E_INVALIDARG;
            if (it == m_entries.end())
                return E_FAIL;
            *p = it->second;
            return S_OK;
        }
        HRESULT Register(WORD c, ULONGLONG pos, DWORD* pk) override
        {
            // Operator [] starts a new class at 0, so keys run 0, 1, 2 in order of registering. A
            // key is used up even if the entry turns out to exist.
            DWORD k = m_next[c]++;
            if (!m_entries.emplace(std::make_pair(c, k), pos).second)
                return E_FAIL;
            if (pk)
                *pk = k;
            return S_OK;
        }
        HRESULT Remove(WORD c, DWORD k) override { return m_entries.erase({c, k}) ? S_OK : S_FALSE; }
        HRESULT Clear() override
        {
            m_entries.clear();
            m_next.clear();
            return S_OK;
        }
        // Shares its counter with Register, so ResetKey is needed between filling the table and
        // reading keys from the start.
        HRESULT NextKey(WORD c, DWORD* pk) override
        {
            if (!pk)
                return E_INVALIDARG;
            *pk = m_next[c]++;
            return S_OK;
        }
        HRESULT ResetKey(WORD c) override
        {
            if (!m_next.count(c))
                return S_FALSE;
            m_next[c] = 0;
            return S_OK;
        }

    private:
        DWORD m_dwMode = 0;
        std::map<std::pair<WORD, DWORD>, ULONGLONG> m_entries;
        std::map<WORD, DWORD> m_next;
    };

    class CIndexed : public CThing
    {
    public:
        CIndexed() : CThing(0, 0) {}
        // Declares the object as not sequential; the test below finds such objects through the
        // table.
        BOOL IsSequential() override { return 0; }
    };
}

TEST(Persistence, TocIndexedObjectsAreFoundThroughTheTable)
{
    CTocStream stream;
    CIndexed first, second;
    first.lValue = 1;
    second.lValue = 2;
    LONG marker = 0x55;
    ASSERT_EQ(S_OK, first.Save(&stream, TRUE));
    ULONG cb = 0;
    stream.Write(&marker, 4, &cb);
    ASSERT_EQ(S_OK, second.Save(&stream, TRUE));
    // The first object takes 16 bytes, 12 of header and 4 of data, and the marker 4 more.
    const ULONGLONG secondAt = 20;
    ULONGLONG pos = 0;
    // Keys count from 0, so 1 is the second object, registered by its Save.
    ASSERT_EQ(S_OK, stream.Lookup(0x6001, 1, &pos));
    EXPECT_EQ(secondAt, pos);

    // Reading ahead: the second object early, the stream coming back where it was.
    stream.Clear();
    stream.Register(0x6001, 0, nullptr);
    stream.Register(0x6001, secondAt, nullptr);
    stream.SetMode(1);
    stream.Rewind();
    CIndexed early;
    ASSERT_EQ(S_OK, early.LoadIndexed(&stream, 1, TRUE));
    EXPECT_EQ(2, early.lValue);
    EXPECT_EQ(0u, stream.Position());

    // In stream order with the table in mode 1, Load and Skip take the next keys.
    stream.ResetKey(0x6001);
    CIndexed a;
    // Gets key 0, because ResetKey undid the counting of the two Register calls.
    ASSERT_EQ(S_OK, a.Load(&stream));
    EXPECT_EQ(1, a.lValue);
    EXPECT_EQ(16u, stream.Position());
    // Steps over the 4-byte marker, from 16 to 20, where the second object starts.
    stream.Seek(LARGE_INTEGER{{4, 0}}, STREAM_SEEK_CUR, nullptr);
    CIndexed b;
    ASSERT_EQ(S_OK, b.Skip(&stream));
    EXPECT_EQ(stream.Data().size(), stream.Position());
}

namespace
{
    // An object whose loading also reads another stream (as a side file would be read).
    class CCarrier : public CJovPersistObject
    {
    public:
        CCarrier() : CJovPersistObject(0, 0x6011) {}
        HRESULT PersistData(DWORD, CPersistArchive* ar) override
        {
            HRESULT hr = ar->Serialize(bMarker);
            if (SUCCEEDED(hr) && !ar->IsSaving() && pSide)
                hr = side.Load(pSide);
            return hr;
        }
        BYTE bMarker = 1;
        IStream* pSide = nullptr;
        CThing side;
    };
}

// The bound of the chunk being read applies to its own stream only.
TEST(Persistence, BoundsOfOneStreamDoNotLimitAnother)
{
    CCarrier carrier;
    CTestMemStream stream;
    ASSERT_EQ(S_OK, carrier.Save(&stream, TRUE));
    stream.Rewind();
    CTestMemStream side(ExampleBytes());
    // With its size hidden, the second stream offers no end to check against. The carrier's chunk
    // is 13 bytes and the example 62, so applying the carrier's bound here would make the load
    // fail.
    side.SetStatSupported(false);
    CCarrier loaded;
    loaded.pSide = &side;
    ASSERT_EQ(S_OK, loaded.Load(&stream));
    EXPECT_EQ(0x11223344, loaded.side.lValue);
}

TEST(Persistence, APlaceholderKeepsTheChunkItReadsByteForByte)
{
    // Unread, it writes the empty chunk: version 0 holding one zero word.
    CPlaceholderChunk placeholder(0x6001);
    CTestMemStream empty;
    ASSERT_EQ(S_OK, placeholder.Save(&empty, TRUE));
    std::vector<BYTE> expected = Le64(16);
    Append(expected, {0x00, 0x00, 0x01, 0x60, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(expected, empty.Data());
    // A chunk of a fuller program, with versions and data it does not know, comes back whole,
    // and the stream stands after it.
    std::vector<BYTE> chunk = ExampleBytes();
    std::vector<BYTE> stored = chunk;
    // A byte after the chunk shows that loading stops at the chunk's own length.
    Append(stored, {0xAA});
    CTestMemStream in(stored);
    ASSERT_EQ(S_OK, placeholder.Load(&in));
    EXPECT_EQ(chunk, placeholder.GetKeptChunk());
    BYTE next = 0;
    ULONG cbRead = 0;
    ASSERT_EQ(S_OK, in.Read(&next, 1, &cbRead));
    EXPECT_EQ(0xAA, next);
    CTestMemStream out;
    ASSERT_EQ(S_OK, placeholder.Save(&out, TRUE));
    EXPECT_EQ(chunk, out.Data());
    ULARGE_INTEGER size = {};
    ASSERT_EQ(S_OK, placeholder.GetSizeMax(&size));
    EXPECT_EQ(chunk.size(), size.QuadPart);
    // Another class, or a length past the stream, is refused and keeps what was kept.
    CPlaceholderChunk other(0x6002);
    CTestMemStream wrongClass(chunk);
    EXPECT_EQ(STG_E_INVALIDHEADER, other.Load(&wrongClass));
    // One byte short of the length in its header.
    std::vector<BYTE> cut(chunk.begin(), chunk.end() - 1);
    CTestMemStream shortStream(cut);
    EXPECT_TRUE(FAILED(placeholder.Load(&shortStream)));
    // The failed Load must not have replaced the chunk kept earlier.
    EXPECT_EQ(chunk, placeholder.GetKeptChunk());
}
