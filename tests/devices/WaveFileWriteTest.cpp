#include "AudioFileResults.h"
#include "CAppConfig.h"
#include "CListWaveFile.h"
#include "CRiffWaveFile.h"
#include "Synch.h"
#include "SysTime.h"
#include "CTransport.h"
#include "WaveFormats.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace WaveTest;

namespace
{
    // A file object released at the end of the scope.
    struct SFile
    {
        SFile() : p(new CRiffWaveFile) { p->AddRef(); }
        ~SFile() { p->Release(); }
        CRiffWaveFile* operator->() const { return p; }
        CRiffWaveFile* p;
    };

    // What sox says of a file: rate, channels, samples, bits.
    std::string SoxInfo(const std::string& wav, const char* option)
    {
        std::string out;
        EXPECT_EQ(0, RunTool({"sox", "--i", option, wav}, &out));
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    class WaveFileWriteTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_folder = Folder();
            GetTransport()->ClearErrorList();
            GetAppConfig()->SetDiskBufKBytes(128);
            GetAppConfig()->SetEnableWriteCache(0);
            GetAppConfig()->SetFlushMultiple(1);
        }
        void TearDown() override { GetAppConfig()->SetDiskBufKBytes(128); }

        std::string m_folder;
    };
}

// The header of a created file is one page ending with the data chunk header; sox reads back
// what was written, in every mode that creates.
TEST_F(WaveFileWriteTest, CreatedFilesHaveThePageLayoutAndReadBackSampleForSample)
{
    struct Case
    {
        int mode;
        WORD channels;
        WORD bits;
        int frames;
    };
    for (const Case& c : {Case{4, 2, 16, 70001}, Case{12, 2, 16, 70001}, Case{12, 1, 24, 33333}, Case{4, 1, 8, 4096},
                          Case{12, 2, 24, 65536}})
    {
        std::string path = m_folder + "/made-" + std::to_string(c.mode) + "-" + std::to_string(c.channels) + "-" +
                           std::to_string(c.bits) + ".wav";
        SCOPED_TRACE(path);
        std::string raw = Signal(c.frames, c.channels, c.bits / 8, c.bits == 8);
        WAVEFORMATEX wfx = MakePcmFormat(c.channels, 44100, c.bits);
        SFile file;
        ASSERT_EQ(S_OK, file->Open(Win(path).c_str(), c.mode, wfx.nBlockAlign, 0));
        ASSERT_EQ(S_OK, file->WriteHeader(&wfx));
        EXPECT_EQ(E_FAIL, file->WriteHeader(&wfx));  // a format is known already
        // In pieces of uneven size.
        int at = 0, piece = 1;
        while (at < c.frames)
        {
            int n = std::min(piece, c.frames - at);
            ASSERT_EQ(n, file->Write(raw.data() + static_cast<size_t>(at) * wfx.nBlockAlign, n));
            at += n;
            piece = piece * 3 + 7;
        }
        ASSERT_EQ(S_OK, file->Close());
        EXPECT_EQ(S_OK, file->Close());

        std::string bytes = ReadBytes(path);
        EXPECT_EQ("RIFF", bytes.substr(0, 4));
        EXPECT_EQ(bytes.size() - 8, Get32(bytes, 4));
        EXPECT_EQ("fmt ", bytes.substr(12, 4));
        EXPECT_EQ(18u, Get32(bytes, 16));
        EXPECT_EQ("PAD ", bytes.substr(38, 4));
        EXPECT_EQ(4042u, Get32(bytes, 42));
        EXPECT_EQ("data", bytes.substr(4088, 4));
        EXPECT_EQ(raw.size(), Get32(bytes, 4092));
        EXPECT_TRUE(bytes.compare(4096, raw.size(), raw) == 0);
        if (c.mode == 12)
        {
            EXPECT_EQ(0u, bytes.size() % 4096) << "unbuffered files stay in whole pages";
        }
        EXPECT_TRUE(SoxRaw(path) == raw);
        EXPECT_EQ(std::to_string(c.channels), SoxInfo(path, "-c"));
        EXPECT_EQ(std::to_string(c.frames), SoxInfo(path, "-s"));
    }
}

