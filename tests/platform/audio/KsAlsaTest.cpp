// Kernel streaming over ALSA, driven as the device layer drives it: the interfaces listed by
// libsetupapi.so, filters opened by path, pins made by libksuser.so, packets written and read
// with overlapped device I/O controls; the samples checked where ALSA's "file" PCM puts them.

#include "AlsaTestConfig.h"
#include "AudioStreamStats.h"
#include "Ks.h"
#include "KsAlsaDevices.h"
#include "KsTestPin.h"
#include "ManualClock.h"
#include "SetupApi.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // The nine functions, bound by name as the device layer binds them.
    struct SKsApi
    {
        HMODULE setup = nullptr;
        HMODULE ksuser = nullptr;
        PFN_SetupDiGetClassDevsW getClassDevs = nullptr;
        PFN_SetupDiEnumDeviceInterfaces enumInterfaces = nullptr;
        PFN_SetupDiGetDeviceInterfaceDetailW getDetail = nullptr;
        PFN_SetupDiGetDeviceRegistryPropertyW getProperty = nullptr;
        PFN_SetupDiEnumDeviceInfo enumInfo = nullptr;
        PFN_SetupDiOpenDeviceInterfaceRegKey openKey = nullptr;
        PFN_SetupDiGetDeviceInterfaceAlias getAlias = nullptr;
        PFN_SetupDiDestroyDeviceInfoList destroy = nullptr;
        PFN_KSCREATEPIN createPin = nullptr;

        // Answers false when a library or a name is missing. The && chain stops at the first name
        // that fails, so the pointers after it stay null and must not be called.
        bool Load()
        {
            setup = LoadLibrary(u"setupapi.dll");
            ksuser = LoadLibrary(u"ksuser.dll");
            if (!setup || !ksuser)
                return false;
            // One generic lambda fills pointers of nine different types. decltype(fn) is a
            // reference here, which a cast cannot use as the function pointer type, so the
            // reference is removed first.
            auto bind = [&](auto& fn, HMODULE module, const char* name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void*>(GetProcAddress(module, name)));
                return fn != nullptr;
            };
            // The names are plain strings, so the compiler cannot check that a name belongs to the
            // pointer beside it: a mismatched pair would bind and then be called with the wrong
            // signature.
            return bind(getClassDevs, setup, "SetupDiGetClassDevsW") && bind(enumInterfaces, setup, "SetupDiEnumDeviceInterfaces") &&
                   bind(getDetail, setup, "SetupDiGetDeviceInterfaceDetailW") &&
                   bind(getProperty, setup, "SetupDiGetDeviceRegistryPropertyW") && bind(enumInfo, setup, "SetupDiEnumDeviceInfo") &&
                   bind(openKey, setup, "SetupDiOpenDeviceInterfaceRegKey") &&
                   bind(getAlias, setup, "SetupDiGetDeviceInterfaceAlias") && bind(destroy, setup, "SetupDiDestroyDeviceInfoList") &&
                   bind(createPin, ksuser, "KsCreatePin");
        }
    };

    // The table is made on first use and shared by the whole suite. Its pointers are null until
    // SetUpTestSuite has run Load, so nothing may call through it earlier.
    SKsApi& Api()
    {
        static SKsApi api;
        return api;
    }

    class KsAlsaTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The test configuration goes in before the libraries are loaded and before a PCM is
            // opened, so that names such as morvane_file can be found.
            AlsaTestConfig::Install();
            ASSERT_TRUE(Api().Load());
        }
        void TearDown() override
        {
            // Runs after a failed ASSERT too, which leaves a test in the middle: a fault still set
            // would otherwise carry over into the next test.
            AlsaTestConfig::SetFault("");
        }
    };

    // One synchronous property request through an overlapped device I/O control.
    DWORD Property(HANDLE handle, const void* request, DWORD cbRequest, void* value, DWORD cbValue, DWORD* pcbReturned = nullptr)
    {
        HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        DWORD returned = 0;
        BOOL ok = DeviceIoControl(handle, IOCTL_KS_PROPERTY, const_cast<void*>(request), cbRequest, value, cbValue, &returned, &overlapped);
        // The last error is taken at once, before another call can replace it. ERROR_IO_PENDING is
        // no result yet: the final one is then read from the OVERLAPPED after the wait.
        DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (error == ERROR_IO_PENDING)
        {
            WaitForSingleObject(event, Waits::kDefaultMs);
            error = OverlappedIoError(&overlapped);
        }
        CloseHandle(event);
        // The count is handed out on failure as well, because a size query fails with
        // ERROR_MORE_DATA and still tells the bytes needed.
        if (pcbReturned)
            *pcbReturned = returned;
        return error;
    }

    DWORD PinProperty(HANDLE filter, ULONG pinId, ULONG id, void* value, DWORD cbValue, DWORD* pcbReturned = nullptr)
    {
        // A pin property is asked of the filter, not of a pin handle: the pin's number travels in
        // the request, so pins can be queried before one is created.
        KSP_PIN request{{KSPROPSETID_Pin, id, KSPROPERTY_TYPE_GET}, pinId, 0};
        return Property(filter, &request, sizeof(request), value, cbValue, pcbReturned);
    }

    DWORD SetState(HANDLE pin, KSSTATE state)
    {
        return KsTestSetState(pin, state);
    }

    AUDIO_STREAM_STATS Stats(HANDLE pin)
    {
        // A failed query is recorded against the test but does not end it: the caller then gets
        // whatever the structure holds, zeros apart from cbSize if nothing was written.
        KSPROPERTY request{KSPROPSETID_MorvaneStreamStats, KSPROPERTY_MORVANE_STREAM_STATS, KSPROPERTY_TYPE_GET};
        AUDIO_STREAM_STATS stats{};
        stats.cbSize = sizeof(stats);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), Property(pin, &request, sizeof(request), &stats, sizeof(stats)));
        return stats;
    }

    // Answers INVALID_HANDLE_VALUE when the PCM cannot be opened, with the reason in GetLastError.
    // The caller closes the handle.
    HANDLE OpenFilter(const std::string& pcm)
    {
        const std::u16string path = KsAlsaInterfacePath(pcm);
        return CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    }

    // bits is the valid size of a sample in bits, container the room it takes in bytes: 24 and 3
    // is packed, 24 and 4 is padded to 32 bits.
    WAVEFORMATEX StereoFormat(DWORD rate, WORD bits, WORD container)
    {
        return KsTestWaveFormat(rate, 2, bits, container);
    }

    // KsCreatePin of the module with the standard streaming connection and a wave format.
    DWORD CreatePin(HANDLE filter, ULONG pinId, const WAVEFORMATEX& wave, HANDLE* pin, ULONG interfaceId = KSINTERFACE_STANDARD_STREAMING)
    {
        // The connection and the format behind it lie in one block of bytes, which has to live
        // until createPin returns. Both access rights are asked for, so the same helper makes
        // render and capture pins.
        std::vector<BYTE> connect = KsTestConnect(pinId, wave, interfaceId);
        return Api().createPin(filter, reinterpret_cast<KSPIN_CONNECT*>(connect.data()), GENERIC_READ | GENERIC_WRITE, pin);
    }

    // One buffer of a pin with its header and its request record.
    struct SPacket
    {
        // While a request is pending the pin works on these members by address, so a packet must
        // neither move nor go away until it completes. The tests that keep several hold them by
        // unique_ptr for that: the vector may grow without moving a packet.
        std::vector<BYTE> data;
        KSSTREAM_HEADER header{};
        OVERLAPPED overlapped{};

        explicit SPacket(size_t bytes) : data(bytes)
        {
            // Manual reset, so looking at the event does not use the signal up: a test can poll it
            // and still call Wait. It starts signalled, and Submit clears it for each request.
            overlapped.hEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
        }
        ~SPacket()
        {
            CloseHandle(overlapped.hEvent);
        }

        // Queues the packet: true when the pin took it (pending).
        bool Submit(HANDLE pin, bool read)
        {
            // The header is built afresh each time, since the last request may have changed it; a
            // read, for one, leaves its byte count in DataUsed.
            header = KSSTREAM_HEADER{};
            header.Size = sizeof(header);
            header.PresentationTime.Numerator = 1;
            header.PresentationTime.Denominator = 1;
            header.FrameExtent = static_cast<ULONG>(data.size());
            // A write offers the whole buffer as valid data. A read starts with none and the pin
            // fills in how much it delivered.
            header.DataUsed = read ? 0 : static_cast<ULONG>(data.size());
            header.Data = data.data();
            // Cleared before the request goes out: the stream can complete it before
            // DeviceIoControl returns, and a reset after that would wipe the signal and leave Wait
            // to time out.
            ResetEvent(overlapped.hEvent);
            const BOOL ok = DeviceIoControl(pin, read ? IOCTL_KS_READ_STREAM : IOCTL_KS_WRITE_STREAM, nullptr, 0, &header,
                                            sizeof(header), nullptr, &overlapped);
            // A request that ended at once counts as not taken, whatever its result. On false the
            // last error is still the request's own, and callers read it straight after.
            return !ok && GetLastError() == ERROR_IO_PENDING;
        }

        // Waits for the packet: its result (ERROR_SUCCESS, or the error it completed with).
        DWORD Wait()
        {
            // The offset keeps two cases apart: a stalled pin completes its packet with
            // ERROR_TIMEOUT itself, 1460, while a packet that did not complete in time gives
            // 101460.
            if (WaitForSingleObject(overlapped.hEvent, Waits::kDefaultMs) != WAIT_OBJECT_0)
                return ERROR_TIMEOUT + 100000;  // not completed at all
            return OverlappedIoError(&overlapped);
        }
    };

    // A stereo 16-bit sine of frames frames.
    std::vector<BYTE> Sine(size_t frames, double hz, double rate)
    {
        std::vector<BYTE> bytes(frames * 4);
        for (size_t i = 0; i < frames; ++i)
        {
            // The right channel is the left one inverted and halved, so 12000 on the left goes
            // with -6000 on the right. Swapped or doubled channels then show in a byte comparison.
            const auto left = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
            const auto right = static_cast<int16_t>(-left / 2);
            std::memcpy(&bytes[i * 4], &left, 2);
            std::memcpy(&bytes[i * 4 + 2], &right, 2);
        }
        return bytes;
    }

    // Streams audio through a render pin in packets of packetBytes, three packets with two in
    // flight, as the WDM device does; answers the error a packet completed with, if any.
    DWORD Play(HANDLE pin, const std::vector<BYTE>& audio, size_t packetBytes)
    {
        std::vector<std::unique_ptr<SPacket>> packets;
        for (int i = 0; i < 3; ++i)
            packets.push_back(std::make_unique<SPacket>(packetBytes));
        // Whole packets only: bytes past the last full packet are not played. The 76800 bytes of
        // 19200 frames make 40 packets of 1920.
        const size_t count = audio.size() / packetBytes;
        // Packet n goes into slot n % 3 and overwrites it, so packet n - 3 must have completed.
        // The loop below sees to that: it submits packet done + 2 after waiting for done, and that
        // slot last held done - 1.
        auto submit = [&](size_t n) {
            SPacket& packet = *packets[n % 3];
            std::memcpy(packet.data.data(), audio.data() + n * packetBytes, packetBytes);
            return packet.Submit(pin, false);
        };
        if (SetState(pin, KSSTATE_ACQUIRE) || SetState(pin, KSSTATE_PAUSE))
            return ERROR_GEN_FAILURE;
        size_t next = 0;
        // Two packets are queued while the pin is paused, so the stream has data when it starts to
        // run. The second condition covers audio of one packet or none.
        while (next < 2 && next < count)
        {
            if (!submit(next++))
                return GetLastError();
        }
        if (SetState(pin, KSSTATE_RUN))
            return ERROR_GEN_FAILURE;
        // Packets are waited for in the order they were queued, and one goes in for each that
        // comes out: after packet 0 packet 2 is queued, after packet 1 packet 3, in slot 0 again.
        // The last two rounds queue nothing and drain what is left.
        for (size_t done = 0; done < count; ++done)
        {
            const DWORD result = packets[done % 3]->Wait();
            if (result != ERROR_SUCCESS)
                return result;
            if (next < count && !submit(next++))
                return GetLastError();
        }
        return ERROR_SUCCESS;
    }
}

