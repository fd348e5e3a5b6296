/*
 * Exercises interlocked operations, critical sections, events, mutexes and waits with real
 * threads, and named mutexes with a second process too. Where a result depends on a thread already
 * waiting, the test repeats the signal until it has been seen; where nothing may happen, it pauses
 * and looks again. Handles given to a CHandles are closed when its scope ends, even after a failed
 * ASSERT. The cross-process tests choose the lock folder through an environment variable that the
 * children inherit, so it must be set before a named mutex is touched.
 */
#include "Synch.h"
#include "Interlocked.h"
#include "SysTime.h"
#include "Threads.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    // Polls with a wait of zero length, which is not free of effects: on an auto-reset event a
    // true answer also takes the signal, so asking twice gives true and then false.
    bool IsSignalled(HANDLE handle)
    {
        return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    }

    // Closes the handles of a test on every path.
    struct CHandles
    {
        std::vector<HANDLE> handles;
        // Takes over the handle, which the test must then not close itself, and returns it so that
        // a create call can be wrapped in place.
        HANDLE Add(HANDLE handle)
        {
            handles.push_back(handle);
            return handle;
        }
        ~CHandles()
        {
            for (HANDLE handle : handles)
                CloseHandle(handle);
        }
    };
}

TEST(Interlocked, OperationsReturnWhatWindowsReturns)
{
    LONG value = 5;
    // Increment and decrement return the new value, while the exchange forms return the old one:
    // the exchange gives 5 and stores 9, and the add gives 9 and stores 12.
    EXPECT_EQ(6, InterlockedIncrement(&value));
    EXPECT_EQ(5, InterlockedDecrement(&value));
    EXPECT_EQ(5, InterlockedExchange(&value, 9));
    EXPECT_EQ(9, InterlockedExchangeAdd(&value, 3));
    // The second argument is the new value and the third the expected one. The return value is the
    // old value in either case, so only comparing it with the expected one tells whether the swap
    // took place.
    EXPECT_EQ(12, InterlockedCompareExchange(&value, 1, 11));  // no match: unchanged
    EXPECT_EQ(12, value);
    EXPECT_EQ(12, InterlockedCompareExchange(&value, 1, 12));
    EXPECT_EQ(1, value);

    ULONG refs = 1;  // the unsigned forms
    EXPECT_EQ(2u, InterlockedIncrement(&refs));
    EXPECT_EQ(1u, InterlockedDecrement(&refs));
    refs = 0;
    EXPECT_EQ(0xFFFFFFFFu, InterlockedDecrement(&refs));  // wraps as unsigned

    int a = 0, b = 0;
    void* pointer = &a;
    // Returning &a shows that the expected pointer matched; the next call returns &b, which proves
    // that the swap was stored.
    EXPECT_EQ(&a, InterlockedCompareExchangePointer(&pointer, &b, &a));
    EXPECT_EQ(&b, InterlockedExchangePointer(&pointer, nullptr));
    EXPECT_EQ(nullptr, pointer);
}

TEST(Interlocked, IncrementsFromManyThreadsAreNotLost)
{
    // A plain LONG, protected only by the interlocked increment. Four threads add 100000 each, so
    // a single lost update would leave less than 400000.
    LONG counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100000; ++i)
                InterlockedIncrement(&counter);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(400000, counter);
}

TEST(CriticalSection, IsRecursiveAndTryEnterFailsOnAnotherThreadUntilFullyLeft)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // Tries from a second thread, because a try by the owner always succeeds. The join in the same
    // statement makes `taken` final before it is returned, and a successful try is undone at once,
    // so the check leaves the section as it was.
    auto tryFromOtherThread = [&] {
        BOOL taken = FALSE;
        std::thread([&] {
            taken = TryEnterCriticalSection(&cs);
            if (taken)
                LeaveCriticalSection(&cs);
        }).join();
        return taken;
    };

    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner may always enter again
    EXPECT_EQ(3, cs.RecursionCount);
    EXPECT_FALSE(tryFromOtherThread());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    // Three entries and two leaves: the count is 1, so the section is not free yet.
    EXPECT_FALSE(tryFromOtherThread());  // still held once
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(tryFromOtherThread());
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, ExcludesContendingThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, 100);
    long counter = 0;  // plainly guarded by cs
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                // Entered twice so that the inner leave is tested as well: if it released the
                // section, another thread could get in and updates could be lost from 4 * 20000 =
                // 80000.
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(80000, counter);
    DeleteCriticalSection(&cs);
}

