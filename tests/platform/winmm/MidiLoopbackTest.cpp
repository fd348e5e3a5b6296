// The MIDI calls over the loopback backend: device lists, the input's messages and buffers,
// the output's messages, and the rules of handles and callbacks.
#include "MMSystem.h"
#include "MidiBackends.h"
#include "MidiLoopback.h"

#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // What an input handle's callback saw.
    struct CInLog
    {
        struct Entry
        {
            UINT msg;
            DWORD_PTR p1;
            DWORD_PTR p2;
            std::string bytes;  // a buffer's bytes, for MIM_LONGDATA and MIM_LONGERROR
        };
        std::mutex lock;
        std::vector<Entry> entries;
        // Runs inside the callback, after the entry is stored. It is read without the lock, so a
        // test sets or clears it only while no message is being delivered.
        std::function<void(HMIDIIN, UINT)> onMessage;

        // Swaps the list out under the lock, so each call returns only what came since the last
        // one. The tests use this to check one step at a time.
        std::vector<Entry> Take()
        {
            std::lock_guard<std::mutex> guard(lock);
            std::vector<Entry> out;
            out.swap(entries);
            return out;
        }
    };

    std::string Hex(const BYTE* p, size_t n)
    {
        std::string text;
        // Two digits and the terminator need three characters. A byte never prints as more than
        // two digits with %02X.
        char part[4];
        for (size_t i = 0; i < n; ++i)
        {
            std::snprintf(part, sizeof(part), "%02X", p[i]);
            text += part;
        }
        return text;
    }

    // The instance value is the CInLog given to midiInOpen, so the log has to outlive the open
    // handle.
    void CALLBACK InProc(HMIDIIN h, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2)
    {
        CInLog* log = reinterpret_cast<CInLog*>(instance);
        CInLog::Entry entry{msg, p1, p2, {}};
        if (msg == MIM_LONGDATA || msg == MIM_LONGERROR)
        {
            const MIDIHDR* header = reinterpret_cast<const MIDIHDR*>(p1);
            // The bytes are copied here because a test may queue the same buffer again before it
            // looks at the log. The header's address stays in p1, which lets a test tell which
            // buffer came back.
            entry.bytes = Hex(reinterpret_cast<const BYTE*>(header->lpData), header->dwBytesRecorded);
        }
        {
            // The lock ends with this block, before onMessage runs. A hook may block or call back
            // into the MIDI functions, and holding the lock then would stop Take and any nested
            // callback.
            std::lock_guard<std::mutex> guard(log->lock);
            log->entries.push_back(entry);
        }
        if (log->onMessage)
            log->onMessage(h, msg);
    }

    struct COutLog
    {
        std::mutex lock;
        std::vector<std::pair<UINT, DWORD_PTR>> entries;
    };

    // Keeps only the message and its first parameter. For MOM_DONE that is the address of the
    // finished header, which is what the output test compares.
    void CALLBACK OutProc(HMIDIOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR)
    {
        COutLog* log = reinterpret_cast<COutLog*>(instance);
        std::lock_guard<std::mutex> guard(log->lock);
        log->entries.push_back({msg, p1});
    }

    std::u16string CapsName(UINT id, bool input)
    {
        if (input)
        {
            MIDIINCAPSW caps{};
            EXPECT_EQ(MMSYSERR_NOERROR, midiInGetDevCapsW(id, &caps, sizeof(caps)));
            return caps.szPname;
        }
        MIDIOUTCAPSW caps{};
        EXPECT_EQ(MMSYSERR_NOERROR, midiOutGetDevCapsW(id, &caps, sizeof(caps)));
        return caps.szPname;
    }

    class MidiLoopbackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The backend is chosen before the ports are cleared. A failed ASSERT here also keeps
            // the test body from running against some other backend.
            ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_LOOPBACK));
            MidiLoopback::Clear();
        }
        void TearDown() override { MidiLoopback::Clear(); }

        // Opens and starts the loopback input of the only input port.
        HMIDIIN OpenStarted(CInLog& log, UINT id = 0)
        {
            HMIDIIN h = nullptr;
            // EXPECT is used because this function returns a handle, and the ASSERT macros work
            // only in functions that return void. The log is passed by reference and its address
            // stays with the handle until it is closed.
            EXPECT_EQ(MMSYSERR_NOERROR, midiInOpen(&h, id, reinterpret_cast<DWORD_PTR>(InProc), reinterpret_cast<DWORD_PTR>(&log), CALLBACK_FUNCTION));
            EXPECT_EQ(MMSYSERR_NOERROR, midiInStart(h));
            log.Take();  // MIM_OPEN
            return h;
        }
    };

    // The tests read the log as soon as this returns, so they rely on the callbacks having run by
    // then. A failed ASSERT leaves only this helper, and the test goes on.
    void Feed(UINT port, std::initializer_list<BYTE> bytes, DWORD stamp = 0)
    {
        std::vector<BYTE> v(bytes);
        ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::Feed(port, v.data(), static_cast<UINT>(v.size()), stamp));
    }
}

