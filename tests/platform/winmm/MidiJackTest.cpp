// The MIDI calls over JACK: a dummy server of the test's own, and the MIDI peer as another
// client with ports that come and go, sending at chosen frames and reporting what it reads.
#include "MMSystem.h"
#include "MidiBackends.h"

#include "JackTestServer.h"
#include "MidiPeerProcess.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
    const unsigned kRate = 48000;
    const unsigned kPeriod = 256;

    struct CInLog
    {
        struct Entry
        {
            UINT msg;
            DWORD_PTR p1;
            DWORD_PTR p2;
            std::vector<BYTE> bytes;
        };
        std::mutex lock;
        std::vector<Entry> entries;
        std::function<void(HMIDIIN, UINT)> onMessage;

        size_t Count()
        {
            std::lock_guard<std::mutex> guard(lock);
            return entries.size();
        }
        std::vector<Entry> Take()
        {
            std::lock_guard<std::mutex> guard(lock);
            std::vector<Entry> out;
            out.swap(entries);
            return out;
        }
    };

    void CALLBACK InProc(HMIDIIN h, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2)
    {
        CInLog* log = reinterpret_cast<CInLog*>(instance);
        CInLog::Entry entry{msg, p1, p2, {}};
        if (msg == MIM_LONGDATA || msg == MIM_LONGERROR)
        {
            const MIDIHDR* header = reinterpret_cast<const MIDIHDR*>(p1);
            entry.bytes.assign(header->lpData, header->lpData + header->dwBytesRecorded);
        }
        if (msg == MIM_OPEN || msg == MIM_CLOSE)
            return;
        {
            std::lock_guard<std::mutex> guard(log->lock);
            log->entries.push_back(entry);
        }
        CMidiPeerProcess::NotifyArrival();
        if (log->onMessage)
            log->onMessage(h, msg);
    }

    struct COutDone
    {
        std::atomic<int> done{0};
    };

    void CALLBACK OutProc(HMIDIOUT, UINT msg, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
    {
        if (msg == MOM_DONE)
        {
            reinterpret_cast<COutDone*>(instance)->done++;
            CMidiPeerProcess::NotifyArrival();
        }
    }

    // The id of the device whose name is given, or -1.
    int FindDevice(bool input, const std::u16string& name)
    {
        const UINT n = input ? midiInGetNumDevs() : midiOutGetNumDevs();
        for (UINT id = 0; id < n; ++id)
        {
            WCHAR text[MAXPNAMELEN] = {};
            if (input)
            {
                MIDIINCAPSW caps{};
                if (midiInGetDevCapsW(id, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
                    std::copy(std::begin(caps.szPname), std::end(caps.szPname), text);
            }
            else
            {
                MIDIOUTCAPSW caps{};
                if (midiOutGetDevCapsW(id, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
                    std::copy(std::begin(caps.szPname), std::end(caps.szPname), text);
            }
            if (name == text)
                return static_cast<int>(id);
        }
        return -1;
    }

    std::u16string Wide(const std::string& text)
    {
        return std::u16string(text.begin(), text.end());
    }

    class MidiJackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_pServer = CJackTestServer::Shared({kRate, kPeriod, 2, 2});
            ASSERT_NE(nullptr, m_pServer) << "JACK runs here: its dummy server must start";
            m_pServer->MakeDefault();
            ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_JACK));
            static int serial = 0;
            m_peer = CMidiPeerProcess::Start("peer" + std::to_string(++serial));
            ASSERT_NE(nullptr, m_peer);
        }
        void TearDown() override { m_peer.reset(); }

        // Opens and starts our input on the peer's output port.
        HMIDIIN OpenInput(const std::string& port, CInLog& log)
        {
            const int id = FindDevice(true, Wide(m_peer->ClientName() + ":" + port));
            EXPECT_GE(id, 0);
            HMIDIIN h = nullptr;
            EXPECT_EQ(MMSYSERR_NOERROR, midiInOpen(&h, static_cast<UINT>(id), reinterpret_cast<DWORD_PTR>(InProc),
                                                   reinterpret_cast<DWORD_PTR>(&log), CALLBACK_FUNCTION));
            EXPECT_EQ(MMSYSERR_NOERROR, midiInStart(h));
            return h;
        }

        CJackTestServer* m_pServer = nullptr;
        std::unique_ptr<CMidiPeerProcess> m_peer;
    };
}

