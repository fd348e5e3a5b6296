// The connection to the ReWire system and its devices: names, selection, opening and closing
// (counted per device), output pins, panel programs, persistence and closing the system.

#include "AfxMessageBox.h"
#include "BuildTreePath.h"
#include "CReWireSystem.h"
#include "ComStream.h"
#include "DialogApi.h"
#include "PathApi.h"
#include "RegApi.h"
#include "TethraStreamingTest.h"
#include "TestEnvironment.h"
#include "Waits.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tethratest;

namespace
{
// Runs f on a thread of its own and moves the clock while it waits, until it returns.
template <typename F>
void RunWhileTheClockMoves(ManualClock& clock, F f, std::chrono::milliseconds step = std::chrono::milliseconds(50))
{
    // The worker sets this as its last act, so once the loop below sees it, whatever f wrote
    // through its captures is complete and the caller may read it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        f();
        done = true;
    });
    while (!done)
    {
        // Any pending wait permits a step, the idle thread's as well as one made by f. The clock
        // may therefore move before f has begun to wait, and a test must not count on the exact
        // time f sees.
        if (clock.PendingWaits() > 0)
            clock.AdvanceBy(step);
        std::this_thread::yield();
    }
    // A std::thread that is still joinable when destroyed ends the process, so the join is needed
    // even though f has already returned.
    worker.join();
    // An idle pass the last step started may still hold a reference to the filter: let it end
    // (the idle thread waits on the clock again), so that the filter's last release, and the
    // system's close with it, stay on the test's thread.
    if (Tethra::CReWireSystem::Instance().IsIdleThreadRunning())
        clock.WaitForWaits(1);
}

// Each test gets a fresh clock and a fresh hold on the library. Members are destroyed in reverse
// order, so rewire goes before clock; keep clock declared first, so that it is still there while
// the library side is taken down.
class TethraDeviceTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against a
    // library that did not load.
    void SetUp() override { ASSERT_TRUE(rewire.Loaded()); }

    ManualClock clock;
    CTestReWire rewire;
};
} // namespace

TEST_F(TethraDeviceTest, NamesAreCopiedIntoTheCallersBuffer)
{
    FilterRef filter;
    ASSERT_EQ(filter.hr, S_OK);
    int count = 0;
    ASSERT_EQ(filter->GetDeviceCount(&count), S_OK);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(filter->GetDeviceCount(nullptr), E_POINTER);
    struct Case
    {
        int index;
        int length;
        HRESULT result;
        const char* name;
    };
    // The length counts the terminator: 5 leaves room for four letters, "Teth", and 1 for the
    // terminator alone. With six devices the valid indices are 0 to 5, so -1 and 6 lie just
    // outside on either side.
    const Case cases[] = {
        {0, 256, S_OK, "Tethra Test Synth"}, {0, 1, S_OK, ""},           {0, 5, S_OK, "Teth"},
        {3, 256, S_OK, "Morvane Version 2"},  {0, 0, E_INVALIDARG, nullptr}, {0, -4, E_INVALIDARG, nullptr},
        {-1, 256, E_INVALIDARG, nullptr},    {6, 256, E_INVALIDARG, nullptr},
    };
    for (const Case& c : cases)
    {
        char buffer[256];
        // The fill holds no zero byte, so a terminator found afterwards was written by the call.
        // For length 1 the expected empty string needs buffer[0] to have changed from 'x' to zero.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(filter->GetDeviceName(c.index, buffer, c.length), c.result) << c.index << " " << c.length;
        // Refused cases carry a null name: their result code is checked, the buffer's contents are
        // not.
        if (c.name != nullptr)
        {
            EXPECT_STREQ(buffer, c.name);
        }
    }
    EXPECT_EQ(filter->GetDeviceName(0, nullptr, 256), E_POINTER);
}

