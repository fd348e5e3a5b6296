// DirectSound over ALSA, driven as the DirectSound device drives it: a looping play buffer of
// two halves with a notification at the end of each, a worker that refills the half that does
// not hold the write cursor and reads the other half of a capture buffer; the samples checked
// where ALSA's "file" PCM puts them and takes them from.

#include "AlsaTestConfig.h"
#include "DSound.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    class DirectSoundTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            AlsaTestConfig::Install();
        }
        void TearDown() override
        {
            // Done here and not at the end of a test, so that a test left early by a failed ASSERT
            // does not pass its fault on.
            AlsaTestConfig::SetFault("");
        }
    };

    struct SDevice
    {
        std::u16string description;
        std::u16string module;
        // False for the primary entry, which is enumerated with a null GUID; guid then holds
        // GUID_NULL.
        bool hasGuid;
        GUID guid;
    };

    std::vector<SDevice> Devices(bool capture)
    {
        std::vector<SDevice> devices;
        // A lambda without captures converts to the plain function pointer DirectSound takes, so
        // the vector travels through the context pointer. The strings are copied during the call,
        // and TRUE asks for the next device.
        auto callback = [](LPGUID guid, LPCWSTR description, LPCWSTR module, LPVOID context) -> BOOL {
            static_cast<std::vector<SDevice>*>(context)->push_back({description, module, guid != nullptr, guid ? *guid : GUID_NULL});
            return TRUE;
        };
        EXPECT_EQ(DS_OK, capture ? DirectSoundCaptureEnumerate(callback, &devices) : DirectSoundEnumerate(callback, &devices));
        return devices;
    }

    WAVEFORMATEX Format16(DWORD rate)
    {
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = 2;
        wave.nSamplesPerSec = rate;
        wave.wBitsPerSample = 16;
        // Two channels of two bytes make a frame of 4 bytes, so 44100 Hz gives 176400 bytes per
        // second.
        wave.nBlockAlign = 4;
        wave.nAvgBytesPerSec = rate * 4;
        return wave;
    }

    std::string BufferSine(size_t frames, double hz, double rate)
    {
        std::string bytes(frames * 4, '\0');
        for (size_t i = 0; i < frames; ++i)
        {
            // The phase comes from the frame's index in the whole signal, so the sine runs on
            // without a jump where one half meets the next. The right channel is a third of the
            // left, 3000 against a peak of 9000, which makes swapped channels or a shift by one
            // sample show up.
            const auto left = static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
            const auto right = static_cast<int16_t>(left / 3);
            std::memcpy(&bytes[i * 4], &left, 2);
            std::memcpy(&bytes[i * 4 + 2], &right, 2);
        }
        return bytes;
    }

    // The play side of the DirectSound device: a buffer of two halves with a notification at
    // the end of each, zeroed and played looping.
    struct SPlayer
    {
        IDirectSound* device = nullptr;
        IDirectSoundBuffer* buffer = nullptr;
        // Auto reset and shared by both notification positions: a wait says that a half has ended
        // but not which, so the worker asks HalfToFill.
        HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        // The size of one half in bytes, not frames. It stays 0 until Open sets it, and HalfToFill
        // divides by it, so Open comes first.
        DWORD half = 0;

        // Returns at the first failing step. What was obtained up to then stays in the members,
        // and the destructor releases it.
        HRESULT Open(const GUID* guid, DWORD rate, DWORD periodFrames)
        {
            HRESULT hr = DirectSoundCreate(guid, &device, nullptr);
            if (FAILED(hr))
                return hr;
            // Needed before CreateSoundBuffer, which answers DSERR_PRIOLEVELNEEDED as long as no
            // level is set.
            hr = device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
            if (FAILED(hr))
                return hr;
            WAVEFORMATEX wave = Format16(rate);
            // For 441 frames this is 441 * 4 = 1764 bytes, which makes a buffer of 3528 bytes.
            half = periodFrames * wave.nBlockAlign;
            DSBUFFERDESC desc{};
            desc.dwSize = sizeof(desc);
            desc.dwFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS;
            desc.dwBufferBytes = half * 2;
            desc.lpwfxFormat = &wave;
            hr = device->CreateSoundBuffer(&desc, &buffer, nullptr);
            if (FAILED(hr))
                return hr;
            IDirectSoundNotify* notify = nullptr;
            hr = buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify));
            if (FAILED(hr))
                return hr;
            // The offsets name the last byte of each half, 1763 and 3527 for halves of 1764 bytes.
            // They must lie inside the buffer, so the end of the second half cannot be given as
            // 3528.
            DSBPOSITIONNOTIFY positions[2] = {{half - 1, event}, {2 * half - 1, event}};
            hr = notify->SetNotificationPositions(2, positions);
            notify->Release();
            return hr;
        }

        HRESULT Play()
        {
            void* p1 = nullptr;
            void* p2 = nullptr;
            DWORD n1 = 0;
            DWORD n2 = 0;
            // DSBLOCK_ENTIREBUFFER sets the offset and size arguments aside. Starting at 0 the
            // buffer does not wrap, so the first part covers it whole and is the one to clear.
            HRESULT hr = buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
            if (FAILED(hr))
                return hr;
            // Zero is silence for 16-bit samples. The halves that play before the worker's first
            // refill are therefore silent, and the tests count on that.
            std::memset(p1, 0, n1);
            buffer->Unlock(p1, n1, p2, n2);
            return buffer->Play(0, 0, DSBPLAY_LOOPING);
        }

        // The half that does not hold the write cursor.
        DWORD HalfToFill()
        {
            DWORD play = 0;
            DWORD write = 0;
            buffer->GetCurrentPosition(&play, &write);
            // This is 1 + write / half in whole numbers. With halves of 1764 bytes, a write cursor
            // at 0 gives 1; at 2000 it gives 3764 / 1764 = 2, which wraps to 0.
            const DWORD index = (half + write) / half;
            return index == 2 ? 0 : index;
        }

        ~SPlayer()
        {
            // The buffer goes before the device that made it, and the event last, since the buffer
            // signals it. Both pointers may be null after a failed Open.
            if (buffer)
                buffer->Release();
            if (device)
                device->Release();
            CloseHandle(event);
        }
    };

    std::string FileOutput()
    {
        return AlsaTestConfig::ReadFile(AlsaTestConfig::FileOutput());
    }
}

