#include "AudioFileResults.h"
#include "CAppConfig.h"
#include "CRiffWaveFile.h"
#include "DiskCache.h"
#include "CTransport.h"
#include "WaveFormats.h"
#include "ThreadReads.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace WaveTest;

namespace
{
    // Opens a wave file by the program's form of its path; null on failure (the result in *phr).
    CRiffWaveFile* OpenWave(const std::string& host, int nMode, HRESULT* phr = nullptr, LONG lOffset = 0)
    {
        auto* pFile = new CRiffWaveFile;
        pFile->AddRef();
        HRESULT hr = pFile->Open(Win(host).c_str(), nMode, 0, lOffset);
        if (phr)
            *phr = hr;
        if (FAILED(hr))
        {
            pFile->Release();
            return nullptr;
        }
        return pFile;
    }

    std::string ReadAll(CRiffWaveFile* pFile)
    {
        LONG frames = pFile->GetFrameCount();
        std::string out(static_cast<size_t>(frames) * pFile->GetFormat()->nBlockAlign, '\0');
        LONG read = pFile->ReadCached(0, 0, out.data(), frames);
        out.resize(static_cast<size_t>(std::max<LONG>(read, 0)) * pFile->GetFormat()->nBlockAlign);
        return out;
    }

    // What the disk reader does: the file's data read into cache columns of the filling
    // generation, which then becomes the current one.
    void FillCache(CRiffWaveFile* pFile)
    {
        const LONGLONG first = pFile->GetDataOffset() / 4096 * 4096;
        const LONGLONG end = pFile->GetDataOffset() + pFile->GetDataSize();
        const LONGLONG align = pFile->GetFormat()->nBlockAlign;
        LONG column = GetDiskCacheColumnSize();
        int needed = static_cast<int>((end - first + column - 1) / column);
        ASSERT_TRUE(ResizeDiskCache(needed));
        column = GetDiskCacheColumnSize();
        DiskCacheReset();
        int c = 1;
        for (LONGLONG at = first; at < end; at += column, ++c)
        {
            void* pBuffer = DiskCacheGetColumn(c, FALSE);
            ASSERT_NE(nullptr, pBuffer);
            // A column and the page after it, so that a frame across its end is served whole.
            DWORD read = 0;
            ASSERT_TRUE(pFile->ReadAt(pFile->GetHandle(), at, pBuffer, static_cast<DWORD>(column + 4096), &read, TRUE));
            LONG size = std::min<LONG>(column, (static_cast<LONG>(read) + 4095) / 4096 * 4096);
            BOOL complete = (at + size - pFile->GetDataOffset()) % align == 0 || at + size >= end;
            ASSERT_TRUE(DiskCacheFillSlot(c, pFile, at, size, complete, FALSE));
        }
        DiskCacheFlipGeneration();
    }

    HRESULT CollectPiece(StreamReadRequest* pRequest)
    {
        auto* pOut = static_cast<std::string*>(pRequest->pCaller);
        IFile* pFile = nullptr;
        pRequest->pFile->QueryInterface(__uuidof(IFile), reinterpret_cast<void**>(&pFile));
        const size_t cb = static_cast<size_t>(pRequest->lPieceFrames) * pFile->GetFormat()->nBlockAlign;
        pFile->Release();
        if (!pRequest->pPiece)
            return E_FAIL;  // every frame must be in the cache here
        pOut->append(reinterpret_cast<const char*>(pRequest->pPiece), cb);
        return S_OK;
    }

    std::string Floats(int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
        {
            float f = static_cast<float>(std::sin(i * 0.01) * 0.9);
            out.append(reinterpret_cast<const char*>(&f), 4);
        }
        return out;
    }