TEST_F(MidiJackTest, DeviceIdsStayWhileThePeersPortsComeAndGo)
{
    ASSERT_TRUE(m_peer->AddOutput("keys"));
    ASSERT_TRUE(m_peer->AddOutput("pads"));
    ASSERT_TRUE(m_peer->SetPrettyName("pads", "Drum Pads"));
    ASSERT_TRUE(m_peer->AddInput("synth"));
    const std::u16string keys = Wide(m_peer->ClientName() + ":keys");
    ASSERT_EQ(2u, midiInGetNumDevs()) << "the dummy server has no MIDI ports of its own";
    EXPECT_EQ(0, FindDevice(true, u"Drum Pads")) << "pretty names first, then in name order";
    const int idKeys = FindDevice(true, keys);
    EXPECT_EQ(1, idKeys);
    ASSERT_EQ(1u, midiOutGetNumDevs());
    MIDIOUTCAPSW caps{};
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutGetDevCapsW(0, &caps, sizeof(caps)));
    EXPECT_EQ(Wide(m_peer->ClientName() + ":synth"), std::u16string(caps.szPname));
    EXPECT_EQ(MOD_SWSYNTH, caps.wTechnology) << "a program's port, not an interface's";

    ASSERT_TRUE(m_peer->Drop("keys"));
    ASSERT_TRUE(m_peer->AddOutput("more"));
    ASSERT_EQ(3u, midiInGetNumDevs());
    EXPECT_EQ(2, FindDevice(true, Wide(m_peer->ClientName() + ":more"))) << "new ports are appended";
    HMIDIIN h = nullptr;
    EXPECT_EQ(MMSYSERR_NODRIVER, midiInOpen(&h, static_cast<UINT>(idKeys), 0, 0, CALLBACK_NULL));
    ASSERT_TRUE(m_peer->AddOutput("keys"));
    ASSERT_EQ(3u, midiInGetNumDevs());
    EXPECT_EQ(idKeys, FindDevice(true, keys)) << "a port that comes back gets its id back";
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&h, static_cast<UINT>(idKeys), 0, 0, CALLBACK_NULL));
    // The port goes while open: the handle goes quiet and still closes.
    ASSERT_TRUE(m_peer->Drop("keys"));
    EXPECT_EQ(MMSYSERR_NOERROR, midiInStart(h));
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(h));
}

namespace
{
constexpr double kStampSlackMs = kPeriod * 1000.0 / kRate + 1.0;

// Milliseconds from the first message to message i at the peer's frames (running status puts
// two messages on the third write, the tune request and its stray byte on the last).
double PeerMs(const std::vector<uint32_t>& frames, size_t i)
{
    static const size_t writeOf[] = {0, 1, 3, 3, 4, 5, 5};
    return (frames[writeOf[i]] - frames[0]) * 1000.0 / kRate;
}

double StampMs(const std::vector<CInLog::Entry>& got, size_t i)
{
    return static_cast<double>(got[i].p2 - got[0].p2);
}
} // namespace

namespace
{
// The threads of this process now, by id.
std::set<std::string> Threads()
{
    std::set<std::string> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(entry.path().filename().string());
    return threads;
}

// Those of after that before did not have.
std::set<std::string> Started(const std::set<std::string>& before, const std::set<std::string>& after)
{
    std::set<std::string> started;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(started, started.end()));
    return started;
}

