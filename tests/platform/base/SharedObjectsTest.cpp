// Named events, file mappings and mailslots: what one process sees of another's.

#include "ChildProcess.h"
#include "Waits.h"
#include "Win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr DWORD kGuardMs = Waits::kDefaultMs;  // only a failure guard: nothing waits this long when all is well

    // Widens byte by byte, which is right for ASCII only: each byte of a longer UTF-8 sequence
    // would become a character of its own.
    std::u16string Wide(const std::string& text)
    {
        return std::u16string(text.begin(), text.end());
    }

    // A name of this test process, so that runs side by side never meet.
    std::u16string UniqueName(const char* what)
    {
        // A child process has another id and so cannot build this name itself; it gets it through
        // the environment.
        return Wide(std::string("Morvane test ") + what + " " + std::to_string(GetCurrentProcessId()));
    }

    // Runs the disabled test `child` of this program in a second process, beside the caller.
    class CChild
    {
    public:
        // Starts the child at once, so the objects it opens must exist before a CChild is
        // constructed. The name is narrowed to bytes to travel in the environment variable that
        // ChildName reads, which loses nothing for ASCII names.
        CChild(const std::string& child, const std::u16string& name)
        {
            const std::string narrow(name.begin(), name.end());
            // RunTest gets a thread of its own so that the caller can exchange signals with the
            // child meanwhile. The lambda keeps `this`, so the object must stay where it is until
            // the thread is joined.
            m_thread = std::thread([this, child, narrow] {
                m_exitCode = ChildProcess::RunTest(child, {{"MORVANE_SHARED_NAME", narrow}});
            });
        }
        // Reached with the thread still running when an ASSERT leaves the test early. Destroying a
        // joinable std::thread would end the whole program, so it is joined first.
        ~CChild()
        {
            if (m_thread.joinable())
                m_thread.join();
        }
        // Waits for the child to end. Call it once: the join is what makes m_exitCode ready to
        // read, and joining the same thread again throws.
        int ExitCode()
        {
            m_thread.join();
            return m_exitCode;
        }

    private:
        std::thread m_thread;
        // Written by the thread and read only after the join, so it needs no lock. It stays -1 if
        // RunTest has not returned a code.
        int m_exitCode = -1;
    };

    // The child's counterpart to the name given to CChild. The suffix must be spelled as the
    // parent spelled it when it created the object; an unset variable counts as empty text.
    std::u16string ChildName(const char* suffix = "")
    {
        const char* name = std::getenv("MORVANE_SHARED_NAME");
        return Wide(std::string(name ? name : "") + suffix);
    }
}

// ---------------------------------------------------------------------------------------------
// Events.

// The child of SharedEvents.PingPongAcrossProcesses: answers each ping with a pong.
TEST(SharedEventsChild, DISABLED_Pong)
{
    // The parent creates the events before it starts this process, so opening is enough and a null
    // handle is a real failure.
    HANDLE ping = OpenEvent(EVENT_ALL_ACCESS, FALSE, ChildName(" ping").c_str());
    HANDLE pong = OpenEvent(EVENT_ALL_ACCESS, FALSE, ChildName(" pong").c_str());
    ASSERT_NE(nullptr, ping);
    ASSERT_NE(nullptr, pong);
    // The number of rounds must equal the parent's. Both events are auto reset, so each wait uses
    // up one signal and the two sides strictly take turns.
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ping, kGuardMs));
        ASSERT_TRUE(SetEvent(pong));
    }
    // The gate is manual reset: it stays open for every wait until it is reset.
    HANDLE gate = OpenEvent(SYNCHRONIZE, FALSE, ChildName(" gate").c_str());
    ASSERT_NE(nullptr, gate);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate, kGuardMs));
    // The zero time-out makes this a poll: it succeeds only because the wait before it did not
    // take the signal.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate, 0));
    CloseHandle(gate);
    CloseHandle(ping);
    CloseHandle(pong);
}

