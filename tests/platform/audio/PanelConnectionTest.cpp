// The panel connection across two processes: the host program owns the mailslot, the mapping
// and the events; this process opens them as the panel device does, answers requests and
// writes messages.

#include "PanelHostProcess.h"
#include "Win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>

namespace
{
    constexpr DWORD kLayoutBytes = 16782692;
    // Byte offsets into the shared block: a 32-bit frame count, the samples as floats with two per
    // frame, and a 32-bit flag set once they are written. The flag lies near the end of the
    // layout, beyond a 1 MiB mapping.
    constexpr DWORD kFramesOffset = 1084;
    constexpr DWORD kPairsOffset = 5216;
    constexpr DWORD kWrittenOffset = 16782432;

    // The device's side: opened by name, a thread serving requests in 100-ms waits.
    struct SPanelDevice
    {
        HANDLE request = nullptr;
        HANDLE ack = nullptr;
        HANDLE mapping = nullptr;
        HANDLE mailslot = INVALID_HANDLE_VALUE;
        BYTE* block = nullptr;
        // Size of the mapped view as the system reports it, and the bound that the serving thread
        // checks its writes against.
        SIZE_T blockBytes = 0;
        std::atomic<bool> stop{false};
        std::atomic<int> served{0};
        std::thread thread;

        bool Open()
        {
            // Both events are auto-reset, so one wait uses up one request or one acknowledgement.
            // Creating an event by a name that already exists opens the existing one, which is how
            // the two processes meet.
            request = CreateEvent(nullptr, FALSE, FALSE, u"Mv2DataReq");
            ack = CreateEvent(nullptr, FALSE, FALSE, u"Mv2DataAck");
            mailslot = CreateFile(u"\\\\.\\mailslot\\mv 2", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            mapping = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, u"Mv2Mapping");
            // A length of 0 maps the whole section, whatever size the host gave it.
            block = mapping ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
            MEMORY_BASIC_INFORMATION info{};
            if (block && VirtualQuery(block, &info, sizeof(info)))
                blockBytes = info.RegionSize;
            return request && ack && block && mailslot != INVALID_HANDLE_VALUE;
        }

        void Serve()
        {
            thread = std::thread([this] {
                while (!stop.load())
                {
                    // The short wait bounds how long a stop can go unnoticed: at most about 100 ms
                    // when no request arrives.
                    if (WaitForSingleObject(request, 100) != WAIT_OBJECT_0)
                        continue;
                    // Outside input: the header read once, every write inside the block.
                    auto fits = [&](SIZE_T offset, SIZE_T bytes) { return offset + bytes <= blockBytes; };
                    int32_t frames = 0;
                    std::memcpy(&frames, block + kFramesOffset, 4);
                    // Ends at the frame count, at 65536 values or at the end of the block,
                    // whichever comes first. Three frames give six values, 0 to 1.25 in steps of
                    // 0.25.
                    for (int32_t i = 0; i < frames * 2 && i < 65536 && fits(kPairsOffset + i * 4, 4); ++i)
                    {
                        const float sample = static_cast<float>(i) * 0.25f;
                        std::memcpy(block + kPairsOffset + i * 4, &sample, 4);
                    }
                    const int32_t written = 1;
                    if (fits(kWrittenOffset, 4))
                        std::memcpy(block + kWrittenOffset, &written, 4);
                    // Counted before the acknowledgement, so a host reply of "ack" means that
                    // served already includes this request. The event comes last, when the samples
                    // and the flag are in place.
                    ++served;
                    SetEvent(ack);
                }
            });
        }

        // A message is always 24 bytes, the rest zeros. The code goes in low byte first: 255 with
        // byte3 1 becomes ff 00 d5 01.
        bool Message(uint16_t code, BYTE byte3)
        {
            BYTE message[24] = {};
            std::memcpy(message, &code, 2);
            message[2] = 0xD5;
            message[3] = byte3;
            DWORD written = 0;
            return WriteFile(mailslot, message, sizeof(message), &written, nullptr) && written == sizeof(message);
        }

        ~SPanelDevice()
        {
            // The thread uses the block and the events, so it has to be joined before the view is
            // unmapped and the handles are closed.
            stop = true;
            if (thread.joinable())
                thread.join();
            if (block)
                UnmapViewOfFile(block);
            CloseHandle(mapping);
            CloseHandle(mailslot);
            CloseHandle(request);
            CloseHandle(ack);
        }
    };
}

TEST(PanelConnection, RequestsAcknowledgementsPairsAndMessagesCrossTheProcesses)
{
    CPanelHostProcess host;
    ASSERT_TRUE(host.Start());
    SPanelDevice device;
    ASSERT_TRUE(device.Open());
    // At least, not equal: the region size is rounded up to whole pages. With 4096-byte pages
    // 16782692 becomes 16785408.
    EXPECT_GE(device.blockBytes, static_cast<SIZE_T>(kLayoutBytes));
    // The thread must be running before the first request, since nothing else acknowledges it.
    device.Serve();

    EXPECT_EQ("ok", host.Ask("set 1084 3"));
    EXPECT_EQ("ack", host.Ask("request 60000"));
    EXPECT_EQ("pair 0 1 0 0.25 0.5 0.75 1 1.25", host.Ask("pair 0 3"));
    EXPECT_EQ("pair 1 0 0 0", host.Ask("pair 1 1"));  // nothing written there
    // A second round shows that the events went back to unsignalled after the first.
    EXPECT_EQ("ack", host.Ask("request 60000"));
    EXPECT_EQ(2, device.served.load());

    ASSERT_TRUE(device.Message(255, 1));
    ASSERT_TRUE(device.Message(15, 0));
    const std::vector<std::string> messages = host.AskUntil("messages", "end");
    // Two messages and the closing "end" line.
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ("message ff 00 d5 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", messages[0]);
    EXPECT_EQ(0u, messages[1].find("message 0f 00 d5 00"));
}

TEST(PanelConnection, AShortMappingShowsItsSizeAndAHostThatGoesLeavesTheDeviceFree)
{
    CPanelHostProcess host;
    ASSERT_TRUE(host.Start({"--mapping-bytes", "1048576"}));
    SPanelDevice device;
    ASSERT_TRUE(device.Open());
    // Exact this time, because 1 MiB is a whole number of pages.
    EXPECT_EQ(static_cast<SIZE_T>(1048576), device.blockBytes);  // smaller than the layout: a device refuses it
    device.Serve();
    EXPECT_EQ("ok", host.Ask("set 1084 2"));
    // Still acknowledged, although the written flag lies outside this block and is skipped.
    EXPECT_EQ("ack", host.Ask("request 60000"));

    // The host ends in the middle of the run: the device's waits run out, its messages fail,
    // and its thread stops at once when asked.
    kill(host.Pid(), SIGKILL);
    host.Stop();
    EXPECT_FALSE(device.Message(16, 0));
    // Read straight after the failed write, before another call can replace the error code.
    EXPECT_EQ(static_cast<DWORD>(ERROR_BROKEN_PIPE), GetLastError());
    device.stop = true;
    // Joined by hand so that the count below is final; the destructor then finds nothing left to
    // join.
    device.thread.join();
    EXPECT_EQ(1, device.served.load());
}