TEST(Events, WaitForMultipleObjectsTakesAnyOrAllWithTimeouts)
{
    // One wait on two events, each with its own reset mode and starting state. The events are made
    // anew for each row, because the check of `after` itself takes the signal of an auto-reset
    // event.
    struct Case
    {
        const char* name;
        bool manual[2];
        bool initial[2];
        bool waitAll;
        DWORD timeout;
        DWORD expected;
        bool after[2];  // signalled after the wait
    };
    // A wait for any returns WAIT_OBJECT_0 plus the index of the lowest signalled event and takes
    // only that one: with both set it returns index 0 and the second stays set. A wait for all
    // takes every auto-reset signal together or, on a time-out, none.
    const Case cases[] = {
        {"any, none set, times out", {false, false}, {false, false}, false, 20, WAIT_TIMEOUT, {false, false}},
        {"any, none set, no wait", {false, false}, {false, false}, false, 0, WAIT_TIMEOUT, {false, false}},
        {"any takes the lowest set auto event", {false, false}, {false, true}, false, 0, WAIT_OBJECT_0 + 1, {false, false}},
        {"any: first set wins", {false, false}, {true, true}, false, 20, WAIT_OBJECT_0, {false, true}},
        {"any leaves a manual event set", {true, false}, {true, false}, false, 20, WAIT_OBJECT_0, {true, false}},
        {"all, one set, times out, takes nothing", {false, false}, {true, false}, true, 20, WAIT_TIMEOUT, {true, false}},
        {"all, one set, no wait, takes nothing", {false, true}, {false, true}, true, 0, WAIT_TIMEOUT, {false, true}},
        {"all, both set, resets the auto ones", {true, false}, {true, true}, true, 20, WAIT_OBJECT_0, {true, false}},
        {"all, both auto", {false, false}, {true, true}, true, INFINITE, WAIT_OBJECT_0, {false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CHandles h;
        HANDLE events[2] = {h.Add(CreateEvent(nullptr, c.manual[0], c.initial[0], nullptr)),
                            h.Add(CreateEvent(nullptr, c.manual[1], c.initial[1], nullptr))};
        ASSERT_NE(nullptr, events[0]);
        ASSERT_NE(nullptr, events[1]);
        EXPECT_EQ(c.expected, WaitForMultipleObjects(2, events, c.waitAll, c.timeout));
        EXPECT_EQ(c.after[0], IsSignalled(events[0]));
        EXPECT_EQ(c.after[1], IsSignalled(events[1]));
    }
}

TEST(Events, WaitForAllReturnsOnlyWhenTheLastObjectIsSet)
{
    CHandles h;
    HANDLE events[2] = {h.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr)), h.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr))};
    // The starting value marks a waiter that has not returned yet.
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForMultipleObjects(2, events, TRUE, Waits::kDefaultMs); });
    SetEvent(events[0]);
    // Gives a waiter that wrongly ends after one event the time to store its result before the
    // check.
    Sleep(30);
    EXPECT_EQ(0xDEADu, result.load()) << "a wait for all must not end with one object set";
    SetEvent(events[1]);
    waiter.join();
    EXPECT_EQ(WAIT_OBJECT_0, result.load());
    // The completed wait took the auto-reset signal and left the manual-reset event set.
    EXPECT_FALSE(IsSignalled(events[0]));
    EXPECT_TRUE(IsSignalled(events[1]));
}

TEST(Events, AutoResetReleasesOneWaiterPerSetManualResetReleasesAll)
{
    CHandles h;
    HANDLE autoEvent = h.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(autoEvent, Waits::kDefaultMs) == WAIT_OBJECT_0)
                ++released;
        });
    SetEvent(autoEvent);
    // The first release is awaited without a fixed delay. Only then do the 30 ms below give the
    // second waiter a chance to slip through wrongly on the same signal.
    while (released.load() == 0)
        Sleep(1);
    Sleep(30);
    EXPECT_EQ(1, released.load());
    SetEvent(autoEvent);
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(2, released.load());
    EXPECT_FALSE(IsSignalled(autoEvent));

    HANDLE manualEvent = h.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    released = 0;
    // The old threads are joined but still in the vector; joining them again in the loop below
    // would throw.
    waiters.clear();
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(manualEvent, Waits::kDefaultMs) == WAIT_OBJECT_0)
                ++released;
        });
    // It does not matter whether the threads wait already: one that arrives later still finds the
    // event set.
    SetEvent(manualEvent);
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(3, released.load());
    EXPECT_TRUE(IsSignalled(manualEvent));
    ResetEvent(manualEvent);
    EXPECT_FALSE(IsSignalled(manualEvent));
}

