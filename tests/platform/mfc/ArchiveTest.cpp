// CArchive, COleVariant with its archive form, and COleStreamFile.

#include "AfxWin.h"
#include "CMemFile.h"
#include "ComStream.h"
#include "MfcTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks archive serialization down to the bytes. Stored writes a variant through a storing
// CArchive into a CMemFile and returns what arrived there, while LoadCause feeds bytes through a
// loading archive and reduces the outcome to an exception cause or -1. The variant tests combine
// the two for round trips and damaged input; the later tests run archives directly over a memory
// file and over a COleStreamFile on an IStream. A storing archive buffers its output, so the file
// is examined only after the archive's Close.
std::vector<BYTE> Bytes(CMemFile& file)
{
    return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

std::vector<BYTE> Stored(const COleVariant& v)
{
    CMemFile file;
    {
        // The archive lives in an inner scope and the file outside it, so the file outlives the
        // archive that points at it.
        CArchive ar(&file, CArchive::store);
        ar << v;
        ar.Close();
    }
    return Bytes(file);
}

// Reads one variant from the bytes; the cause of the archive exception, or -1 when none.
int LoadCause(const std::vector<BYTE>& bytes, COleVariant* pResult = nullptr)
{
    // The memory file works on the buffer it is handed, so it gets a private writable copy,
    // declared first to outlive both file and archive.
    std::vector<BYTE> copy = bytes;
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    COleVariant v;
    try
    {
        ar >> v;
    }
    catch (CArchiveException* e)
    {
        // MFC exceptions are thrown by pointer: the cause must be read before Delete frees the
        // object.
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    // Written only on success, so a failed load leaves the caller's variant as it was.
    if (pResult != nullptr)
        *pResult = v;
    return -1;
}
}  // namespace

TEST(OleVariant, ArchiveFormIsTheTypeWordThenTheValue)
{
    struct Case
    {
        COleVariant value;
        std::vector<BYTE> bytes;
    };
    // The type word and the numbers are little-endian. Text carries a count in bytes, not
    // characters, and no terminator: "ab" is type 8, count 4, then two UTF-16 units. A true
    // VT_BOOL is -1, hence 0xFF 0xFF.
    Case cases[] = {
        {COleVariant(), {0, 0}},
        {COleVariant(LONG(7)), {3, 0, 7, 0, 0, 0}},
        {COleVariant(LONG(-2)), {3, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {COleVariant(short(1), VT_BOOL), {11, 0, 0xFF, 0xFF}},
        {COleVariant(short(0), VT_BOOL), {11, 0, 0, 0}},
        {COleVariant(1.5), {5, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {COleVariant(u"ab"), {8, 0, 4, 0, 0, 0, 'a', 0, 'b', 0}},
        {COleVariant(u""), {8, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.bytes, Stored(c.value)) << c.value.vt;
        COleVariant back;
        EXPECT_EQ(-1, LoadCause(c.bytes, &back));
        EXPECT_TRUE(back == c.value) << c.value.vt;
    }
}

TEST(OleVariant, LongTextRoundTripsThroughTheBuffer)
{
    // The text alone is 10,000 bytes. Its letters repeat every 26 units, so a block of 2048 units
    // put in the wrong place would not line up (2048 % 26 is 20).
    CString text;
    for (int i = 0; i < 5000; ++i)
        text.AppendChar(static_cast<TCHAR>(u'A' + i % 26));
    COleVariant v(text);
    COleVariant back;
    ASSERT_EQ(-1, LoadCause(Stored(v), &back));
    // bstrVal is meaningful only under VT_BSTR, so a wrong type has to stop the test here.
    ASSERT_EQ(VT_BSTR, back.vt);
    EXPECT_EQ(text, CString(back.bstrVal));
}

TEST(OleVariant, DamagedFormsThrowArchiveExceptions)
{
    // An unknown type, an interface pointer (no archive form), an odd byte count, a count far
    // past the end (must not allocate it first), values cut short.
    EXPECT_EQ(CArchiveException::badSchema, LoadCause({0x77, 0x00, 1, 2, 3, 4}));
    EXPECT_EQ(CArchiveException::badSchema, LoadCause({13, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CArchiveException::badSchema, LoadCause({8, 0, 3, 0, 0, 0, 'a', 0, 'b'}));
    // The count reads 0x7FFFFFFE, which is even, so the load fails on the missing data and not on
    // the odd-count rule.
    EXPECT_EQ(CArchiveException::endOfFile, LoadCause({8, 0, 0xFE, 0xFF, 0xFF, 0x7F, 'a', 0}));
    EXPECT_EQ(CArchiveException::endOfFile, LoadCause({3, 0, 7, 0}));
    // Only half of the type word is present, so the load ends before a type is known.
    EXPECT_EQ(CArchiveException::endOfFile, LoadCause({5}));
    EXPECT_EQ(CArchiveException::endOfFile, LoadCause({}));
}

TEST(OleVariant, ChangeTypeThrowsAndLeavesTheValue)
{
    COleVariant text(u"12x");
    try
    {
        text.ChangeType(VT_I4);
        ADD_FAILURE() << "no exception";
    }
    catch (COleException* e)
    {
        EXPECT_EQ(DISP_E_TYPEMISMATCH, e->m_sc);
        e->Delete();
    }
    EXPECT_EQ(VT_BSTR, text.vt);

    // 3e10 is a proper number but lies above the largest LONG, 2147483647, so the error is
    // overflow and not a type mismatch.
    COleVariant big(3e10);
    try
    {
        big.ChangeType(VT_I4);
        ADD_FAILURE() << "no exception";
    }
    catch (COleException* e)
    {
        EXPECT_EQ(DISP_E_OVERFLOW, e->m_sc);
        e->Delete();
    }
    EXPECT_EQ(VT_R8, big.vt);

    COleVariant number(u"-3.25");
    number.ChangeType(VT_R8);
    EXPECT_EQ(-3.25, number.dblVal);
    COleVariant target;
    // With a source argument the conversion reads number and puts the result into target.
    target.ChangeType(VT_BSTR, &number);
    EXPECT_EQ(CString(u"-3.25"), CString(target.bstrVal));
}

TEST(OleVariant, CopiesAndMovesOwnTheirText)
{
    COleVariant a(u"text");
    COleVariant b(a);
    // The pointers must differ: if both variants held one BSTR, each destructor would free it.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_TRUE(a == b);
    COleVariant c(std::move(a));
    // The moved-from variant has to be empty, or its destructor would free the text that c now
    // holds.
    EXPECT_EQ(VT_EMPTY, a.vt);
    EXPECT_TRUE(c == b);
    c = LONG(4);
    EXPECT_EQ(VT_I4, c.vt);
    // A plain VARIANT has no destructor, so after Detach the text belongs to raw until Attach
    // hands it to d and empties raw.
    VARIANT raw = b.Detach();
    EXPECT_EQ(VT_EMPTY, b.vt);
    COleVariant d;
    d.Attach(raw);
    EXPECT_EQ(VT_EMPTY, raw.vt);
    EXPECT_EQ(CString(u"text"), CString(d.bstrVal));
}

TEST(Archive, NumbersAreLittleEndianAndReadingPastTheEndThrows)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, 128);
        ar << BYTE(1) << WORD(0x0203) << LONG(-1) << DWORD(0x04050607) << 2.0f << LONGLONG(-2);
        // More than the buffer at once: written through.
        std::vector<BYTE> block(300, 0xAB);
        ar.Write(block.data(), static_cast<UINT>(block.size()));
        ar.Close();
    }
    std::vector<BYTE> bytes = Bytes(file);
    ASSERT_EQ(1u + 2 + 4 + 4 + 4 + 8 + 300, bytes.size());
    EXPECT_EQ(std::vector<BYTE>({1, 3, 2, 0xFF, 0xFF, 0xFF, 0xFF, 7, 6, 5, 4}), std::vector<BYTE>(bytes.begin(), bytes.begin() + 11));

    // Storing left the file position at the end, so it has to be rewound before loading.
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load, 128);
    BYTE by;
    WORD w;
    LONG l;
    DWORD dw;
    float f;
    LONGLONG ll;
    ar >> by >> w >> l >> dw >> f >> ll;
    EXPECT_EQ(1, by);
    EXPECT_EQ(0x0203, w);
    EXPECT_EQ(-1, l);
    EXPECT_EQ(0x04050607u, dw);
    EXPECT_EQ(2.0f, f);
    EXPECT_EQ(-2, ll);
    std::vector<BYTE> block(400);
    // A raw Read past the end returns a short count, 300 of 400, whereas extracting a value with
    // >> throws.
    EXPECT_EQ(300u, ar.Read(block.data(), 400));
    // The exception is a pointer that must be deleted, so the inner handler checks and frees it,
    // then throws an int for EXPECT_THROW to see.
    EXPECT_THROW(
        {
            try
            {
                ar >> by;
            }
            catch (CArchiveException* e)
            {
                EXPECT_EQ(CArchiveException::endOfFile, e->m_cause);
                e->Delete();
                throw 1;
            }
        },
        int);
}

TEST(Archive, WrongDirectionThrows)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    LONG l = 0;
    try
    {
        ar >> l;
        ADD_FAILURE() << "no exception";
    }
    catch (CArchiveException* e)
    {
        EXPECT_EQ(CArchiveException::writeOnly, e->m_cause);
        e->Delete();
    }
}

TEST(OleStreamFile, ArchiveOverAStreamLeavesItAfterTheLastValueTaken)
{
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    {
        COleStreamFile file;
        file.Attach(stream);
        CArchive ar(&file, CArchive::store);
        ar << COleVariant(LONG(5)) << COleVariant(u"xy") << COleVariant(2.5);
        ar.Close();
        // The LONG takes 2 + 4 bytes, the text 2 + 4 + 4 and the double 2 + 8.
        EXPECT_EQ(6u + 10 + 10, file.GetLength());
        // Detach lets the file go out of scope without closing the stream, which is used again
        // below.
        file.Detach();
    }
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ASSERT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_SET, nullptr));
    {
        COleStreamFile file;
        file.Attach(stream);
        CArchive ar(&file, CArchive::load);
        COleVariant a, b;
        ar >> a >> b;
        // Close on a loading archive moves the file back over unread bytes: of 26 in the stream, a
        // and b took 6 + 10.
        ar.Close();
        // The archive read ahead (the whole stream) and gave back what it did not take.
        EXPECT_EQ(16u, file.GetPosition());
        EXPECT_EQ(5, a.lVal);
        EXPECT_EQ(CString(u"xy"), CString(b.bstrVal));
        file.Detach();
    }
    // A count of zero shows that neither file object kept a reference after Detach.
    EXPECT_EQ(0u, stream->Release());
}

TEST(OleStreamFile, MemoryStreamAndReleasedOnClose)
{
    COleStreamFile file;
    ASSERT_TRUE(file.CreateMemoryStream());
    BYTE data[3] = {1, 2, 3};
    file.Write(data, 3);
    EXPECT_EQ(3u, file.GetLength());
    file.SeekToBegin();
    BYTE back[8] = {};
    EXPECT_EQ(3u, file.Read(back, 8));
    EXPECT_EQ(3, back[2]);
    file.Close();
    EXPECT_EQ(nullptr, file.GetStream());
    // The file works on a stream it is given or creates, so opening by name is refused.
    EXPECT_FALSE(file.Open(u"x", CFile::modeRead));
}