    // A wave image of the raw samples whose data starts at dataOffset (44: the plain header;
    // more: a "PAD " chunk fills the gap), with a "LIST" chunk after the data.
    std::string WaveImage(const std::string& raw, int channels, int bits, size_t dataOffset)
    {
        WAVEFORMATEX wfx = MakePcmFormat(static_cast<WORD>(channels), 44100, static_cast<WORD>(bits));
        std::string body = "WAVE" + Chunk("fmt ", std::string(reinterpret_cast<const char*>(&wfx), 16));
        if (dataOffset > 44)
            body += Chunk("PAD ", std::string(dataOffset - 44 - 8, '\0'));
        body += "data" + Le32(static_cast<uint32_t>(raw.size())) + raw;
        if (raw.size() % 2)
            body.push_back('\0');
        body += Chunk("LIST", "INFOICMT" + Le32(6) + "notes!");
        return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
    }

    class WaveFileReadTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_folder = Folder();
            GetTransport()->ClearErrorList();
            GetAppConfig()->SetDiskBufKBytes(128);
            GetAppConfig()->SetEnableReadCache(0);
        }

        std::vector<CString> Errors()
        {
            std::vector<CString> errors;
            GetTransport()->GetErrorList(&errors);
            return errors;
        }

        std::string m_folder;
    };
}

// Files made by sox in every layout, read with their format and exact samples: buffered,
// unbuffered (through the cache's bounce buffer) and streamed from the cache.
TEST_F(WaveFileReadTest, SoxFilesReadExactlyEveryWay)
{
    struct Case
    {
        const char* encoding;
        int bits;
        int channels;
        bool plain;
        WORD tag;
    };
    const Case cases[] = {
        {"unsigned-integer", 8, 1, true, WAVE_FORMAT_PCM},    {"signed-integer", 16, 2, true, WAVE_FORMAT_PCM},
        {"signed-integer", 16, 1, false, WAVE_FORMAT_PCM},    {"signed-integer", 24, 2, false, WAVE_FORMAT_EXTENSIBLE},
        {"signed-integer", 24, 2, true, WAVE_FORMAT_PCM},     {"signed-integer", 32, 1, false, WAVE_FORMAT_EXTENSIBLE},
        {"floating-point", 32, 2, true, WAVE_FORMAT_IEEE_FLOAT}, {"signed-integer", 16, 6, false, WAVE_FORMAT_EXTENSIBLE},
        {"signed-integer", 16, 6, true, WAVE_FORMAT_PCM},
    };
    ASSERT_TRUE(ResizeDiskCache(1));
    int index = 0;
    for (const Case& c : cases)
    {
        const int frames = 40001 + index;  // several cache columns, and odd lengths
        const int bytes = c.bits / 8;
        std::string raw = std::string(c.encoding) == "floating-point" ? Floats(frames * c.channels)
                                                                       : Signal(frames, c.channels, bytes, c.bits == 8);
        std::string name = "case" + std::to_string(index++);
        std::string wav = SoxWave(m_folder, name, raw, 48000, c.channels, c.encoding, c.bits, c.plain);
        if (std::string(c.encoding) == "floating-point")
            raw = SoxRaw(wav);  // sox keeps floats to 32-bit integer precision
        SCOPED_TRACE(name + " " + c.encoding + " " + std::to_string(c.bits) + " x" + std::to_string(c.channels) +
                     (c.plain ? " plain" : ""));

        for (int mode : {1, 9})
        {
            CRiffWaveFile* pFile = OpenWave(wav, mode);
            ASSERT_NE(nullptr, pFile) << "mode " << mode;
            const WAVEFORMATEX* pwfx = pFile->GetFormat();
            EXPECT_EQ(c.tag, pwfx->wFormatTag);
            EXPECT_EQ(c.channels, pwfx->nChannels);
            EXPECT_EQ(48000u, pwfx->nSamplesPerSec);
            EXPECT_EQ(c.bits, pwfx->wBitsPerSample);
            EXPECT_EQ(c.channels * bytes, pwfx->nBlockAlign);
            EXPECT_EQ(frames, pFile->GetFrameCount());
            EXPECT_TRUE(ReadAll(pFile) == raw) << "mode " << mode;

            // A read at an unaligned frame and past the end delivers what is there.
            std::string tail(1000u * pwfx->nBlockAlign, '\0');
            EXPECT_EQ(7, pFile->ReadCached(frames - 7, 0, tail.data(), 1000));
            EXPECT_TRUE(tail.compare(0, 7u * pwfx->nBlockAlign, raw, raw.size() - 7u * pwfx->nBlockAlign) == 0);

            if (mode == 9)
            {
                FillCache(pFile);
                std::string streamed;
                StreamReadRequest request{&streamed, nullptr, 0, frames - 3, 0, nullptr};
                EXPECT_EQ(frames - 3, pFile->StreamRead(3, 0, &request, CollectPiece));
                EXPECT_TRUE(streamed == raw.substr(3u * pwfx->nBlockAlign, (frames - 3u) * pwfx->nBlockAlign));
            }
            EXPECT_EQ(S_OK, pFile->Close());
            pFile->Release();
        }
    }
    EXPECT_TRUE(Errors().empty());
}

