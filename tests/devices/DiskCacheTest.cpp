#include "CAppConfig.h"
#include "CRiffWaveFile.h"
#include "DiskCache.h"
#include "Synch.h"
#include "WaveFormats.h"
#include "Waits.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace WaveTest;

namespace
{
    // A small wave file open for streaming; its duplicated handle is the cache key.
    class DiskCacheTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            GetAppConfig()->SetDiskBufKBytes(16);
            std::string folder = Folder();
            m_pFile = MakeFile(folder + "/a.wav", 3);
            m_pOther = MakeFile(folder + "/b.wav", 2);
            DiskCacheFree();
        }
        void TearDown() override
        {
            m_pFile->Release();
            m_pOther->Release();
            DiskCacheFree();
            GetAppConfig()->SetDiskBufKBytes(128);
        }

        static CRiffWaveFile* MakeFile(const std::string& path, WORD channels)
        {
            WAVEFORMATEX wfx = MakePcmFormat(channels, 44100, 16);
            CRiffWaveFile made;
            EXPECT_EQ(S_OK, made.Open(Win(path).c_str(), 4, wfx.nBlockAlign, 100));
            EXPECT_EQ(S_OK, made.WriteHeader(&wfx));
            std::string raw = Signal(100, channels, 2);
            EXPECT_EQ(100, made.Write(raw.data(), 100));
            EXPECT_EQ(S_OK, made.Close());
            auto* pFile = new CRiffWaveFile;
            pFile->AddRef();
            EXPECT_EQ(S_OK, pFile->Open(Win(path).c_str(), 9, 0, 0));
            return pFile;
        }

        CRiffWaveFile* m_pFile = nullptr;
        CRiffWaveFile* m_pOther = nullptr;
    };
}

TEST_F(DiskCacheTest, SizesColumnsAndTheBounceBuffer)
{
    EXPECT_EQ(nullptr, DiskCacheGetBounceBuffer());
    EXPECT_EQ(0, GetDiskCacheColumnCount());
    for (int n : {0, 1})
    {
        ASSERT_TRUE(ResizeDiskCache(n));
        EXPECT_EQ(3, GetDiskCacheColumnCount());
    }
    EXPECT_EQ(16 * 1024, GetDiskCacheColumnSize());
    EXPECT_EQ(4096u, GetDiskCacheAlignment());
    void* bounce = DiskCacheGetBounceBuffer();
    ASSERT_NE(nullptr, bounce);
    EXPECT_NE(bounce, DiskCacheGetScratchBuffer());
    EXPECT_EQ(bounce, DiskCacheGetColumn(0, FALSE));
    EXPECT_EQ(bounce, DiskCacheGetColumn(3, TRUE));
    EXPECT_EQ(bounce, DiskCacheGetColumn(-1, FALSE));
    EXPECT_NE(bounce, DiskCacheGetColumn(1, FALSE));

    // Slots must be page-aligned and fit their column.
    EXPECT_FALSE(DiskCacheFillSlot(1, m_pFile, 100, 4096, TRUE, FALSE));
    EXPECT_FALSE(DiskCacheFillSlot(1, m_pFile, 0, 100, TRUE, FALSE));
    EXPECT_FALSE(DiskCacheFillSlot(1, m_pFile, 0, 16 * 1024 + 8192, TRUE, FALSE));
    EXPECT_FALSE(DiskCacheFillSlot(3, m_pFile, 0, 4096, TRUE, FALSE));
    EXPECT_TRUE(DiskCacheFillSlot(1, m_pFile, 0, 16 * 1024 + 4096, TRUE, FALSE));
}