TEST_F(KsAlsaTest, ListsThePcmsByCategoryWithTheirProperties)
{
    HDEVINFO audio = Api().getClassDevs(&KSCATEGORY_AUDIO, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(INVALID_HANDLE_VALUE, audio);
    std::vector<std::u16string> paths;
    bool fileSeen = false;
    // The list has no count: the index grows until the call fails, and that failure must be
    // ERROR_NO_MORE_ITEMS, so an enumeration broken off by another error does not pass for a short
    // list.
    for (DWORD i = 0;; ++i)
    {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof(data);
        if (!Api().enumInterfaces(audio, nullptr, &KSCATEGORY_AUDIO, i, &data))
        {
            EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), GetLastError());
            break;
        }
        alignas(8) BYTE buffer[526] = {};
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
        // cbSize is the fixed part of the record, a DWORD and one WCHAR (4 + 2 bytes), not the
        // size of the buffer, which getDetail is told separately.
        detail->cbSize = 6;
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(Api().getDetail(audio, &data, detail, sizeof(buffer), nullptr, &info));
        paths.push_back(detail->DevicePath);

        SP_DEVICE_INTERFACE_DATA alias{};
        alias.cbSize = sizeof(alias);
        // Every PCM listed under audio must also have an active interface in the render category,
        // so each one in the test configuration has to be able to play.
        EXPECT_TRUE(Api().getAlias(audio, &data, &KSCATEGORY_RENDER, &alias));
        EXPECT_EQ(static_cast<DWORD>(SPINT_ACTIVE), alias.Flags);

        std::string name;
        // Turns the path back into the PCM's name, the reverse of KsAlsaInterfacePath; each listed
        // path has to survive this.
        ASSERT_TRUE(KsAlsaPcmNameOf(detail->DevicePath, &name));
        if (name == "morvane_file")
        {
            // Noted because the checks below run for this one PCM alone: were it not listed, they
            // would be skipped without a word.
            fileSeen = true;
            WCHAR text[256] = {};
            DWORD type = 0;
            ASSERT_TRUE(Api().getProperty(audio, &info, SPDRP_HARDWAREID, &type, reinterpret_cast<BYTE*>(text), sizeof(text), nullptr));
            EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
            // The value is a list of strings, but the conversion stops at the first zero, so the
            // first string is what gets compared.
            EXPECT_EQ(u"morvane_file", std::u16string(text));
            ASSERT_TRUE(Api().getProperty(audio, &info, SPDRP_DEVICEDESC, &type, reinterpret_cast<BYTE*>(text), sizeof(text), nullptr));
            EXPECT_EQ(u"Test file PCM", std::u16string(text));
            DWORD needed = 0;
            // Without a buffer the call fails and reports ERROR_INSUFFICIENT_BUFFER. A filter's
            // property answers the same kind of question with ERROR_MORE_DATA.
            EXPECT_FALSE(Api().getProperty(audio, &info, SPDRP_DRIVER, &type, nullptr, 0, &needed));
            EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
            ASSERT_TRUE(Api().getProperty(audio, &info, SPDRP_DRIVER, &type, reinterpret_cast<BYTE*>(text), sizeof(text), nullptr));
            // The driver property is not a full path but the part below the Class key. It is
            // copied into the string here, before text is used again for the value read from that
            // key.
            const std::u16string driverKey = u"SYSTEM\\CurrentControlSet\\Control\\Class\\" + std::u16string(text);
            HKEY key = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, driverKey.c_str(), 0, KEY_READ, &key));
            DWORD cb = sizeof(text);
            EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, u"Driver", nullptr, &type, reinterpret_cast<BYTE*>(text), &cb));
            EXPECT_EQ(u"FILE", std::u16string(text));
            RegCloseKey(key);

            HKEY interfaceKey = Api().openKey(audio, &data, 0, KEY_READ);
            // This call tells failure by INVALID_HANDLE_VALUE, not by a null key.
            ASSERT_NE(reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE), interfaceKey);
            // The query replaced cb with the size of the value it read, so the full size of the
            // buffer has to be put back before the next one.
            cb = sizeof(text);
            EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(interfaceKey, u"FriendlyName", nullptr, &type, reinterpret_cast<BYTE*>(text), &cb));
            EXPECT_EQ(u"Test file PCM (morvane_file)", std::u16string(text));
            RegCloseKey(interfaceKey);
        }
    }
    EXPECT_TRUE(fileSeen);
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(KsAlsaInterfacePath("default"), paths.front());
    EXPECT_TRUE(Api().destroy(audio));
    // The first call ended the list, so a second one on the same handle must be refused.
    EXPECT_FALSE(Api().destroy(audio));

    // The render category holds only what plays; a category of nothing audio has nothing.
    HDEVINFO other = Api().getClassDevs(&GUID_DEVCLASS_MEDIA, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    // Even index 0 fails: the set holds no interface of this class.
    EXPECT_FALSE(Api().enumInterfaces(other, nullptr, &GUID_DEVCLASS_MEDIA, 0, &data));
    Api().destroy(other);
}

