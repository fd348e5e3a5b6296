/*
 * Tests stream objects through IStream, first over a global memory block, then over a file. The
 * small helpers ask the stream itself for its position, size and bytes, so the checks rely on
 * Seek, Stat and Read working together. A test's steps build on one another: writes, reads and
 * seeks all move the one position a stream keeps, and the next step starts from there. The memory
 * tests also follow who owns the block and the references; the file tests cover large offsets,
 * path mapping and sharing.
 */
#include "Com.h"

#include "PathApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    LARGE_INTEGER Offset(LONGLONG value)
    {
        LARGE_INTEGER li;
        li.QuadPart = value;
        return li;
    }

    // A move of zero from the current place reports the position without changing it, so this can
    // be called between any two steps.
    ULONGLONG Position(IStream* stream)
    {
        ULARGE_INTEGER position{};
        stream->Seek(Offset(0), STREAM_SEEK_CUR, &position);
        return position.QuadPart;
    }

    ULONGLONG Size(IStream* stream)
    {
        // STATFLAG_NONAME keeps Stat from allocating a name, so there is nothing to free here.
        STATSTG stat{};
        EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
        EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), stat.type);
        return stat.cbSize.QuadPart;
    }

    // Rewinds first and leaves the position after the last byte read, which later steps count on.
    // One Read into 256 bytes is enough for the short texts used here; longer content would come
    // back cut.
    std::string ReadAll(IStream* stream)
    {
        stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
        char buffer[256];
        ULONG read = 0;
        EXPECT_EQ(S_OK, stream->Read(buffer, sizeof buffer, &read));
        return std::string(buffer, read);
    }
}

TEST(HGlobalStream, ReadWriteSeekAndStat)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ULONG written = 0;
    ASSERT_EQ(S_OK, stream->Write("hello world", 11, &written));
    EXPECT_EQ(11u, written);
    EXPECT_EQ(11u, Size(stream));

    // Seeks from each origin, then writes over and past the end.
    const struct
    {
        LONGLONG move;
        DWORD origin;
        HRESULT hr;
        // Expected after the seek, and also after a refused one, which must leave the position
        // alone.
        ULONGLONG position;
    } seeks[] = {
        {0, STREAM_SEEK_SET, S_OK, 0},
        {6, STREAM_SEEK_CUR, S_OK, 6},
        {-5, STREAM_SEEK_END, S_OK, 6},
        {-7, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 6},
        {2, 7, STG_E_INVALIDFUNCTION, 6},
        {20, STREAM_SEEK_SET, S_OK, 20},
    };
    // The rows run in order, each from where the last one ended. With 11 bytes, -5 from the end
    // gives 6; -7 from 6 would be -1 and is refused; 7 is no known origin; 20 lies past the end
    // and is allowed.
    for (const auto& s : seeks)
    {
        EXPECT_EQ(s.hr, stream->Seek(Offset(s.move), s.origin, nullptr)) << s.move;
        EXPECT_EQ(s.position, Position(stream)) << s.move;
    }
    // Reading at or past the end gives nothing and no error.
    char buffer[8];
    // Starts at 1 so that the 0 checked below must have been stored by Read. The position is still
    // 20 from the last seek.
    ULONG read = 1;
    EXPECT_EQ(S_OK, stream->Read(buffer, sizeof buffer, &read));
    EXPECT_EQ(0u, read);

    // Six bytes from offset 6 end at 12, one past the old size of 11, so this write both replaces
    // and extends.
    stream->Seek(Offset(6), STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(S_OK, stream->Write("there!", 6, nullptr));
    EXPECT_EQ("hello there!", ReadAll(stream));
    EXPECT_EQ(12u, Size(stream));

    // The block has the stream's size, and a clone shares it with a position of its own.
    HGLOBAL block = nullptr;
    // Hands out the stream's own block, not a copy. The stream was created with TRUE and frees it,
    // so the test must not.
    ASSERT_EQ(S_OK, GetHGlobalFromStream(stream, &block));
    EXPECT_EQ(12u, GlobalSize(block));
    CComPtr<IStream> clone;
    ASSERT_EQ(S_OK, stream->Clone(&clone));
    // ReadAll left the stream at 12, so this shows that a clone starts at its source's position
    // and not at 0.
    EXPECT_EQ(Position(stream), Position(clone));
    // Moves only the clone. The "J" then lands on the "h" at offset 0, and the other stream reads
    // it back.
    clone->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
    clone->Write("J", 1, nullptr);
    EXPECT_EQ("Jello there!", ReadAll(stream));

    ULARGE_INTEGER size;
    size.QuadPart = 5;
    ASSERT_EQ(S_OK, stream->SetSize(size));
    EXPECT_EQ("Jello", ReadAll(clone));

    // Only streams made here have a block.
    EXPECT_EQ(E_INVALIDARG, GetHGlobalFromStream(nullptr, &block));
}

