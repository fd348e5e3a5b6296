// The kernel-streaming layer: filters listed by category, pins made, packets streamed, on the
// ALSA PCMs of the tests' configuration.

#include "AlsaTestConfig.h"
#include "CKsPin.h"
#include "CPCMAudioFilter.h"
#include "KsLayer.h"
#include "KsTestPin.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    constexpr DWORD kGuardMs = Waits::kDefaultMs;  // a failure guard only

    // Each test starts with an initialized layer and both filter lists. The list pointers are
    // borrowed: no test deletes them, and KsShutdown() ends their use.
    class KsLayerTest : public testing::Test
    {
    protected:
        // Runs once, ahead of the first SetUp(), so the test PCMs are configured before any
        // enumeration looks for them.
        static void SetUpTestSuite()
        {
            AlsaTestConfig::Install();
        }
        // A fatal failure here skips the test body, so tests can use both lists without checking
        // them for null; TearDown() still runs.
        void SetUp() override
        {
            ASSERT_TRUE(KsInitialize());
            ASSERT_EQ(S_OK, KsEnumerateAudioDevices(&m_render, &m_capture));
        }
        void TearDown() override
        {
            KsShutdown();
        }

        // Scans in list order and returns the first exact match, or null when there is none. The
        // filter stays owned by the layer, so callers must not delete it.
        static CKsFilter* Find(CKsFilterList* list, const std::u16string& friendlyName)
        {
            for (CKsFilter* filter : *list)
            {
                if (friendlyName == filter->GetFriendlyName())
                    return filter;
            }
            return nullptr;
        }

        CKsFilterList* m_render = nullptr;
        CKsFilterList* m_capture = nullptr;
    };
}

TEST_F(KsLayerTest, ListsTheFiltersOfEachCategoryWithTheirTextsAndPins)
{
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(m_render->empty());
    EXPECT_EQ(u"Test default output (default)", std::u16string(m_render->front()->GetFriendlyName()));
    CKsFilter* file = Find(m_render, u"Test file PCM (morvane_file)");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(CKsFilter::kPcmAudio, file->GetKind());
    EXPECT_EQ(u"morvane_file", std::u16string(file->GetHardwareId()));
    EXPECT_EQ(u"Test file PCM", std::u16string(file->GetDescription()));
    EXPECT_EQ(u"alsa", std::u16string(file->GetService()));
    EXPECT_EQ(u"C:\\Windows\\system32\\drivers\\FILE", std::u16string(file->GetDriverPath()));
    EXPECT_EQ(u"{00000000-0000-0000-0000-000000000000}", std::u16string(file->GetClassId()));
    // Fatal size checks guard the [0] accesses below. Render and capture pins share one numbering:
    // render is 0, capture is 1.
    ASSERT_EQ(1u, file->GetRenderSinkPins().size());
    ASSERT_EQ(1u, file->GetCaptureSinkPins().size());
    EXPECT_TRUE(file->GetRenderSourcePins().empty());
    EXPECT_EQ(0u, file->GetRenderSinkPins()[0]->GetPinId());
    EXPECT_EQ(1u, file->GetCaptureSinkPins()[0]->GetPinId());
    EXPECT_NE(nullptr, Find(m_capture, u"Test file PCM (morvane_file)"));

    // A friendly name holding "ATI " and "Rage" is left out, another ATI device is not.
    EXPECT_EQ(nullptr, Find(m_render, u"ATI Rage Mobility (morvane_rage)"));
    EXPECT_NE(nullptr, Find(m_render, u"ATI Radeon Audio (morvane_radeon)"));

    // The lists are built once and kept.
    CKsFilterList* render = nullptr;
    CKsFilterList* capture = nullptr;
    ASSERT_EQ(S_OK, KsEnumerateAudioDevices(&render, &capture));
    EXPECT_EQ(m_render, render);
    EXPECT_EQ(m_capture, capture);
}