TEST_F(KsAlsaTest, AFilterAnswersItsPinPropertiesAndRefusesWhatItCannotStream)
{
    HANDLE filter = OpenFilter("morvane_file");
    ASSERT_NE(INVALID_HANDLE_VALUE, filter);
    ULONG count = 0;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), PinProperty(filter, 0, KSPROPERTY_PIN_CTYPES, &count, sizeof(count)));
    EXPECT_EQ(2u, count);
    ULONG value = 0;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), PinProperty(filter, 0, KSPROPERTY_PIN_DATAFLOW, &value, sizeof(value)));
    // The direction is seen from the filter: data flows into pin 0, which plays, and out of pin 1,
    // which records.
    EXPECT_EQ(static_cast<ULONG>(KSPIN_DATAFLOW_IN), value);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), PinProperty(filter, 1, KSPROPERTY_PIN_DATAFLOW, &value, sizeof(value)));
    EXPECT_EQ(static_cast<ULONG>(KSPIN_DATAFLOW_OUT), value);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), PinProperty(filter, 1, KSPROPERTY_PIN_COMMUNICATION, &value, sizeof(value)));
    EXPECT_EQ(static_cast<ULONG>(KSPIN_COMMUNICATION_SINK), value);

    // A size query (no output) answers the size needed.
    DWORD needed = 0;
    EXPECT_EQ(static_cast<DWORD>(ERROR_MORE_DATA), PinProperty(filter, 0, KSPROPERTY_PIN_DATARANGES, nullptr, 0, &needed));
    // Exactly one range follows the item header: 8 + 88 = 96 bytes.
    ASSERT_EQ(sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE_AUDIO), needed);
    std::vector<BYTE> ranges(needed);
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), PinProperty(filter, 0, KSPROPERTY_PIN_DATARANGES, ranges.data(), needed));
    KSDATARANGE_AUDIO range;
    // Copied out instead of cast in place, since the range begins in the middle of a block of
    // bytes.
    std::memcpy(&range, ranges.data() + sizeof(KSMULTIPLE_ITEM), sizeof(range));
    EXPECT_EQ(88u, range.DataRange.FormatSize);
    EXPECT_EQ(KSDATAFORMAT_TYPE_AUDIO, range.DataRange.MajorFormat);
    EXPECT_EQ(2u, range.MaximumChannels);  // not a card's own device: stereo
    EXPECT_EQ(16u, range.MinimumBitsPerSample);
    EXPECT_EQ(32u, range.MaximumBitsPerSample);
    // Eight bytes have room for the item header but not for the range. A buffer that is too small
    // gets a different error from no buffer at all.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), PinProperty(filter, 0, KSPROPERTY_PIN_DATARANGES, ranges.data(), 8));

    struct SCase
    {
        WAVEFORMATEX wave;
        ULONG pin;
        ULONG interfaceId;
        DWORD error;
    };
    // The refusals differ in one thing each from a format and pin that work: looped streaming, 20
    // bits in 3 bytes (refused although 20 lies within the 16 to 32 bits of the range), and pin 7
    // on a filter with two pins.
    const SCase cases[] = {
        {StereoFormat(48000, 16, 2), 0, KSINTERFACE_STANDARD_STREAMING, ERROR_SUCCESS},
        {StereoFormat(44100, 24, 3), 0, KSINTERFACE_STANDARD_STREAMING, ERROR_SUCCESS},
        {StereoFormat(96000, 24, 4), 1, KSINTERFACE_STANDARD_STREAMING, ERROR_SUCCESS},
        {StereoFormat(48000, 32, 4), 0, KSINTERFACE_STANDARD_STREAMING, ERROR_SUCCESS},
        {StereoFormat(48000, 16, 2), 0, KSINTERFACE_STANDARD_LOOPED_STREAMING, ERROR_NOT_SUPPORTED},
        {StereoFormat(48000, 20, 3), 0, KSINTERFACE_STANDARD_STREAMING, ERROR_BAD_FORMAT},
        {StereoFormat(48000, 16, 2), 7, KSINTERFACE_STANDARD_STREAMING, ERROR_INVALID_PARAMETER},
    };
    for (const SCase& c : cases)
    {
        // Null again for every case, so that a handle found below was made by this case; the
        // refused cases must leave it null or they would be asked for their framing.
        HANDLE pin = nullptr;
        EXPECT_EQ(c.error, CreatePin(filter, c.pin, c.wave, &pin, c.interfaceId)) << c.wave.wBitsPerSample << " bits, pin " << c.pin;
        if (pin)
        {
            KSPROPERTY request{KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, KSPROPERTY_TYPE_GET};
            KSALLOCATOR_FRAMING framing{};
            EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), Property(pin, &request, sizeof(request), &framing, sizeof(framing)));
            EXPECT_GT(framing.FrameSize, 0u);
            // The suggested buffer must hold whole frames. For stereo 24-bit samples in 3 bytes
            // that means a multiple of 6, which a size picked as a power of two would miss.
            EXPECT_EQ(0u, framing.FrameSize % c.wave.nBlockAlign);
            CloseHandle(pin);
        }
    }
    CloseHandle(filter);
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenFilter("no_such_pcm"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(KsAlsaTest, ASinePlayedThroughAPinReachesTheFileExactly)
{
    HANDLE filter = OpenFilter("morvane_file");
    ASSERT_NE(INVALID_HANDLE_VALUE, filter);
    HANDLE pin = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CreatePin(filter, 0, StereoFormat(48000, 16, 2), &pin));
    // A packet holds 997 * 480 / 48000 = 9.97 cycles, so neighbouring packets differ and a lost,
    // repeated or swapped one changes the file. The 19200 frames are 40 packets, 0.4 seconds.
    const std::vector<BYTE> audio = Sine(480 * 40, 997.0, 48000.0);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), Play(pin, audio, 480 * 4));

    // Read before the stop, while the pin is still open. The buffer of 960 frames is two periods
    // of 480.
    const AUDIO_STREAM_STATS stats = Stats(pin);
    EXPECT_EQ(48000u, stats.dwSampleRate);
    EXPECT_EQ(480u, stats.dwPeriodFrames);  // the packet's length
    EXPECT_EQ(960u, stats.dwBufferFrames);
    EXPECT_EQ(0u, stats.dwFailures);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetState(pin, KSSTATE_STOP));
    CloseHandle(pin);
    CloseHandle(filter);

    // The file is read once the pin and the filter are closed, so the PCM is done with it. The
    // sizes are compared first, which also keeps memcmp within both blocks.
    const std::string written = AlsaTestConfig::ReadFile(AlsaTestConfig::FileOutput());
    ASSERT_EQ(audio.size(), written.size());
    EXPECT_EQ(0, std::memcmp(audio.data(), written.data(), audio.size()));
}