// A created file carries the Broadcast Wave record it was given, with its coding history and
// origination refreshed; ffprobe reads it.
TEST_F(WaveFileWriteTest, BroadcastWaveIsWrittenAndReadByFfprobe)
{
    std::string path = m_folder + "/bext.wav";
    WAVEFORMATEX wfx = MakePcmFormat(2, 44100, 16);
    CBroadcastWave bext;
    std::memcpy(bext.GetRecord() + CBroadcastWave::kDescription, "Loop of the day", 16);
    std::memcpy(bext.GetRecord() + CBroadcastWave::kOriginator, "Morvane", 8);
    std::memcpy(bext.GetRecord() + CBroadcastWave::kCodingHistory, "an old history that is longer", 30);
    std::string raw = Signal(3000, 2, 2);
    SFile file;
    ASSERT_EQ(S_OK, file->Open(Win(path).c_str(), 12, 4, 0));
    ASSERT_EQ(S_OK, file->SetBroadcastWave(&bext));
    ASSERT_EQ(S_OK, file->WriteHeader(&wfx));
    ASSERT_EQ(3000, file->Write(raw.data(), 3000));
    ASSERT_EQ(S_OK, file->Close());

    std::string bytes = ReadBytes(path);
    EXPECT_EQ("bext", bytes.substr(12, 4));
    EXPECT_EQ(858u, Get32(bytes, 16));
    EXPECT_EQ("fmt ", bytes.substr(12 + 866, 4));
    EXPECT_EQ("data", bytes.substr(4088, 4));
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[32];
    std::snprintf(date, sizeof(date), "%d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    std::string tags;
    ASSERT_EQ(0, RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", path}, &tags));
    EXPECT_NE(std::string::npos, tags.find("TAG:comment=Loop of the day")) << tags;
    EXPECT_NE(std::string::npos, tags.find("TAG:encoded_by=Morvane")) << tags;
    EXPECT_NE(std::string::npos, tags.find("TAG:coding_history=A=PCM,F=44100,W=16,M=stereo,T=\n")) << tags;
    EXPECT_NE(std::string::npos, tags.find(std::string("TAG:date=") + date)) << tags;
    EXPECT_TRUE(SoxRaw(path) == raw);
}

// A seek past the written data leaves a gap that is data: the header's sizes cover it, the file
// is extended over it at the end and cut to it from a larger preallocation, and it reads as
// silence (zero bytes, 0x80 for 8-bit samples), between pieces and at the end.
TEST_F(WaveFileWriteTest, ASeekPastTheDataCountsTheGapAsSilentData)
{
    // Steps: frames > 0 writes that many frames of signal, < 0 seeks that many frames on.
    struct Case
    {
        const char* name;
        int mode;
        WORD channels;
        WORD bits;
        LONG prealloc;  // frames announced at Open
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"overview", 4, 2, 16, 1002, {-1000}},             // only a seek, inside a larger preallocation
        {"pieces", 4, 1, 16, 0, {100, -50, 100, -30}},    // gaps between pieces and at the end, no preallocation
        {"unbuffered", 12, 2, 24, 0, {-3000}},            // past the end of an unbuffered file
        {"unbuffered-pieces", 12, 1, 16, 0, {-10, 5000}}, // a gap before data written through the halves
        {"eight-bit", 4, 1, 8, 0, {10, -20, 10, -5}},     // silence is 0x80
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder + "/gap-" + c.name + ".wav";
        const WAVEFORMATEX wfx = MakePcmFormat(c.channels, 44100, c.bits);
        const char silence = c.bits == 8 ? static_cast<char>(0x80) : '\0';
        std::string expected;
        SFile file;
        ASSERT_EQ(S_OK, file->Open(Win(path).c_str(), c.mode, wfx.nBlockAlign, c.prealloc));
        ASSERT_EQ(S_OK, file->WriteHeader(&wfx));
        for (int step : c.steps)
        {
            const LONG frames = std::abs(step);
            if (step > 0)
            {
                const std::string raw = Signal(frames, c.channels, c.bits / 8, c.bits == 8);
                ASSERT_EQ(frames, file->Write(raw.data(), frames));
                expected += raw;
            }
            else
            {
                const LONG lAt = static_cast<LONG>(expected.size() / wfx.nBlockAlign) + frames;
                ASSERT_EQ(lAt, file->SeekFrames(frames, 1));
                expected.append(static_cast<size_t>(frames) * wfx.nBlockAlign, silence);
            }
        }
        ASSERT_EQ(S_OK, file->Close());

        const std::string bytes = ReadBytes(path);
        EXPECT_EQ(bytes.size() - 8, Get32(bytes, 4));
        EXPECT_EQ("data", bytes.substr(4088, 4));
        EXPECT_EQ(expected.size(), Get32(bytes, 4092));
        ASSERT_GE(bytes.size(), 4096 + expected.size());
        EXPECT_TRUE(bytes.compare(4096, expected.size(), expected) == 0);
        if (c.mode == 4)
        {
            EXPECT_EQ(4096 + expected.size(), bytes.size());  // no preallocation left over
        }
        EXPECT_TRUE(SoxRaw(path) == expected);
    }
}

// A tail of 4,090 bytes in a 4,096-byte half leaves no room for a pad page: the pad chunk's
// header is split over two page writes.
TEST_F(WaveFileWriteTest, ATailWithoutRoomSplitsThePadHeader)
{
    GetAppConfig()->SetDiskBufKBytes(4);  // halves of one page
    std::string path = m_folder + "/split.wav";
    std::string raw = Signal(4090, 1, 1, true);
    WAVEFORMATEX wfx = MakePcmFormat(1, 22050, 8);
    SFile file;
    ASSERT_EQ(S_OK, file->Open(Win(path).c_str(), 12, 1, 0));
    ASSERT_EQ(S_OK, file->WriteHeader(&wfx));
    ASSERT_EQ(4090, file->Write(raw.data(), 4090));
    ASSERT_EQ(S_OK, file->Close());
    std::string bytes = ReadBytes(path);
    ASSERT_EQ(3u * 4096, bytes.size());
    EXPECT_EQ(4090u, Get32(bytes, 4092));
    EXPECT_EQ("PAD ", bytes.substr(4096 + 4090, 4));
    EXPECT_EQ(6u + 4096 - 8, Get32(bytes, 4096 + 4094));  // two bytes in the first page, two in the next
    EXPECT_TRUE(SoxRaw(path) == raw);

    // With room in the half, a short pad gets a page more instead.
    std::string roomy = m_folder + "/roomy.wav";
    SFile second;
    GetAppConfig()->SetDiskBufKBytes(8);
    ASSERT_EQ(S_OK, second->Open(Win(roomy).c_str(), 12, 1, 0));
    ASSERT_EQ(S_OK, second->WriteHeader(&wfx));
    ASSERT_EQ(4090, second->Write(raw.data(), 4090));
    ASSERT_EQ(S_OK, second->Close());
    bytes = ReadBytes(roomy);
    ASSERT_EQ(3u * 4096, bytes.size());
    EXPECT_EQ("PAD ", bytes.substr(4096 + 4090, 4));
    EXPECT_EQ(6u + 4096 - 8, Get32(bytes, 4096 + 4094));
    EXPECT_TRUE(SoxRaw(roomy) == raw);
}

// A second image appended to a file of 10,000 bytes: a 2,288-byte pad, a LIST image at
// 12,288, and the outer RIFF size over the whole file. Broadcast Wave and ACID data written.
TEST_F(WaveFileWriteTest, AnAppendedImageIsANestedListAfterAPadBlock)
{
    std::string path = m_folder + "/bundle.wav";
    std::string first = Signal(2952, 1, 2);  // 4096 + 5904 = 10000 bytes
    WAVEFORMATEX mono = MakePcmFormat(1, 44100, 16);
    {
        SFile file;
        ASSERT_EQ(S_OK, file->Open(Win(path).c_str(), 4, 2, 2952));
        ASSERT_EQ(S_OK, file->WriteHeader(&mono));
        ASSERT_EQ(2952, file->Write(first.data(), 2952));
        ASSERT_EQ(S_OK, file->Close());
    }
    ASSERT_EQ(10000u, ReadBytes(path).size());

    std::string second = Signal(5000, 2, 2);
    WAVEFORMATEX stereo = MakePcmFormat(2, 44100, 16);
    CBroadcastWave bext;
    std::memcpy(bext.GetRecord(), "Appended take", 14);
    {
        SFile file;
        ASSERT_EQ(S_OK, file->Open(Win(path).c_str(), 11, 4, 5000));
        ASSERT_EQ(S_OK, file->SetBroadcastWave(&bext));
        ASSERT_EQ(S_OK, file->WriteHeader(&stereo));
        const LONG slices[2] = {0, 2500};
        ASSERT_EQ(S_OK, file->SetAcidInfo(TRUE, FALSE, TRUE, 8, 5, slices, 2));
        ASSERT_EQ(5000, file->Write(second.data(), 5000));
        ASSERT_EQ(S_OK, file->Close());
    }
    std::string bytes = ReadBytes(path);
    EXPECT_EQ("PAD ", bytes.substr(10000, 4));
    EXPECT_EQ(2288u - 8, Get32(bytes, 10004));
    EXPECT_EQ("LIST", bytes.substr(12288, 4));
    EXPECT_EQ(bytes.size() - 12288 - 8, Get32(bytes, 12292));
    EXPECT_EQ("WAVE", bytes.substr(12296, 4));
    EXPECT_EQ("bext", bytes.substr(12300, 4));
    EXPECT_EQ(bytes.size() - 8, Get32(bytes, 4));
    EXPECT_TRUE(bytes.compare(12288 + 4096, second.size(), second) == 0);
    EXPECT_TRUE(SoxRaw(path) == first);  // the outer image, as any reader sees it

    // The nested image read by its offset, with its Broadcast Wave and ACID data.
    SFile nested;
    ASSERT_EQ(S_OK, nested->Open(Win(path).c_str(), 1, 0, 12288));
    EXPECT_EQ(2, nested->GetFormat()->nChannels);
    EXPECT_EQ(5000, nested->GetFrameCount());
    ASSERT_NE(nullptr, nested->GetBroadcastWave());
    EXPECT_STREQ("Appended take", reinterpret_cast<const char*>(nested->GetBroadcastWave()->GetRecord()));
    EXPECT_STREQ("A=PCM,F=44100,W=16,M=stereo,T=", reinterpret_cast<const char*>(nested->GetBroadcastWave()->GetRecord() + 602));
    ASSERT_TRUE(nested->HasAcidInfo());
    BYTE acid[24];
    ASSERT_EQ(S_OK, nested->GetAcidHeader(acid, 24));
    EXPECT_EQ(2 + 4, acid[0]);  // stretch, root set
    EXPECT_EQ(2, acid[4]);       // key 5 - 3
    EXPECT_EQ(0x80, acid[7]);
    EXPECT_EQ(8u, Get32(std::string(reinterpret_cast<char*>(acid), 24), 12));
    float tempo;
    std::memcpy(&tempo, acid + 20, 4);
    EXPECT_NEAR(8 / (5000.0 / 44100 / 60), tempo, 0.01);
    ASSERT_EQ(28 + 64, nested->GetAcidStretchHeaderSize());
    std::string stretch(92, '\0');
    ASSERT_EQ(S_OK, nested->GetAcidStretchHeader(stretch.data(), 92));
    EXPECT_EQ(2u, Get32(stretch, 4));
    EXPECT_EQ(0x014CB424u, Get32(stretch, 28 + 32 + 4));
    EXPECT_EQ(2500u, Get32(stretch, 28 + 32 + 8));
    EXPECT_EQ(47u, Get32(stretch, 28 + 32 + 28));
    std::string back(second.size(), '\0');
    EXPECT_EQ(5000, nested->ReadCached(0, 0, back.data(), 5000));
    EXPECT_TRUE(back == second);
}

// Recording: full halves are left to another thread, which writes them while the writer goes
// on; a half still pending where the next must go is an overrun.
TEST_F(WaveFileWriteTest, DeferredHalvesAreFlushedFromAnotherThread)
{
    GetAppConfig()->SetDiskBufKBytes(8);  // halves of 8 KB (x 2 channels)
    for (LONG multiple : {0, 1})
    {
        GetAppConfig()->SetFlushMultiple(multiple);
        std::string path = m_folder + "/take" + std::to_string(multiple) + ".wav";
        WAVEFORMATEX wfx = MakePcmFormat(2, 48000, 16);
        SFile file;
        ASSERT_EQ(S_OK, file->Open(Win(path).c_str(), 12, 4, 0));
        ASSERT_EQ(S_OK, file->WriteHeader(&wfx));
        file->SetCacheLock(TRUE);

        HANDLE hDue = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        HANDLE hDone = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        std::atomic<bool> stop{false};
        std::atomic<HRESULT> flushResult{S_OK};
        std::thread disk([&] {
            for (;;)
            {
                WaitForSingleObject(hDue, INFINITE);
                if (stop)
                    return;
                HRESULT hr = CRiffWaveFile::FlushDeferredWrites();
                if (FAILED(hr))
                    flushResult = hr;
                SetEvent(hDone);
            }
        });
        std::string raw = Signal(30000, 2, 2);
        int at = 0;
        while (at < 30000)
        {
            int n = std::min(1111, 30000 - at);
            ASSERT_EQ(n, file->WriteFrames(raw.data() + static_cast<size_t>(at) * 4, n));
            at += n;
            if (CRiffWaveFile::GetPendingHalfCount() > 0)
            {
                SetEvent(hDue);
                WaitForSingleObject(hDone, INFINITE);
                EXPECT_EQ(0, CRiffWaveFile::GetPendingHalfCount());
            }
        }
        stop = true;
        SetEvent(hDue);
        disk.join();
        CloseHandle(hDue);
        CloseHandle(hDone);
        EXPECT_EQ(S_OK, flushResult.load());
        ASSERT_EQ(S_OK, file->Close());
        EXPECT_TRUE(SoxRaw(path) == raw);
        EXPECT_EQ(raw.size(), Get32(ReadBytes(path), 4092));
    }

    // Nobody flushes: the second full half finds the first still pending.
    std::string path = m_folder + "/overrun.wav";
    WAVEFORMATEX wfx = MakePcmFormat(1, 48000, 16);
    SFile file;
    ASSERT_EQ(S_OK, file->Open(Win(path).c_str(), 12, 2, 0));
    ASSERT_EQ(S_OK, file->WriteHeader(&wfx));
    file->SetCacheLock(TRUE);
    std::string raw = Signal(4096, 1, 2);
    EXPECT_EQ(4096, file->WriteFrames(raw.data(), 4096));  // the first half: pending
    EXPECT_EQ(1, CRiffWaveFile::GetPendingHalfCount());
    EXPECT_EQ(0, file->WriteFrames(raw.data(), 4096));     // the second fills up: overrun
    EXPECT_EQ(S_OK, CRiffWaveFile::FlushDeferredWrites());
    EXPECT_EQ(1, file->WriteFrames(raw.data(), 1));         // handed over now, then goes on
    EXPECT_EQ(S_OK, file->Close());
    EXPECT_EQ(2u * 8192 + 2, Get32(ReadBytes(path), 4092));
}

// No image grows past the 32-bit RIFF sizes; a write that would is refused, and the header
// buffer reads only the caller's format bytes.
TEST_F(WaveFileWriteTest, TheFourGigabyteLimitAndTheFormatBytes)
{
    std::string path = m_folder + "/limit.wav";
    WAVEFORMATEX wfx = MakePcmFormat(2, 44100, 16);
    {
        SFile file;
        EXPECT_EQ(E_AUD_WRITE_FAILED, file->Open(Win(path).c_str(), 4, 4, 0x3FFFFFFF));  // 4 GB preallocated
        EXPECT_FALSE(file->IsOpen());
    }
    SFile file;
    ASSERT_EQ(S_OK, file->Open(Win(path).c_str(), 4, 4, 0));
    // An 18-byte block on its own: reading 20 bytes would be caught.
    std::unique_ptr<BYTE[]> exact(new BYTE[18]);
    std::memcpy(exact.get(), &wfx, 18);
    ASSERT_EQ(S_OK, file->WriteHeader(reinterpret_cast<const WAVEFORMATEX*>(exact.get())));
    const LONG lLast = (0xFFFFF000 - 4096) / 4 - 1;  // the last frame that fits (sparse file)
    ASSERT_EQ(lLast, file->SeekFrames(lLast, 0));
    BYTE frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0, file->Write(frame, 2));  // would pass the limit
    EXPECT_EQ(1, file->Write(frame, 1));
    EXPECT_EQ(0, file->Write(frame, 1));
    EXPECT_EQ(S_OK, file->Close());
    std::string head = ReadHead(path, 8);
    EXPECT_EQ(0xFFFFF000u - 8, Get32(head, 4));
    DeleteFile(Win(path).c_str());

    // A gap a seek leaves past what the sizes hold cannot become data: closing fails.
    SFile far;
    ASSERT_EQ(S_OK, far->Open(Win(path).c_str(), 4, 4, 0));
    ASSERT_EQ(S_OK, far->WriteHeader(&wfx));
    ASSERT_EQ(lLast + 2, far->SeekFrames(lLast + 2, 0));
    EXPECT_EQ(E_AUD_WRITE_FAILED, far->Close());
    DeleteFile(Win(path).c_str());
}