TEST_F(KsLayerTest, SyncIoctlAnswersSizeQueriesAndFailsWhenThePoolIsEmpty)
{
    CKsFilter* file = Find(m_render, u"Test file PCM (morvane_file)");
    ASSERT_NE(nullptr, file);
    // Asks about pin 0; the same request is used for each call below, with only the property id
    // changed.
    KSP_PIN request{{KSPROPSETID_Pin, KSPROPERTY_PIN_DATARANGES, KSPROPERTY_TYPE_GET}, 0, 0};
    ULONG needed = 0;
    // A null buffer of length 0 makes this a size query: it succeeds and reports the bytes needed,
    // here one KSMULTIPLE_ITEM header followed by a single audio range.
    EXPECT_TRUE(KsSyncIoctl(file->GetHandle(), IOCTL_KS_PROPERTY, &request, sizeof(request), nullptr, 0, &needed));
    EXPECT_EQ(sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE_AUDIO), needed);
    EXPECT_FALSE(KsSyncIoctl(INVALID_HANDLE_VALUE, IOCTL_KS_PROPERTY, &request, sizeof(request), nullptr, 0, &needed));

    // Sixteen requests in flight hold every event: the seventeenth fails at once.
    std::vector<HANDLE> held;
    // Drains the pool until it yields null, which leaves no event for the next request to wait on.
    for (HANDLE event = KsTakePoolEvent(); event; event = KsTakePoolEvent())
        held.push_back(event);
    EXPECT_EQ(16u, held.size());
    ULONG count = 0;
    EXPECT_FALSE(KsSyncIoctl(file->GetHandle(), IOCTL_KS_PROPERTY, &request, sizeof(request), &count, sizeof(count), &needed));
    // Every event has to go back before the next call, which needs one again.
    for (HANDLE event : held)
        KsReturnPoolEvent(event);
    request.Property.Id = KSPROPERTY_PIN_CTYPES;
    EXPECT_TRUE(KsSyncIoctl(file->GetHandle(), IOCTL_KS_PROPERTY, &request, sizeof(request), &count, sizeof(count), &needed));
    EXPECT_EQ(2u, count);
}

TEST_F(KsLayerTest, BufferLengthsRoundUpToTheFraming)
{
    struct SCase
    {
        ULONG frames;
        ULONG blockAlign;
        ULONG framing;
        ULONG length;
    };
    // Worked through: 300 frames of 4 bytes are 1200 bytes, which round up to two framings of 960,
    // or 1920. 240 frames are exactly 960 and stay there, while 241 (964 bytes) spill into a
    // second framing. A framing of 0 means no rounding: 441 * 6 = 2646.
    const SCase cases[] = {{100, 4, 960, 960}, {300, 4, 960, 1920}, {240, 4, 960, 960}, {241, 4, 960, 1920}, {441, 6, 0, 2646}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.length, CKsPin::BufferLengthFor(c.frames, c.blockAlign, c.framing)) << c.frames << " frames";
}