TEST_F(DirectSoundTest, EnumeratesThePrimaryEntryThenThePcmsUnderLastingGuids)
{
    const std::vector<SDevice> outputs = Devices(false);
    // The least there can be: the primary entry, the default PCM and the file PCM.
    ASSERT_GE(outputs.size(), 3u);
    EXPECT_FALSE(outputs[0].hasGuid);
    EXPECT_EQ(u"Primary Sound Driver", outputs[0].description);
    EXPECT_EQ(u"Test default output (default)", outputs[1].description);
    bool fileSeen = false;
    for (const SDevice& device : outputs)
    {
        if (device.description == u"Test file PCM (morvane_file)")
        {
            fileSeen = true;
            EXPECT_EQ(DirectSoundGuidOf("morvane_file"), device.guid);
            EXPECT_EQ(u"morvane_file", device.module);
        }
    }
    EXPECT_TRUE(fileSeen);
    const std::vector<SDevice> inputs = Devices(true);
    ASSERT_GE(inputs.size(), 2u);
    EXPECT_FALSE(inputs[0].hasGuid);

    // A GUID is made from the name alone: the same on every run, different for every name.
    WCHAR text[40];
    // The text form of a GUID has 38 characters with its braces, 39 with the terminator, so 40 is
    // enough.
    StringFromGUID2(DirectSoundGuidOf("morvane_file"), text, 40);
    // The literal pins the way a GUID is derived from a name. A change there would give devices
    // new GUIDs, and a GUID kept from an earlier run would no longer find its device.
    EXPECT_EQ(std::u16string(u"{CA3FEEE1-A791-5B88-AE18-AFD41D17A1C4}"), std::u16string(text));
    EXPECT_NE(DirectSoundGuidOf("morvane_file"), DirectSoundGuidOf("morvane_fault"));

    IDirectSound* device = nullptr;
    // A well-formed GUID that belongs to no listed PCM. The failed call must also leave the device
    // pointer null.
    const GUID unknown = DirectSoundGuidOf("no such pcm");
    EXPECT_EQ(DSERR_NODRIVER, DirectSoundCreate(&unknown, &device, nullptr));
    EXPECT_EQ(nullptr, device);
}