TEST(SharedEvents, PingPongAcrossProcesses)
{
    const std::u16string name = UniqueName("events");
    HANDLE ping = CreateEvent(nullptr, FALSE, FALSE, (name + u" ping").c_str());
    HANDLE pong = CreateEvent(nullptr, FALSE, FALSE, (name + u" pong").c_str());
    HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, (name + u" gate").c_str());
    ASSERT_NE(nullptr, ping);
    ASSERT_NE(nullptr, pong);
    ASSERT_NE(nullptr, gate);
    CChild child("SharedEventsChild.DISABLED_Pong", name);
    for (int i = 0; i < 50; ++i)
    {
        // The next ping is sent only after the pong has been taken. An auto-reset event holds one
        // signal and does not count, so two sets in a row could release just one wait and the
        // rounds would fall out of step.
        ASSERT_TRUE(SetEvent(ping));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pong, kGuardMs)) << "round " << i;
    }
    // Opened before ExitCode, which waits for a child that cannot end until it has passed the
    // gate.
    SetEvent(gate);
    EXPECT_EQ(0, child.ExitCode());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate, 0));  // still open
    CloseHandle(ping);
    CloseHandle(pong);
    CloseHandle(gate);
}

// The child of SharedEvents.APulseReleasesAWaitInAnotherProcess: waits once, then reports.
TEST(SharedEventsChild, DISABLED_WaitForPulse)
{
    // SYNCHRONIZE is enough to wait on an event; setting `done` needs the wider access asked for
    // below.
    HANDLE pulse = OpenEvent(SYNCHRONIZE, FALSE, ChildName(" pulse").c_str());
    HANDLE done = OpenEvent(EVENT_ALL_ACCESS, FALSE, ChildName(" done").c_str());
    ASSERT_NE(nullptr, pulse);
    ASSERT_NE(nullptr, done);
    // The parent never sets this event, it only pulses it, so success means that a pulse arrived
    // while this wait was in progress.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pulse, kGuardMs));
    SetEvent(done);
    CloseHandle(pulse);
    CloseHandle(done);
}

TEST(SharedEvents, APulseReleasesAWaitInAnotherProcess)
{
    const std::u16string name = UniqueName("pulse");
    HANDLE pulse = CreateEvent(nullptr, FALSE, FALSE, (name + u" pulse").c_str());
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, (name + u" done").c_str());
    ASSERT_NE(nullptr, pulse);
    EXPECT_TRUE(PulseEvent(pulse));  // nobody waits: lost, the event stays unsignalled
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(pulse, 0));

    CChild child("SharedEventsChild.DISABLED_WaitForPulse", name);
    // A pulse reaches only a wait in progress: pulse until the child has been released (the
    // child process may take long to start on a loaded machine).
    EXPECT_TRUE(Waits::Until([&] {
        PulseEvent(pulse);
        // The wait of 1 ms is both the check for the child's answer and the pause between two
        // pulses. `done` is manual reset, so the answer cannot be missed between polls.
        return WaitForSingleObject(done, 1) == WAIT_OBJECT_0;
    }));
    EXPECT_EQ(0, child.ExitCode());
    // A pulse may have been sent after the child was released. It found nobody waiting and must
    // have left no signal behind.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(pulse, 0));
    CloseHandle(pulse);
    CloseHandle(done);
}

