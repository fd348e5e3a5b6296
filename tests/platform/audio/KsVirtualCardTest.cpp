// The virtual sound card listed as kernel-streaming hardware: its endpoints as filters, pins of
// exactly its formats, and a render pin driven as the device layer drives one (two packets of
// preroll, each completed packet written again by a streaming thread) playing into the card
// while a capture pin beside it reads what the card captures.

#include "CVirtualSoundCard.h"
#include "Ks.h"
#include "KsAlsaDevices.h"
#include "KsTestPin.h"
#include "VirtualCardRegistry.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    // The card's own capability bits: each constant is one rate and sample layout. KsEndpoint
    // passes them in the capability word, and a pin format whose bit is missing there is refused.
    constexpr DWORD k44100Stereo16 = 0x100;
    constexpr DWORD k48000Stereo24In32 = 0x4000;

    // The profile's MaxChannels raises the channel limit above what the stereo capability bits
    // suggest: with 4 here, a four-channel pin at 44100 Hz is accepted and a six-channel one is
    // refused.
    VirtualCardEndpoint KsEndpoint(const char16_t* pszName, DWORD caps, int nChannels)
    {
        VirtualCardEndpoint e;
        e.name = pszName;
        e.caps = caps;
        e.hasProfile = TRUE;
        e.profile.MaxChannels = nChannels;
        return e;
    }

    class KsVirtualCardTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // On demand means no buffer runs until a test calls RunBuffers, so the tests decide
            // exactly how many packets complete.
            m_card.SetClock(CVirtualSoundCard::kOnDemand);
            m_card.AddOutput(KsEndpoint(u"Card", k44100Stereo16 | k48000Stereo24In32, 4));
            // The input shares its name with the output above, and the two are listed as one
            // device with both directions. "Mic" has no output of that name and becomes a
            // capture-only device.
            m_card.AddInput(KsEndpoint(u"Card", k44100Stereo16, 2));
            m_card.AddInput(KsEndpoint(u"Mic", k44100Stereo16, 2));
            InstallVirtualCard(kVirtualCardWdm, &m_card);
        }
        void TearDown() override
        {
            // The registry keeps a plain pointer to m_card, which dies with the fixture, so it has
            // to be cleared here before later tests look it up.
            InstallVirtualCard(kVirtualCardWdm, nullptr);
        }

        HANDLE OpenFilter(const std::string& name)
        {
            const std::u16string path = KsAlsaInterfacePath(name);
            return CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        }

        // The vector holds the connect structure together with the wave format behind it, so it
        // has to live until the create call returns. The result is a Win32 error code, and the
        // caller closes the pin. In these tests pin 0 renders and pin 1 captures.
        DWORD CreatePin(HANDLE filter, ULONG pinId, const WAVEFORMATEX& wave, HANDLE* pin)
        {
            std::vector<BYTE> connect = KsTestConnect(pinId, wave);
            return KsAlsaCreatePin(filter, reinterpret_cast<KSPIN_CONNECT*>(connect.data()), GENERIC_READ | GENERIC_WRITE, pin);
        }

        CVirtualSoundCard m_card;
    };

    // One buffer of a pin with its header and its request record.
    struct SCardPacket
    {
        std::vector<BYTE> data;
        KSSTREAM_HEADER header{};
        OVERLAPPED overlapped{};

        explicit SCardPacket(size_t cb) : data(cb)
        {
            // Manual reset, so a finished packet stays signalled however often it is waited on. It
            // starts signalled because a packet that was never submitted has nothing outstanding.
            overlapped.hEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
        }
        ~SCardPacket()
        {
            CloseHandle(overlapped.hEvent);
        }
        // Queues the whole buffer as one request. A pin that has taken the packet but not finished
        // it gives ERROR_IO_PENDING, which is the normal result here. Buffer, header and
        // overlapped record must stay in place until the event is signalled.
        DWORD Submit(HANDLE pin, bool read)
        {
            // Rebuilt for every submission, since a completed read leaves its byte count in
            // DataUsed. A write announces a full buffer, a read starts at 0.
            header = {};
            header.Size = sizeof(header);
            header.Data = data.data();
            header.FrameExtent = static_cast<ULONG>(data.size());
            header.DataUsed = read ? 0 : static_cast<ULONG>(data.size());
            const BOOL ok = DeviceIoControl(pin, read ? IOCTL_KS_READ_STREAM : IOCTL_KS_WRITE_STREAM, nullptr, 0, &header,
                                            sizeof(header), nullptr, &overlapped);
            return ok ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
        }
    };
}