// A file the program made (its data starts on a page) read unbuffered: at a page-aligned
// position into a page-aligned buffer the whole pages go straight into the buffer, the rest
// through the bounce buffer; every read delivers the frames a buffered read does, and nothing
// past the frames asked for.
TEST_F(WaveFileReadTest, UnbufferedReadsOfAPageAlignedFileDeliverTheFramesAskedFor)
{
    ASSERT_TRUE(ResizeDiskCache(2));
    const int frames = 3 * 32768 + 1001;  // three 128 KB columns of 16-bit stereo and an odd tail
    const std::string path = m_folder + "/aligned.wav";
    const std::string raw = Signal(frames, 2, 2, false);
    {
        WAVEFORMATEX wfx = MakePcmFormat(2, 44100, 16);
        CRiffWaveFile* pMade = new CRiffWaveFile;
        pMade->AddRef();
        ASSERT_EQ(S_OK, pMade->Open(Win(path).c_str(), 4, wfx.nBlockAlign, 0));
        ASSERT_EQ(S_OK, pMade->WriteHeader(&wfx));
        ASSERT_EQ(frames, pMade->Write(raw.data(), frames));
        ASSERT_EQ(S_OK, pMade->Close());
        pMade->Release();
    }
    CRiffWaveFile* pFile = OpenWave(path, 9);
    ASSERT_NE(nullptr, pFile);
    ASSERT_EQ(0, pFile->GetDataOffset() % 4096);
    struct SRead
    {
        LONG position;
        LONG frames;
        size_t bufferOffset;  // bytes after a page boundary
    };
    const SRead reads[] = {
        {0, 32768, 0},           // one column, whole pages
        {0, frames, 0},          // the whole file in one call, a tail that is not a page
        {1024, 70000, 0},        // aligned, more than two columns, a partial last page
        {1024, 1023, 0},         // less than a page
        {3, 40000, 0},           // off a page: through the bounce buffer
        {1024, 40000, 4},        // aligned position, buffer off a page
        {frames - 1500, 4000, 0},  // past the end: the frames that are there
    };
    for (const SRead& r : reads)
    {
        SCOPED_TRACE("at " + std::to_string(r.position) + ", " + std::to_string(r.frames) + " frames, buffer +" +
                     std::to_string(r.bufferOffset));
        const size_t cb = static_cast<size_t>(r.frames) * 4;
        const size_t cbAll = (r.bufferOffset + cb + 64 + 4095) / 4096 * 4096;
        BYTE* pAll = static_cast<BYTE*>(std::aligned_alloc(4096, cbAll));
        ASSERT_NE(nullptr, pAll);
        std::memset(pAll, 0xA5, cbAll);
        const LONG expected = std::min(r.frames, frames - r.position);
        EXPECT_EQ(expected, pFile->ReadCached(r.position, 0, pAll + r.bufferOffset, r.frames));
        EXPECT_TRUE(std::memcmp(pAll + r.bufferOffset, raw.data() + static_cast<size_t>(r.position) * 4,
                                static_cast<size_t>(expected) * 4) == 0);
        bool bUntouched = true;
        for (size_t i = r.bufferOffset + static_cast<size_t>(expected) * 4; i < r.bufferOffset + cb + 64; ++i)
            bUntouched = bUntouched && pAll[i] == 0xA5;
        EXPECT_TRUE(bUntouched);
        std::free(pAll);
    }
    EXPECT_EQ(S_OK, pFile->Close());
    pFile->Release();
    EXPECT_TRUE(Errors().empty());
}