TEST_F(KsLayerTest, ASinePlayedThroughAPinReachesTheFileAndOnlyPausedWritesArePreroll)
{
    CKsFilter* file = Find(m_render, u"Test file PCM (morvane_file)");
    ASSERT_NE(nullptr, file);
    const WAVEFORMATEX wide = KsTestWaveFormat(48000, 8, 16, 2);
    EXPECT_EQ(nullptr, file->CreateRenderPin(&wide, 3, 480, 480, FALSE, 0));  // not a card: stereo only
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_FORMAT), GetLastError());

    const WAVEFORMATEX wave = KsTestWaveFormat(48000, 2, 16, 2);
    CKsPin* pin = file->CreateRenderPin(&wave, 3, 480, 480, FALSE, 0);
    ASSERT_NE(nullptr, pin);
    EXPECT_EQ(pin, file->GetRenderPin());
    ASSERT_EQ(480u * 4, pin->GetBufferLength());
    // Packet data starts on a 4096-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pin->GetPacketData(0)) % 4096);

    // 30 packets of 1920 bytes make 57600 bytes, or 14400 stereo frames: 0.3 seconds at 48000 Hz.
    const size_t packets = 30;
    std::vector<BYTE> audio(packets * pin->GetBufferLength());
    for (size_t i = 0; i < audio.size() / 2; ++i)
    {
        // i counts 16-bit samples, so i / 2 is the frame and both channels get the same value. The
        // peak of 8000 stays well inside int16_t.
        const auto sample = static_cast<int16_t>(std::lround(8000 * std::sin(static_cast<double>(i / 2) * 0.05)));
        std::memcpy(&audio[i * 2], &sample, 2);
    }
    // Copies the n-th block of the sine into a packet slot. The slot must not be in flight, or
    // data still being played would be overwritten.
    auto fill = [&](ULONG packet, size_t n) { std::memcpy(pin->GetPacketData(packet), audio.data() + n * pin->GetBufferLength(), pin->GetBufferLength()); };

    ASSERT_TRUE(pin->SetState(KSSTATE_ACQUIRE));
    ASSERT_TRUE(pin->SetState(KSSTATE_PAUSE));
    fill(0, 0);
    fill(1, 1);
    ASSERT_TRUE(pin->Write(0));
    ASSERT_TRUE(pin->Write(1));
    EXPECT_TRUE(pin->GetPacketHeader(0)->OptionsFlags & KSSTREAM_HEADER_OPTIONSF_PREROLL);
    EXPECT_TRUE(pin->GetPacketHeader(1)->OptionsFlags & KSSTREAM_HEADER_OPTIONSF_PREROLL);
    ASSERT_TRUE(pin->SetState(KSSTATE_RUN));
    KSSTATE state = KSSTATE_STOP;
    ASSERT_TRUE(pin->GetState(&state));
    EXPECT_EQ(KSSTATE_RUN, state);
    // Three packets, two in flight: the next is filled once the oldest came back.
    for (size_t n = 2; n < packets; ++n)
    {
        // At n = 3 this waits for slot 1 and then fills slot 0, which came back at n = 2. So a
        // slot is refilled only after its own wait, and one other packet remains queued meanwhile.
        ASSERT_EQ(WAIT_OBJECT_0, pin->WaitPacket(static_cast<ULONG>((n - 2) % 3), kGuardMs)) << "packet " << n;
        fill(static_cast<ULONG>(n % 3), n);
        ASSERT_TRUE(pin->Write(static_cast<ULONG>(n % 3)));
        EXPECT_FALSE(pin->GetPacketHeader(static_cast<ULONG>(n % 3))->OptionsFlags & KSSTREAM_HEADER_OPTIONSF_PREROLL);
    }
    // The loop leaves packets 28 and 29 in flight; closing before they finish could cut the end
    // off the file compared below.
    ASSERT_EQ(WAIT_OBJECT_0, pin->WaitAll(kGuardMs));
    pin->Close();
    EXPECT_EQ(0u, pin->GetPacketCount());

    const std::string written = AlsaTestConfig::ReadFile(AlsaTestConfig::FileOutput());
    // Fatal, since memcmp would read past the end of a shorter file.
    ASSERT_EQ(audio.size(), written.size());
    EXPECT_EQ(0, std::memcmp(audio.data(), written.data(), audio.size()));
}

TEST_F(KsLayerTest, ClosingAPinWithPacketsQueuedFreesThemOnlyOnceTheDeviceLetGo)
{
    CKsFilter* file = Find(m_capture, u"Test file PCM (morvane_file)");
    ASSERT_NE(nullptr, file);
    const WAVEFORMATEX wave = KsTestWaveFormat(44100, 2, 24, 3);
    CKsPin* pin = file->CreateCapturePin(&wave, 3, 441, 441, 0);
    ASSERT_NE(nullptr, pin);
    ASSERT_TRUE(pin->SetState(KSSTATE_PAUSE));
    ASSERT_TRUE(pin->ReadAll());  // paused: they stay queued
    // Polls without waiting: the packet is still pending, so Close() below meets a full queue.
    EXPECT_FALSE(pin->PollPacket(0));
    pin->Close();
    EXPECT_EQ(0u, pin->GetPacketCount());

    // A closed pin can be made again.
    ASSERT_NE(nullptr, file->CreateCapturePin(&wave, 3, 441, 441, 0));
    // The old pointer is used after the pin was closed and created again, so this relies on the
    // filter reusing the same CKsPin object.
    ASSERT_TRUE(pin->SetState(KSSTATE_RUN));
    ASSERT_TRUE(pin->Read(0));
    ASSERT_EQ(WAIT_OBJECT_0, pin->WaitPacket(0, kGuardMs));
    EXPECT_EQ(pin->GetBufferLength(), pin->GetPacketHeader(0)->DataUsed);
    ASSERT_TRUE(pin->Reset());
    // Closing the filter also takes down its capture pin, so pin is not used after this.
    file->Close();
    EXPECT_EQ(nullptr, file->GetCapturePin());
}