TEST_F(KsVirtualCardTest, TheCardsEndpointsAreTheOnlyFiltersWithTheirChannelsAndFormats)
{
    const std::vector<CAlsaPcm> list = KsAlsaRefreshDevices();
    // Three endpoints give two entries, because the output and the input called "Card" are merged.
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(u"Card", list[0].friendlyName);
    EXPECT_TRUE(list[0].render.present);
    EXPECT_TRUE(list[0].capture.present);
    EXPECT_EQ(4u, list[0].render.channelsMax);
    EXPECT_EQ(44100u, list[0].render.rateMin);
    // The rate range spans the two capability bits of the output: 44100 from one, 48000 from the
    // other.
    EXPECT_EQ(48000u, list[0].render.rateMax);
    EXPECT_EQ(u"Mic", list[1].friendlyName);
    EXPECT_FALSE(list[1].render.present);
    EXPECT_TRUE(list[1].capture.present);

    HANDLE filter = OpenFilter(list[0].name);
    ASSERT_NE(INVALID_HANDLE_VALUE, filter);
    struct SCase
    {
        WAVEFORMATEX wave;
        DWORD error;
    } cases[] = {
        {KsTestWaveFormat(44100, 4, 16, 2), ERROR_SUCCESS},
        {KsTestWaveFormat(48000, 2, 24, 4), ERROR_SUCCESS},
        {KsTestWaveFormat(48000, 2, 16, 2), ERROR_BAD_FORMAT},  // not in the capability word
        {KsTestWaveFormat(44100, 2, 24, 3), ERROR_BAD_FORMAT},
        {KsTestWaveFormat(44100, 6, 16, 2), ERROR_BAD_FORMAT},  // more channels than the profile's
    };
    for (const SCase& c : cases)
    {
        // Reset for each case, so that only a pin created in this round is closed, and closed
        // before the next format is tried.
        HANDLE pin = nullptr;
        EXPECT_EQ(c.error, CreatePin(filter, 0, c.wave, &pin)) << c.wave.nSamplesPerSec << " " << c.wave.nChannels;
        if (pin)
            CloseHandle(pin);
    }
    // The card's open fault fails a pin's creation as a device held elsewhere.
    m_card.SetFault(5, E_FAIL, -1, nullptr, 1);
    HANDLE pin = nullptr;
    // The format is one the card takes, so the refusal can only come from the fault. Its E_FAIL
    // reaches the caller as ERROR_BUSY.
    EXPECT_EQ(static_cast<DWORD>(ERROR_BUSY), CreatePin(filter, 0, KsTestWaveFormat(44100, 2, 16, 2), &pin));
    CloseHandle(filter);
}

