// The kit's stream persistence: the version header and the data hooks.

#include "DShow.h"

#include <gtest/gtest.h>

namespace
{
// Lives on the stack in these tests, so AddRef and Release return a fixed 1 and never delete it.
class CPersistObject : public CPersistStream
{
public:
    CPersistObject() : CPersistStream(nullptr, nullptr) {}
    HRESULT QueryInterface(REFIID, void** ppv) override { *ppv = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetClassID(CLSID* p) override { *p = GUID_NULL; return S_OK; }
    DWORD GetSoftwareVersion() override { return m_version; }
    // Counts the object's own data only; the base class adds the room for the version header.
    int SizeMax() override { return sizeof(m_value); }
    HRESULT WriteToStream(IStream* pStream) override { return pStream->Write(&m_value, sizeof(m_value), nullptr); }
    HRESULT ReadFromStream(IStream* pStream) override { return pStream->Read(&m_value, sizeof(m_value), nullptr); }
    DWORD m_version = 0;
    int m_value = 0;
};

// TRUE ties the memory to the stream, so the caller's one Release frees both.
IStream* NewStream()
{
    IStream* pStream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &pStream), S_OK);
    return pStream;
}

// Writing leaves the position at the end of the data, so each read or load has to start with this.
void Rewind(IStream* pStream)
{
    LARGE_INTEGER zero{};
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
}
} // namespace

TEST(KitPersistStream, SavesTheVersionAsTwelveCharactersThenTheData)
{
    CPersistObject saved;
    saved.m_version = 7;
    saved.m_value = 1234;
    // Set dirty first, so that the S_FALSE below shows that Save with TRUE cleared the flag.
    saved.SetDirty(TRUE);
    IStream* pStream = NewStream();
    ASSERT_EQ(saved.Save(pStream, TRUE), S_OK);
    EXPECT_EQ(saved.IsDirty(), S_FALSE);
    ULARGE_INTEGER size{};
    saved.GetSizeMax(&size);
    // Twelve header characters of 2 bytes make 24, plus 4 for the int.
    EXPECT_EQ(size.QuadPart, 28u);

    Rewind(pStream);
    WCHAR header[12];
    pStream->Read(header, sizeof(header), nullptr);
    // The version is eleven digits padded with zeros, then a space. The header has no terminator,
    // so the string is built with its length.
    EXPECT_EQ(std::u16string(header, 12), u"00000000007 ");

    Rewind(pStream);
    CPersistObject loaded;
    ASSERT_EQ(loaded.Load(pStream), S_OK);
    EXPECT_EQ(loaded.GetFileVersion(), 7u);
    EXPECT_EQ(loaded.m_value, 1234);
    pStream->Release();
}

TEST(KitPersistStream, AMalformedHeaderIsRefused)
{
    // The three cases are a letter among the digits, twelve digits with no closing space, and a
    // stream that ends after five of the twelve characters.
    for (const char16_t* text : {u"0000000000x ", u"000000000007", u"short"})
    {
        IStream* pStream = NewStream();
        std::u16string header(text);
        pStream->Write(header.data(), static_cast<ULONG>(header.size() * 2), nullptr);
        Rewind(pStream);
        CPersistObject loaded;
        EXPECT_EQ(loaded.Load(pStream), VFW_E_INVALID_FILE_FORMAT) << std::string(header.begin(), header.end());
        pStream->Release();
    }
}