TEST(HGlobalStream, OverABlockOfTheCaller)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    ASSERT_NE(nullptr, block);
    std::memcpy(GlobalLock(block), "data", 4);
    GlobalUnlock(block);
    {
        CComPtr<IStream> stream;
        // FALSE leaves the block with the caller, who frees it at the end of the test.
        ASSERT_EQ(S_OK, CreateStreamOnHGlobal(block, FALSE, &stream));
        EXPECT_EQ(4u, Size(stream));
        EXPECT_EQ("data", ReadAll(stream));
        // ReadAll left the position at 4, so the two bytes are appended and the block grows to 6.
        stream->Write("++", 2, nullptr);
        // Growing a block can change its handle, so the current one is fetched while the stream
        // still exists.
        ASSERT_EQ(S_OK, GetHGlobalFromStream(stream, &block));
    }
    // Not freed with the stream: still the caller's, with what the stream wrote.
    ASSERT_EQ(6u, GlobalSize(block));
    EXPECT_EQ(0, std::memcmp(GlobalLock(block), "data++", 6));
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(HGlobalStream, AnswersItsInterfacesAndCopiesIntoAnotherStream)
{
    // A raw pointer, so that the test does the reference counting itself and can check that the
    // last Release returns 0.
    IStream* source = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &source));
    void* pv = nullptr;
    for (REFIID riid : {IID_IUnknown, IID_ISequentialStream, IID_IStream})
    {
        ASSERT_EQ(S_OK, source->QueryInterface(riid, &pv));
        EXPECT_EQ(static_cast<IStream*>(source), static_cast<IStream*>(pv));
        // Gives back the reference that the successful QueryInterface added; all three interfaces
        // share one object and one address.
        source->Release();
    }
    // Any value but null, to show that a failed QueryInterface clears the pointer.
    pv = &pv;
    EXPECT_EQ(E_NOINTERFACE, source->QueryInterface(IID_IClassFactory, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(E_POINTER, source->QueryInterface(IID_IStream, nullptr));

    source->Write("copy me", 7, nullptr);
    // CopyTo starts at the source's current position; without the rewind it would find nothing
    // after the 7 bytes written.
    source->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
    CComPtr<IStream> target;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &target));
    ULARGE_INTEGER cb, read, written;
    cb.QuadPart = 100;  // more than there is: stops at the end
    ASSERT_EQ(S_OK, source->CopyTo(target, cb, &read, &written));
    EXPECT_EQ(7u, read.QuadPart);
    EXPECT_EQ(7u, written.QuadPart);
    EXPECT_EQ("copy me", ReadAll(target));
    EXPECT_EQ(STG_E_INVALIDPOINTER, source->CopyTo(nullptr, cb, &read, &written));
    ULARGE_INTEGER zero{};
    EXPECT_EQ(STG_E_INVALIDFUNCTION, source->LockRegion(zero, cb, 0));
    EXPECT_EQ(0u, source->Release());
}

