// The one test that plays on this machine's own sound card, through the system's "default"
// PCM: skipped where there is none.

#include "KsAlsaDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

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
    BYTE connect[sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT_WAVEFORMATEX)] = {};
    auto* pinConnect = reinterpret_cast<KSPIN_CONNECT*>(connect);
    pinConnect->Interface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
    pinConnect->Medium = {KSMEDIUMSETID_Standard, KSMEDIUM_TYPE_ANYINSTANCE, 0};
    KSDATAFORMAT_WAVEFORMATEX format{};
    format.DataFormat.FormatSize = sizeof(format);
    format.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    format.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    format.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    format.WaveFormatEx = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    std::memcpy(pinConnect + 1, &format, sizeof(format));
    HANDLE pin = nullptr;
    ASSERT_EQ(0u, KsAlsaCreatePin(filter, pinConnect, GENERIC_WRITE, &pin));

    // A quiet half second, in packets of 10 ms.
    std::vector<BYTE> data(480 * 4);
    KSSTREAM_HEADER header{};
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    KSPROPERTY request{KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
    ULONG run = KSSTATE_RUN;
    ASSERT_TRUE(DeviceIoControl(pin, IOCTL_KS_PROPERTY, &request, sizeof(request), &run, sizeof(run), nullptr, nullptr));
    for (int packet = 0; packet < 50; ++packet)
    {
        for (int i = 0; i < 480; ++i)
        {
            const auto sample = static_cast<int16_t>(1000 * std::sin((packet * 480 + i) * 2 * M_PI * 440 / 48000));
            std::memcpy(&data[i * 4], &sample, 2);
            std::memcpy(&data[i * 4 + 2], &sample, 2);
        }
        header = KSSTREAM_HEADER{};
        header.Size = sizeof(header);
        header.FrameExtent = header.DataUsed = static_cast<ULONG>(data.size());
        header.Data = data.data();
        DeviceIoControl(pin, IOCTL_KS_WRITE_STREAM, nullptr, 0, &header, sizeof(header), nullptr, &overlapped);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(overlapped.hEvent, 5000));
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), OverlappedIoError(&overlapped));
    }
    CloseHandle(pin);
    CloseHandle(filter);
    CloseHandle(overlapped.hEvent);
}