TEST_F(DirectSoundTest, ASinePlayedHalfByHalfReachesTheFileExactly)
{
    const GUID guid = DirectSoundGuidOf("morvane_file");
    SPlayer player;
    // 441 frames at 44100 Hz last 10 ms, so the thirty halves below take about 0.3 seconds.
    ASSERT_EQ(DS_OK, player.Open(&guid, 44100, 441));
    ASSERT_EQ(DS_OK, player.Play());
    DWORD status = 0;
    player.buffer->GetStatus(&status);
    EXPECT_EQ(static_cast<DWORD>(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), status);

    const size_t halves = 30;
    const std::string audio = BufferSine(441 * halves, 440.0, 44100.0);
    for (size_t n = 0; n < halves; ++n)
    {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(player.event, Waits::kDefaultMs)) << "half " << n;
        const DWORD index = player.HalfToFill();
        // The first notification comes at the end of half 0, with the write cursor in half 1, so
        // half 0 is filled first. A worker that came a half too late would find the same index
        // twice.
        EXPECT_EQ(n % 2, index) << "half " << n;  // halves alternate, none is skipped
        void* p1 = nullptr;
        DWORD n1 = 0;
        // A single half starting on its own boundary does not wrap, so there is no second part to
        // ask for.
        ASSERT_EQ(DS_OK, player.buffer->Lock(index * player.half, player.half, &p1, &n1, nullptr, nullptr, 0));
        ASSERT_EQ(player.half, n1);
        std::memcpy(p1, audio.data() + n * player.half, player.half);
        ASSERT_EQ(DS_OK, player.buffer->Unlock(p1, n1, nullptr, 0));
    }
    ASSERT_EQ(DS_OK, player.buffer->Stop());
    player.buffer->GetStatus(&status);
    EXPECT_EQ(0u, status);

    AUDIO_STREAM_STATS stats{};
    stats.cbSize = sizeof(stats);
    IAudioStreamStats* health = nullptr;
    ASSERT_EQ(S_OK, player.buffer->QueryInterface(IID_IAudioStreamStats, reinterpret_cast<void**>(&health)));
    EXPECT_EQ(S_OK, health->GetStreamStats(&stats));
    health->Release();
    // The period follows from the buffer: half of it, the 441 frames given to Open.
    EXPECT_EQ(441u, stats.dwPeriodFrames);
    EXPECT_EQ(0u, stats.dwFailures);
    player.buffer->Release();
    // Set to null because the destructor would otherwise release the buffer a second time.
    player.buffer = nullptr;

    // Two silent halves first (the zeroed buffer), then the sine half by half, as far as the
    // stop let it go.
    const std::string written = FileOutput();
    // Two silent halves and at least 28 of the 30 sine halves: 30 * 1764 = 52920 bytes. The last
    // two may still have been waiting when Stop cut them off.
    ASSERT_GE(written.size(), (2 + halves - 2) * player.half);
    EXPECT_EQ(std::string(2 * player.half, '\0'), written.substr(0, 2 * player.half));
    const std::string played = written.substr(2 * player.half);
    // Compares as much of the sine as was written, byte for byte. Anything written beyond the
    // sine's end would make the two lengths differ and fail.
    EXPECT_EQ(audio.substr(0, played.size()), played);
}