// ALSA's "null" PCM (and a "file" PCM over it) takes every frame at once: the pin paces it by
// its own period timer, so half a second of packets takes half a second (less the two periods
// of the device's buffer), never runs away. Real time, bounded generously below only.
TEST_F(KsAlsaTest, APcmThatNeverBlocksPlaysAtItsRate)
{
    for (const char* pcm : {"morvane_rage", "morvane_file"})
    {
        SCOPED_TRACE(pcm);
        HANDLE filter = OpenFilter(pcm);
        ASSERT_NE(INVALID_HANDLE_VALUE, filter);
        HANDLE pin = nullptr;
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CreatePin(filter, 0, StereoFormat(48000, 16, 2), &pin));
        const size_t frames = 480 * 50;
        const std::vector<BYTE> audio = Sine(frames, 997.0, 48000.0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), Play(pin, audio, 480 * 4));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const AUDIO_STREAM_STATS stats = Stats(pin);
        EXPECT_EQ(0u, stats.dwFailures);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetState(pin, KSSTATE_STOP));
        CloseHandle(pin);
        CloseHandle(filter);
        // Play returns when the last packet completes, with up to a buffer of sound still to come.
        // Of the 24000 frames a buffer of 960 leaves 23040, which last 480 ms, so with the 5 ms of
        // slack at least 475 ms must have passed.
        const auto played = std::chrono::microseconds((frames - stats.dwBufferFrames) * 1000000 / 48000);
        EXPECT_GE(elapsed, played - std::chrono::milliseconds(5));
    }
}

