// The one test that plays on this machine's own sound card, through the system's "default"
// PCM: skipped where there is none.

#include "KsAlsaDevices.h"
#include "KsTestPin.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

// One buffer, one header and one OVERLAPPED serve all fifty packets, so a packet is waited for
// before the next is filled; filling earlier would overwrite samples the pin may still be reading.
// Where the device does not open the test is skipped, but once it is open a refused pin or a
// failed packet fails the test.
TEST(AlsaHardware, PlaysASineToTheDefaultDevice)
{
    struct stat st;
    if (stat("/dev/snd", &st) != 0)
        GTEST_SKIP() << "no sound card here (/dev/snd is missing)";
    if (std::getenv("ALSA_CONFIG_PATH"))
        GTEST_SKIP() << "the tests' own ALSA configuration is in force in this process";

    const std::u16string path = KsAlsaInterfacePath("default");
    HANDLE filter = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (filter == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "the \"default\" PCM does not open on this machine";
    std::vector<BYTE> connect = KsTestConnect(0, KsTestWaveFormat(48000, 2, 16, 2));
    HANDLE pin = nullptr;
    ASSERT_EQ(0u, KsAlsaCreatePin(filter, reinterpret_cast<KSPIN_CONNECT*>(connect.data()), GENERIC_WRITE, &pin));

    // A quiet half second, in packets of 10 ms.
    std::vector<BYTE> data(480 * 4);
    KSSTREAM_HEADER header{};
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), KsTestSetState(pin, KSSTATE_RUN));
    for (int packet = 0; packet < 50; ++packet)
    {
        for (int i = 0; i < 480; ++i)
        {
            // The phase runs on from packet to packet: 480 frames hold 480 * 440 / 48000 = 4.4
            // cycles, so packet 1 starts 0.4 of the way into a cycle. Restarting at zero would
            // click every 10 ms. The peak of 1000 is about 3% of full scale.
            const auto sample = static_cast<int16_t>(1000 * std::sin((packet * 480 + i) * 2 * M_PI * 440 / 48000));
            std::memcpy(&data[i * 4], &sample, 2);
            std::memcpy(&data[i * 4 + 2], &sample, 2);
        }
        header = KSSTREAM_HEADER{};
        header.Size = sizeof(header);
        header.FrameExtent = header.DataUsed = static_cast<ULONG>(data.size());
        header.Data = data.data();
        // The return value is not looked at: the event and the error in the OVERLAPPED tell how
        // the packet ended.
        DeviceIoControl(pin, IOCTL_KS_WRITE_STREAM, nullptr, 0, &header, sizeof(header), nullptr, &overlapped);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(overlapped.hEvent, Waits::kDefaultMs));
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), OverlappedIoError(&overlapped));
    }
    CloseHandle(pin);
    CloseHandle(filter);
    CloseHandle(overlapped.hEvent);
}