TEST_F(MidiLoopbackTest, DevicesAreListedInNameOrderWithUniqueNamesAndKeepTheirIds)
{
    // Added as Keys, A very long..., Keys, but listed by name with the long one at 0. The numbers
    // AddInput returns name loopback ports for Feed and RemoveInput, while the midiIn calls take
    // device ids.
    MidiLoopback::AddInput(u"Keys");
    MidiLoopback::AddInput(u"A very long port name that goes on past thirty-one characters");
    const UINT pads = MidiLoopback::AddInput(u"Keys", TRUE);
    ASSERT_EQ(3u, midiInGetNumDevs());
    // The name is cut to 31 characters, which leaves room for the terminator in the 32 of szPname.
    EXPECT_EQ(u"A very long port name that goes", CapsName(0, true));
    EXPECT_EQ(u"Keys", CapsName(1, true));
    // The second port called Keys gets a number in front, so that a program choosing by name can
    // tell the two apart.
    EXPECT_EQ(u"2- Keys", CapsName(2, true));

    // A new port is appended; a port that goes keeps its id and cannot be opened.
    MidiLoopback::AddInput(u"Drums");
    ASSERT_EQ(4u, midiInGetNumDevs());
    // Drums would sort before Keys, yet it gets id 3. Ids already handed out must not shift when a
    // port appears later.
    EXPECT_EQ(u"Drums", CapsName(3, true));
    MidiLoopback::RemoveInput(pads);
    ASSERT_EQ(4u, midiInGetNumDevs());
    HMIDIIN h = nullptr;
    EXPECT_EQ(MMSYSERR_NODRIVER, midiInOpen(&h, 2, 0, 0, CALLBACK_NULL));
    // Id 4 is past the end of a list of four and is a bad id, whereas id 2 above is still a valid
    // id whose port is gone. The two errors keep these cases apart.
    EXPECT_EQ(MMSYSERR_BADDEVICEID, midiInOpen(&h, 4, 0, 0, CALLBACK_NULL));
    // Back under its name: the same id, open again.
    MidiLoopback::AddInput(u"Keys", TRUE);
    // Still four, so the returning port took its old entry and not a fifth one.
    ASSERT_EQ(4u, midiInGetNumDevs());
    EXPECT_EQ(MMSYSERR_NOERROR, midiInOpen(&h, 2, 0, 0, CALLBACK_NULL));
    HMIDIIN second = nullptr;
    EXPECT_EQ(MMSYSERR_ALLOCATED, midiInOpen(&second, 2, 0, 0, CALLBACK_NULL)) << "a port opens once";
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(h));

    MidiLoopback::AddOutput(u"Synth", TRUE);
    MidiLoopback::AddOutput(u"Soft synth");
    ASSERT_EQ(2u, midiOutGetNumDevs());
    MIDIOUTCAPSW caps{};
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutGetDevCapsW(0, &caps, sizeof(caps)));
    // Soft synth sorts before Synth, so it is device 0 though it was added second. It was added
    // without the TRUE argument and reports MOD_SWSYNTH; Synth, added with it, reports
    // MOD_MIDIPORT.
    EXPECT_EQ(std::u16string(u"Soft synth"), caps.szPname);
    EXPECT_EQ(MOD_SWSYNTH, caps.wTechnology);
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutGetDevCapsW(1, &caps, sizeof(caps)));
    EXPECT_EQ(MOD_MIDIPORT, caps.wTechnology);
    // One bit for each of the 16 channels.
    EXPECT_EQ(0xFFFF, caps.wChannelMask);
    EXPECT_EQ(MMSYSERR_BADDEVICEID, midiOutGetDevCapsW(2, &caps, sizeof(caps)));
}