// Unbuffered reads in the overview build's pieces (128 KB of whole frames, back to back): a
// piece that starts inside the page the last one ended in takes that page's bytes from the
// bounce buffer and reads the rest with one aligned read, so the file system delivers each page
// of the file once. 24-bit pieces (131,070 bytes) drift off the pages; files from other
// programs (a 44-byte header) never start on one.
TEST_F(WaveFileReadTest, UnbufferedPiecesReadEachPageOfTheFileOnce)
{
    ASSERT_TRUE(ResizeDiskCache(2));
    const LONG P = 4096;
    ASSERT_EQ(32 * P, GetDiskCacheColumnSize());
    struct Case
    {
        int bits;
        int channels;
        size_t dataOffset;
        int frames;
        LONG first;            // frame of the first piece
        size_t bufferOffset;   // of the pieces' buffer after a page boundary
    };
    const Case cases[] = {
        {24, 2, 4096, 7 * 21845 + 100, 0, 0},   // on a page at first, then off
        {24, 2, 44, 6 * 21845, 0, 0},           // never on a page
        {24, 1, 4096, 5 * 43690 + 7, 3, 0},     // mono, off a page from the start
        {24, 1, 44, 4 * 43690, 0, 4},           // buffer off a page
        {24, 2, 4096, 2048 * 60, 0, 0},         // the data ends on a page
        {24, 2, 4096, 2048 * 45, 2048 * 2, 0},  // the first piece on a page inside the data
        {16, 2, 44, 4 * 32768 + 5, 0, 0},
        {16, 1, 4096, 3 * 65536 + 1, 0, 0},     // every piece on a page
        {16, 2, 4096, 3 * 32768, 7, 4},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const int align = c.channels * c.bits / 8;
        const LONG k = 131072 / align;
        SCOPED_TRACE(std::to_string(c.bits) + "-bit, " + std::to_string(c.channels) + " channels, data at " +
                     std::to_string(c.dataOffset) + ", first frame " + std::to_string(c.first) + ", buffer +" +
                     std::to_string(c.bufferOffset));
        const std::string raw = Signal(c.frames, c.channels, c.bits / 8);
        const std::string path = m_folder + "/pieces" + std::to_string(index++) + ".wav";
        const std::string image = WaveImage(raw, c.channels, c.bits, c.dataOffset);
        WriteBytes(path, image);
        CRiffWaveFile* pFile = OpenWave(path, 9);
        ASSERT_NE(nullptr, pFile);
        ASSERT_EQ(static_cast<LONGLONG>(c.dataOffset), pFile->GetDataOffset());
        const size_t cbBuffer = c.bufferOffset + 131072 + P;
        BYTE* pAll = static_cast<BYTE*>(std::aligned_alloc(P, (cbBuffer + P - 1) / P * P));
        ASSERT_NE(nullptr, pAll);
        uint64_t llBytes = 0;
        bool bCounted = true;
        for (LONG at = c.first; at < c.frames; at += k)
        {
            SCOPED_TRACE("piece at frame " + std::to_string(at));
            const LONG want = std::min(k, c.frames - at);
            std::memset(pAll, 0xA5, cbBuffer);
            const SThreadReads before = SThreadReads::Now();
            const LONG got = pFile->ReadCached(at, 0, pAll + c.bufferOffset, k);
            const SThreadReads reads = SThreadReads::Now().Since(before);
            ASSERT_EQ(want, got);
            ASSERT_TRUE(std::memcmp(pAll + c.bufferOffset, raw.data() + static_cast<size_t>(at) * align,
                                    static_cast<size_t>(want) * align) == 0);
            ASSERT_EQ(0xA5, pAll[c.bufferOffset + static_cast<size_t>(want) * align]);
            bCounted = bCounted && reads.bKnown;
            llBytes += reads.llBytes;
            // A piece starting inside the page the last one ended in: one read (the file's end
            // may add a call that finds nothing more).
            const LONGLONG start = static_cast<LONGLONG>(c.dataOffset) + static_cast<LONGLONG>(at) * align;
            const LONGLONG pagesEnd = (start + static_cast<LONGLONG>(want) * align + P - 1) / P * P;
            if (reads.bKnown)
            {
                if (at > c.first && start % P != 0 && pagesEnd <= static_cast<LONGLONG>(image.size()))
                    EXPECT_EQ(1u, reads.llCalls);
                else
                    EXPECT_LE(reads.llCalls, 3u);
            }
        }
        if (bCounted)
        {
            const uint64_t begin = (c.dataOffset + static_cast<size_t>(c.first) * align) / P * P;
            const uint64_t end = std::min<uint64_t>(image.size(), (c.dataOffset + raw.size() + P - 1) / P * P);
            EXPECT_EQ(end - begin, llBytes);
        }
        else
            std::printf("this thread's read counts cannot be had here: the bytes read are not counted\n");
        std::free(pAll);
        EXPECT_EQ(S_OK, pFile->Close());
        pFile->Release();
    }
    EXPECT_TRUE(Errors().empty());
}