// ALSA's "null" PCM takes every frame at once: the play buffer paces it by its own period
// timer, so the halves come back at the buffer's rate and never run away. Real time, bounded
// generously below only.
TEST_F(DirectSoundTest, APcmThatNeverBlocksPlaysAtItsRate)
{
    const GUID guid = DirectSoundGuidOf("morvane_rage");
    SPlayer player;
    ASSERT_EQ(DS_OK, player.Open(&guid, 44100, 441));
    // Taken before Play, so that starting the stream counts towards the elapsed time and cannot
    // make the lower bound fail.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(DS_OK, player.Play());
    const size_t halves = 50;
    for (size_t n = 0; n < halves; ++n)
    {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(player.event, Waits::kDefaultMs)) << "half " << n;
        void* p1 = nullptr;
        DWORD n1 = 0;
        const DWORD index = player.HalfToFill();
        ASSERT_EQ(DS_OK, player.buffer->Lock(index * player.half, player.half, &p1, &n1, nullptr, nullptr, 0));
        // The content does not matter here; the refill only keeps the worker's usual steps in the
        // loop.
        std::memset(p1, 0, n1);
        ASSERT_EQ(DS_OK, player.buffer->Unlock(p1, n1, nullptr, 0));
    }
    // Fifty halves of 10 ms, less the two that may be taken ahead, less 5 ms for rounding: at
    // least 475 ms. A stream that ran away would finish far sooner.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(DS_OK, player.buffer->Stop());
    // The device's buffer holds two halves ahead of the clock.
    EXPECT_GE(elapsed, std::chrono::milliseconds((halves - 2) * 10 - 5));
}

TEST_F(DirectSoundTest, CaptureRunsInLockstepWithThePlayBuffer)
{
    const size_t halves = 20;
    const DWORD frames = 256;
    // Four halves more than the loop reads, so the input does not run out while the capture stream
    // reads ahead.
    std::string input(frames * 4 * (halves + 4), '\0');
    for (size_t i = 0; i < input.size() / 2; ++i)
    {
        // The cast keeps the low 16 bits, so the ramp starts at -30000, climbs by 13 and wraps
        // round. As 13 is odd, no value comes back within 65536 samples, and the file holds 12288;
        // a lost, repeated or shifted sample therefore shows.
        const auto sample = static_cast<int16_t>(i * 13 - 30000);
        std::memcpy(&input[i * 2], &sample, 2);
    }
    // Written before the capture buffer is made, so that the samples are there when the stream
    // first reads.
    AlsaTestConfig::WriteFile(AlsaTestConfig::FileInput(), input);

    const GUID guid = DirectSoundGuidOf("morvane_file");
    SPlayer player;
    ASSERT_EQ(DS_OK, player.Open(&guid, 48000, frames));
    IDirectSoundCapture* capture = nullptr;
    ASSERT_EQ(DS_OK, DirectSoundCaptureCreate(&guid, &capture, nullptr));
    WAVEFORMATEX wave = Format16(48000);
    DSCBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    // The same size as the play buffer, so that an index means the same half in both.
    desc.dwBufferBytes = player.half * 2;
    desc.lpwfxFormat = &wave;
    IDirectSoundCaptureBuffer* captureBuffer = nullptr;
    ASSERT_EQ(DS_OK, capture->CreateCaptureBuffer(&desc, &captureBuffer, nullptr));
    // The capture buffer has no notifications of its own. The play buffer's event paces the loop
    // for both, which works only while the two run in step.
    ASSERT_EQ(DS_OK, player.Play());
    ASSERT_EQ(DS_OK, captureBuffer->Start(DSCBSTART_LOOPING));

    std::string captured;
    for (size_t n = 0; n < halves; ++n)
    {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(player.event, Waits::kDefaultMs)) << "half " << n;
        // One index serves both buffers. At the first wake it is 0: play half 0 is refilled and
        // capture half 1 is read, which has no input in it yet.
        const DWORD index = player.HalfToFill();
        void* p1 = nullptr;
        DWORD n1 = 0;
        ASSERT_EQ(DS_OK, player.buffer->Lock(index * player.half, player.half, &p1, &n1, nullptr, nullptr, 0));
        std::memset(p1, 0, n1);
        player.buffer->Unlock(p1, n1, nullptr, 0);
        // The capture half the device reads: the other one.
        ASSERT_EQ(DS_OK, captureBuffer->Lock((1 - index) * player.half, player.half, &p1, &n1, nullptr, nullptr, 0));
        captured.append(static_cast<const char*>(p1), n1);
        captureBuffer->Unlock(p1, n1, nullptr, 0);
    }
    EXPECT_EQ(DS_OK, player.buffer->Stop());
    EXPECT_EQ(DS_OK, captureBuffer->Stop());
    captureBuffer->Release();
    capture->Release();

    // One silent half (the capture buffer's start), then the input in order.
    EXPECT_EQ(std::string(player.half, '\0'), captured.substr(0, player.half));
    // Twenty halves of 1024 bytes were read. Without the silent one, 19456 bytes are left to match
    // the start of the input exactly.
    EXPECT_EQ(input.substr(0, captured.size() - player.half), captured.substr(player.half));
}