TEST(Events, PulseReleasesAWaitingThreadAndLeavesTheEventUnsignalled)
{
    CHandles h;
    HANDLE event = h.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    EXPECT_TRUE(PulseEvent(event));  // nobody waits: the pulse is lost
    EXPECT_FALSE(IsSignalled(event));

    std::atomic<bool> done{false};
    std::thread waiter([&] {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, INFINITE));
        // Stored only after the wait has returned, so the loop below may send a few more pulses.
        // They reach nobody, and the final check shows that they leave no signal.
        done = true;
    });
    // A pulse only reaches a thread that already waits: pulse until it has.
    while (!done.load())
    {
        PulseEvent(event);
        Sleep(1);
    }
    waiter.join();
    EXPECT_FALSE(IsSignalled(event));
}

TEST(Events, NamesAreSharedWithinTheProcess)
{
    const WCHAR* name = u"Morvane test event";
    HANDLE first = CreateEvent(nullptr, TRUE, FALSE, name);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    // Asks for auto reset and signalled; the checks below show that neither is applied to the
    // event already there.
    HANDLE second = CreateEvent(nullptr, FALSE, TRUE, name);  // the existing one; its state stays
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    HANDLE opened = OpenEvent(EVENT_ALL_ACCESS, FALSE, name);
    ASSERT_NE(nullptr, opened);
    EXPECT_FALSE(IsSignalled(second));
    SetEvent(opened);
    EXPECT_TRUE(IsSignalled(first));  // manual reset, as created first

    // Events and mutexes share one set of names, so the name is taken as long as the event exists.
    EXPECT_EQ(nullptr, CreateMutex(nullptr, FALSE, name));  // a name of another kind
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());

    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(opened);
    EXPECT_EQ(nullptr, OpenEvent(EVENT_ALL_ACCESS, FALSE, name));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(Waits, BadArgumentsFailWithoutWaiting)
{
    CHandles h;
    HANDLE event = h.Add(CreateEvent(nullptr, TRUE, TRUE, nullptr));
    HANDLE twice[2] = {event, event};
    HANDLE withNull[2] = {event, nullptr};

    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(0, twice, FALSE, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    // The array has only two entries, so the count must be refused before any entry beyond them is
    // read.
    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, 0));
    // The same object twice is refused in a wait for all. INFINITE shows that the arguments are
    // checked first, since a wait that began could hang the test.
    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, twice, TRUE, INFINITE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, twice, FALSE, 0));  // any: allowed
    // The null entry fails the call even though the first event is signalled and would end a wait
    // for any.
    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, withNull, FALSE, INFINITE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(GetCurrentThread(), INFINITE));
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_FALSE(CloseHandle(GetCurrentThread()));
}

TEST(Mutexes, AreOwnedRecursivelyByOneThread)
{
    CHandles h;
    // Created as owned by this thread, which is already the first count; each count needs its own
    // release.
    HANDLE mutex = h.Add(CreateMutex(nullptr, TRUE, nullptr));
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));  // the owner again: count 2

    // Waits on a new thread and returns the result. A thread that got the mutex releases it before
    // it ends, so the mutex is free afterwards; one that timed out is not the owner, and its
    // release must fail.
    auto waitFromOtherThread = [&](DWORD timeout) {
        DWORD result = 0;
        std::thread([&] {
            result = WaitForSingleObject(mutex, timeout);
            if (result == WAIT_OBJECT_0)
            {
                EXPECT_TRUE(ReleaseMutex(mutex));
            }
            else
            {
                EXPECT_FALSE(ReleaseMutex(mutex));
                EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), GetLastError());
            }
        }).join();
        return result;
    };
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), waitFromOtherThread(0));
    EXPECT_TRUE(ReleaseMutex(mutex));
    // One of the two counts has been released, so the mutex is still owned and the other thread
    // times out again.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), waitFromOtherThread(10));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(WAIT_OBJECT_0, waitFromOtherThread(1000));
}

