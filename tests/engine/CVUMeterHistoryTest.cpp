#include "CScheduleThread.h"
#include "CVUMeterServer.h"
#include "IVUMeter.h"
#include "ManualClock.h"
#include "MeterTestSupport.h"
#include "PathApi.h"
#include "TestEnvironment.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
constexpr LONG kHistoryFrame = 4; // frames per meter frame: records are cheap to make

// The left and right amplitudes of meter frame k; a record holds their absolute values.
float Left(LONGLONG k)
{
    return static_cast<float>(k % 1000 + 1) / 1024.0f;
}
float Right(LONGLONG k)
{
    return -Left(k) / 2.0f;
}

class VUMeterHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        host = TestEnvironment::ScratchDir() + "/history-" + info->name();
        std::filesystem::remove_all(host);
        std::filesystem::create_directories(host);
        folder = WindowsPathFromHost(host.c_str());
        server = MakeServer(static_cast<DWORD>(kHistoryFrame), &TIME_FORMAT_SAMPLE);
    }
    void TearDown() override
    {
        server->NonDelegatingRelease();
        clock->Release();
        std::filesystem::remove_all(host);
        // The schedule thread reads the test's clock: it ends before the clock goes (the next
        // server starts it again).
        CScheduleThread::GetInstance().Stop();
    }
    CVUMeterServer* MakeServer(DWORD length, const GUID* format)
    {
        CVUMeterServer* made = new CVUMeterServer(length, 0, format, nullptr, nullptr);
        made->NonDelegatingAddRef();
        CMediaType mt = MakeAudioType(44100, 2);
        EXPECT_EQ(made->SetFormat(&mt), S_OK);
        EXPECT_EQ(made->SetClock(clock), S_OK);
        return made;
    }
    // Meter frames first .. first + n - 1, frame k at the amplitudes Left(k), Right(k).
    void Feed(LONGLONG first, LONGLONG n)
    {
        std::vector<float> data(static_cast<size_t>(n * kHistoryFrame * 2));
        for (LONGLONG k = 0; k < n; ++k)
        {
            for (LONG i = 0; i < kHistoryFrame; ++i)
            {
                data[static_cast<size_t>((k * kHistoryFrame + i) * 2)] = Left(first + k);
                data[static_cast<size_t>((k * kHistoryFrame + i) * 2 + 1)] = Right(first + k);
            }
        }
        ASSERT_EQ(server->MeterBuffer(data.data(), static_cast<LONG>(n * kHistoryFrame), 0), S_OK);
    }
    std::vector<float> Read(LONGLONG first, int count, HRESULT expected, int expectedRead)
    {
        std::vector<float> out(static_cast<size_t>(count) * 2, -1.0f);
        int read = -1;
        EXPECT_EQ(server->ReadRecords(first, count, out.data(), &read), expected) << "records " << first << "+" << count;
        EXPECT_EQ(read, expectedRead);
        out.resize(static_cast<size_t>(std::max(read, 0)) * 2);
        return out;
    }
    void ExpectRecords(const std::vector<float>& records, LONGLONG first)
    {
        for (size_t r = 0; r < records.size() / 2; ++r)
        {
            EXPECT_FLOAT_EQ(records[2 * r], Left(first + static_cast<LONGLONG>(r))) << "record " << first + static_cast<LONGLONG>(r);
            EXPECT_FLOAT_EQ(records[2 * r + 1], -Right(first + static_cast<LONGLONG>(r))) << "record " << first + static_cast<LONGLONG>(r);
        }
    }
    std::string FileName() const { return HostPathFromWindows(server->GetHistoryFileName()); }
    std::vector<float> FileRecords(LONGLONG offset, int count) const
    {
        std::ifstream file(FileName(), std::ios::binary);
        file.seekg(offset);
        std::vector<float> out(static_cast<size_t>(count) * 2);
        file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
        EXPECT_TRUE(file.good());
        return out;
    }

    ManualClock time; // the schedule thread's delays run on test time
    CTestReferenceClock* clock = new CTestReferenceClock;
    CVUMeterServer* server = nullptr;
    std::string host;
    std::u16string folder;
};
} // namespace