TEST_F(DiskCacheTest, LookupsFindTheCurrentGenerationFirstAndTheExtraFrame)
{
    ASSERT_TRUE(ResizeDiskCache(2));
    DiskCacheReset();
    // The filling generation (1) gets column 1 of file A at 0; then it becomes current and the
    // new filling generation (0) gets the same range in column 2.
    auto* p1 = static_cast<BYTE*>(DiskCacheGetColumn(1, FALSE));
    std::memset(p1, 1, 8192);
    ASSERT_TRUE(DiskCacheFillSlot(1, m_pFile, 0, 8192, FALSE, FALSE));
    DiskCacheFlipGeneration();
    auto* p2 = static_cast<BYTE*>(DiskCacheGetColumn(2, FALSE));
    ASSERT_TRUE(DiskCacheFillSlot(2, m_pFile, 0, 8192, TRUE, FALSE));

    BYTE* buffer = nullptr;
    LONGLONG offset = -1;
    LONG valid = 0;
    ASSERT_TRUE(DiskCacheLookup(m_pFile, 8191, &buffer, &offset, &valid));
    EXPECT_EQ(p1, buffer);
    EXPECT_EQ(0, offset);
    EXPECT_EQ(8192 + 6, valid);  // one more 6-byte frame past the slot
    EXPECT_FALSE(DiskCacheLookup(m_pFile, 8192, &buffer, &offset, &valid));
    EXPECT_FALSE(DiskCacheLookup(m_pOther, 0, &buffer, &offset, &valid));

    DiskCacheFlipGeneration();
    ASSERT_TRUE(DiskCacheLookup(m_pFile, 10, &buffer, &offset, &valid));
    EXPECT_EQ(p2, buffer);
    EXPECT_EQ(8192, valid);

    // Kept into the locate generation: found in generation 1 (column 1), copied to column 2.
    EXPECT_TRUE(DiskCacheKeepSlot(2, m_pFile, 0));
    EXPECT_FALSE(DiskCacheKeepSlot(2, m_pOther, 0));
    EXPECT_FALSE(DiskCacheKeepSlot(2, m_pFile, 4096));

    // A reset empties every slot.
    DiskCacheReset();
    EXPECT_FALSE(DiskCacheLookup(m_pFile, 10, &buffer, &offset, &valid));
}

// A file opened after another was closed may be given the closed file's handle value, which
// keys the cache's slots: this stands for it, answering with a handle value it is given.
class CReusedHandleFile : public IStreamingFile
{
public:
    explicit CReusedHandleFile(HANDLE hValue) : m_hValue(hValue) {}
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HANDLE DuplicateHandle() override { return m_hValue; }
    LONG StreamRead(LONG, LONG, StreamReadRequest*, PFN_STREAM_PIECE) override { return -1; }

private:
    HANDLE m_hValue;
};

// A file closed (and opened again) or released while its data is in every
// generation: a file that gets its old handle value finds none of that data, neither by a
// lookup nor kept by a refresh, while another file's data stays.
TEST_F(DiskCacheTest, AClosedFilesDataIsNotFoundByAFileGivenItsHandleAgain)
{
    ASSERT_TRUE(ResizeDiskCache(3));
    for (const bool bRelease : {false, true})
    {
        SCOPED_TRACE(bRelease ? "released" : "closed and opened again");
        DiskCacheReset();
        const std::string path = Folder() + "/closing.wav";
        CRiffWaveFile* pClosing = MakeFile(path, 2);
        const HANDLE hOld = pClosing->DuplicateHandle();
        ASSERT_NE(INVALID_HANDLE_VALUE, hOld);
        std::memset(DiskCacheGetColumn(1, FALSE), 0x42, 4096);
        ASSERT_TRUE(DiskCacheFillSlot(1, pClosing, 0, 4096, TRUE, FALSE));
        std::memset(DiskCacheGetColumn(2, FALSE), 0x43, 4096);
        ASSERT_TRUE(DiskCacheFillSlot(2, m_pOther, 0, 4096, TRUE, FALSE));
        DiskCacheFlipGeneration();
        ASSERT_TRUE(DiskCacheFillSlot(1, pClosing, 4096, 4096, TRUE, FALSE));
        ASSERT_TRUE(DiskCacheFillSlot(1, pClosing, 8192, 4096, TRUE, TRUE));
        ASSERT_TRUE(DiskCacheLookup(pClosing, 8192, nullptr, nullptr, nullptr));
        if (bRelease)
        {
            pClosing->Release();
            pClosing = nullptr;
        }
        else
        {
            ASSERT_EQ(S_OK, pClosing->Close());
            ASSERT_EQ(S_OK, pClosing->Open(Win(path).c_str(), 9, 0, 0));
        }

        CReusedHandleFile reused(hOld);
        for (const LONGLONG offset : {0LL, 4096LL, 8192LL})
        {
            EXPECT_FALSE(DiskCacheLookup(&reused, offset, nullptr, nullptr, nullptr)) << offset;
            EXPECT_FALSE(DiskCacheKeepSlot(2, &reused, offset)) << offset;
        }
        if (pClosing && pClosing->DuplicateHandle() != hOld)
        {
            EXPECT_FALSE(DiskCacheLookup(pClosing, 0, nullptr, nullptr, nullptr));  // nor by the file reopened
        }
        BYTE* buffer = nullptr;
        ASSERT_TRUE(DiskCacheLookup(m_pOther, 0, &buffer, nullptr, nullptr));
        EXPECT_EQ(0x43, buffer[4095]);
        if (pClosing)
            pClosing->Release();
    }
}