TEST_F(DirectSoundTest, AFailingStreamLosesTheBufferAndWakesTheWorker)
{
    const GUID guid = DirectSoundGuidOf("morvane_fault");
    SPlayer player;
    ASSERT_EQ(DS_OK, player.Open(&guid, 48000, 256));
    ASSERT_EQ(DS_OK, player.Play());
    // One half has to end normally first, so that the fault strikes a running stream and not its
    // start.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(player.event, Waits::kDefaultMs));
    AlsaTestConfig::SetFault("nodev");
    void* half = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(DS_OK, player.buffer->Lock(player.HalfToFill() * player.half, player.half, &half, &bytes, nullptr, nullptr, 0));
    player.buffer->Unlock(half, bytes, nullptr, 0);
    // The worker goes on refilling until the buffer is lost; the loss wakes it.
    HRESULT hr = DS_OK;
    // The loop ends at the first Lock that fails. The loss may take a few halves to show, and
    // twenty bounds the search; if it set no event, the wait below would time out and fail the
    // test.
    for (int n = 0; n < 20 && SUCCEEDED(hr); ++n)
    {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(player.event, Waits::kDefaultMs)) << "half " << n;
        void* p1 = nullptr;
        DWORD n1 = 0;
        hr = player.buffer->Lock(player.HalfToFill() * player.half, player.half, &p1, &n1, nullptr, nullptr, 0);
        // A failed Lock hands out no memory, so there is nothing to unlock.
        if (SUCCEEDED(hr))
            player.buffer->Unlock(p1, n1, nullptr, 0);
    }
    EXPECT_EQ(DSERR_BUFFERLOST, hr);
    DWORD status = 0;
    player.buffer->GetStatus(&status);
    // Compared whole: the playing and looping bits must be gone, not merely joined by the lost
    // bit.
    EXPECT_EQ(static_cast<DWORD>(DSBSTATUS_BUFFERLOST), status);
    // A lost buffer does not start again by being played.
    EXPECT_EQ(DSERR_BUFFERLOST, player.buffer->Play(0, 0, DSBPLAY_LOOPING));
    AUDIO_STREAM_STATS stats{};
    stats.cbSize = sizeof(stats);
    IAudioStreamStats* health = nullptr;
    ASSERT_EQ(S_OK, player.buffer->QueryInterface(IID_IAudioStreamStats, reinterpret_cast<void**>(&health)));
    health->GetStreamStats(&stats);
    health->Release();
    EXPECT_EQ(1u, stats.dwFailures);
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), stats.dwLastError);
}