TEST(FileStream, SixtyFourBitPositionsAndStat)
{
    const std::string path = TestEnvironment::ScratchDir() + "/stream.bin";
    // Widens character by character, which is right only for an ASCII path.
    const std::u16string name(path.begin(), path.end());
    CComPtr<IStream> stream;
    // Without STGM_CREATE a missing file is an error and is not made.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), SHCreateStreamOnFile(name.c_str(), STGM_READ, &stream));
    ASSERT_EQ(S_OK, SHCreateStreamOnFile(name.c_str(), STGM_READWRITE | STGM_CREATE, &stream));
    ASSERT_EQ(S_OK, stream->Write("head", 4, nullptr));

    // 5368709120 does not fit in 32 bits: cut to the low half it would be 1073741824, and the
    // position check below would fail.
    const LONGLONG far = 5LL * 1024 * 1024 * 1024;  // past 4 GiB: a sparse file
    ULARGE_INTEGER position{};
    ASSERT_EQ(S_OK, stream->Seek(Offset(far), STREAM_SEEK_SET, &position));
    EXPECT_EQ(static_cast<ULONGLONG>(far), position.QuadPart);
    ASSERT_EQ(S_OK, stream->Write("!", 1, nullptr));

    STATSTG stat{};
    ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_DEFAULT));
    EXPECT_EQ(static_cast<ULONGLONG>(far + 1), stat.cbSize.QuadPart);
    ASSERT_NE(nullptr, stat.pwcsName);
    EXPECT_EQ(name, stat.pwcsName);
    // STATFLAG_DEFAULT makes Stat allocate the name, and the caller has to free it.
    CoTaskMemFree(stat.pwcsName);
    EXPECT_NE(0u, stat.mtime.dwHighDateTime);

    // One before the end is offset far, where the "!" was written.
    ASSERT_EQ(S_OK, stream->Seek(Offset(-1), STREAM_SEEK_END, &position));
    char c = 0;
    ULONG read = 0;
    ASSERT_EQ(S_OK, stream->Read(&c, 1, &read));
    EXPECT_EQ('!', c);

    ULARGE_INTEGER size;
    size.QuadPart = 4;
    ASSERT_EQ(S_OK, stream->SetSize(size));
    EXPECT_EQ("head", ReadAll(stream));
}

TEST(FileStream, ProgramPathsAreMappedAndShareModesHold)
{
    const std::string host = TestEnvironment::ScratchDir() + "/Mapped.bin";
    std::remove(host.c_str());
    // The program's form: "C:\" and backslashes, the name in another case once the file exists.
    const std::u16string program = WindowsPathFromHost(host.c_str());
    ASSERT_EQ(u"C:\\", program.substr(0, 3));
    CComPtr<IStream> writer;
    ASSERT_EQ(S_OK, SHCreateStreamOnFile(program.c_str(), STGM_WRITE | STGM_CREATE | STGM_SHARE_DENY_WRITE, &writer));
    ASSERT_EQ(S_OK, writer->Write("mapped", 6, nullptr));

    std::u16string upper = program;
    // "Mapped.bin" has 10 characters, so only the file name changes case and the folder part stays
    // as it was.
    upper.replace(upper.size() - 10, 10, u"MAPPED.BIN");
    CComPtr<IStream> second;
    // The writer denies other writers, not readers.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), SHCreateStreamOnFile(upper.c_str(), STGM_READWRITE, &second));
    ASSERT_EQ(S_OK, SHCreateStreamOnFile(upper.c_str(), STGM_READ, &second));
    EXPECT_EQ("mapped", ReadAll(second));
    // Both streams are closed before the file is opened again by its host path.
    writer.Release();
    second.Release();

    FILE* file = std::fopen(host.c_str(), "rb");
    ASSERT_NE(nullptr, file) << "written at the host path";
    char bytes[16] = {};
    EXPECT_EQ(6u, std::fread(bytes, 1, sizeof bytes, file));
    std::fclose(file);
    EXPECT_EQ("mapped", std::string(bytes, 6));

    // Paths with no place on this machine, and missing folders, say so.
    CComPtr<IStream> none;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_NETPATH), SHCreateStreamOnFile(u"\\\\server\\share\\x.bin", STGM_READ, &none));
    // Dropping the last 10 characters keeps the folder and its backslash. STGM_CREATE makes a
    // file, but not the absent folder above it.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
              SHCreateStreamOnFile((program.substr(0, program.size() - 10) + u"absent\\x.bin").c_str(), STGM_WRITE | STGM_CREATE, &none));
}