// Whether none of the threads is left (a joined thread leaves the process's list a moment after
// its join has returned).
bool AllGone(const std::set<std::string>& threads)
{
    return Waits::Until([&] {
        const std::set<std::string> now = Threads();
        return std::none_of(threads.begin(), threads.end(), [&](const std::string& id) { return now.count(id) != 0; });
    });
}
} // namespace

// Stopped with no device open the program's client is not woken every period: its process
// thread runs only while an input or an output is open, from the first open to the last close.
// The process's threads are compared by id, not counted: a thread that an earlier open or test
// left ending (the reaper of an earlier peer program) may leave the list at any moment.
TEST_F(MidiJackTest, TheClientsProcessThreadRunsOnlyWhileADeviceIsOpen)
{
    ASSERT_TRUE(m_peer->AddOutput("keys"));
    ASSERT_TRUE(m_peer->AddInput("synth"));
    const int idIn = FindDevice(true, Wide(m_peer->ClientName() + ":keys"));
    const int idOut = FindDevice(false, Wide(m_peer->ClientName() + ":synth"));
    ASSERT_GE(idIn, 0);
    ASSERT_GE(idOut, 0);
    HMIDIIN in = nullptr;
    HMIDIOUT out = nullptr;
    // A first open and close starts what stays for the process's life (the MIDI thread).
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&in, static_cast<UINT>(idIn), 0, 0, CALLBACK_NULL));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInClose(in));
    const std::set<std::string> idle = Threads();

    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&in, static_cast<UINT>(idIn), 0, 0, CALLBACK_NULL));
    const std::set<std::string> process = Started(idle, Threads());
    EXPECT_FALSE(process.empty()) << "an open input starts the client's process thread";
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&out, static_cast<UINT>(idOut), 0, 0, CALLBACK_NULL));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInClose(in));
    EXPECT_EQ(process, Started(idle, Threads())) << "an output is still open";
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutClose(out));
    EXPECT_TRUE(AllGone(process)) << "the last close ends the process thread";
    EXPECT_TRUE(Started(idle, Threads()).empty());
    midiInGetNumDevs();
    EXPECT_TRUE(Started(idle, Threads()).empty()) << "reading the list leaves the client idle";
}

// The peer writes a script's events less than a period apart in one of its cycles, wherever
// the server's frame count stands when it is sent: an xrun then loses all of them or none, so
// a marker sent last shows that what came before it arrived.
TEST_F(MidiJackTest, ThePeerWritesEventsSentTogetherLessThanAPeriodApartInOneCycle)
{
    ASSERT_TRUE(m_peer->AddOutput("knobs"));
    const std::vector<uint32_t> scripts[] = {{0, 8}, {0, 128, kPeriod - 1}, {200, 200, 255}};
    for (const std::vector<uint32_t>& offsets : scripts)
    {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> script;
        for (uint32_t offset : offsets)
            script.push_back({offset, {0xB2, 74, 5}});
        script.back().second = {0xF8};
        // Sent again and again: the frame count stands somewhere else each time.
        for (int i = 0; i < 16; ++i)
        {
            std::vector<uint64_t> cycles;
            const std::vector<uint32_t> frames = m_peer->Send("knobs", script, &cycles);
            ASSERT_EQ(offsets.size(), frames.size()) << "offset " << offsets.front() << ", time " << i;
            ASSERT_EQ(offsets.size(), cycles.size());
            for (size_t n = 1; n < cycles.size(); ++n)
                EXPECT_EQ(cycles.front(), cycles[n]) << "offsets " << offsets.front() << " and " << offsets[n] << ", time " << i;
        }
    }
}

