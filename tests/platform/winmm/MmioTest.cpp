/*
 * Checks the mmio calls against small RIFF files whose bytes the tests put together themselves.
 * Put32 and Chunk build the bytes, the fixture writes them to a scratch file and opens it for
 * buffered reading, and the tests then walk it by descending, reading, seeking and ascending.
 * These calls share the one file position of the handle, so the steps of a test depend on their
 * order, and the position is checked along with the results.
 */
#include "MMSystem.h"
#include "PathApi.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
    // Least significant byte first, whatever the byte order of the host: 1000 (0x3E8) is appended
    // as E8 03 00 00.
    void Put32(std::string& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    // The size field counts the body without its pad byte: "abc" gives 4 + 4 + 3 + 1 = 12 bytes
    // with a declared size of 3. In a nested chunk the pad byte is part of the parent's body and
    // so counts in the parent's size. The id must have at least four characters.
    std::string Chunk(const char* id, const std::string& body, bool pad = true)
    {
        std::string out(id, 4);
        Put32(out, static_cast<uint32_t>(body.size()));
        out += body;
        if (pad && (body.size() & 1))
            out.push_back('\0');
        return out;
    }

    class MmioTest : public ::testing::Test
    {
    protected:
        std::u16string Write(const std::string& bytes)
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string host = TestEnvironment::ScratchDir() + "/mmio-" + info->name() + ".wav";
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before anyone opens it by its path. The name comes from the running test;
            // a second call in the same test overwrites the file, so the earlier handle is closed
            // first.
            std::ofstream(host, std::ios::binary) << bytes;
            return WindowsPathFromHost(host.c_str());
        }

        HMMIO Open(const std::string& bytes)
        {
            m_path = Write(bytes);
            return mmioOpen(m_path.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
        }

        std::u16string m_path;
    };
}

TEST_F(MmioTest, FindsFormsAndChunksAndStepsOverPadBytes)
{
    // "odd " has 3 bytes and a pad byte; "fmt " and the nested LIST follow it.
    std::string body = "WAVE" + Chunk("odd ", "abc") + Chunk("fmt ", std::string(16, 'f')) +
                       Chunk("LIST", "INFO" + Chunk("INAM", "name!"));
    HMMIO h = Open(Chunk("RIFF", body));
    ASSERT_NE(nullptr, h);

    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF));
    // The data offset points at the form type, right behind the id and the size, while the file
    // position is already 4 bytes further.
    EXPECT_EQ(8u, riff.dwDataOffset);
    EXPECT_EQ(body.size(), riff.cksize);
    EXPECT_EQ(12, mmioSeek(h, 0, SEEK_CUR));  // past the form type

    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK));
    // RIFF header and form type take 12 bytes, "odd " takes 8 + 3 + 1, and the header of "fmt "
    // takes 8, which makes 32.
    EXPECT_EQ(12u + 8 + 4 + 8, fmt.dwDataOffset);
    EXPECT_EQ(16u, fmt.cksize);
    // Moves to 32 + 16 = 48, where the LIST chunk begins; the next search starts from there.
    ASSERT_EQ(MMSYSERR_NOERROR, mmioAscend(h, &fmt, 0));

    MMCKINFO list{};
    list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(h, &list, &riff, MMIO_FINDLIST));
    MMCKINFO name{};
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(h, &name, &list, 0));  // the chunk at the position
    EXPECT_EQ(mmioFOURCC('I', 'N', 'A', 'M'), name.ckid);
    char text[16] = {};
    // Asks for 16 bytes and gets 5. The zeroed buffer supplies the terminator that the string
    // comparison needs.
    EXPECT_EQ(5, mmioRead(h, text, sizeof(text)));  // stops at the end of the chunk
    EXPECT_STREQ("name!", text);
    ASSERT_EQ(MMSYSERR_NOERROR, mmioAscend(h, &name, 0));
    // The data of INAM starts at 48 + 12 + 8 = 68, so the position is now 74, the end of the file.
    // That is why the next search first seeks back to 12.
    EXPECT_EQ(static_cast<LONG>(name.dwDataOffset + 6), mmioSeek(h, 0, SEEK_CUR));  // with its pad byte

    // Nothing more inside the RIFF chunk; the search ends at its end.
    mmioSeek(h, 12, SEEK_SET);
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    EXPECT_EQ(static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND), mmioDescend(h, &data, &riff, MMIO_FINDCHUNK));
    EXPECT_EQ(MMSYSERR_NOERROR, mmioClose(h, 0));
}