TEST_F(MidiLoopbackTest, ShortMessagesArriveWithTheirStampsOnlyWhileStarted)
{
    const UINT port = MidiLoopback::AddInput(u"Keys");
    ASSERT_EQ(1u, midiInGetNumDevs());
    CInLog log;
    HMIDIIN h = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&h, 0, reinterpret_cast<DWORD_PTR>(InProc), reinterpret_cast<DWORD_PTR>(&log), CALLBACK_FUNCTION));
    auto opened = log.Take();
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(UINT(MIM_OPEN), opened[0].msg);
    // Starts at a value that is no id here, so the check fails if midiInGetID writes nothing.
    UINT id = 99;
    EXPECT_EQ(MMSYSERR_NOERROR, midiInGetID(h, &id));
    EXPECT_EQ(0u, id);

    Feed(port, {0x90, 0x3C, 0x40}, 5);
    EXPECT_TRUE(log.Take().empty()) << "nothing before midiInStart";

    ASSERT_EQ(MMSYSERR_NOERROR, midiInStart(h));
    // The note 90 3C 40 is complete, and 3E starts a second one under running status. That one
    // ends with 41 in the next chunk, giving 0x413E90 with stamp 12, the stamp of the chunk that
    // completed it. The last 40 is only half a message and reports nothing.
    Feed(port, {0x90, 0x3C, 0x40, 0x3E}, 10);
    Feed(port, {0x41, 0xFE, 0x40}, 12);
    auto got = log.Take();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(UINT(MIM_DATA), got[0].msg);
    EXPECT_EQ(0x403C90u, got[0].p1);
    EXPECT_EQ(10u, got[0].p2);
    EXPECT_EQ(0x413E90u, got[1].p1);
    EXPECT_EQ(12u, got[1].p2);
    EXPECT_EQ(0xFEu, got[2].p1) << "active sensing is a message like any other here";

    ASSERT_EQ(MMSYSERR_NOERROR, midiInStop(h));
    Feed(port, {0x80, 0x3C, 0x00}, 20);
    EXPECT_TRUE(log.Take().empty());
    ASSERT_EQ(MMSYSERR_NOERROR, midiInClose(h));
    // The half message left from the earlier chunk brings no callback on stop or close; MIM_CLOSE
    // is all that remains.
    got = log.Take();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(UINT(MIM_CLOSE), got[0].msg);
    EXPECT_EQ(MMSYSERR_INVALHANDLE, midiInStart(h)) << "a closed handle is known as such";
}

