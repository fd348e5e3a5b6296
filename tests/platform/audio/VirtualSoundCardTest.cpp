/*
 * Drives the virtual sound card directly, without a driver model on top, and then checks the
 * registry that hands cards out. A test adds endpoints, chooses a clock and where sound goes to or
 * comes from, opens the card with a format and starts it with a client. The card then calls the
 * client once per buffer, from RunBuffers, from a thread paced by a manual clock, or from a thread
 * running freely. Since the client fills each buffer with its number, the played bytes show which
 * buffer they came from.
 */
#include "CVirtualSoundCard.h"
#include "PathApi.h"
#include "VirtualCardRegistry.h"

#include "ManualClock.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    // Writes the buffer number into every output byte and keeps what it captured.
    class CCountingClient : public IVirtualCardClient
    {
    public:
        // The count goes up first, so the first buffer is filled with 1. memset keeps only the low
        // byte, so the fill value wraps after 255 while the count goes on.
        void OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT cbOutput, LONG lFrames) override
        {
            ++m_nBuffers;
            std::memset(pOutput, m_nBuffers, cbOutput);
            m_frames = lFrames;
            // The callback gets no length for the capture data, so the test has to set m_cbCapture
            // to the capture bytes of one buffer before it starts the card. A null pointer means
            // that no input is open.
            if (pCapture)
                m_captured.insert(m_captured.end(), pCapture, pCapture + m_cbCapture);
            else
                m_bNullCapture = true;
        }

        int m_nBuffers = 0;
        LONG m_frames = 0;
        size_t m_cbCapture = 0;
        bool m_bNullCapture = false;
        std::vector<BYTE> m_captured;
    };

    VirtualCardEndpoint Endpoint(const char16_t* pszName, DWORD caps)
    {
        VirtualCardEndpoint e;
        e.name = pszName;
        e.caps = caps;
        return e;
    }

    // A frame is 2 channels * 2 bytes = 4 bytes. Pass 0 inputs when only an output is opened.
    VirtualCardFormat Stereo16(LONG frames, WORD inputs)
    {
        VirtualCardFormat f;
        f.rate = 44100;
        f.formatBits = 16;
        f.sampleBytes = 2;
        f.outputChannels = 2;
        f.inputChannels = inputs;
        f.frames = frames;
        return f;
    }
}

TEST(VirtualSoundCardTest, EndpointsAndOpenChecks)
{
    CVirtualSoundCard card;
    card.AddOutput(Endpoint(u"Out A", 0x100));
    card.AddOutput(Endpoint(u"Out B", 0xF00));
    card.AddInput(Endpoint(u"In A", 0x100));
    EXPECT_EQ(2, card.GetOutputCount());
    EXPECT_EQ(1, card.FindOutput(u"Out B"));
    EXPECT_EQ(-1, card.FindOutput(u"out b"));  // names are compared as they are
    EXPECT_EQ(0, card.FindInput(u"In A"));
    VirtualCardEndpoint e;
    // Indexes count from 0, so with two outputs index 2 is one past the end.
    EXPECT_FALSE(card.GetOutput(2, &e));
    ASSERT_TRUE(card.GetOutput(1, &e));
    EXPECT_EQ(0xF00u, e.caps);

    // Both indexes are checked against the endpoints added, while -1 stands for a direction that
    // is not used.
    EXPECT_EQ(E_INVALIDARG, card.Open(2, -1, Stereo16(64, 0)));
    EXPECT_EQ(E_INVALIDARG, card.Open(0, 1, Stereo16(64, 2)));
    EXPECT_EQ(E_INVALIDARG, card.Open(0, 0, Stereo16(64, 0)));  // an input needs its channels
    ASSERT_EQ(S_OK, card.Open(0, -1, Stereo16(64, 0)));
    // An open card refuses a second open until it is closed, even with the same arguments.
    EXPECT_EQ(E_UNEXPECTED, card.Open(0, -1, Stereo16(64, 0)));
    // 64 frames * 4 bytes. After Close there is no format, hence 0 below.
    EXPECT_EQ(256u, card.GetOutputBufferBytes());
    card.Close();
    EXPECT_EQ(0u, card.GetOutputBufferBytes());
}