// A Close that fails goes on where it stopped: the tail, its pad and the ACID data are
// written once. The failures come from a file-size limit.
TEST_F(WaveFileWriteTest, ACloseAfterAFailedOneWritesTailAndAcidOnce)
{
    std::string path = m_folder + "/retry.wav";
    WAVEFORMATEX wfx = MakePcmFormat(1, 44100, 16);
    std::string raw = Signal(1000, 1, 2);
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    auto limit = [&](rlim_t bytes) {
        struct rlimit l = saved;
        l.rlim_cur = bytes;
        ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &l));
    };
    SFile file;
    ASSERT_EQ(S_OK, file->Open(Win(path).c_str(), 12, 2, 0));
    ASSERT_EQ(S_OK, file->WriteHeader(&wfx));
    const LONG slices[1] = {0};
    ASSERT_EQ(S_OK, file->SetAcidInfo(FALSE, TRUE, FALSE, 4, 0, slices, 1));
    ASSERT_EQ(1000, file->Write(raw.data(), 1000));
    limit(4096);  // not even the tail
    EXPECT_EQ(E_AUD_WRITE_FAILED, file->Close());
    EXPECT_TRUE(file->IsOpen());
    limit(8192);  // the tail, not the ACID block
    EXPECT_EQ(E_AUD_WRITE_FAILED, file->Close());
    limit(saved.rlim_cur);
    EXPECT_EQ(S_OK, file->Close());
    std::signal(SIGXFSZ, previous);

    std::string bytes = ReadBytes(path);
    auto chunks = Chunks(bytes);
    std::vector<std::string> ids;
    for (const auto& c : chunks)
        ids.push_back(c.id);
    EXPECT_EQ((std::vector<std::string>{"fmt ", "PAD ", "data", "PAD ", "acid", "strc"}), ids);
    EXPECT_EQ(8192u + 8 + 24 + 8 + 60, bytes.size());
    EXPECT_EQ(bytes.size() - 8, Get32(bytes, 4));
    EXPECT_TRUE(SoxRaw(path) == raw);
}