TEST_F(MidiJackTest, ShortMessagesArriveInOrderWithStampsOfTheirFrames)
{
    ASSERT_TRUE(m_peer->AddOutput("keys"));
    ASSERT_TRUE(m_peer->AddInput("synth"));
    CInLog log;
    HMIDIIN h = OpenInput("keys", log);
    // Running status across events, and a clock byte inside a note.
    std::vector<uint32_t> frames;
    const DWORD expected[] = {0x403C90, 0x413E90, 0xF8, 0x424090, 0x003C80, 0xF6, 0x40};
    std::vector<CInLog::Entry> got;
    // Not fatal: when the stamps stay off, the checks below show by how much.
    EXPECT_TRUE(m_peer->Exchange(
        [&] { got.clear(), log.Take(); },
        [&] {
            frames = m_peer->Send("keys", {{0, {0x90, 0x3C, 0x40}}, {480, {0x3E, 0x41}}, {1000, {0x90, 0x40}}, {1000, {0xF8, 0x42}},
                                           {4800, {0x80, 0x3C, 0x00}}, {9600, {0xF6, 0x40}}});
        },
        [&] {
            for (auto& entry : log.Take())
                got.push_back(entry);
            if (got.size() < 7)
                return false;
            for (size_t i = 0; i < 7; ++i)
            {
                if (got[i].p1 != expected[i])
                    return false;  // a message lost in a late cycle: the exchange runs again
            }
            // A late cycle also moves stamps: the exchange runs again when an xrun explains it.
            for (size_t i = 0; i < 7 && frames.size() == 6; ++i)
            {
                if (std::fabs(PeerMs(frames, i) - StampMs(got, i)) > kStampSlackMs)
                    return false;
            }
            return true;
        }));
    ASSERT_EQ(6u, frames.size());
    ASSERT_EQ(7u, got.size());
    for (size_t i = 0; i < 7; ++i)
    {
        // The tune request ends running status: the data byte after it is stray.
        EXPECT_EQ(i == 6 ? UINT(MIM_ERROR) : UINT(MIM_DATA), got[i].msg) << i;
        EXPECT_EQ(expected[i], got[i].p1) << i;
        // Stamps follow the peer's frames, within one period and a millisecond.
        EXPECT_NEAR(PeerMs(frames, i), StampMs(got, i), kStampSlackMs) << i;
    }
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(h));

    // Output: whole messages, running status unpacked.
    const int id = FindDevice(false, Wide(m_peer->ClientName() + ":synth"));
    ASSERT_GE(id, 0);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&out, static_cast<UINT>(id), 0, 0, CALLBACK_NULL));
    std::vector<CMidiPeerProcess::Event> received;
    ASSERT_TRUE(m_peer->Exchange(
        [&] { received.clear(), m_peer->Received(); },
        [&] {
            EXPECT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(out, 0x403C90));
            EXPECT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(out, 0x413E));
            EXPECT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(out, 0xF8));
        },
        [&] {
            for (auto& event : m_peer->AwaitReceived())
                received.push_back(event);
            return received.size() >= 3;
        }));
    ASSERT_EQ(3u, received.size());
    EXPECT_EQ(std::vector<uint8_t>({0x90, 0x3C, 0x40}), received[0].bytes);
    EXPECT_EQ(std::vector<uint8_t>({0x90, 0x3E, 0x41}), received[1].bytes);
    EXPECT_EQ(std::vector<uint8_t>({0xF8}), received[2].bytes);
    EXPECT_LE(received[0].frame, received[2].frame);
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutClose(out));
}