TEST_F(MidiLoopbackTest, SystemExclusiveFillsTheBuffersInOrder)
{
    const UINT port = MidiLoopback::AddInput(u"Keys");
    ASSERT_EQ(1u, midiInGetNumDevs());
    CInLog log;
    HMIDIIN h = OpenStarted(log);
    char data[3][4] = {};
    // Zeroed, so no header carries the prepared flag yet and the first midiInAddBuffer must be
    // refused.
    MIDIHDR headers[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        headers[i].lpData = data[i];
        headers[i].dwBufferLength = 4;
    }
    EXPECT_EQ(MIDIERR_UNPREPARED, midiInAddBuffer(h, &headers[0], sizeof(MIDIHDR)));
    for (MIDIHDR& header : headers)
        ASSERT_EQ(MMSYSERR_NOERROR, midiInPrepareHeader(h, &header, sizeof(MIDIHDR)));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInAddBuffer(h, &headers[0], sizeof(MIDIHDR)));
    // A queued header belongs to the input until it comes back. It cannot be queued twice or
    // unprepared, and the handle cannot be closed while it waits.
    EXPECT_EQ(MIDIERR_STILLPLAYING, midiInAddBuffer(h, &headers[0], sizeof(MIDIHDR)));
    EXPECT_EQ(MIDIERR_STILLPLAYING, midiInUnprepareHeader(h, &headers[0], sizeof(MIDIHDR)));
    EXPECT_EQ(MIDIERR_STILLPLAYING, midiInClose(h));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInAddBuffer(h, &headers[1], sizeof(MIDIHDR)));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInAddBuffer(h, &headers[2], sizeof(MIDIHDR)));

    // Shorter than a buffer, equal to one, longer than one (into the next), with a clock
    // byte inside that comes at once.
    Feed(port, {0xF0, 0x01, 0xF7}, 1);
    Feed(port, {0xF0, 0x02, 0x03, 0xF7}, 2);
    auto got = log.Take();
    // Each message ends its buffer, even with room left: F001F7 uses three of the four bytes.
    // F00203F7 fills its buffer exactly and still comes back once, with no empty buffer after it.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(UINT(MIM_LONGDATA), got[0].msg);
    EXPECT_EQ(reinterpret_cast<DWORD_PTR>(&headers[0]), got[0].p1);
    EXPECT_EQ("F001F7", got[0].bytes);
    EXPECT_EQ(1u, got[0].p2);
    EXPECT_EQ("F00203F7", got[1].bytes);
    EXPECT_TRUE(headers[0].dwFlags & MHDR_DONE);
    EXPECT_FALSE(headers[0].dwFlags & MHDR_INQUEUE);

    // headers[2] was not used and is still first in line, so the queue is now 2, 0, 1.
    ASSERT_EQ(MMSYSERR_NOERROR, midiInAddBuffer(h, &headers[0], sizeof(MIDIHDR)));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInAddBuffer(h, &headers[1], sizeof(MIDIHDR)));
    Feed(port, {0xF0, 0x04, 0x05, 0xF8, 0x06, 0x07, 0xF7}, 3);
    got = log.Take();
    // The clock comes first because it was read before the first buffer was full. Then headers[2]
    // returns with four bytes and headers[0] with the last two, which leaves headers[1] for the
    // next message.
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(UINT(MIM_DATA), got[0].msg);
    EXPECT_EQ(0xF8u, got[0].p1);
    EXPECT_EQ("F0040506", got[1].bytes);
    EXPECT_EQ(reinterpret_cast<DWORD_PTR>(&headers[2]), got[1].p1);
    EXPECT_EQ("07F7", got[2].bytes);
    EXPECT_EQ(reinterpret_cast<DWORD_PTR>(&headers[0]), got[2].p1);

    // Cut by a status byte: the buffer comes back with MIM_LONGERROR, the note is delivered.
    Feed(port, {0xF0, 0x08, 0x90, 0x3C, 0x40}, 4);
    got = log.Take();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(UINT(MIM_LONGERROR), got[0].msg);
    EXPECT_EQ("F008", got[0].bytes);
    EXPECT_EQ(UINT(MIM_DATA), got[1].msg);

    // No buffer queued: lost and counted.
    MIDI_STATS before{};
    // Only the difference is checked, so losses counted earlier in the same process do not matter.
    MidiGetStats(&before);
    Feed(port, {0xF0, 0x09, 0xF7}, 5);
    EXPECT_TRUE(log.Take().empty());
    MIDI_STATS after{};
    MidiGetStats(&after);
    EXPECT_EQ(before.ullSysExLost + 1, after.ullSysExLost);

    // Stop returns a partly filled buffer only; reset returns the rest.
    ASSERT_EQ(MMSYSERR_NOERROR, midiInAddBuffer(h, &headers[0], sizeof(MIDIHDR)));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInAddBuffer(h, &headers[2], sizeof(MIDIHDR)));
    // With no F7 yet, headers[0] holds two bytes and headers[2] is untouched.
    Feed(port, {0xF0, 0x0A}, 6);
    ASSERT_EQ(MMSYSERR_NOERROR, midiInStop(h));
    got = log.Take();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("F00A", got[0].bytes);
    ASSERT_EQ(MMSYSERR_NOERROR, midiInReset(h));
    got = log.Take();
    ASSERT_EQ(1u, got.size());
    // An unused buffer comes back as MIM_LONGDATA with zero bytes, not as an error. Code that
    // handles the message must therefore accept an empty length.
    EXPECT_EQ(UINT(MIM_LONGDATA), got[0].msg);
    EXPECT_EQ(0u, headers[2].dwBytesRecorded);
    EXPECT_TRUE(headers[2].dwFlags & MHDR_DONE);
    // Unprepare and close succeed only now that no header is queued.
    for (MIDIHDR& header : headers)
        EXPECT_EQ(MMSYSERR_NOERROR, midiInUnprepareHeader(h, &header, sizeof(MIDIHDR)));
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(h));
}