// Two images in one file: a mono image, then through the list wave file a stereo one appended
// as a nested "LIST" image. sox reads the first; our reader reads the second at its offset;
// the file's RIFF size covers both.
TEST_F(WaveFileWriteTest, TheListWaveFileAppendsASecondImage)
{
    const std::string path = m_folder + "/bundle.wav";
    const std::string mono = Signal(1000, 1, 2);
    const std::string stereo = Signal(700, 2, 2);
    const WAVEFORMATEX monoFormat = MakePcmFormat(1, 44100, 16);
    const WAVEFORMATEX stereoFormat = MakePcmFormat(2, 44100, 16);
    SFile first;
    ASSERT_EQ(S_OK, first->Open(Win(path).c_str(), 4, 2, 1000));
    ASSERT_EQ(S_OK, first->WriteHeader(&monoFormat));
    ASSERT_EQ(1000, first->Write(mono.data(), 1000));

    auto* pList = new CListWaveFile(first.p, Win(path).c_str(), 700);
    pList->AddRef();
    BYTE copy[18];
    EXPECT_EQ(E_FAIL, pList->CopyFormat(copy, 18));   // no format yet
    EXPECT_EQ(E_FAIL, pList->Open(Win(path).c_str(), 1, 0, 0));
    ASSERT_EQ(S_OK, pList->WriteHeader(&stereoFormat));   // the first image is finished here
    EXPECT_TRUE(pList->IsOpen());
    ASSERT_EQ(S_OK, pList->CopyFormat(copy, 18));
    EXPECT_EQ(0, std::memcmp(copy, &stereoFormat, 18));
    EXPECT_EQ(2, pList->GetFormat()->nChannels);
    EXPECT_EQ(0, pList->GetFrameCount());
    EXPECT_EQ(700, pList->Write(stereo.data(), 700));
    const LONGLONG llNested = first->GetHeaderOffset();
    EXPECT_GT(llNested, 0);
    ASSERT_EQ(S_OK, pList->Close());
    pList->Release();

    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes.size(), Get32(bytes, 4) + 8u);
    EXPECT_EQ("LIST", bytes.substr(static_cast<size_t>(llNested), 4));
    EXPECT_TRUE(SoxRaw(path) == mono);
    SFile second;
    ASSERT_EQ(S_OK, second->Open(Win(path).c_str(), 1, 0, static_cast<LONG>(llNested)));
    ASSERT_EQ(2, second->GetFormat()->nChannels);
    ASSERT_EQ(700, second->GetFrameCount());
    std::string back(stereo.size(), '\0');
    ASSERT_EQ(700, second->ReadCached(0, 0, back.data(), 700));
    EXPECT_TRUE(back == stereo);
}