TEST(SharedEvents, ResetModesTimeOutsAndMultipleWaits)
{
    const std::u16string name = UniqueName("modes");
    HANDLE automatic = CreateEvent(nullptr, FALSE, TRUE, (name + u" auto").c_str());
    HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, (name + u" manual").c_str());
    HANDLE local = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(nullptr, automatic);
    ASSERT_NE(nullptr, manual);

    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(automatic, 0));                   // created signalled
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(automatic, 0));  // taken
    // A time-out above zero takes the path of a real wait, where the two checks above may only
    // poll.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(automatic, 20));
    SetEvent(manual);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
    // Asked twice because the first wait must not take the signal of a manual-reset event.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
    ResetEvent(manual);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(manual, 0));

    // A second handle of the same name is the same event: mode and state are the creator's.
    HANDLE again = CreateEvent(nullptr, TRUE, TRUE, (name + u" auto").c_str());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    // The second create asked for a manual-reset event that is set. It got the auto-reset one
    // whose signal was taken above, so nothing is signalled.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(again, 0));

    // A thread of this process is woken like one of another process.
    std::thread setter([&] { SetEvent(automatic); });
    // Set through one handle and awaited through the other, which shows that both lead to the same
    // event.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(again, kGuardMs));
    setter.join();

    HANDLE both[2] = {local, manual};
    // This mix of a nameless and a named event is refused outright, even though `local` is
    // signalled and would satisfy a wait for any.
    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, both, FALSE, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(1, both, FALSE, 0));  // the local one alone

    CloseHandle(again);
    CloseHandle(automatic);
    CloseHandle(manual);
    CloseHandle(local);
    // Two handles carried this name, `again` and `automatic`. With both closed the event is gone
    // and cannot be opened.
    EXPECT_EQ(nullptr, OpenEvent(SYNCHRONIZE, FALSE, (name + u" auto").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

// ---------------------------------------------------------------------------------------------
// File mappings.

namespace
{
    // 1 << 20 is 1,048,576 bytes. The parent fills the lower half and the child writes the last
    // six bytes, so neither overwrites what the other checks.
    constexpr DWORD kMappingBytes = 1 << 20;

    // A pattern both processes can compute without passing data: index 0 gives 3, index 1 gives
    // 10, and index 37 gives 262 & 0xFF = 6. Neighbouring bytes always differ, so data shifted by
    // one byte is noticed.
    unsigned char PatternAt(size_t i)
    {
        return static_cast<unsigned char>((i * 7 + 3) & 0xFF);
    }
}

// The child of FileMappings.SharedWithAnotherProcess: checks the parent's bytes, answers in the
// last page. Exit code 0 when all was as expected.
TEST(FileMappingsChild, DISABLED_Answer)
{
    HANDLE mapping = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, ChildName().c_str());
    ASSERT_NE(nullptr, mapping) << GetLastError();
    // A length of 0 maps everything from the offset to the end of the mapping.
    auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(nullptr, view);
    MEMORY_BASIC_INFORMATION info{};
    // The call returns the number of bytes it filled in. The size was not passed when opening, so
    // the region shows that this process sees the full size the parent chose.
    ASSERT_EQ(sizeof(info), VirtualQuery(view, &info, sizeof(info)));
    ASSERT_EQ(static_cast<SIZE_T>(kMappingBytes), info.RegionSize);
    for (size_t i = 0; i < kMappingBytes / 2; ++i)
        ASSERT_EQ(PatternAt(i), view[i]) << "at " << i;
    // Six characters without a terminator, at offset 1,048,570; the parent compares exactly these
    // six.
    std::memcpy(view + kMappingBytes - 6, "answer", 6);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}

TEST(FileMappings, SharedWithAnotherProcess)
{
    const std::u16string name = UniqueName("mapping");
    EXPECT_EQ(nullptr, OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

    // INVALID_HANDLE_VALUE asks for memory with no file behind it, so the size must be given, here
    // as a high half of 0 and a low half.
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingBytes, name.c_str());
    ASSERT_NE(nullptr, mapping);
    // A create that succeeds sets the last error too: the handle alone does not tell a new mapping
    // from one that existed.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(0, view[kMappingBytes - 1]);  // made zeroed
    for (size_t i = 0; i < kMappingBytes / 2; ++i)
        view[i] = PatternAt(i);

    CChild child("FileMappingsChild.DISABLED_Answer", name);
    // The child's exit is the only signal that its answer is complete, so this must come before
    // the bytes are compared.
    EXPECT_EQ(0, child.ExitCode());
    EXPECT_EQ(0, std::memcmp(view + kMappingBytes - 6, "answer", 6));

    // The same name again: the existing mapping, with its own size.
    HANDLE again = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    void* whole = MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0);
    MEMORY_BASIC_INFORMATION info{};
    // Offset 5000 lies in the second page (4096 to 8191). The region is therefore counted from
    // 4096 and is 1,048,576 - 4096 = 1,044,480 bytes long, while AllocationBase still names the
    // start of the view.
    ASSERT_EQ(sizeof(info), VirtualQuery(static_cast<char*>(whole) + 5000, &info, sizeof(info)));
    EXPECT_EQ(whole, info.AllocationBase);
    EXPECT_EQ(static_cast<SIZE_T>(kMappingBytes) - 4096, info.RegionSize);  // from the page of the address
    EXPECT_EQ(static_cast<DWORD>(MEM_MAPPED), info.Type);
    UnmapViewOfFile(whole);
    CloseHandle(again);

    // A view outlives the mapping's handle; the name goes with the last handle.
    CloseHandle(mapping);
    // Index 12345 is in the half the parent filled; its byte is (86415 + 3) & 0xFF = 146.
    EXPECT_EQ(PatternAt(12345), view[12345]);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(nullptr, OpenFileMapping(FILE_MAP_READ, FALSE, name.c_str()));
}