TEST_F(MidiLoopbackTest, AHandleClosesFromItsOwnCallbackOnlyWithAnError)
{
    const UINT port = MidiLoopback::AddInput(u"Keys");
    ASSERT_EQ(1u, midiInGetNumDevs());
    CInLog log;
    // The starting value is neither result, so the test also fails if the hook never runs.
    std::atomic<MMRESULT> inside{0xFFFF};
    log.onMessage = [&](HMIDIIN h, UINT msg) {
        // Only the note triggers the close. The hook also sees MIM_OPEN, which arrives while
        // OpenStarted is still opening the handle.
        if (msg == MIM_DATA)
            inside = midiInClose(h);
    };
    HMIDIIN h = OpenStarted(log);
    Feed(port, {0x90, 0x3C, 0x40});
    EXPECT_EQ(MMSYSERR_HANDLEBUSY, inside.load());
    log.onMessage = nullptr;
    // The refused close left the handle open and usable, so it closes normally once the callback
    // is over.
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(h));
}

TEST_F(MidiLoopbackTest, CloseWaitsForACallbackInFlight)
{
    const UINT port = MidiLoopback::AddInput(u"Keys");
    ASSERT_EQ(1u, midiInGetNumDevs());
    CInLog log;
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    log.onMessage = [&](HMIDIIN, UINT msg) {
        // MIM_OPEN and MIM_CLOSE must pass straight through. Waiting on MIM_OPEN would block
        // OpenStarted, since release is set only much later.
        if (msg != MIM_DATA)
            return;
        entered = true;
        // Blocks while release is false and returns at once if it is already true, so a release
        // that comes early is not missed.
        release.wait(false);
        returned = true;
    };
    HMIDIIN h = OpenStarted(log);
    // The callback holds up the Feed that caused it, so the feeding needs a thread of its own.
    std::thread feeder([&] { Feed(port, {0x90, 0x3C, 0x40}); });
    // The close must start only after the callback has been entered; otherwise it could win the
    // race and there would be nothing to wait for.
    ASSERT_TRUE(Waits::Until([&] { return entered.load(); }));
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(h));
        closed = true;
        EXPECT_TRUE(returned.load()) << "the close returned before the callback";
    });
    // Gives a close that does not wait the time to return and be noticed. A correct close passes
    // however long this takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(closed.load());
    // The value is stored before the notify, because a woken waiter looks at it again and would go
    // back to sleep on false.
    release = true;
    release.notify_all();
    feeder.join();
    closer.join();
    EXPECT_TRUE(closed.load());
    // Nothing reaches a closed handle.
    log.Take();
    // The port is still there, so Feed succeeds even with no handle open on it.
    Feed(port, {0x90, 0x3C, 0x40});
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(MidiLoopbackTest, OutputKeepsRunningStatusAndItsLongMessages)
{
    const UINT port = MidiLoopback::AddOutput(u"Synth");
    ASSERT_EQ(1u, midiOutGetNumDevs());
    COutLog log;
    HMIDIOUT h = nullptr;
    // Window callbacks are refused by flag alone, and the port stays free for the open that
    // follows.
    ASSERT_EQ(MMSYSERR_INVALFLAG, midiOutOpen(&h, 0, 0, 0, CALLBACK_WINDOW));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&h, 0, reinterpret_cast<DWORD_PTR>(OutProc), reinterpret_cast<DWORD_PTR>(&log), CALLBACK_FUNCTION));

    // The status is in the lowest byte, so 0x403C90 goes out as 90 3C 40.
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(h, 0x403C90));
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(h, 0x413E));  // running status
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(h, 0xF8));
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(h, 0x05C1));
    // 0x413E has no status byte, so the last one, 90, is written out in full before 3E 41. Program
    // change C1 has one data byte and sends two bytes in all.
    EXPECT_EQ(std::vector<BYTE>({0x90, 0x3C, 0x40, 0x90, 0x3E, 0x41, 0xF8, 0xC1, 0x05}), MidiLoopback::TakeSent(port));

    char sysex[] = {char(0xF0), 0x7E, 0x01, char(0xF7)};
    MIDIHDR header{};
    header.lpData = sysex;
    header.dwBufferLength = sizeof(sysex);
    EXPECT_EQ(MIDIERR_UNPREPARED, midiOutLongMsg(h, &header, sizeof(header)));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutPrepareHeader(h, &header, sizeof(header)));
    // Holding keeps the long message queued until CompleteLong, which makes the queued state last
    // long enough to check.
    MidiLoopback::SetHoldLong(port, TRUE);
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutLongMsg(h, &header, sizeof(header)));
    EXPECT_TRUE(header.dwFlags & MHDR_INQUEUE);
    EXPECT_EQ(MIDIERR_STILLPLAYING, midiOutLongMsg(h, &header, sizeof(header)));
    EXPECT_EQ(MIDIERR_STILLPLAYING, midiOutUnprepareHeader(h, &header, sizeof(header)));
    EXPECT_EQ(MIDIERR_STILLPLAYING, midiOutClose(h));
    EXPECT_EQ(MMSYSERR_INVALPARAM, midiOutShortMsg(h, 0x3C)) << "no running status after System Exclusive";
    // The result is the number of messages finished, here the one held.
    EXPECT_EQ(1u, MidiLoopback::CompleteLong(port));
    EXPECT_TRUE(header.dwFlags & MHDR_DONE);
    EXPECT_EQ(std::vector<BYTE>({0xF0, 0x7E, 0x01, 0xF7}), MidiLoopback::TakeSent(port));
    {
        std::lock_guard<std::mutex> guard(log.lock);
        ASSERT_EQ(2u, log.entries.size());
        EXPECT_EQ(UINT(MOM_OPEN), log.entries[0].first);
        EXPECT_EQ(UINT(MOM_DONE), log.entries[1].first);
        EXPECT_EQ(reinterpret_cast<DWORD_PTR>(&header), log.entries[1].second);
    }

    // Reset: the queued message comes back, sustain goes off on every channel and the notes
    // left on are turned off.
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutLongMsg(h, &header, sizeof(header)));
    // Emptied here and again before the reset, so that the final comparison sees only the bytes
    // the reset sends.
    MidiLoopback::TakeSent(port);
    // These go to channel 2. Note 3D is switched off again below, so only 3C should be left for
    // the reset to end.
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(h, 0x403C92));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(h, 0x403D92));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(h, 0x003D92));  // off by velocity 0
    MidiLoopback::TakeSent(port);
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutReset(h));
    EXPECT_TRUE(header.dwFlags & MHDR_DONE);
    std::vector<BYTE> expected;
    for (BYTE channel = 0; channel < 16; ++channel)
    {
        // Controller 64 is sustain, and channel 2 gives B2 40 00. The cast is needed because the
        // OR yields an int, which may not narrow to BYTE inside braces.
        expected.insert(expected.end(), {static_cast<BYTE>(0xB0 | channel), 64, 0});
        if (channel == 0)  // the two notes sent at the start
            expected.insert(expected.end(), {0x80, 0x3C, 0x00, 0x80, 0x3E, 0x00});
        if (channel == 2)
            expected.insert(expected.end(), {0x82, 0x3C, 0x00});
    }
    // The order counts as well: channel by channel, sustain first and then that channel's notes in
    // rising order, 57 bytes in all.
    EXPECT_EQ(expected, MidiLoopback::TakeSent(port));
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutUnprepareHeader(h, &header, sizeof(header)));
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutClose(h));
}

TEST_F(MidiLoopbackTest, BackendsCannotChangeUnderAnOpenHandle)
{
    MidiLoopback::AddInput(u"Keys");
    ASSERT_EQ(1u, midiInGetNumDevs());
    HMIDIIN h = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&h, 0, 0, 0, CALLBACK_NULL));
    EXPECT_EQ(MMSYSERR_ALLOCATED, MidiSetBackends(MIDI_BACKEND_SYSTEM));
    // No backend at all is reported as a bad flag even while a handle is open, so that mistake is
    // not hidden behind MMSYSERR_ALLOCATED.
    EXPECT_EQ(MMSYSERR_INVALFLAG, MidiSetBackends(0));
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(h));
}