TEST(VirtualSoundCardTest, OnDemandBuffersPlayIntoMemoryAndCaptureFromMemory)
{
    CVirtualSoundCard card;
    card.AddOutput(Endpoint(u"Out", 0x100));
    card.AddInput(Endpoint(u"In", 0x100));
    card.SetClock(CVirtualSoundCard::kOnDemand);
    card.PlayIntoMemory(1000);
    // 3 frames of capture, not looped: the rest of the first buffer and later ones are zeros.
    card.CaptureFromMemory({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, FALSE);
    // Four frames make buffers of 16 bytes in each direction, so the 12 bytes of capture data run
    // out inside the first one.
    ASSERT_EQ(S_OK, card.Open(0, 0, Stereo16(4, 2)));
    CCountingClient client;
    client.m_cbCapture = 16;
    EXPECT_EQ(0, card.RunBuffers(1));  // not started
    ASSERT_EQ(S_OK, card.Start(&client));
    EXPECT_EQ(3, card.RunBuffers(3));
    EXPECT_EQ(3, card.GetBufferCount());
    EXPECT_EQ(4, client.m_frames);
    std::vector<BYTE> played = card.TakePlayed();
    // Three buffers of 16 bytes: the first byte carries the number 1 and the last the number 3.
    ASSERT_EQ(48u, played.size());
    EXPECT_EQ(1, played[0]);
    EXPECT_EQ(3, played[47]);
    ASSERT_EQ(48u, client.m_captured.size());
    EXPECT_EQ(12, client.m_captured[11]);
    EXPECT_EQ(0, client.m_captured[12]);
    EXPECT_EQ(0, client.m_captured[47]);
    EXPECT_FALSE(client.m_bNullCapture);

    // Paused: nothing runs; resumed: it goes on. Memory keeps at most its limit.
    EXPECT_EQ(S_OK, card.Pause());
    // Pausing twice is no error, but S_FALSE tells that nothing changed. Stop answers the same way
    // below.
    EXPECT_EQ(S_FALSE, card.Pause());
    EXPECT_EQ(0, card.RunBuffers(1));
    EXPECT_EQ(S_OK, card.Resume());
    // A new limit while the card is started. Two more buffers would be 32 bytes, of which 20 are
    // kept.
    card.PlayIntoMemory(20);
    EXPECT_EQ(2, card.RunBuffers(2));
    EXPECT_EQ(20u, card.GetPlayedBytes());
    EXPECT_EQ(S_OK, card.Stop());
    EXPECT_EQ(S_FALSE, card.Stop());
}

TEST(VirtualSoundCardTest, TheDeviceThreadDeliversOneBufferPerPeriodOfTheClock)
{
    // Declared before the card, so it is destroyed after it and outlives the thread that waits on
    // it.
    ManualClock clock;
    CVirtualSoundCard card;
    card.AddOutput(Endpoint(u"Out", 0x100));
    card.PlayIntoMemory(1 << 20);
    // 441 frames at 44100 Hz last 441 / 44100 s.
    ASSERT_EQ(S_OK, card.Open(0, -1, Stereo16(441, 0)));  // 10 ms per buffer
    CCountingClient client;
    ASSERT_EQ(S_OK, card.Start(&client));
    // Time may move only once the device thread is waiting on the clock; otherwise the checks
    // would depend on how far the thread had got.
    ASSERT_TRUE(clock.WaitForWaits(1));
    EXPECT_EQ(0, card.GetBufferCount());
    clock.AdvanceBy(std::chrono::milliseconds(10));
    EXPECT_TRUE(card.WaitForBuffers(1, 10000));
    // Once the thread waits again no buffer is in progress, so the exact count below is stable.
    ASSERT_TRUE(clock.WaitForWaits(1));
    EXPECT_EQ(1, card.GetBufferCount());
    // Two periods late: two buffers, one after the other, then it waits again.
    clock.AdvanceBy(std::chrono::milliseconds(20));
    // The argument is the total since the start, not the number of new buffers: 1 + 2 = 3.
    EXPECT_TRUE(card.WaitForBuffers(3, 10000));
    ASSERT_TRUE(clock.WaitForWaits(1));
    EXPECT_EQ(3, card.GetBufferCount());
    EXPECT_TRUE(client.m_bNullCapture);  // no input open
    EXPECT_EQ(S_OK, card.Stop());
    EXPECT_EQ(3u * 441 * 4, card.GetPlayedBytes());
}

TEST(VirtualSoundCardTest, FreeRunningStreamsAsFastAsItCanAndStopsJoined)
{
    CVirtualSoundCard card;
    card.AddOutput(Endpoint(u"Out", 0x100));
    card.SetClock(CVirtualSoundCard::kFreeRunning);
    ASSERT_EQ(S_OK, card.Open(0, -1, Stereo16(64, 0)));
    CCountingClient client;
    ASSERT_EQ(S_OK, card.Start(&client));
    EXPECT_TRUE(card.WaitForBuffers(50, 10000));
    EXPECT_EQ(S_OK, card.Stop());
    // Read only after Stop, when the thread has ended and the plain counter no longer changes. It
    // can exceed 50, since the thread keeps going between the wait and the stop.
    const int nAfterStop = client.m_nBuffers;
    EXPECT_GE(nAfterStop, 50);
    EXPECT_EQ(nAfterStop, card.GetBufferCount());
}

TEST(VirtualSoundCardTest, FaultsAreTakenPerSlotAndCounted)
{
    CVirtualSoundCard card;
    HRESULT hr = S_OK;
    int nCode = 0;
    std::u16string arg;
    EXPECT_FALSE(card.TakeFault(5, &hr, &nCode, &arg));
    // The last argument is how many times the fault can be taken: two succeed, the third attempt
    // finds nothing.
    card.SetFault(5, E_FAIL, 14, u"Speakers", 2);
    // With the defaults the code is -1 and the fault is not used up by being taken; it stays until
    // ClearFaults.
    card.SetFault(9, E_UNEXPECTED);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(card.TakeFault(5, &hr, &nCode, &arg));
        EXPECT_EQ(E_FAIL, hr);
        EXPECT_EQ(14, nCode);
        EXPECT_EQ(u"Speakers", arg);
    }
    EXPECT_FALSE(card.TakeFault(5, &hr, &nCode, &arg));
    for (int i = 0; i < 3; ++i)
    {
        // The argument text is optional for the caller, who may pass null for it.
        ASSERT_TRUE(card.TakeFault(9, &hr, &nCode, nullptr));
        EXPECT_EQ(-1, nCode);
    }
    card.ClearFaults();
    EXPECT_FALSE(card.TakeFault(9, &hr, &nCode, nullptr));
}