// The period timer of a PCM that never blocks reads the platform's clock: on the test's manual
// clock, moved a packet's time at a time, ten seconds of the clock play ten seconds of packets,
// never more than the device's buffer ahead of the clock and never behind it by more than a
// packet; a standing clock plays nothing more than the buffer.
TEST_F(KsAlsaTest, TenSecondsOfTheClockPlayTenSecondsOnAPcmThatNeverBlocks)
{
    // Ten seconds take 1000 packets of 480 frames. The 40 more keep the player supplied while it
    // runs ahead by the buffer and through the check with the standing clock.
    constexpr size_t kRate = 48000, kPacketFrames = 480, kPackets = 10 * kRate / kPacketFrames + 40;
    // Made before the filter and the pin, so that the stream is on this clock from its start.
    ManualClock clock;
    HANDLE filter = OpenFilter("morvane_rage");
    ASSERT_NE(INVALID_HANDLE_VALUE, filter);
    HANDLE pin = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CreatePin(filter, 0, StereoFormat(kRate, 16, 2), &pin));
    const std::vector<BYTE> audio = Sine(kPacketFrames, 997.0, kRate);
    // Shared by two threads: the player writes completed and result, the test's thread writes
    // stop.
    std::atomic<size_t> completed{0};
    std::atomic<bool> stop{false};
    std::atomic<DWORD> result{ERROR_SUCCESS};
    // The packets outlive the player: the pin's stop completes those still queued.
    std::vector<std::unique_ptr<SPacket>> packets;
    for (int i = 0; i < 3; ++i)
    {
        // All packets carry the same 480 frames and are not refilled: here the count of packets
        // matters, not the sound.
        packets.push_back(std::make_unique<SPacket>(audio.size()));
        std::memcpy(packets.back()->data.data(), audio.data(), audio.size());
    }
    std::thread player([&] {
        if (SetState(pin, KSSTATE_ACQUIRE) || SetState(pin, KSSTATE_PAUSE) || !packets[0]->Submit(pin, false) ||
            !packets[1]->Submit(pin, false) || SetState(pin, KSSTATE_RUN))
        {
            result = ERROR_GEN_FAILURE;
            return;
        }
        // Two packets stay in flight: after waiting for packet 0 the player queues 2, after 1 it
        // queues 0 again.
        for (size_t done = 0; done < kPackets && !stop; ++done)
        {
            if ((result = packets[done % 3]->Wait()) != ERROR_SUCCESS)
                return;
            completed = done + 1;
            if (!packets[(done + 2) % 3]->Submit(pin, false))
                return;
        }
    });
    // However the test ends, the player ends first: the clock is moved past every wait of its.
    struct CEnd
    {
        // Runs f when the test is left, also by a failed ASSERT. It is declared after the thread
        // and so destroyed before it; a std::thread that is destroyed without being joined ends
        // the whole process.
        std::function<void()> f;
        ~CEnd() { f(); }
    } end{[&] {
        // The order matters: stop is set first, so the player leaves its loop once the clock's
        // jump has released it from a wait. Joining before the clock moves could block for good,
        // as nothing else advances it.
        stop = true;
        clock.AdvanceBy(std::chrono::milliseconds(Waits::kDefaultMs + 1000));
        player.join();
    }};
    // The clock has not moved yet, so this first packet completes by being taken into the device's
    // empty buffer. A failed start ends the wait too and is told by the next check.
    ASSERT_TRUE(Waits::Until([&] { return completed > 0 || result != ERROR_SUCCESS; }));
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), result.load());
    const size_t buffer = Stats(pin).dwBufferFrames;
    ASSERT_GT(buffer, 0u);
    // What completed before the clock first moved is the baseline: played frames are counted from
    // here, so they can be compared with the clock's.
    const size_t startFrames = completed * kPacketFrames;
    size_t clockFrames = 0, mostAhead = 0;
    while (clockFrames < 10 * kRate && !HasFatalFailure())
    {
        // 10 ms at 48000 Hz is 480 frames, one packet, which is what clockFrames grows by.
        clock.AdvanceBy(std::chrono::milliseconds(10));
        clockFrames += kPacketFrames;
        // The wait is in real time, up to ten seconds, for the stream to come within one packet of
        // the clock: at 4800 frames of the clock, 4320 must have been played.
        EXPECT_TRUE(Waits::Until([&] { return completed * kPacketFrames - startFrames + kPacketFrames >= clockFrames; }, 10000))
            << completed * kPacketFrames - startFrames << " frames played at " << clockFrames << " frames of the clock";
        // One reading of the count: the stream's thread moves it on between two readings.
        const size_t playedNow = completed * kPacketFrames - startFrames;
        // The inner min keeps the unsigned difference from wrapping when the stream is behind.
        // With the clock at 4800, 4320 played gives 0 and 5760 played gives 960.
        mostAhead = std::max(mostAhead, playedNow - std::min(clockFrames, playedNow));
    }
    const size_t played = completed * kPacketFrames - startFrames;
    // A standing clock plays nothing more than the device's buffer: a third of a second of real
    // time, in which a stream paced by the system's clock would play sixteen packets more, is
    // waited for (or the packets beyond the buffer, which end the wait at once).
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // The result of the wait is dropped, since running out of time is the good outcome here; the
    // next line judges the count. With a buffer of 960 frames, 960 + 480 = 1440 more are allowed,
    // three packets.
    Waits::Until([&] { return completed * kPacketFrames - startFrames > played + buffer + kPacketFrames || std::chrono::steady_clock::now() >= realEnd; });
    EXPECT_LE(completed * kPacketFrames - startFrames, played + buffer + kPacketFrames) << "played on while the clock stood";
    // Called by hand, because the player has to be finished before the pin is stopped under it.
    // Then f is emptied: the destructor calls it again, and joining a thread twice throws.
    end.f();
    end.f = [] {};
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetState(pin, KSSTATE_STOP));
    EXPECT_EQ(0u, Stats(pin).dwFailures);
    CloseHandle(pin);
    CloseHandle(filter);
    EXPECT_GE(played + kPacketFrames, 10 * kRate);
    // With a buffer of 960 frames the count must lie between 479520 and 481440, one packet short
    // of ten seconds and a buffer and a packet over.
    EXPECT_LE(played, 10 * kRate + buffer + kPacketFrames) << "a buffer of " << buffer << " frames";
    EXPECT_LE(mostAhead, buffer + kPacketFrames) << "ran ahead of the clock";
}