// What the bounce buffer keeps is served again only while it is provably the file's bytes: a
// seek back inside it reads nothing, a seek out of it reads; another file read through the
// bounce buffer at the same offsets, or a write through a wave file, makes the next piece read
// again.
TEST_F(WaveFileReadTest, BytesKeptFromAnUnbufferedReadAreServedOnlyWhileTheyAreTheFiles)
{
    ASSERT_TRUE(ResizeDiskCache(2));
    GetAppConfig()->SetEnableWriteCache(0);
    const int frames = 4 * 21845;
    const std::string raw = Signal(frames, 2, 3);
    std::string other = raw;
    for (char& ch : other)
        ch = static_cast<char>(~ch);
    WriteBytes(m_folder + "/mine.wav", WaveImage(raw, 2, 24, 44));
    WriteBytes(m_folder + "/other.wav", WaveImage(other, 2, 24, 44));
    CRiffWaveFile* pMine = OpenWave(m_folder + "/mine.wav", 9);
    CRiffWaveFile* pOther = OpenWave(m_folder + "/other.wav", 9);
    ASSERT_NE(nullptr, pMine);
    ASSERT_NE(nullptr, pOther);
    struct SStep
    {
        const char* what;
        CRiffWaveFile* pFile;
        LONG at;
        LONG frames;
        int reads;  // read calls the file system sees; -1 any but 0
    };
    const SStep steps[] = {
        {"first piece", pMine, 0, 21845, -1},
        {"next piece", pMine, 21845, 21845, 1},
        {"back inside what the last read brought", pMine, 21845 + 1000, 1000, 0},
        {"back before it", pMine, 50, 1000, -1},
        {"the next piece again", pMine, 2 * 21845, 21845, -1},
        {"another file at the same offsets", pOther, 2 * 21845 + 10, 1000, -1},
        {"the first file where the other read", pMine, 2 * 21845 + 20, 1000, -1},
    };
    std::vector<BYTE> out(21845 * 6 + 64);
    for (const SStep& st : steps)
    {
        SCOPED_TRACE(st.what);
        const std::string& bytes = st.pFile == pMine ? raw : other;
        const SThreadReads before = SThreadReads::Now();
        ASSERT_EQ(st.frames, st.pFile->ReadCached(st.at, 0, out.data(), st.frames));
        const SThreadReads reads = SThreadReads::Now().Since(before);
        EXPECT_TRUE(std::memcmp(out.data(), bytes.data() + static_cast<size_t>(st.at) * 6, static_cast<size_t>(st.frames) * 6) == 0);
        if (reads.bKnown)
        {
            if (st.reads >= 0)
                EXPECT_EQ(static_cast<uint64_t>(st.reads), reads.llCalls);
            else
                EXPECT_GE(reads.llCalls, 1u);
        }
    }
    pOther->Release();
    pMine->Release();

    // A file being written and read back by the same object: the bytes a read kept are
    // written over, and the read of them that follows gives the new ones.
    const std::string path = m_folder + "/written.wav";
    WAVEFORMATEX wfx = MakePcmFormat(2, 44100, 16);
    CRiffWaveFile* pMade = OpenWave(path, 12);
    ASSERT_NE(nullptr, pMade);
    ASSERT_EQ(S_OK, pMade->WriteHeader(&wfx));
    const LONG half = 65536;  // a half of the stereo write buffer: written at once
    const std::string first = Signal(half, 2, 2);
    std::string second = first;
    for (char& ch : second)
        ch = static_cast<char>(ch ^ 0x5A);
    ASSERT_EQ(half, pMade->Write(first.data(), half));
    ASSERT_EQ(1000, pMade->ReadCached(3, 0, out.data(), 1000));
    EXPECT_TRUE(std::memcmp(out.data(), first.data() + 12, 4000) == 0);
    ASSERT_EQ(0, pMade->SeekFrames(0, 0));
    ASSERT_EQ(half, pMade->Write(second.data(), half));
    ASSERT_EQ(1000, pMade->ReadCached(3, 0, out.data(), 1000));
    EXPECT_TRUE(std::memcmp(out.data(), second.data() + 12, 4000) == 0);
    ASSERT_EQ(half, pMade->SeekFrames(half, 0));
    EXPECT_EQ(S_OK, pMade->Close());
    pMade->Release();
    EXPECT_TRUE(Errors().empty());
}