TEST_F(MidiJackTest, SystemExclusiveBothWays)
{
    ASSERT_TRUE(m_peer->AddOutput("keys"));
    ASSERT_TRUE(m_peer->AddInput("synth"));
    CInLog log;
    HMIDIIN h = OpenInput("keys", log);
    char data[6][8] = {};
    MIDIHDR headers[6] = {};
    for (int i = 0; i < 6; ++i)
    {
        headers[i].lpData = data[i];
        headers[i].dwBufferLength = 8;
        ASSERT_EQ(MMSYSERR_NOERROR, midiInPrepareHeader(h, &headers[i], sizeof(MIDIHDR)));
        ASSERT_EQ(MMSYSERR_NOERROR, midiInAddBuffer(h, &headers[i], sizeof(MIDIHDR)));
    }
    EXPECT_EQ(MIDIERR_STILLPLAYING, midiInClose(h));
    // Before each exchange: every buffer back (input stops), then started again with the first
    // n buffers queued and the log emptied.
    auto requeue = [&](int n) {
        EXPECT_EQ(MMSYSERR_NOERROR, midiInReset(h));
        EXPECT_EQ(MMSYSERR_NOERROR, midiInStart(h));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(MMSYSERR_NOERROR, midiInAddBuffer(h, &headers[i], sizeof(MIDIHDR)));
        log.Take();
    };
    auto bytesOf = [](const CInLog::Entry& entry) { return std::vector<uint8_t>(entry.bytes.begin(), entry.bytes.end()); };
    std::vector<CInLog::Entry> got;
    auto collect = [&](size_t n) {
        for (auto& entry : log.Take())
            got.push_back(entry);
        return got.size() >= n;
    };

    // Shorter than a buffer, equal to one, longer than one; then one cut by a note.
    const std::vector<uint8_t> shorter = {0xF0, 0x01, 0x02, 0xF7};
    const std::vector<uint8_t> equal = {0xF0, 1, 2, 3, 4, 5, 6, 0xF7};
    const std::vector<uint8_t> longer = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xF7};
    const std::vector<std::vector<uint8_t>> expected = {shorter, equal, std::vector<uint8_t>(longer.begin(), longer.begin() + 8),
                                                        std::vector<uint8_t>(longer.begin() + 8, longer.end()), {0xF0, 0x11, 0x12}};
    const UINT kinds[] = {MIM_LONGDATA, MIM_LONGDATA, MIM_LONGDATA, MIM_LONGDATA, MIM_LONGERROR, MIM_DATA};
    ASSERT_TRUE(m_peer->Exchange(
        [&] { got.clear(), requeue(6); },
        [&] { m_peer->Send("keys", {{0, shorter}, {100, equal}, {200, longer}, {300, {0xF0, 0x11, 0x12}}, {300, {0x90, 0x3C, 0x40}}}); },
        [&] {
            if (!collect(6))
                return false;
            for (size_t i = 0; i < 6; ++i)
            {
                if (got[i].msg != kinds[i] || (i < 5 && bytesOf(got[i]) != expected[i]))
                    return false;
            }
            return true;
        }));
    ASSERT_EQ(6u, got.size());
    EXPECT_EQ(0x3C90u, got[5].p1 & 0xFFFF);

    // None queued: lost and counted (the one buffer queued takes the first message).
    MIDI_STATS before{};
    ASSERT_TRUE(m_peer->Exchange(
        [&] { got.clear(), requeue(1), MidiGetStats(&before); },
        [&] { m_peer->Send("keys", {{0, {0xF0, 0x21, 0xF7}}, {100, {0xF0, 0x22, 0xF7}}, {110, {0xF8}}}); },
        [&] { return collect(2) && bytesOf(got[0]) == std::vector<uint8_t>({0xF0, 0x21, 0xF7}) && got[1].p1 == 0xF8; }));
    MIDI_STATS after{};
    MidiGetStats(&after);
    EXPECT_EQ(before.ullSysExLost + 1, after.ullSysExLost);

    // The peer leaves in the middle of a message: reset hands the partial buffer back. The clock
    // behind the bytes tells when they have been written into the buffer.
    ASSERT_TRUE(m_peer->Exchange([&] { got.clear(), requeue(6); }, [&] { m_peer->Send("keys", {{0, {0xF0, 0x31, 0x32, 0xF8}}}); },
                                 [&] { return collect(1) && got[0].p1 == 0xF8; }));
    ASSERT_TRUE(m_peer->Drop("keys"));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInReset(h));
    got = log.Take();
    ASSERT_EQ(6u, got.size()) << "every queued buffer comes back";
    EXPECT_EQ(std::vector<BYTE>({0xF0, 0x31, 0x32}), bytesOf(got[0]));
    for (MIDIHDR& header : headers)
        EXPECT_EQ(MMSYSERR_NOERROR, midiInUnprepareHeader(h, &header, sizeof(MIDIHDR)));
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(h));

    // Output: shorter than, equal to and longer than a period's usual message, each one event.
    const int id = FindDevice(false, Wide(m_peer->ClientName() + ":synth"));
    ASSERT_GE(id, 0);
    COutDone done;
    HMIDIOUT out = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&out, static_cast<UINT>(id), reinterpret_cast<DWORD_PTR>(OutProc),
                                            reinterpret_cast<DWORD_PTR>(&done), CALLBACK_FUNCTION));
    std::vector<std::vector<char>> messages;
    for (size_t size : {3u, 40u, 1000u})
    {
        std::vector<char> bytes(size, 0x11);
        bytes.front() = static_cast<char>(0xF0);
        bytes.back() = static_cast<char>(0xF7);
        messages.push_back(bytes);
    }
    MIDIHDR outHeaders[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        outHeaders[i].lpData = messages[i].data();
        outHeaders[i].dwBufferLength = static_cast<DWORD>(messages[i].size());
        ASSERT_EQ(MMSYSERR_NOERROR, midiOutPrepareHeader(out, &outHeaders[i], sizeof(MIDIHDR)));
    }
    std::vector<CMidiPeerProcess::Event> received;
    ASSERT_TRUE(m_peer->Exchange(
        [&] {
            EXPECT_TRUE(Waits::Until([&] { return done.done.load() % 3 == 0; }));
            done.done = 0;
            received.clear();
            m_peer->Received();
        },
        [&] {
            for (MIDIHDR& header : outHeaders)
                EXPECT_EQ(MMSYSERR_NOERROR, midiOutLongMsg(out, &header, sizeof(MIDIHDR)));
        },
        [&] {
            for (auto& event : m_peer->AwaitReceived())
                received.push_back(event);
            return done.done.load() == 3 && received.size() >= 3 && received[0].bytes.size() == 3 &&
                   received[1].bytes.size() == 40 && received[2].bytes.size() == 1000;
        }));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(outHeaders[i].dwFlags & MHDR_DONE);
        EXPECT_EQ(MMSYSERR_NOERROR, midiOutUnprepareHeader(out, &outHeaders[i], sizeof(MIDIHDR)));
    }
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutClose(out));
}