TEST_F(MmioTest, SearchesAndReadsStayInsideTheParentAndTheFile)
{
    // The RIFF chunk declares 12 bytes, so the "data" chunk behind them lies outside it; "fmt "
    // declares 100 bytes of which the file holds 4.
    std::string bytes = Chunk("RIFF", "WAVE" + Chunk("junk", "")) + Chunk("data", "1234");
    // Built by hand because Chunk would write the true sizes. The file is 24 bytes long although
    // its RIFF header declares 1000.
    std::string cut = "RIFF";
    Put32(cut, 1000);
    cut += "WAVEfmt ";
    Put32(cut, 100);
    cut += "abcd";

    HMMIO h = Open(bytes);
    ASSERT_NE(nullptr, h);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF));
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The parent ends at 8 + 12 = 20, exactly where the header of "data" starts.
    EXPECT_EQ(static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND), mmioDescend(h, &data, &riff, MMIO_FINDCHUNK));
    mmioClose(h, 0);

    h = Open(cut);
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF));
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK));
    EXPECT_EQ(100u, fmt.cksize);  // declared, as it stands
    char body[100];
    EXPECT_EQ(4, mmioRead(h, body, 100));  // what the file holds
    EXPECT_EQ(0, mmioRead(h, body, 100));
    mmioClose(h, 0);

    // A chunk header cut by the end of the file is not found.
    h = Open(std::string("RIFF\x04\x00\x00\x00WAVEda", 14));
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF));
    // No parent is given, so only the end of the file bounds this search. The two bytes "da"
    // behind the form type are too few for an 8-byte header.
    EXPECT_EQ(static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND), mmioDescend(h, &data, nullptr, MMIO_FINDCHUNK));
    mmioClose(h, 0);
}

TEST_F(MmioTest, OpenSeekAndErrors)
{
    MMIOINFO info{};
    std::u16string missing = WindowsPathFromHost((TestEnvironment::ScratchDir() + "/no-such.wav").c_str());
    EXPECT_EQ(nullptr, mmioOpen(missing.data(), &info, MMIO_READ));
    EXPECT_EQ(static_cast<UINT>(MMIOERR_FILENOTFOUND), info.wErrorRet);

    HMMIO h = Open("0123456789");
    ASSERT_NE(nullptr, h);
    // m_path still names the file that h has open; here the refusal concerns write access, not a
    // missing file.
    EXPECT_EQ(nullptr, mmioOpen(m_path.data(), &info, MMIO_READWRITE));
    EXPECT_EQ(static_cast<UINT>(MMIOERR_CANNOTWRITE), info.wErrorRet);
    EXPECT_EQ(8, mmioSeek(h, -2, SEEK_END));
    char two[4] = {};
    // Two of the four bytes asked for are left, so the position ends at 10. The seek by -11 below
    // would lead to -1, before the start of the file.
    EXPECT_EQ(2, mmioRead(h, two, 4));
    EXPECT_STREQ("89", two);
    EXPECT_EQ(-1, mmioSeek(h, -11, SEEK_CUR));
    EXPECT_EQ(10, mmioSeek(h, 0, SEEK_CUR));  // unchanged by the refused seek
    EXPECT_EQ(static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND), [&] {
        MMCKINFO ck{};
        return mmioDescend(h, &ck, nullptr, 0);
    }());
    EXPECT_EQ(MMSYSERR_NOERROR, mmioClose(h, 0));
    EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_INVALHANDLE), mmioClose(nullptr, 0));
}