TEST(VirtualSoundCardTest, PlaysIntoAndCapturesFromWaveFilesInTheStreamLayout)
{
    const std::string host = TestEnvironment::ScratchDir() + "/card-out.wav";
    const std::u16string path = WindowsPathFromHost(host.c_str());
    {
        CVirtualSoundCard card;
        card.AddOutput(Endpoint(u"Out", 0x400));
        card.SetClock(CVirtualSoundCard::kOnDemand);
        VirtualCardFormat f;
        f.rate = 48000;
        f.formatBits = 24;
        // 24-bit samples in 4-byte containers: 4 channels make 16 bytes a frame, and 8 frames make
        // 128 bytes a buffer.
        f.sampleBytes = 4;
        f.outputChannels = 4;
        f.frames = 8;
        ASSERT_EQ(S_OK, card.Open(0, -1, f));
        // Set after Open, when the card knows the format that the header has to describe.
        ASSERT_EQ(S_OK, card.PlayIntoWaveFile(path.c_str()));
        CCountingClient client;
        ASSERT_EQ(S_OK, card.Start(&client));
        EXPECT_EQ(2, card.RunBuffers(2));
        card.Close();
        card.PlayIntoMemory(0);  // the file is completed and closed
    }
    std::ifstream in(host, std::ios::binary);
    std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A 44-byte header and two buffers of 8 frames * 16 bytes: 44 + 256 = 300.
    ASSERT_EQ(44u + 2 * 8 * 16, file.size());
    // Wave files store numbers low byte first, so these put them together byte by byte.
    auto u32 = [&](size_t at) { return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (file[at + 3] << 24); };
    auto u16 = [&](size_t at) { return file[at] | (file[at + 1] << 8); };
    EXPECT_EQ(0, std::memcmp(file.data(), "RIFF", 4));
    EXPECT_EQ(file.size() - 8, static_cast<size_t>(u32(4)));
    EXPECT_EQ(4, u16(22));        // channels
    EXPECT_EQ(48000, u32(24));    // rate
    EXPECT_EQ(16, u16(32));       // block align
    // The container width of 32 is stored, not the 24 bits in use, matching the 4 bytes each
    // sample takes up.
    EXPECT_EQ(32, u16(34));       // container bits
    EXPECT_EQ(256, u32(40));      // data bytes
    EXPECT_EQ(1, file[44]);
    // The second buffer starts 128 bytes into the data, and its bytes are all 2.
    EXPECT_EQ(2, file[44 + 128]);

    // The same file as capture: its data, looped.
    CVirtualSoundCard capture;
    capture.AddOutput(Endpoint(u"Out", 0x100));
    capture.AddInput(Endpoint(u"In", 0x100));
    capture.SetClock(CVirtualSoundCard::kOnDemand);
    ASSERT_EQ(S_OK, capture.CaptureFromWaveFile(path.c_str(), TRUE));
    // The file holds four channels at 48000 Hz but the stream is stereo at 44100 Hz. The data is
    // handed over byte for byte, without conversion.
    ASSERT_EQ(S_OK, capture.Open(0, 0, Stereo16(48, 2)));  // 192 bytes per buffer
    CCountingClient client;
    client.m_cbCapture = 192;
    ASSERT_EQ(S_OK, capture.Start(&client));
    EXPECT_EQ(2, capture.RunBuffers(2));
    ASSERT_EQ(384u, client.m_captured.size());
    EXPECT_EQ(1, client.m_captured[0]);
    EXPECT_EQ(2, client.m_captured[128]);
    // The second buffer covers bytes 192 to 383: it takes the last 64 bytes of the file, then
    // starts again at the first.
    EXPECT_EQ(1, client.m_captured[256]);  // looped after 256 bytes
    // A file that is not a wave file is refused.
    const std::string text = TestEnvironment::ScratchDir() + "/card-text.wav";
    // The temporary stream is destroyed at the end of this statement, so the text is on disk and
    // the file closed before the card opens it.
    std::ofstream(text) << "not a wave file at all";
    EXPECT_EQ(E_FAIL, capture.CaptureFromWaveFile(WindowsPathFromHost(text.c_str()).c_str(), TRUE));
}

TEST(VirtualSoundCardTest, TheRegistryHoldsOneCardPerDriverModel)
{
    CVirtualSoundCard wdm;
    CVirtualSoundCard asio;
    InstallVirtualCard(kVirtualCardWdm, &wdm);
    InstallVirtualCard(kVirtualCardAsio, &asio);
    // No driver model has the number 7, so the call is ignored and the lookup below gives null.
    InstallVirtualCard(7, &wdm);
    EXPECT_EQ(&wdm, GetVirtualCard(kVirtualCardWdm));
    EXPECT_EQ(nullptr, GetVirtualCard(kVirtualCardDirectSound));
    EXPECT_EQ(&asio, GetVirtualCard(kVirtualCardAsio));
    EXPECT_EQ(nullptr, GetVirtualCard(7));
    // Both cards are locals of this test, so their pointers must leave the registry before they
    // are destroyed.
    InstallVirtualCard(kVirtualCardWdm, nullptr);
    InstallVirtualCard(kVirtualCardAsio, nullptr);
    EXPECT_EQ(nullptr, GetVirtualCard(kVirtualCardWdm));
}