TEST_F(KsAlsaTest, CapturedPacketsHoldTheInputFileInOrder)
{
    // A ramp as the input, long enough for every packet read.
    const size_t frames = 256 * 12;
    std::string input(frames * 4, '\0');
    for (size_t i = 0; i < frames * 2; ++i)
    {
        // The ramp goes from -20000 up to 6143 * 7 - 20000 = 23001, which fits in 16 bits, so no
        // value comes twice: a sample that is lost, repeated or out of place shows in the
        // comparison.
        const auto sample = static_cast<int16_t>(i * 7 - 20000);
        std::memcpy(&input[i * 2], &sample, 2);
    }
    // Written before the pin is made, so that the PCM finds the new input when it is opened.
    AlsaTestConfig::WriteFile(AlsaTestConfig::FileInput(), input);

    HANDLE filter = OpenFilter("morvane_file");
    ASSERT_NE(INVALID_HANDLE_VALUE, filter);
    HANDLE pin = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CreatePin(filter, 1, StereoFormat(44100, 16, 2), &pin));
    std::vector<std::unique_ptr<SPacket>> packets;
    for (int i = 0; i < 3; ++i)
        packets.push_back(std::make_unique<SPacket>(256 * 4));
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetState(pin, KSSTATE_ACQUIRE));
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetState(pin, KSSTATE_PAUSE));
    // Two reads are queued before the stream runs, so the first frames recorded have a packet to
    // go to.
    ASSERT_TRUE(packets[0]->Submit(pin, true));
    ASSERT_TRUE(packets[1]->Submit(pin, true));
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetState(pin, KSSTATE_RUN));
    std::string captured;
    // Ten packets are checked, but the last two rounds queue reads that are not waited for. That
    // makes twelve requests of 256 frames, just what the input holds.
    for (size_t n = 0; n < 10; ++n)
    {
        SPacket& packet = *packets[n % 3];
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), packet.Wait()) << "packet " << n;
        ASSERT_EQ(256u * 4, packet.header.DataUsed);
        // The data is copied out now because the next round hands this packet back to the pin:
        // packet 0, read in round 0, is queued again in round 1.
        captured.append(reinterpret_cast<const char*>(packet.data.data()), packet.header.DataUsed);
        ASSERT_TRUE(packets[(n + 2) % 3]->Submit(pin, true));
    }
    SetState(pin, KSSTATE_STOP);
    CloseHandle(pin);
    CloseHandle(filter);
    // Only the 10240 bytes captured are compared, with the same length from the start of the
    // input.
    EXPECT_EQ(input.substr(0, captured.size()), captured);
}