TEST_F(MidiJackTest, AFloodIsDroppedAndCountedWhileTheCallbackIsBusy)
{
    ASSERT_TRUE(m_peer->AddOutput("keys"));
    CInLog log;
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> blocked{false};
    std::atomic<MMRESULT> closeInside{0xFFFF};
    log.onMessage = [&](HMIDIIN handle, UINT msg) {
        if (msg == MIM_DATA && !entered.exchange(true))
        {
            closeInside = midiInClose(handle);
            // Only now may the test look at the answer.
            blocked = true;
            CMidiPeerProcess::NotifyArrival();
            release.wait(false);
        }
    };
    HMIDIIN h = OpenInput("keys", log);
    // Whatever fails below, the callback is let go and the handle closed before the locals go.
    struct CRelease
    {
        std::atomic<bool>& release;
        HMIDIIN h;
        ~CRelease()
        {
            release = true;
            release.notify_all();
            midiInClose(h);
        }
    } guard{release, h};
    ASSERT_TRUE(m_peer->Exchange([] {}, [&] { m_peer->Send("keys", {{0, {0x90, 0x3C, 0x40}}}); }, [&] { return blocked.load(); }));
    EXPECT_EQ(MMSYSERR_HANDLEBUSY, closeInside.load()) << "a close from its own callback fails rather than wait";
    // The MIDI thread is held: 400 events of 64 clocks each overflow the queue. They are spread
    // over 50 periods, so that no process cycle of ours has more than 512 messages to queue: a
    // cycle that overran its period under a sanitizer's slowdown would stall the dummy server's
    // graph for seconds.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> flood;
    for (uint32_t i = 0; i < 400; ++i)
        flood.push_back({i * (kPeriod / 8), std::vector<uint8_t>(64, 0xF8)});
    MIDI_STATS before{};
    MidiGetStats(&before);
    // The drops are counted in the cycles that carry the flood: they are over once the server ran
    // whole cycles after the peer wrote it.
    ASSERT_TRUE(m_peer->Exchange([] {},
                                 [&] {
                                     m_peer->Send("keys", flood);
                                     m_peer->WaitCycles(2);
                                     CMidiPeerProcess::NotifyArrival();
                                 },
                                 [&] {
                                     MIDI_STATS after{};
                                     MidiGetStats(&after);
                                     return after.ullQueueDrops > before.ullQueueDrops;
                                 }));
    release = true;
    release.notify_all();
    ASSERT_TRUE(Waits::Until([&] { return log.Count() > 8000; }));
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(h));
}