TEST_F(DiskCacheTest, GrowingKeepsColumnsAndANewSizeRebuildsThem)
{
    ASSERT_TRUE(ResizeDiskCache(2));
    DiskCacheReset();
    auto* p1 = static_cast<BYTE*>(DiskCacheGetColumn(1, FALSE));
    std::memset(p1, 0x42, 4096);
    ASSERT_TRUE(DiskCacheFillSlot(1, m_pFile, 0, 4096, TRUE, FALSE));
    DiskCacheFlipGeneration();

    ASSERT_TRUE(ResizeDiskCache(6));
    EXPECT_EQ(7, GetDiskCacheColumnCount());
    BYTE* buffer = nullptr;
    ASSERT_TRUE(DiskCacheLookup(m_pFile, 100, &buffer, nullptr, nullptr));
    EXPECT_EQ(p1, buffer);
    EXPECT_EQ(0x42, buffer[4095]);

    GetAppConfig()->SetDiskBufKBytes(32);
    ASSERT_TRUE(ResizeDiskCache(6));
    EXPECT_EQ(32 * 1024, GetDiskCacheColumnSize());
    EXPECT_FALSE(DiskCacheLookup(m_pFile, 100, &buffer, nullptr, nullptr));

    ASSERT_TRUE(ResizeDiskCache(3));  // fewer columns: rebuilt
    EXPECT_EQ(4, GetDiskCacheColumnCount());
}

// The render thread looks up and reads cached data while another thread resizes the cache
// again and again: nothing it may be reading is ever freed or moved under it.
TEST_F(DiskCacheTest, LookupsWhileAnotherThreadResizes)
{
    ASSERT_TRUE(ResizeDiskCache(2));
    DiskCacheReset();
    std::memset(DiskCacheGetColumn(1, FALSE), 0x42, 4096);
    ASSERT_TRUE(DiskCacheFillSlot(1, m_pFile, 0, 4096, TRUE, FALSE));
    DiskCacheFlipGeneration();

    std::atomic<bool> stop{false};
    std::atomic<long> hits{0};
    std::thread render([&] {
        while (!stop.load())
        {
            CDiskCachePass pass;
            BYTE* buffer = nullptr;
            LONG valid = 0;
            if (DiskCacheLookup(m_pFile, 4000, &buffer, nullptr, &valid))
            {
                // Read the whole piece: a freed column would be caught here.
                unsigned sum = 0;
                for (LONG i = 0; i < valid; ++i)
                    sum += buffer[i];
                EXPECT_EQ(0x42u * 4096, sum);
                ++hits;
            }
        }
    });
    // The resizes start once the render thread reads: a thread started late on a busy machine
    // could otherwise find them all done.
    EXPECT_TRUE(Waits::Until([&] { return hits.load() > 0; }));
    for (int i = 0; i < 200; ++i)
    {
        // Grow (keeps the data) and rebuild (drops it), then fill again.
        ASSERT_TRUE(ResizeDiskCache(3 + i % 5));
        if (i % 7 == 0)
        {
            GetAppConfig()->SetDiskBufKBytes(i % 2 ? 16 : 20);
            ASSERT_TRUE(ResizeDiskCache(2));
            std::memset(DiskCacheGetColumn(1, TRUE), 0x42, 4096);
            ASSERT_TRUE(DiskCacheFillSlot(1, m_pFile, 0, 4096, TRUE, TRUE));
        }
    }
    stop = true;
    render.join();
    EXPECT_GT(hits.load(), 0);
}