TEST_F(WaveFileReadTest, BroadcastWaveAcidAndStretchAreKeptOddChunksSkipped)
{
    std::string raw = Signal(1000, 2, 2);
    WriteBytes(m_folder + "/in.raw", raw);
    std::string bext = m_folder + "/bext.wav";
    ASSERT_EQ(0, RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i",
                      m_folder + "/in.raw", "-write_bext", "1", "-metadata", "description=Kick take 3", "-metadata",
                      "originator=Morvane test", "-c:a", "pcm_s16le", bext}));
    std::string wav = ReadBytes(bext);

    // acid with 8 beats and a stretch block of two slices after the data; odd chunks around.
    std::string acid(24, '\0');
    acid[0] = 1;
    Put32(acid, 12, 8);
    std::string strc(28 + 64, '\0');
    Put32(strc, 0, 28);
    Put32(strc, 4, 2);
    Put32(strc, 28 + 8, 0);
    Put32(strc, 28 + 32 + 8, 500);
    wav = Splice(wav, Chunk("acid", acid) + Chunk("odd ", "xyz") + Chunk("strc", strc), "data");
    wav = Splice(wav, Chunk("junk", "12345"), "");
    WriteBytes(m_folder + "/full.wav", wav);

    CRiffWaveFile* pFile = OpenWave(m_folder + "/full.wav", 9);
    ASSERT_NE(nullptr, pFile);
    EXPECT_EQ(1000, pFile->GetFrameCount());
    EXPECT_TRUE(ReadAll(pFile) == raw);
    ASSERT_NE(nullptr, pFile->GetBroadcastWave());
    EXPECT_STREQ("Kick take 3", reinterpret_cast<const char*>(pFile->GetBroadcastWave()->GetRecord()));
    EXPECT_STREQ("Morvane test", reinterpret_cast<const char*>(pFile->GetBroadcastWave()->GetRecord() + 256));
    ASSERT_TRUE(pFile->HasAcidInfo());
    ASSERT_EQ(24, pFile->GetAcidHeaderSize());
    std::string header(24, '\0');
    EXPECT_EQ(S_OK, pFile->GetAcidHeader(header.data(), 24));
    EXPECT_EQ(acid, header);
    ASSERT_EQ(92, pFile->GetAcidStretchHeaderSize());
    std::string stretch(92, '\0');
    EXPECT_EQ(S_OK, pFile->GetAcidStretchHeader(stretch.data(), 92));
    EXPECT_EQ(strc, stretch);
    pFile->Release();

    // An acid chunk with no beats is no loop data.
    std::string noBeats = acid;
    Put32(noBeats, 12, 0);
    WriteBytes(m_folder + "/nobeats.wav", Splice(ReadBytes(bext), Chunk("acid", noBeats), "data"));
    pFile = OpenWave(m_folder + "/nobeats.wav", 1);
    ASSERT_NE(nullptr, pFile);
    EXPECT_FALSE(pFile->HasAcidInfo());
    EXPECT_EQ(S_OK, pFile->GetAcidHeader(header.data(), 24));  // nothing to copy
    pFile->Release();
}