TEST_F(VUMeterHistoryTest, AnIdleRecorderAnswersSFalseAndRefusesBadArguments)
{
    EXPECT_EQ(server->IsRecording(), S_FALSE);
    EXPECT_EQ(server->StopRecording(), S_FALSE);
    EXPECT_EQ(server->RewindRecording(), S_FALSE);
    EXPECT_EQ(server->BeginCapture(0, nullptr), S_FALSE);
    EXPECT_EQ(server->EndCapture(nullptr), S_FALSE);
    float out[2];
    int read = -1;
    EXPECT_EQ(server->ReadRecords(0, 1, out, &read), S_FALSE);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(server->ReadRecords(-1, 1, out, &read), E_INVALIDARG);
    EXPECT_EQ(server->ReadRecords(0, -1, out, &read), E_INVALIDARG);
    EXPECT_EQ(server->ReadRecords(0, 1, nullptr, &read), E_INVALIDARG);
    int pages = 0;
    EXPECT_EQ(server->GetPagesPerBuffer(&pages), S_OK);
    EXPECT_EQ(pages, 4);
    EXPECT_EQ(server->GetPagesPerBuffer(nullptr), E_INVALIDARG);
    EXPECT_EQ(server->GetRecordCount(nullptr), E_POINTER);

    EXPECT_EQ(server->StartRecording(4, 1, nullptr), E_INVALIDARG);
    // A record count taken modulo 0, or a buffer without room for a record, is refused.
    EXPECT_EQ(server->StartRecording(4, 0, folder.c_str()), E_INVALIDARG);
    EXPECT_EQ(server->StartRecording(0, 1, folder.c_str()), E_INVALIDARG);
    const std::u16string missing = WindowsPathFromHost((host + "/missing").c_str());
    EXPECT_EQ(server->StartRecording(4, 1, missing.c_str()), E_FAIL);
    EXPECT_EQ(server->IsRecording(), S_FALSE);
    EXPECT_TRUE(std::filesystem::is_empty(host));
}