TEST_F(TethraDeviceTest, SelectingBindsOneDeviceByItsExactName)
{
    FilterRef filter;
    struct Step
    {
        const char* name;
        HRESULT result;
    };
    // The steps share one filter, so their order matters. The first refusal must leave it unbound
    // for the second step to bind it. The last step runs on a bound filter and still gives
    // E_INVALIDARG, not E_UNEXPECTED: an unknown name is reported as such whatever is bound.
    const Step steps[] = {
        {"tethra test synth", E_INVALIDARG}, // exactly, letter case too
        {"Tethra Test Synth", S_OK},
        {"Tethra Test Synth", S_OK},         // the bound device again
        {"Tethra Big Synth", E_UNEXPECTED},  // another one
        {"No Such Device", E_INVALIDARG},
    };
    for (const Step& step : steps)
        EXPECT_EQ(filter->SelectDevice(step.name), step.result) << step.name;
    EXPECT_EQ(filter->SelectDevice(nullptr), E_POINTER);
    // The refused selections after the binding have left it as it was.
    EXPECT_EQ(filter->GetDeviceIndex(), kTestSynth);
}

TEST_F(TethraDeviceTest, APairAndAMonoChannelMakeTwoPinsWithModuleWideIds)
{
    FilterRef first, second;
    EXPECT_EQ(first->GetPinCount(), 1); // "Input" only
    EXPECT_EQ(PinName(first->GetPin(0)), u"Input");
    EXPECT_EQ(first->OpenDevice(), E_FAIL); // nothing selected
    for (FilterRef* pFilter : {&first, &second})
    {
        ASSERT_EQ((*pFilter)->SelectDevice("Tethra Test Synth"), S_OK);
        ASSERT_EQ((*pFilter)->OpenDevice(), S_OK);
        ASSERT_EQ((*pFilter)->GetPinCount(), 3);
        EXPECT_EQ(PinName(OutputPin(pFilter->get(), 0)), u"Left / Right");
        EXPECT_EQ(PinName(OutputPin(pFilter->get(), 1)), u"Mono");
    }
    // Ids are compared with the first one found, not with fixed numbers, because the count runs on
    // across the whole module and earlier tests in the same process may have used some. The first
    // filter opens completely before the second, so they hold id, id + 1 and then id + 2, id + 3.
    const int id = OutputPin(first.get(), 0)->Id();
    EXPECT_EQ(OutputPin(first.get(), 1)->Id(), id + 1);
    EXPECT_EQ(OutputPin(second.get(), 0)->Id(), id + 2);
    EXPECT_EQ(OutputPin(second.get(), 1)->Id(), id + 3);

    // Two instances share the device: one handle, two openers.
    int count = 0;
    ASSERT_EQ(first->GetDeviceOpenCount(nullptr, &count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(first->GetDeviceOpenCount("Tethra Test Synth", &count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first->GetDeviceOpenCount("Tethra Big Synth", &count), E_FAIL); // no instance is bound to it
    EXPECT_EQ(first->GetDeviceOpenCount(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(rewire.Counts(kTestSynth).lOpens, 1);
    // This close just gives up one of two openers. It succeeds on the test's own thread, where
    // nothing moves the clock, so it must not end up waiting for a poll.
    EXPECT_EQ(first->CloseDevice(1000), S_OK);
    EXPECT_NE(rewire.Counts(kTestSynth).lHandle, 0); // still open for the second
    // The first filter keeps its pins after its own close, as the device itself is still open.
    EXPECT_EQ(first->GetPinCount(), 3);
    EXPECT_EQ(second->CloseDevice(1000), S_OK);
    EXPECT_EQ(rewire.Counts(kTestSynth).lCloses, 1);
    EXPECT_EQ(second->GetPinCount(), 1); // its pins go with the real close
}

TEST_F(TethraDeviceTest, DevicesTheWrapperCannotDescribeAreRefused)
{
    for (const char* name : {"Tethra Too Wide", "Tethra Too Chatty"})
    {
        FilterRef filter;
        // Binding works for these devices too, since the name exists; the refusal comes when
        // opening looks at the 300 channels or the 70000 output events.
        ASSERT_EQ(filter->SelectDevice(name), S_OK);
        EXPECT_EQ(filter->OpenDevice(), E_FAIL) << name;
        // A refused open leaves no output pins behind, just the one input pin every unopened
        // instance has.
        EXPECT_EQ(filter->GetPinCount(), 1) << name;
    }
}

TEST_F(TethraDeviceTest, ARunningPanelKeepsTheDeviceOpen)
{
    FilterRef filter;
    ASSERT_EQ(filter->SelectDevice("Tethra Test Synth"), S_OK);
    ASSERT_EQ(filter->OpenDevice(), S_OK);
    EXPECT_EQ(filter->IsPanelAppLaunched(), S_FALSE);
    rewire.SetPanelRunning(kTestSynth, TRUE, -1);
    EXPECT_EQ(filter->IsPanelAppLaunched(), S_OK);
    // The result is a failure, yet the filter's opener has been given up, as the count below
    // shows. A caller must not take E_FAIL to mean that nothing changed.
    EXPECT_EQ(filter->CloseDevice(1000), E_FAIL);
    // Starting at -1 makes sure that the 0 expected below was written by the call.
    int count = -1;
    ASSERT_EQ(filter->GetDeviceOpenCount(nullptr, &count), S_OK);
    EXPECT_EQ(count, 0); // open with no opener
    EXPECT_NE(rewire.Counts(kTestSynth).lHandle, 0);
    rewire.SetPanelRunning(kTestSynth, FALSE, -1);
    // The opener count is already 0 here, so this call takes up the close that the panel
    // prevented; it does not need an opener to give up.
    EXPECT_EQ(filter->CloseDevice(1000), S_OK);
    EXPECT_EQ(rewire.Counts(kTestSynth).lHandle, 0);
}

TEST_F(TethraDeviceTest, ARefusedCloseGivesSFalseAtTheTimeOut)
{
    struct Case
    {
        int refusals;
        unsigned int timeout;
        HRESULT result;
        bool closed;
    };
    // With two refusals, the questions at about 0 and 50 ms are turned down and the one at about
    // 100 ms is accepted, well inside the 200 ms allowed.
    const Case cases[] = {
        {-1, 200, S_FALSE, false}, // never agrees: 4 polls of 50 ms
        {2, 200, S_OK, true},      // agrees at the third question
        {-1, 0, S_FALSE, false},
    };
    for (const Case& c : cases)
    {
        FilterRef filter;
        ASSERT_EQ(filter->SelectDevice("Tethra Test Synth"), S_OK);
        ASSERT_EQ(filter->OpenDevice(), S_OK);
        rewire.RefuseDeviceClose(kTestSynth, c.refusals);
        HRESULT hr = E_FAIL;
        // The close waits on the manual clock between its questions, so it has to run on another
        // thread while this one moves the time.
        RunWhileTheClockMoves(clock, [&] { hr = filter->CloseDevice(c.timeout); });
        EXPECT_EQ(hr, c.result) << c.refusals << " " << c.timeout;
        EXPECT_EQ(rewire.Counts(kTestSynth).lHandle == 0, c.closed);
        // A count of -1 would go on refusing, so it is cleared before the close below and before
        // the next case opens the device again.
        rewire.RefuseDeviceClose(kTestSynth, 0);
        if (!c.closed)
        {
            // The device stays open with no opener; the next close takes it.
            EXPECT_EQ(filter->CloseDevice(0), S_OK);
        }
    }
}

TEST_F(TethraDeviceTest, ThePollsOfACloseLeaveTheFilterLockFree)
{
    FilterRef filter;
    ASSERT_EQ(filter->SelectDevice("Tethra Test Synth"), S_OK);
    ASSERT_EQ(filter->OpenDevice(), S_OK);
    rewire.RefuseDeviceClose(kTestSynth, -1);
    // The 10000 ms are time of the manual clock, which stands still until the end of the test. The
    // close therefore stays in its first poll for as long as the checks below take.
    std::thread closer([&] { filter->CloseDevice(10000); });
    ASSERT_TRUE(clock.WaitForWaits(2)); // the idle thread and the poll
    // While the close waits, the lock is free: another thread takes it at once.
    Tethra::COrbi* pLock = filter.get();
    std::atomic<bool> taken{false};
    EXPECT_TRUE(Waits::FinishesWithin([&] {
        pLock->Lock();
        taken = true;
        pLock->Unlock();
    }, 5000, "taking the filter lock"));
    EXPECT_TRUE(taken);
    // The library must agree before the clock moves, so that the next poll ends the close. The
    // join itself runs inside the helper because the closer cannot finish while time stands still.
    rewire.RefuseDeviceClose(kTestSynth, 0);
    RunWhileTheClockMoves(clock, [&] { closer.join(); });
}

TEST_F(TethraDeviceTest, ARegisteredPanelDeviceStartsTheFirstProgramOfItsFolder)
{
    // The registry names a file in the panel folder; the programs "ReBirth Panel A.EXE" and
    // "... B.EXE" both match "ReBirth*.EXE": the first in name order starts, in its folder.
    const std::filesystem::path folder = std::filesystem::path(TestEnvironment::ScratchDir()) / "ReBirth folder";
    std::filesystem::create_directories(folder);
    // B is copied before A, so picking the program that was created first would give the wrong
    // one.
    for (const char* program : {"ReBirth Panel B.EXE", "ReBirth Panel A.EXE"})
        std::filesystem::copy_file(std::filesystem::path(TETHRA_PANEL_DIR) / program, folder / program);
    // The marker is looked for in the panel folder, so finding it there also shows in which folder
    // the program was started.
    const std::filesystem::path marker = folder / "panel-started.txt";
    const std::u16string devicePath = WindowsPathFromHost((folder / "ReBirth2.dll").string().c_str());
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Propellerhead Software\\ReWire\\ReBirth", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &hKey, nullptr),
              ERROR_SUCCESS);
    // The registry takes the size in bytes with the terminator included: a path of n characters is
    // stored as (n + 1) * sizeof(WCHAR) bytes.
    ASSERT_EQ(RegSetValueEx(hKey, u"Device Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(devicePath.c_str()),
                            static_cast<DWORD>((devicePath.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(hKey);

    FilterRef filter;
    EXPECT_EQ(filter->LaunchPanelApp(), E_UNEXPECTED); // no device open
    ASSERT_EQ(filter->SelectDevice("ReBirth Test Machine"), S_OK);
    ASSERT_EQ(filter->OpenDevice(), S_OK);
    EXPECT_EQ(filter->LaunchPanelApp(), S_OK);
    // The file can exist before its text is in it. Waiting for more than 3 bytes keeps the reads
    // below from meeting an empty file.
    ASSERT_TRUE(Waits::Until([&] { return std::filesystem::exists(marker) && std::filesystem::file_size(marker) > 3; }));
    std::ifstream in(marker);
    int argc = 0;
    std::string argv0;
    in >> argc;
    // Reading the number leaves its line end in the stream; without dropping that character,
    // getline would return an empty string.
    in.ignore();
    std::getline(in, argv0);
    EXPECT_EQ(argc, 1); // the program's path only
    EXPECT_NE(argv0.find("ReBirth Panel A.EXE"), std::string::npos) << argv0;
    EXPECT_EQ(rewire.Counts(kReBirth).lLaunches, 0); // not through the library

    // Without the registry value: nothing starts, and that is no failure.
    ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Propellerhead Software\\ReWire\\ReBirth"), ERROR_SUCCESS);
    // With the old marker gone, the check at the end of the test can tell whether a program was
    // started again.
    std::filesystem::remove(marker);
    EXPECT_EQ(filter->LaunchPanelApp(), S_OK);

    // Another kind of device has its panel launched by the library.
    FilterRef other;
    ASSERT_EQ(other->SelectDevice("Tethra Test Synth"), S_OK);
    ASSERT_EQ(other->OpenDevice(), S_OK);
    EXPECT_EQ(other->LaunchPanelApp(), S_OK);
    EXPECT_EQ(rewire.Counts(kTestSynth).lLaunches, 1);
    EXPECT_EQ(other->IsPanelAppLaunched(), S_OK);
    // The panel already counts as launched at this point, and the failing library call is still
    // reported as E_FAIL.
    rewire.FailCall("RWM2LaunchPanelAppImp");
    EXPECT_EQ(other->LaunchPanelApp(), E_FAIL);
    rewire.FailCall(nullptr);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(TethraDeviceTest, QuittingThePanelPollsUntilItEnds)
{
    FilterRef filter;
    ASSERT_EQ(filter->SelectDevice("Tethra Test Synth"), S_OK);
    // Selecting is not enough: without an open device there is nothing to quit, and the call is
    // refused.
    EXPECT_EQ(filter->QuitPanelApp(100), E_UNEXPECTED);
    ASSERT_EQ(filter->OpenDevice(), S_OK);
    struct Case
    {
        const char* what;
        int queriesToQuit; // -1: never
        const char* failing;
        unsigned int timeout;
        HRESULT result;
        LONG quits; // quit calls the library carried out
    };
    // All cases use the same open device. In the third, the panel is running but the question
    // about it fails, which is treated as nothing to quit: S_OK with 0 quits. In the fourth, the
    // panel is known to run and the failing quit call is reported.
    const Case cases[] = {
        {"quits after a few polls", 2, nullptr, 5000, S_OK, 1},
        {"never quits", -1, nullptr, 200, S_FALSE, 1},
        {"the first question fails: nothing is done", -1, "RWM2IsPanelAppLaunchedImp", 200, S_OK, 0},
        {"the quit fails", -1, "RWM2QuitPanelAppImp", 200, E_FAIL, 0},
    };
    for (const Case& c : cases)
    {
        // Sets the panel state afresh, because a case that does not quit leaves the panel running
        // for the next one.
        rewire.SetPanelRunning(kTestSynth, TRUE, c.queriesToQuit);
        rewire.FailCall(c.failing);
        // The library's counts are running totals over all cases, so each case compares the
        // difference.
        const LONG quitsBefore = rewire.Counts(kTestSynth).lQuits;
        const LONG drivesBefore = rewire.LastDrive(kTestSynth)->lDrives;
        HRESULT hr = E_UNEXPECTED;
        RunWhileTheClockMoves(clock, [&] { hr = filter->QuitPanelApp(c.timeout); });
        // The failure stays in force until cleared, and it would otherwise reach the next case and
        // the closing of the device.
        rewire.FailCall(nullptr);
        EXPECT_EQ(hr, c.result) << c.what;
        EXPECT_EQ(rewire.Counts(kTestSynth).lQuits - quitsBefore, c.quits) << c.what;
        if (c.result == S_OK && c.quits > 0)
        {
            EXPECT_GT(rewire.LastDrive(kTestSynth)->lDrives, drivesBefore) << c.what << ": serviced while it quits";
        }
    }
    // The last cases leave the panel running, and a running panel would keep the device open when
    // the filter goes.
    rewire.SetPanelRunning(kTestSynth, FALSE, -1);
}

TEST_F(TethraDeviceTest, QuittingLeavesTheRequestsToTheIdleThread)
{
    FilterRef filter;
    CFakeHostSite host;
    host.SetReadBackLag(0);
    // The host lives on the stack, so the test holds a reference of its own while the filter takes
    // and releases its references.
    host.AddRef();
    ASSERT_EQ(filter->Connect(host.Unknown()), S_OK);
    ASSERT_EQ(filter->SelectDevice("Tethra Test Synth"), S_OK);
    ASSERT_EQ(filter->OpenDevice(), S_OK);
    // Drops the calls made by connecting and opening, so that the comparison below sees the
    // request's effect alone.
    host.ClearCalls();
    rewire.SetPanelRunning(kTestSynth, TRUE, 1);
    // The request is handed back by the next drive, whichever thread makes it. What matters is
    // that the quitting thread does not carry it out itself.
    rewire.QueueRequest(kTestSynth, RWM2_REQUEST_PLAY, 0, 0, 0);
    HRESULT hr = E_FAIL;
    std::thread::id quitter;
    RunWhileTheClockMoves(clock, [&] {
        quitter = std::this_thread::get_id();
        hr = filter->QuitPanelApp(5000);
    });
    EXPECT_EQ(hr, S_OK);
    // The request came back with the quit's drive and is carried out by the idle thread.
    for (int i = 0; i < 100 && host.Calls().empty(); ++i)
    {
        clock.AdvanceBy(std::chrono::milliseconds(50));
        // Waits until a thread is back in its clock wait, so that the next step of 50 ms has
        // something to wake.
        Waits::Until([&] { return clock.PendingWaits() > 0; });
    }
    // Comparing the whole list also shows that the request was carried out once, not once per
    // pass.
    EXPECT_EQ(host.Calls(), std::vector<std::string>{"state 1=1"});
    for (std::thread::id id : host.CallThreads())
        EXPECT_NE(id, quitter);
    filter->CloseDevice(0);
    filter->Disconnect();
    filter.Reset();
    // The fixture owns the clock and the library hold, so the test does not end until the system
    // has closed.
    WaitForTheSystemToClose(rewire);
}

TEST_F(TethraDeviceTest, TheRecordHoldsTheNameTheIndexAndThePendingLaunch)
{
    FilterRef filter;
    ASSERT_EQ(filter->SelectDevice("Tethra Big Synth"), S_OK);
    ASSERT_EQ(filter->SetPanelLaunchPending(TRUE), S_OK);
    EXPECT_EQ(filter->IsPanelLaunchPending(), S_OK);
    IStream* pStream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &pStream), S_OK);
    ULARGE_INTEGER size{};
    ASSERT_EQ(filter->GetSizeMax(&size), S_OK);
    // The record is 24 bytes of text, 64 of name, 4 of index and 4 of flag: 24 + 64 + 4 + 4 = 96.
    EXPECT_EQ(size.QuadPart, 96u);
    ASSERT_EQ(filter->Save(pStream, TRUE), S_OK);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // A seek by zero from the current position moves nothing and reports the position, which here
    // is the number of bytes Save wrote.
    pStream->Seek(zero, STREAM_SEEK_CUR, &end);
    ASSERT_EQ(end.QuadPart, 96u);
    BYTE bytes[96] = {};
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    ASSERT_EQ(pStream->Read(bytes, 96, &read), S_OK);
    // "00000000000 " in UTF-16, the name (64 bytes), the index and the flag.
    EXPECT_EQ(bytes[0], '0');
    EXPECT_EQ(bytes[22], ' ');
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 24), "Tethra Big Synth");
    LONG index = 0, pending = 0;
    // The index follows the name at 24 + 64 = 88, and the flag comes 4 bytes later at 92.
    std::memcpy(&index, bytes + 88, 4);
    std::memcpy(&pending, bytes + 92, 4);
    EXPECT_EQ(index, kBigSynth);
    EXPECT_EQ(pending, 1);

    // Loading brings the pending launch back and leaves the instance unbound.
    FilterRef loaded;
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(loaded->Load(pStream), S_OK);
    EXPECT_EQ(loaded->IsPanelLaunchPending(), S_OK);
    EXPECT_EQ(loaded->GetDeviceIndex(), -1);
    EXPECT_EQ(loaded->SelectDevice("Tethra Test Synth"), S_OK); // any device may be bound

    // A stream cut short is refused and changes nothing.
    FilterRef cut;
    IStream* pShort = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &pShort), S_OK);
    ULONG written = 0;
    // One byte short puts the cut inside the last field, the flag. The text, name and index can
    // still be read in full, which makes this the hardest case for leaving the instance unchanged.
    pShort->Write(bytes, 95, &written);
    pShort->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_TRUE(FAILED(cut->Load(pShort)));
    EXPECT_EQ(cut->IsPanelLaunchPending(), S_FALSE);
    pShort->Release();
    pStream->Release();
}

TEST_F(TethraDeviceTest, TheLastInstanceClosesTheSystemAskingWhileTheLibraryRefuses)
{
    struct Case
    {
        const char* what;
        int refusals;          // -1: always
        int answer;            // the user's answer to the question
        const char* failing;   // a question that fails
        bool closed;
        int questions;         // message boxes shown
    };
    // The library is asked, then asked again after a wait, and only then is the user. One refusal
    // is thus absorbed by the wait; two bring up one box, and the retry after IDYES succeeds. IDNO
    // closes although the library still refuses, while a question that fails outright closes
    // nothing and shows no box.
    const Case cases[] = {
        {"agrees at once", 0, IDYES, nullptr, true, 0},
        {"agrees after the wait", 1, IDYES, nullptr, true, 0},
        {"the user tries again", 2, IDYES, nullptr, true, 1},
        {"the user closes anyway", -1, IDNO, nullptr, true, 1},
        {"the question fails: it stays open", 0, IDYES, "RWM2IsCloseOKImp", false, 0},
    };
    struct Hook
    {
        int answer;
        int shown = 0;
        std::u16string text;
        UINT type = 0;
    };
    for (const Case& c : cases)
    {
        Hook hook{c.answer, 0, std::u16string(), 0};
        // The lambda captures nothing, so it can serve as a plain function pointer; its state
        // travels through the context pointer instead.
        AfxSetMessageBoxHook(
            [](LPCTSTR lpszText, LPCTSTR, UINT nType, UINT, void* pContext) {
                auto* pHook = static_cast<Hook*>(pContext);
                ++pHook->shown;
                pHook->text = lpszText;
                pHook->type = nType;
                return pHook->answer;
            },
            &hook);
        // Held on the heap so that its destruction, which closes the system, can be run on the
        // helper's worker while the clock moves.
        auto* pFilter = new FilterRef;
        ASSERT_EQ(pFilter->hr, S_OK);
        ASSERT_TRUE(rewire.IsOpen());
        rewire.RefuseSystemClose(c.refusals);
        rewire.FailCall(c.failing);
        RunWhileTheClockMoves(clock, [&] { delete pFilter; }, std::chrono::milliseconds(500));
        rewire.FailCall(nullptr);
        // The hook points at a local of this loop pass and must be removed before that local goes.
        AfxSetMessageBoxHook(nullptr, nullptr);
        EXPECT_EQ(rewire.IsOpen() == FALSE, c.closed) << c.what;
        EXPECT_EQ(hook.shown, c.questions) << c.what;
        if (c.questions > 0)
        {
            EXPECT_EQ(hook.text, u"Cannot close ReWire system yet.  Try again?");
            EXPECT_EQ(hook.type, static_cast<UINT>(MB_YESNO));
        }
        // The library would still refuse after the -1 case, and the next case needs a system that
        // can be closed.
        rewire.RefuseSystemClose(0);
        if (!c.closed)
        {
            // The next instance finds the system open and keeps it; its end closes it.
            FilterRef again;
            EXPECT_EQ(again.hr, S_OK);
        }
        // Holds for each case, including the one that stayed open, as the extra instance has ended
        // by now. The next case therefore starts with the system closed.
        EXPECT_FALSE(rewire.IsOpen());
    }
    EXPECT_EQ(rewire.CallsAfterClose(), 0);
}

TEST_F(TethraDeviceTest, TheIdleThreadServicesTheLibraryAndEndsBeforeItUnloads)
{
    FilterRef filter;
    ASSERT_EQ(filter->SelectDevice("Tethra Test Synth"), S_OK);
    ASSERT_EQ(filter->OpenDevice(), S_OK);
    // The counts below are taken once the idle thread has reached its wait, so that no pass is
    // under way while they are read.
    ASSERT_TRUE(clock.WaitForWaits(1));
    const LONG idles = rewire.GetIdleCalls();
    const LONG drives = rewire.LastDrive(kTestSynth)->lDrives;
    for (int i = 0; i < 3; ++i)
    {
        clock.AdvanceBy(std::chrono::milliseconds(50));
        // Both conditions are needed: the count shows that the pass took place, the pending wait
        // that the thread is ready for the next step. Advancing earlier could miss it.
        ASSERT_TRUE(Waits::Until([&] { return rewire.GetIdleCalls() >= idles + i + 1 && clock.PendingWaits() > 0; }));
    }
    EXPECT_GE(rewire.LastDrive(kTestSynth)->lDrives, drives + 3); // a stopped device is driven
    filter->CloseDevice(0);
    filter.Reset();
    WaitForTheSystemToClose(rewire);
    EXPECT_EQ(clock.PendingWaits(), 0u); // the idle thread ended
    // Asked after the idle thread has ended, so a late call from that thread would have been
    // counted.
    EXPECT_EQ(rewire.CallsAfterClose(), 0);
}