TEST_F(KsVirtualCardTest, APinPlaysItsPacketsAfterThePrerollAndReadsWhatTheCardCaptures)
{
    constexpr ULONG kFrames = 32;
    // Two channels of two bytes make 4 bytes a frame, so a packet is 32 * 4 = 128 bytes.
    constexpr size_t kBytes = kFrames * 4;
    std::vector<BYTE> captured(kBytes * 8);
    // Neighbouring packets differ: packet 0 begins with 1, packet 1 with 128 * 7 + 1 = 897, which
    // is 129 as a byte. The pattern repeats after 256 bytes, that is every two packets.
    for (size_t i = 0; i < captured.size(); ++i)
        captured[i] = static_cast<BYTE>(i * 7 + 1);
    m_card.CaptureFromMemory(captured, FALSE);
    m_card.PlayIntoMemory(kBytes * 16);

    const std::vector<CAlsaPcm> list = KsAlsaRefreshDevices();
    HANDLE filter = OpenFilter(list[0].name);
    ASSERT_NE(INVALID_HANDLE_VALUE, filter);
    HANDLE render = nullptr;
    HANDLE capture = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CreatePin(filter, 0, KsTestWaveFormat(44100, 2, 16, 2), &render));
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CreatePin(filter, 1, KsTestWaveFormat(44100, 2, 16, 2), &capture));

    // Three packets per pin: two are queued while the third is free to be prepared.
    SCardPacket out[3] = {SCardPacket(kBytes), SCardPacket(kBytes), SCardPacket(kBytes)};
    SCardPacket in[3] = {SCardPacket(kBytes), SCardPacket(kBytes), SCardPacket(kBytes)};
    // A pin is taken up through acquire to pause before it runs. Paused, it accepts packets
    // without consuming them, which is what makes the preroll possible.
    for (HANDLE pin : {render, capture})
    {
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), KsTestSetState(pin, KSSTATE_ACQUIRE));
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), KsTestSetState(pin, KSSTATE_PAUSE));
    }
    // Preroll: two silent packets written, two reads queued.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(static_cast<DWORD>(ERROR_IO_PENDING), out[i].Submit(render, false));
        ASSERT_EQ(static_cast<DWORD>(ERROR_IO_PENDING), in[i].Submit(capture, true));
    }
    // The streaming thread: paced by the captured packets, it plays each captured buffer back
    // with every byte plus one, two packets later.
    std::vector<std::vector<BYTE>> reads;
    std::atomic<bool> stop{false};
    std::thread streamer([&] {
        int nRead = 0;
        int nSubmit = 2;
        for (int step = 0; step < 4 && !stop; ++step)
        {
            // The time limit lets the thread end if a packet never completes, so that the join
            // below cannot hang.
            if (WaitForSingleObject(in[nRead].overlapped.hEvent, Waits::kDefaultMs) != WAIT_OBJECT_0)
                return;
            // Copied now because this packet is the next one to be submitted again. DataUsed is
            // the count the pin filled in.
            reads.push_back(std::vector<BYTE>(in[nRead].data.begin(), in[nRead].data.begin() + in[nRead].header.DataUsed));
            in[nSubmit].Submit(capture, true);
            for (size_t i = 0; i < kBytes; ++i)
                out[nSubmit].data[i] = static_cast<BYTE>(in[nRead].data[i] + 1);
            out[nSubmit].Submit(render, false);
            // nSubmit stays two ahead of nRead modulo 3, giving the pairs (0,2), (1,0), (2,1),
            // (0,2) over the four steps.
            nRead = (nRead + 1) % 3;
            nSubmit = (nSubmit + 1) % 3;
        }
    });
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), KsTestSetState(render, KSSTATE_RUN));
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), KsTestSetState(capture, KSSTATE_RUN));
    EXPECT_EQ(4, m_card.RunBuffers(4));
    stop = true;
    // The thread appends to reads without a lock, so the vector may be looked at only after the
    // join.
    streamer.join();

    ASSERT_EQ(4u, reads.size());
    for (size_t b = 0; b < reads.size(); ++b)
        EXPECT_EQ(std::vector<BYTE>(captured.begin() + b * kBytes, captured.begin() + (b + 1) * kBytes), reads[b]) << b;
    const std::vector<BYTE> played = m_card.TakePlayed();
    // Four buffers played: the two silent ones, then captured packets 0 and 1 with one added, so
    // played[256] is 1 + 1 = 2. The packets made from captures 2 and 3 are still queued.
    ASSERT_EQ(4 * kBytes, played.size());
    for (size_t i = 0; i < 2 * kBytes; ++i)
        ASSERT_EQ(0, played[i]) << i;  // the preroll
    for (size_t i = 0; i < 2 * kBytes; ++i)
        ASSERT_EQ(static_cast<BYTE>(captured[i] + 1), played[2 * kBytes + i]) << i;

    // Stopping completes what is queued as cancelled and closes the card.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), KsTestSetState(render, KSSTATE_STOP));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), KsTestSetState(capture, KSSTATE_STOP));
    EXPECT_FALSE(m_card.IsOpen());
    // A zero timeout demands that the stop has already completed the two writes that were never
    // played. Only then may the packets go out of scope.
    for (SCardPacket& p : out)
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(p.overlapped.hEvent, 0));
    CloseHandle(render);
    CloseHandle(capture);
    CloseHandle(filter);
}