// Run in a child process by NamedMutexAcrossProcesses: "create:<name>" or "open:<name>".
// Exit code 10: the mutex existed already (opened); 11: it did not; 12: any other outcome.
TEST(NamedMutexChild, DISABLED_Run)
{
    const char* request = std::getenv("MORVANE_MUTEX_CHILD");
    if (!request)
        std::_Exit(12);
    std::string text = request;
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the rest.
    const bool create = text.rfind("create:", 0) == 0;
    std::u16string name;
    for (char c : text.substr(text.find(':') + 1))
        name += static_cast<char16_t>(c);
    HANDLE mutex = create ? CreateMutex(nullptr, FALSE, name.c_str()) : OpenMutex(MUTEX_ALL_ACCESS, FALSE, name.c_str());
    // Read straight after the call, before anything else can change it; for a create it is the
    // only sign that the mutex existed already.
    const DWORD error = GetLastError();
    int code = 12;
    if (create && mutex)
        code = error == ERROR_ALREADY_EXISTS ? 10 : 11;
    else if (!create)
        code = mutex ? 10 : (error == ERROR_FILE_NOT_FOUND ? 11 : 12);
    // Ends the process at once, without destructors or the test framework's own exit code, so the
    // parent gets exactly this value. The mutex handle is deliberately left unclosed, which the
    // parent's later checks depend on.
    std::_Exit(code);
}

namespace
{
    int RunChild(const std::string& request)
    {
        return ChildProcess::RunTest("NamedMutexChild.DISABLED_Run", {{"MORVANE_MUTEX_CHILD", request}});
    }
}

TEST(NamedMutexAcrossProcesses, SecondProcessSeesTheNameWhileTheFirstHoldsIt)
{
    // Lock files go to this test's scratch folder (inherited by the child processes).
    setenv("XDG_RUNTIME_DIR", TestEnvironment::ScratchDir().c_str(), 1);
    // The process id keeps runs side by side from meeting on the same name.
    const std::string name = "Morvane Version 2 MainFrame\\" + std::to_string(getpid());
    std::u16string wideName(name.begin(), name.end());

    EXPECT_EQ(11, RunChild("open:" + name));
    HANDLE mutex = CreateMutex(nullptr, FALSE, wideName.c_str());
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    // Code 10 from "create" means that the child got a handle to this process's mutex and did not
    // make its own.
    EXPECT_EQ(10, RunChild("create:" + name));
    EXPECT_EQ(10, RunChild("open:" + name));

    // In this process the name is found without the file, and still once one handle is closed.
    HANDLE again = CreateMutex(nullptr, TRUE, wideName.c_str());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    CloseHandle(mutex);
    EXPECT_EQ(10, RunChild("create:" + name));

    CloseHandle(again);
    // Both handles are closed by now, and the name went with the second.
    EXPECT_EQ(11, RunChild("open:" + name));
    EXPECT_EQ(11, RunChild("create:" + name));  // the child made it anew, and let it go at exit

    // The child ended without closing its handle: its file is left, but nobody holds it. The
    // next look at the name finds it free and removes the file; only the guard file stays.
    EXPECT_EQ(nullptr, OpenMutex(MUTEX_ALL_ACCESS, FALSE, wideName.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    std::string folder = TestEnvironment::ScratchDir() + "/morvane";
    struct stat st;
    ASSERT_EQ(0, stat(folder.c_str(), &st));
    // Only the owner may enter the folder. The mask removes the file type bits that st_mode also
    // holds.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    int files = 0;
    if (DIR* dir = opendir(folder.c_str()))
    {
        // Each comparison adds 1 for a name that starts with "mutex-" and 0 for any other, so the
        // guard file is not counted.
        while (dirent* entry = readdir(dir))
            files += std::string(entry->d_name).rfind("mutex-", 0) == 0;
        closedir(dir);
    }
    EXPECT_EQ(0, files);
}

TEST(NamedMutexAcrossProcesses, AnUnsafeFolderIsRefused)
{
    const std::string folder = TestEnvironment::ScratchDir() + "/open-runtime";
    mkdir(folder.c_str(), 0777);
    mkdir((folder + "/morvane").c_str(), 0777);
    // The mode given to mkdir is reduced by the process's umask, for example 0777 to 0755 with
    // 022, so chmod is needed to really open the folder to others.
    chmod((folder + "/morvane").c_str(), 0777);  // open to others
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    EXPECT_EQ(nullptr, CreateMutex(nullptr, FALSE, u"Morvane unsafe"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    // The environment belongs to the whole process, so the usable folder is put back for tests
    // that run later.
    setenv("XDG_RUNTIME_DIR", TestEnvironment::ScratchDir().c_str(), 1);
}