TEST_F(DirectSoundTest, RefusesWhatItCannotDo)
{
    AlsaTestConfig::SetFault("busy");
    IDirectSound* busy = nullptr;
    const GUID fault = DirectSoundGuidOf("morvane_fault");
    EXPECT_EQ(DSERR_NODRIVER, DirectSoundCreate(&fault, &busy, nullptr));  // held elsewhere: not listed now
    AlsaTestConfig::SetFault("");

    IDirectSound* device = nullptr;
    ASSERT_EQ(DS_OK, DirectSoundCreate(nullptr, &device, nullptr));  // the primary device: "default"
    WAVEFORMATEX wave = Format16(44100);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLPOSITIONNOTIFY;
    desc.dwBufferBytes = 4096;
    desc.lpwfxFormat = &wave;
    IDirectSoundBuffer* buffer = nullptr;
    // The description is otherwise good, with the same flags, size and format as the last case
    // below, so the missing cooperative level is the only reason to refuse.
    EXPECT_EQ(DSERR_PRIOLEVELNEEDED, device->CreateSoundBuffer(&desc, &buffer, nullptr));
    ASSERT_EQ(DS_OK, device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY));

    struct SCase
    {
        DWORD flags;
        DWORD bytes;
        WORD bits;
        HRESULT result;
    };
    // A refused row differs from the accepted one in a single respect. 4098 is not a whole number
    // of 4-byte frames, as it leaves 2 over. The accepted row has to stay last, because the checks
    // after the loop use the buffer it creates.
    const SCase cases[] = {
        {DSBCAPS_PRIMARYBUFFER, 0, 16, DSERR_UNSUPPORTED},
        {DSBCAPS_CTRLVOLUME, 4096, 16, DSERR_CONTROLUNAVAIL},
        {DSBCAPS_CTRLPOSITIONNOTIFY, 4098, 16, DSERR_INVALIDPARAM},
        {DSBCAPS_CTRLPOSITIONNOTIFY, 4096, 12, DSERR_BADFORMAT},
        {DSBCAPS_CTRLPOSITIONNOTIFY, 4096, 16, DS_OK},
    };
    for (const SCase& c : cases)
    {
        WAVEFORMATEX format = Format16(44100);
        // Only the sample size is changed; the frame size stays at 4 bytes.
        format.wBitsPerSample = c.bits;
        desc.dwFlags = c.flags;
        desc.dwBufferBytes = c.bytes;
        desc.lpwfxFormat = &format;
        EXPECT_EQ(c.result, device->CreateSoundBuffer(&desc, &buffer, nullptr)) << std::hex << c.flags << " " << std::dec << c.bytes;
    }
    ASSERT_NE(nullptr, buffer);
    void* p1 = nullptr;
    DWORD n1 = 0;
    // One byte more than the whole buffer of 4096.
    EXPECT_EQ(DSERR_INVALIDPARAM, buffer->Lock(0, 4097, &p1, &n1, nullptr, nullptr, 0));
    EXPECT_EQ(DSERR_INVALIDPARAM, buffer->Lock(4000, 200, &p1, &n1, nullptr, nullptr, 0));  // wraps: needs a second part
    void* p2 = nullptr;
    DWORD n2 = 0;
    EXPECT_EQ(DS_OK, buffer->Lock(4000, 200, &p1, &n1, &p2, &n2, 0));
    // From 4000 to the end at 4096 there are 96 bytes; the other 104 of the 200 start again at
    // offset 0.
    EXPECT_EQ(96u, n1);
    EXPECT_EQ(104u, n2);
    buffer->Unlock(p1, n1, p2, n2);
    // The buffer was made without DSBCAPS_CTRLVOLUME, so it has no volume to set.
    EXPECT_EQ(DSERR_CONTROLUNAVAIL, buffer->SetVolume(0));
    EXPECT_EQ(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(S_OK, buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)));
    // A position without an event is refused even though the offset 100 lies inside the buffer.
    DSBPOSITIONNOTIFY position{100, nullptr};
    EXPECT_EQ(DSERR_INVALIDPARAM, notify->SetNotificationPositions(1, &position));
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    position.hEventNotify = event;
    EXPECT_EQ(DSERR_INVALIDCALL, notify->SetNotificationPositions(1, &position));  // while it plays
    EXPECT_EQ(DS_OK, buffer->Stop());
    // The same position that was refused during play is accepted once the buffer has stopped.
    EXPECT_EQ(DS_OK, notify->SetNotificationPositions(1, &position));
    notify->Release();
    buffer->Release();
    device->Release();
    // The event is closed last, since the buffer was given it as a notification target.
    CloseHandle(event);
}