TEST_F(VUMeterHistoryTest, RecordsFillBuffersAtTheirFileOffsetsAndReadBackFromMemoryAndFile)
{
    ASSERT_EQ(server->StartRecording(4, 1, folder.c_str()), S_OK);
    EXPECT_EQ(server->StartRecording(4, 1, folder.c_str()), S_FALSE);
    EXPECT_EQ(server->IsRecording(), S_OK);
    // Stereo in four pages of 4096 bytes: 8-byte records, 2048 to a buffer.
    EXPECT_EQ(server->GetHistoryBufferBytes(), 16384);
    EXPECT_EQ(server->GetHistoryRecordsPerBuffer(), 2048);
    int channels = 0;
    EXPECT_EQ(server->GetChannelCount(&channels), S_OK);
    EXPECT_EQ(channels, 2);
    LONGLONG duration = 0;
    EXPECT_EQ(server->GetRecordDuration(&duration), S_OK);
    EXPECT_EQ(duration, server->GetFramePeriod());

    // Nothing is recorded before a capture opens.
    Feed(0, 10);
    LONGLONG count = -1;
    EXPECT_EQ(server->GetRecordCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    LONGLONG written = -1;
    ASSERT_EQ(server->BeginCapture(0, &written), S_OK);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(server->GetMode(), VU_MODE_PEAK); // the capture alone puts the server in use
    EXPECT_NE(server->GetHistoryTimerId(), 0);

    // The first buffer fills and waits for the schedule thread; record 2048 is in memory.
    Feed(0, 2049);
    EXPECT_EQ(server->GetRecordCount(&count), S_OK);
    EXPECT_EQ(count, 2049);
    EXPECT_TRUE(server->HasPendingHistoryBuffer());
    EXPECT_EQ(std::filesystem::file_size(FileName()), 0u);
    ExpectRecords(Read(2048, 1, S_OK, 1), 2048);
    EXPECT_TRUE(server->HasPendingHistoryBuffer()); // answered from memory

    // The schedule thread writes it once its random delay (at most 15024 ms) has passed.
    ASSERT_TRUE(time.WaitForWaitDueWithin(std::chrono::milliseconds(15024)));
    time.AdvanceBy(std::chrono::milliseconds(15100));
    ASSERT_TRUE(Waits::Until([&] { return !server->HasPendingHistoryBuffer(); }));
    EXPECT_EQ(std::filesystem::file_size(FileName()), 16384u);
    ExpectRecords(FileRecords(0, 2048), 0);

    // The second buffer fills while no write is pending... and a third while one is: the
    // render thread writes that one itself, at its own offset.
    Feed(2049, 2048);
    EXPECT_TRUE(server->HasPendingHistoryBuffer());
    Feed(4097, 2048);
    EXPECT_EQ(std::filesystem::file_size(FileName()), 3u * 16384u);
    ExpectRecords(FileRecords(2 * 16384, 2048), 4096);
    // A read of an older buffer writes the pending one first, then reads the file.
    ExpectRecords(Read(2046, 4, S_OK, 4), 2046);
    EXPECT_FALSE(server->HasPendingHistoryBuffer());
    ExpectRecords(FileRecords(16384, 1), 2048);
    // Across the file, the read cache and memory in one call.
    ExpectRecords(Read(100, 6045, S_OK, 6045), 100);

    // Asking for more than there is delivers what there is.
    ExpectRecords(Read(6141, 10, E_ACCESSDENIED, 4), 6141);
    Read(6145, 1, E_ACCESSDENIED, 0);

    // Rewinding empties the sequence but keeps the file.
    const std::string name = FileName();
    EXPECT_EQ(server->RewindRecording(), S_OK);
    EXPECT_EQ(server->GetRecordCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    Read(0, 1, E_ACCESSDENIED, 0);
    EXPECT_TRUE(std::filesystem::exists(name));

    EXPECT_EQ(server->StopRecording(), S_OK);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(server->GetHistoryTimerId(), 0);
    EXPECT_EQ(server->GetMode(), 0);
}

TEST_F(VUMeterHistoryTest, DecimationKeepsTheLargestPeakOfEachGroup)
{
    ASSERT_EQ(server->StartRecording(1, 4, folder.c_str()), S_OK);
    LONGLONG duration = 0;
    EXPECT_EQ(server->GetRecordDuration(&duration), S_OK);
    EXPECT_EQ(duration, 4 * server->GetFramePeriod());
    ASSERT_EQ(server->BeginCapture(0, nullptr), S_OK);
    // Frames 0..7 peak at Left(0..7); the loudest of 0..3 is frame 3, of 4..7 frame 7.
    Feed(0, 8);
    LONGLONG count = 0;
    EXPECT_EQ(server->GetRecordCount(&count), S_OK);
    ASSERT_EQ(count, 2);
    std::vector<float> records = Read(0, 2, S_OK, 2);
    EXPECT_FLOAT_EQ(records[0], Left(3));
    EXPECT_FLOAT_EQ(records[1], -Right(3));
    EXPECT_FLOAT_EQ(records[2], Left(7));
    EXPECT_FLOAT_EQ(records[3], -Right(7));

    // A capture opened at a time before its first frame: one empty record for each four
    // frame periods of the gap, then the frames in groups of four again.
    ASSERT_EQ(server->EndCapture(nullptr), S_OK);
    ASSERT_EQ(server->BeginCapture(0, nullptr), S_OK);
    Feed(8, 4); // frames 8..11 start at 8 frame periods
    EXPECT_EQ(server->GetRecordCount(&count), S_OK);
    ASSERT_EQ(count, 5);
    records = Read(2, 3, S_OK, 3);
    EXPECT_EQ(std::vector<float>(records.begin(), records.begin() + 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(records[4], Left(11));
}

TEST_F(VUMeterHistoryTest, ACaptureBegunBeforeItsFirstFrameGetsEmptyRecordsForTheGap)
{
    // 40 ms frames: a capture begun at 0 whose first frame starts at 120 ms.
    server->NonDelegatingRelease();
    server = MakeServer(400000, &TIME_FORMAT_MEDIA_TIME);
    ASSERT_EQ(server->StartRecording(4, 1, folder.c_str()), S_OK);
    ASSERT_EQ(server->BeginCapture(0, nullptr), S_OK);
    std::vector<float> data(1764 * 2, 0.5f);
    ASSERT_EQ(server->MeterBuffer(data.data(), 1764, 1200000), S_OK);
    std::vector<float> records = Read(0, 4, S_OK, 4);
    EXPECT_EQ(records, (std::vector<float>{0, 0, 0, 0, 0, 0, 0.5f, 0.5f}));
    // Only the first frame of a capture fills a gap.
    ASSERT_EQ(server->MeterBuffer(data.data(), 1764, 1600000), S_OK);
    LONGLONG count = 0;
    EXPECT_EQ(server->GetRecordCount(&count), S_OK);
    EXPECT_EQ(count, 5);
    // Once the last capture ends, frames are no longer recorded.
    LONGLONG written = 0;
    ASSERT_EQ(server->BeginCapture(2000000, &written), S_OK);
    EXPECT_EQ(written, 5);
    ASSERT_EQ(server->EndCapture(nullptr), S_OK);
    ASSERT_EQ(server->EndCapture(&written), S_OK);
    EXPECT_EQ(server->GetHistoryTimerId(), 0);
    ASSERT_EQ(server->MeterBuffer(data.data(), 1764, 2000000), S_OK);
    EXPECT_EQ(server->GetRecordCount(&count), S_OK);
    EXPECT_EQ(count, 5);
}

TEST_F(VUMeterHistoryTest, AFileThatEndsShortDeliversTheRecordsBeforeItsEnd)
{
    // One page a buffer: 512 records. Buffer 0 waits for the schedule thread; buffer 1 fills
    // while it waits, so the render thread writes it itself; record 1024 stays in memory.
    ASSERT_EQ(server->StartRecording(1, 1, folder.c_str()), S_OK);
    ASSERT_EQ(server->BeginCapture(0, nullptr), S_OK);
    Feed(0, 1025);
    ExpectRecords(Read(0, 512, S_OK, 512), 0); // writes buffer 0, then reads it back
    ASSERT_EQ(std::filesystem::file_size(FileName()), 8192u);

    // The file loses all but 100 bytes of buffer 1 (the disk filled, or someone cut it).
    std::filesystem::resize_file(FileName(), 4096 + 100);
    // Records 510 and 511 come from buffer 0; buffer 1 reads short: nothing of it is delivered.
    ExpectRecords(Read(510, 4, E_ACCESSDENIED, 2), 510);
    Read(512, 1, E_ACCESSDENIED, 0);
    // The short read took the cache: buffer 0 is read from the file again, whole.
    ExpectRecords(Read(0, 512, S_OK, 512), 0);
    // Memory still answers for the buffer being filled.
    ExpectRecords(Read(1024, 1, S_OK, 1), 1024);
}

TEST_F(VUMeterHistoryTest, StopDropsAPendingBufferAndTheFile)
{
    ASSERT_EQ(server->StartRecording(1, 1, folder.c_str()), S_OK);
    ASSERT_EQ(server->BeginCapture(0, nullptr), S_OK);
    Feed(0, 513); // 512 records to a buffer of one page
    ASSERT_TRUE(server->HasPendingHistoryBuffer());
    const std::string name = FileName();
    const int timers = CScheduleThread::GetInstance().GetTimerCount();
    EXPECT_EQ(server->StopRecording(), S_OK);
    EXPECT_EQ(CScheduleThread::GetInstance().GetTimerCount(), timers - 1);
    EXPECT_FALSE(server->HasPendingHistoryBuffer());
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(server->IsRecording(), S_FALSE);
    // The delay running out afterwards writes nothing anywhere.
    time.AdvanceBy(std::chrono::milliseconds(15100));
    EXPECT_TRUE(std::filesystem::is_empty(host));
    // A new recording starts from nothing.
    ASSERT_EQ(server->StartRecording(1, 1, folder.c_str()), S_OK);
    LONGLONG count = -1;
    EXPECT_EQ(server->GetRecordCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(VUMeterHistoryTest, StoppingWhileTheTimerRunsDoesNotDeadlock)
{
    // Another client's timer holds the schedule thread (and its lock) while it asks the
    // recorder whether it still records: a stop that held the recorder's lock while removing
    // its timer would wait for the schedule lock forever.
    struct CProbe : public IScheduleClient
    {
        CVUMeterServer* server = nullptr;
        std::atomic<bool> entered{false};
        std::atomic<bool> sawStop{false};
        void OnScheduleTimer(int) override
        {
            entered = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Waits::kDefaultMs);
            while (server->IsRecording() == S_OK && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            sawStop = server->IsRecording() == S_FALSE;
        }
    } probe;
    probe.server = server;
    ASSERT_EQ(server->StartRecording(1, 1, folder.c_str()), S_OK);
    ASSERT_EQ(server->BeginCapture(0, nullptr), S_OK);
    int id = 0;
    CScheduleThread& schedule = CScheduleThread::GetInstance();
    ASSERT_TRUE(schedule.AddTimer(&probe, 10, &id, TRUE));
    ASSERT_TRUE(time.WaitForWaitDueWithin(std::chrono::milliseconds(20)));
    time.AdvanceBy(std::chrono::milliseconds(50));
    ASSERT_TRUE(Waits::Until([&] { return probe.entered.load(); }));
    EXPECT_TRUE(Waits::FinishesWithin([&] { server->StopRecording(); }, Waits::kDefaultMs, "StopRecording"));
    EXPECT_TRUE(probe.sawStop);
}