// Damaged files: refused with the invalid-wave result and a report, or read as far as they go.
TEST_F(WaveFileReadTest, DamagedFilesAreRefusedOrReadToTheirEnd)
{
    std::string raw = Signal(500, 2, 2);
    std::string good = ReadBytes(SoxWave(m_folder, "good", raw, 44100, 2, "signed-integer", 16, true));
    auto chunks = Chunks(good);
    ASSERT_EQ("fmt ", chunks[0].id);
    ASSERT_EQ("data", chunks[1].id);
    const size_t fmtAt = chunks[0].offset;
    const size_t dataAt = chunks[1].offset;
    std::string fmt = good.substr(fmtAt, 8 + chunks[0].size);
    std::string data = good.substr(dataAt);
    std::string acid(24, '\0');
    Put32(acid, 12, 4);
    std::string strc(28, '\0');
    Put32(strc, 4, 1);  // one slice, but no room for it
    std::string noChannels = good;
    noChannels[fmtAt + 8 + 2] = 0;
    noChannels[fmtAt + 8 + 3] = 0;
    std::string noRate = good;
    Put32(noRate, fmtAt + 8 + 4, 0);
    std::string hugeFmt = good;
    Put32(hugeFmt, fmtAt + 4, 0x7FFFFFF0);  // claims more than the file holds: nothing allocated for it

    struct Bad
    {
        const char* name;
        std::string bytes;
    };
    const Bad refused[] = {
        {"data-before-fmt", "RIFF" + Le32(0) + "WAVE" + data + fmt},
        {"no-wave", "RIFF" + Le32(4) + "AVI "},
        {"cut-in-fmt", good.substr(0, fmtAt + 12)},
        {"cut-before-data", good.substr(0, dataAt)},
        {"no-channels", noChannels},
        {"rate-0", noRate},
        {"huge-fmt", hugeFmt},
        {"cut-in-acid", Splice(good, Chunk("acid", acid), "data").substr(0, good.size() + 20)},
        {"slices-beyond-strc", Splice(good, Chunk("acid", acid) + Chunk("strc", strc), "data")},
    };
    for (const Bad& bad : refused)
    {
        std::string path = m_folder + "/" + bad.name + ".wav";
        WriteBytes(path, bad.bytes);
        GetTransport()->ClearErrorList();
        HRESULT hr = S_OK;
        for (int mode : {1, 9})
        {
            EXPECT_EQ(nullptr, OpenWave(path, mode, &hr)) << bad.name;
            EXPECT_EQ(E_AUD_INVALID_WAVE, hr) << bad.name;
        }
        std::vector<CString> errors = Errors();
        ASSERT_EQ(2u, errors.size()) << bad.name;
        EXPECT_EQ(CString(u"File is corrupt:\n") + Win(path).c_str() + u"\nInvalid audio format.", errors[0]);
    }

    // A data chunk cut short is read as far as it goes, to whole frames.
    WriteBytes(m_folder + "/cut-data.wav", good.substr(0, good.size() - 401));
    CRiffWaveFile* pFile = OpenWave(m_folder + "/cut-data.wav", 9);
    ASSERT_NE(nullptr, pFile);
    EXPECT_EQ(399, pFile->GetFrameCount());
    EXPECT_TRUE(ReadAll(pFile) == raw.substr(0, 399 * 4));
    pFile->Release();

    // A 16-byte format chunk reads as 18 bytes with cbSize 0; a PCM block align of 0 is computed.
    std::string zeroAlign = good;
    zeroAlign[fmtAt + 8 + 12] = 0;
    zeroAlign[fmtAt + 8 + 13] = 0;
    ASSERT_EQ(16u, chunks[0].size);
    WriteBytes(m_folder + "/align0.wav", zeroAlign);
    pFile = OpenWave(m_folder + "/align0.wav", 1);
    ASSERT_NE(nullptr, pFile);
    EXPECT_EQ(4, pFile->GetFormat()->nBlockAlign);
    EXPECT_EQ(0, pFile->GetFormat()->cbSize);
    BYTE copy[22];
    std::memset(copy, 0xEE, sizeof(copy));
    EXPECT_EQ(S_OK, pFile->CopyFormat(copy, 18));
    EXPECT_EQ(0xEE, copy[18]);
    EXPECT_EQ(500, pFile->GetFrameCount());
    pFile->Release();

    // A missing file, and a path longer than the buffer (refused, never cut).
    HRESULT hr = S_OK;
    EXPECT_EQ(nullptr, OpenWave(m_folder + "/missing.wav", 1, &hr));
    EXPECT_EQ(E_AUD_OPEN_FAILED, hr);
    std::string longName = m_folder + "/" + std::string(260, 'a') + ".wav";
    CRiffWaveFile file;
    EXPECT_EQ(E_AUD_OPEN_FAILED, file.Open(Win(longName).c_str(), 4, 4, 0));
    EXPECT_EQ(E_INVALIDARG, file.Open(Win(m_folder + "/x.wav").c_str(), 16, 4, 0));
}