TEST_F(MidiJackTest, OutputResetHandsBackAQueuedMessageAndEndsHeldNotesAndSustainOnEveryChannel)
{
    ASSERT_TRUE(m_peer->AddInput("synth"));
    const int id = FindDevice(false, Wide(m_peer->ClientName() + ":synth"));
    ASSERT_GE(id, 0);
    COutDone done;
    HMIDIOUT out = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&out, static_cast<UINT>(id), reinterpret_cast<DWORD_PTR>(OutProc),
                                            reinterpret_cast<DWORD_PTR>(&done), CALLBACK_FUNCTION));
    // A note held on the fourth channel, heard by the peer.
    std::vector<CMidiPeerProcess::Event> received;
    ASSERT_TRUE(m_peer->Exchange([&] { received.clear(), m_peer->Received(); },
                                 [&] { EXPECT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(out, 0x403C93)); },
                                 [&] {
                                     for (auto& event : m_peer->AwaitReceived())
                                         received.push_back(event);
                                     return !received.empty();
                                 }));
    ASSERT_EQ(std::vector<uint8_t>({0x93, 0x3C, 0x40}), received[0].bytes);

    // A System Exclusive message queued, then the reset: the message comes back done (sent or
    // not), and the peer hears sustain off on every channel and the held note's note-off.
    std::vector<char> bytes(1000, 0x11);
    bytes.front() = static_cast<char>(0xF0);
    bytes.back() = static_cast<char>(0xF7);
    MIDIHDR header = {};
    header.lpData = bytes.data();
    header.dwBufferLength = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutPrepareHeader(out, &header, sizeof(MIDIHDR)));
    std::vector<std::vector<uint8_t>> expected;
    for (uint8_t channel = 0; channel < 16; ++channel)
    {
        expected.push_back({static_cast<uint8_t>(0xB0 | channel), 64, 0});
        if (channel == 3)
            expected.push_back({0x83, 0x3C, 0x00});
    }
    std::vector<std::vector<uint8_t>> heard;
    ASSERT_TRUE(m_peer->Exchange(
        [&] {
            heard.clear();
            m_peer->Received();
        },
        [&] {
            done.done = 0;
            EXPECT_EQ(MMSYSERR_NOERROR, midiOutLongMsg(out, &header, sizeof(MIDIHDR)));
            EXPECT_EQ(MMSYSERR_NOERROR, midiOutReset(out));
            EXPECT_EQ(1, done.done.load()) << "handed back by the reset at the latest";
            EXPECT_EQ(MHDR_DONE, header.dwFlags & (MHDR_DONE | MHDR_INQUEUE));
        },
        [&] {
            for (auto& event : m_peer->AwaitReceived())
            {
                if (event.bytes.front() != 0xF0)   // the message may have gone out before the reset
                    heard.push_back(event.bytes);
            }
            return heard.size() >= expected.size();
        }));
    EXPECT_EQ(expected, heard);
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutUnprepareHeader(out, &header, sizeof(MIDIHDR)));
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutClose(out));
}