TEST(FileMappings, RefusesBadViewsAndArguments)
{
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 3 * 65536, nullptr);
    ASSERT_NE(nullptr, mapping);
    // One view asked of a mapping of 3 * 65536 = 196,608 bytes. The offset must be a multiple of
    // 65536, which 4096 is not, and the view must end within the mapping: 131072 + 65537 = 196,609
    // is one byte too far, and 262144 starts beyond the end.
    struct SCase
    {
        DWORD offset;
        SIZE_T bytes;
        DWORD error;  // 0: the view is made
    };
    const SCase cases[] = {
        {0, 0, 0},
        {65536, 65536, 0},
        {131072, 0, 0},
        {4096, 100, ERROR_MAPPED_ALIGNMENT},
        {131072, 65537, ERROR_ACCESS_DENIED},
        {262144, 1, ERROR_ACCESS_DENIED},
    };
    for (const SCase& c : cases)
    {
        void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, c.offset, c.bytes);
        if (c.error == 0)
        {
            ASSERT_NE(nullptr, view) << c.offset << "+" << c.bytes;
            EXPECT_TRUE(UnmapViewOfFile(view));
        }
        else
        {
            EXPECT_EQ(nullptr, view) << c.offset << "+" << c.bytes;
            EXPECT_EQ(c.error, GetLastError()) << c.offset << "+" << c.bytes;
        }
    }
    char local = 0;
    // A stack variable lies in no mapped view, so there is nothing to unmap, and VirtualQuery
    // below fills in nothing and returns 0.
    EXPECT_FALSE(UnmapViewOfFile(&local));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_ADDRESS), GetLastError());
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_EQ(0u, VirtualQuery(&local, &info, sizeof(info)));
    CloseHandle(mapping);

    // With no file behind the mapping, a size of 0 cannot be taken from anywhere and is an error.
    EXPECT_EQ(nullptr, CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    HANDLE readOnly = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
    ASSERT_NE(nullptr, readOnly);
    // The protection chosen at creation limits the views: a read-only mapping gives no view for
    // writing.
    EXPECT_EQ(nullptr, MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    CloseHandle(readOnly);

    // Names are shared with events: a name of another kind of object is refused.
    const std::u16string name = UniqueName("kinds");
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, name.c_str());
    // The event's handle must still be open here, since it is what keeps the name in use.
    EXPECT_EQ(nullptr, CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    CloseHandle(event);
}

// ---------------------------------------------------------------------------------------------
// Mailslots.

namespace
{
    // The escaped literal spells \\.\mailslot\, the prefix that makes a name a mailslot name.
    // CreateMailslot refuses a name with the pipe prefix at the end of WritesNeverBlock.
    std::u16string MailslotName(const char* what)
    {
        return u"\\\\.\\mailslot\\" + UniqueName(what);
    }

    // One WriteFile call is one message, so a short write counts as a failure and is not
    // continued. The last error is left for the caller to read.
    bool WriteMessage(HANDLE slot, const std::string& text)
    {
        DWORD written = 0;
        return WriteFile(slot, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size();
    }

    // Takes one message of at most 4096 bytes off the queue. A failure is returned as text, so a
    // failed comparison shows the code, for example "<error 121>" for ERROR_SEM_TIMEOUT.
    std::string ReadMessage(HANDLE slot)
    {
        char buffer[4096];
        DWORD read = 0;
        if (!ReadFile(slot, buffer, sizeof(buffer), &read, nullptr))
            return "<error " + std::to_string(GetLastError()) + ">";
        return std::string(buffer, read);
    }
}

// The child of Mailslots.MessagesFromAnotherProcess: writes three messages.
TEST(MailslotsChild, DISABLED_Write)
{
    // The same name in another case is the same mailslot.
    std::u16string name = ChildName();
    // The prefix is put in capitals as well, not only the part after it.
    for (char16_t& c : name)
    {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    HANDLE slot = CreateFile(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, slot);
    ASSERT_TRUE(WriteMessage(slot, "one"));
    ASSERT_TRUE(WriteMessage(slot, std::string(300, 'x')));
    ASSERT_TRUE(WriteMessage(slot, "three"));
    CloseHandle(slot);
}

TEST(Mailslots, MessagesFromAnotherProcess)
{
    const std::u16string name = MailslotName("mailslot");
    // Without a reader there is no mailslot: a writer can open one but cannot bring it into being.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFile(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

    // A maximum message size of 0 sets no limit, and kGuardMs is how long a read waits for a
    // message.
    HANDLE slot = CreateMailslot(name.c_str(), 0, kGuardMs, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, slot);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateMailslot(name.c_str(), 0, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());

    CChild child("MailslotsChild.DISABLED_Write", name);
    // The child has ended before the first read, so the messages must outlive the process that
    // wrote them.
    EXPECT_EQ(0, child.ExitCode());

    DWORD next = 0;
    ASSERT_TRUE(GetMailslotInfo(slot, nullptr, &next, nullptr, nullptr));
    // This is the length of the next message, "one", and not the number of messages waiting, which
    // happens to be three as well.
    EXPECT_EQ(3u, next);
    EXPECT_EQ("one", ReadMessage(slot));
    char small[10];
    DWORD read = 0;
    // The message has 300 bytes and the buffer 10. The failed read must not remove or cut it, as
    // the full read below confirms.
    EXPECT_FALSE(ReadFile(slot, small, sizeof(small), &read, nullptr));  // the message stays
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(std::string(300, 'x'), ReadMessage(slot));
    EXPECT_EQ("three", ReadMessage(slot));
    ASSERT_TRUE(GetMailslotInfo(slot, nullptr, &next, nullptr, nullptr));
    EXPECT_EQ(MAILSLOT_NO_MESSAGE, next);

    // Shortens the read time-out from the guard time to 10 ms, so that reading the empty mailslot
    // fails quickly.
    SetMailslotInfo(slot, 10);
    EXPECT_FALSE(ReadFile(slot, small, sizeof(small), &read, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SEM_TIMEOUT), GetLastError());
    CloseHandle(slot);
}

TEST(Mailslots, WritesNeverBlock)
{
    const std::u16string name = MailslotName("full");
    HANDLE slot = CreateMailslot(name.c_str(), 0, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, slot);
    HANDLE writer = CreateFile(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    // The creating handle is the only reader; opening the name for reading is refused.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));

    // Nobody reads: the queue fills and the next write fails at once.
    const std::string message(1024, 'm');
    int written = 0;
    bool failed = false;
    // The limit of 100000 messages ends the loop should the queue never fill. The loop stops at
    // the first failure, so the last error checked below comes from that write.
    while (!failed && written < 100000)
    {
        failed = !WriteMessage(writer, message);
        written += failed ? 0 : 1;
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA), GetLastError());
    EXPECT_GT(written, 0);
    EXPECT_EQ(message, ReadMessage(slot));  // room for one more now
    EXPECT_TRUE(WriteMessage(writer, message));

    // The reader goes: writes fail.
    CloseHandle(slot);
    // The writer's own handle is still open, but the queue behind it has lost its reader.
    EXPECT_FALSE(WriteMessage(writer, "late"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BROKEN_PIPE), GetLastError());
    CloseHandle(writer);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFile(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateMailslot(u"\\\\.\\pipe\\other", 0, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());
}