TEST_F(KsAlsaTest, ABusyPcmRefusesThePinAndAFailingOneFailsItsPackets)
{
    HANDLE filter = OpenFilter("morvane_fault");
    ASSERT_NE(INVALID_HANDLE_VALUE, filter);
    const WAVEFORMATEX wave = StereoFormat(48000, 16, 2);
    HANDLE pin = nullptr;
    // The fault is set with the filter already open: the PCM refuses its own opening, and that has
    // to come back as the error of the pin's creation.
    AlsaTestConfig::SetFault("busy");
    EXPECT_EQ(static_cast<DWORD>(ERROR_BUSY), CreatePin(filter, 0, wave, &pin));
    EXPECT_EQ(nullptr, pin);
    AlsaTestConfig::SetFault("");

    struct SCase
    {
        const char* fault;
        DWORD error;
    };
    // The two faults reach the pin in different ways: nodev makes a transfer return an error,
    // while stall returns none and has to be noticed by the lack of progress.
    const SCase cases[] = {{"nodev", ERROR_DEVICE_NOT_CONNECTED}, {"stall", ERROR_TIMEOUT}};
    for (const SCase& c : cases)
    {
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CreatePin(filter, 0, wave, &pin)) << c.fault;
        SPacket first(256 * 4);
        SPacket second(256 * 4);
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetState(pin, KSSTATE_RUN));
        ASSERT_TRUE(first.Submit(pin, false));
        // A packet that succeeds first shows that the stream was running, so the error after this
        // comes from the fault and not from the start.
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), first.Wait()) << c.fault;
        AlsaTestConfig::SetFault(c.fault);
        // Packets until one fails (the device may take one or two more before it notices).
        DWORD result = ERROR_SUCCESS;
        // One packet at a time, the two in turn, and at most eight, so that a pin that missed the
        // fault fails the check below and does not loop forever.
        for (int i = 0; i < 8 && result == ERROR_SUCCESS; ++i)
        {
            SPacket& packet = i % 2 ? first : second;
            // The failure can show in two places: the packet is taken and completes with the
            // error, or the pin has already failed and refuses it. Either way result gets the same
            // code.
            if (!packet.Submit(pin, false))
                result = GetLastError();
            else
                result = packet.Wait();
        }
        EXPECT_EQ(c.error, result) << c.fault;
        // A failed pin fails every later request at once.
        EXPECT_FALSE(first.Submit(pin, false));
        EXPECT_EQ(c.error, GetLastError()) << c.fault;
        const AUDIO_STREAM_STATS stats = Stats(pin);
        // Still one, although a request was refused after the failure: the count is of failures of
        // the stream, not of requests turned away.
        EXPECT_EQ(1u, stats.dwFailures) << c.fault;
        EXPECT_EQ(c.error, stats.dwLastError) << c.fault;
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetState(pin, KSSTATE_STOP));
        CloseHandle(pin);
        // Cleared before the next case, whose pin has to open and play a packet without a fault.
        AlsaTestConfig::SetFault("");
    }
    CloseHandle(filter);
}