TEST_F(WaveFileReadTest, SeekingAndStreamingEdges)
{
    std::string raw = Signal(100, 1, 2);
    std::string wav = SoxWave(m_folder, "seek", raw, 44100, 1, "signed-integer", 16, true);
    CRiffWaveFile* pFile = OpenWave(wav, 9);
    ASSERT_NE(nullptr, pFile);
    EXPECT_EQ(10, pFile->SeekFrames(10, 0));
    EXPECT_EQ(15, pFile->SeekFrames(5, 1));
    EXPECT_EQ(96, pFile->SeekFrames(4, 2));
    EXPECT_EQ(-1, pFile->SeekFrames(-1, 0));
    EXPECT_EQ(96, pFile->SeekFrames(0, 1));  // a refused seek leaves the position

    // Frames missing from the cache are delivered as missing pieces, never in a loop.
    DiskCacheReset();
    struct SCount
    {
        int pieces = 0;
        LONG frames = 0;
    } count;
    StreamReadRequest request{&count, nullptr, 0, 50, 0, nullptr};
    auto countPiece = [](StreamReadRequest* p) -> HRESULT {
        auto* c = static_cast<SCount*>(p->pCaller);
        EXPECT_EQ(nullptr, p->pPiece);
        ++c->pieces;
        c->frames += p->lPieceFrames;
        return S_OK;
    };
    EXPECT_EQ(50, pFile->StreamRead(0, 0, &request, countPiece));
    EXPECT_EQ(50, count.frames);
    auto fail = [](StreamReadRequest*) -> HRESULT { return E_ABORT; };
    EXPECT_EQ(-1, pFile->StreamRead(0, 0, &request, fail));
    EXPECT_NE(INVALID_HANDLE_VALUE, pFile->DuplicateHandle());
    EXPECT_EQ(pFile->DuplicateHandle(), pFile->DuplicateHandle());
    EXPECT_EQ(S_OK, pFile->Close());
    EXPECT_EQ(INVALID_HANDLE_VALUE, pFile->DuplicateHandle());
    EXPECT_EQ(S_OK, pFile->Close());
    pFile->Release();
}