TEST_F(KsAlsaTest, ResetAndCloseFinishQueuedPacketsAsCancelled)
{
    HANDLE filter = OpenFilter("morvane_file");
    ASSERT_NE(INVALID_HANDLE_VALUE, filter);
    HANDLE pin = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CreatePin(filter, 0, StereoFormat(48000, 16, 2), &pin));
    std::vector<std::unique_ptr<SPacket>> packets;
    for (int i = 0; i < 3; ++i)
        packets.push_back(std::make_unique<SPacket>(512 * 4));

    // A stopped pin takes no request.
    EXPECT_FALSE(packets[0]->Submit(pin, false));
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetState(pin, KSSTATE_PAUSE));
    for (auto& packet : packets)
        ASSERT_TRUE(packet->Submit(pin, false));  // paused: they wait
    // A timeout of zero just looks at the event: the packet is still queued and has not completed.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(packets[0]->overlapped.hEvent, 0));
    ULONG reset = KSRESET_BEGIN;
    // Begin and end are a pair of requests without an OVERLAPPED, so each is finished when it
    // returns. The packets' results are looked at after both.
    ASSERT_TRUE(DeviceIoControl(pin, IOCTL_KS_RESET_STATE, &reset, sizeof(reset), nullptr, 0, nullptr, nullptr));
    reset = KSRESET_END;
    ASSERT_TRUE(DeviceIoControl(pin, IOCTL_KS_RESET_STATE, &reset, sizeof(reset), nullptr, 0, nullptr, nullptr));
    for (auto& packet : packets)
        EXPECT_EQ(static_cast<DWORD>(ERROR_OPERATION_ABORTED), packet->Wait());

    // The same packets are accepted again with no change of state in between: the reset emptied
    // the queue but left the pin paused.
    for (auto& packet : packets)
        ASSERT_TRUE(packet->Submit(pin, false));
    CloseHandle(pin);  // returns once the pin has let go of every packet
    // The results are read without waiting, unlike after the reset: a packet still pending when
    // CloseHandle returned would show here as something other than aborted.
    for (auto& packet : packets)
        EXPECT_EQ(static_cast<DWORD>(ERROR_OPERATION_ABORTED), OverlappedIoError(&packet->overlapped));
    CloseHandle(filter);
}

TEST_F(KsAlsaTest, TheMonitorLogsFailuresOffTheStreamThread)
{
    // Static, because a sink without captures cannot reach a local variable. It keeps its contents
    // if the test is run again in the same process, hence the clear.
    static std::vector<std::string> lines;
    lines.clear();
    SetAudioStreamLogSink([](const char* line) { lines.emplace_back(line); });
    HANDLE filter = OpenFilter("morvane_fault");
    ASSERT_NE(INVALID_HANDLE_VALUE, filter);
    HANDLE pin = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CreatePin(filter, 0, StereoFormat(48000, 16, 2), &pin));
    SPacket packet(256 * 4);
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetState(pin, KSSTATE_RUN));
    // The stream is already set to run but has been given no data, so the very first packet meets
    // the fault; it is still taken, and fails when it completes.
    AlsaTestConfig::SetFault("nodev");
    ASSERT_TRUE(packet.Submit(pin, false));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), packet.Wait());
    FlushAudioStreamLog();
    FlushAudioStreamLog();  // nothing new: nothing more is logged
    CloseHandle(pin);
    CloseHandle(filter);
    // The sink is taken out before the lines are walked, so that nothing is added to the vector
    // meanwhile.
    SetAudioStreamLogSink(nullptr);
    // The device takes every frame at once, so idle moments count as xruns too: only the
    // lines that tell the failure matter here.
    int failures = 0;
    for (const std::string& line : lines)
    {
        EXPECT_NE(std::string::npos, line.find("render morvane_fault")) << line;
        // The line counts the failures since the one before it. The single failure must therefore
        // show up once over both flushes: a total of two would mean it was told again.
        failures += line.find(" and 1 failure(s) since") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1, failures);
}
