// The plug-in exception guard: the filters' decisions and reports on synthetic exception records,
// C++ exceptions out of a guarded call, and (in child processes) hardware faults inside a guarded
// call, which are reported and end the process.

#include "PlugInExceptionGuard.h"
#include "Win32.h"
#include "WindowProcGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// {1A2B3C4D-0000-0000-0000-00000000000N}
GUID TestClass(BYTE n)
{
    // The number lands in the last byte, so TestClass(2) prints as
    // {1A2B3C4D-0000-0000-0000-000000000002}. Tests that report a plug-in use a number of their
    // own, which keeps their names and counts apart.
    return GUID{0x1A2B3C4D, 0, 0, {0, 0, 0, 0, 0, 0, 0, n}};
}

// Holds its own copies of the strings, so a test can read them after the hook has returned.
struct Shown
{
    std::u16string text;
    std::u16string caption;
};

// Filled by the message hooks and emptied in SetUp; its size is the number of boxes a user would
// have seen.
std::vector<Shown> g_shown;

// Stands in for the message box. Its address also serves the fixture as a fault address that lies
// in a known module.
void RecordMessage(LPCWSTR text, LPCWSTR caption, void*)
{
    g_shown.push_back(Shown{text, caption});
}

// A fault box that faults again while it is open: no second box may appear.
void ReenteringMessage(LPCWSTR text, LPCWSTR caption, void*)
{
    // Stored before the nested fault, so a second box would come back in here and show up as a
    // second entry.
    g_shown.push_back(Shown{text, caption});
    EXCEPTION_RECORD rec{};
    rec.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    rec.ExceptionAddress = reinterpret_cast<void*>(&ReenteringMessage);
    EXCEPTION_POINTERS ptrs{&rec, nullptr};
    // Only the box is held back: the nested fault must still be answered as handled.
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, PlugInExceptionGuard("PersistFilter", &ptrs));
}

// The guard's options, message ids, hook and names outlive a single test, so SetUp puts them in a
// known state and TearDown takes the hook, ids and names away again.
class GuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_shown.clear();
        PlugInGuardSetOptions(TRUE, TRUE);
        // The ids must not be zero, because with zeros the guard handles faults without showing
        // anything.
        PlugInGuardSetMessageIds(271, 272, 273, 274);
        PlugInGuardSetMessageHook(&RecordMessage, nullptr);
        PlugInGuardClearNames();
        m_record = EXCEPTION_RECORD{};
        m_record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        m_record.ExceptionAddress = reinterpret_cast<void*>(&RecordMessage); // an address inside this program
        // The pointers refer to m_record itself, so a test can change the code, flags or address
        // later and the filters see it. The context record is null; the filters have to do without
        // it.
        m_pointers = EXCEPTION_POINTERS{&m_record, nullptr};
    }
    void TearDown() override
    {
        PlugInGuardSetMessageHook(nullptr, nullptr);
        PlugInGuardSetMessageIds(0, 0, 0, 0);
        PlugInGuardClearNames();
    }

    EXCEPTION_RECORD m_record{};
    EXCEPTION_POINTERS m_pointers{};
};

TEST_F(GuardTest, RegisteredPlugInIsShownOnceWhileEveryFaultIsHandledAndCounted)
{
    PlugInGuardRegisterName(TestClass(1), u"Fancy Delay");
    PlugInGuardRegisterName(TestClass(1), u"Other Name"); // the first entry stays
    // Later faults are charged to the class id saved here, so this has to come before the guard is
    // asked.
    SaveExceptionContext(TestClass(1));
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, PlugInExceptionGuard("PersistFilter", &m_pointers));
    // Another operation name does not earn a second box: the once-only rule goes by plug-in. The
    // count still rises to 2.
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, PlugInExceptionGuard("ProtectedReleaseFilter", &m_pointers));
    EXPECT_EQ(2, PlugInGuardGetFaultCount(TestClass(1)));
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_EQ(u"Error - Unhandled Exception", g_shown[0].caption);
    const std::u16string& text = g_shown[0].text;
    EXPECT_NE(std::u16string::npos, text.find(u"with the Fancy Delay plug-in."));
    // c0000005 is EXCEPTION_ACCESS_VIOLATION in lower-case hexadecimal.
    EXPECT_NE(std::u16string::npos, text.find(u"(Exception code: c0000005, address: "));
    EXPECT_NE(std::u16string::npos, text.find(u"engine_params_tests")); // the module holding the address
    EXPECT_EQ(std::u16string::npos, text.find(u"PersistFilter"));     // the operation is not shown
}

TEST_F(GuardTest, UnregisteredPlugInIsShownUnderItsClassIdAtEveryFault)
{
    SaveExceptionContext(TestClass(2));
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, PlugInExceptionGuard("Property Page Apply", &m_pointers));
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, PlugInExceptionGuard("Property Page Apply", &m_pointers));
    ASSERT_EQ(2u, g_shown.size());
    EXPECT_NE(std::u16string::npos, g_shown[1].text.find(u"with the {1A2B3C4D-0000-0000-0000-000000000002} plug-in."));
    // A class id without a registered name has no count, which reads as -1 and not as 0. With
    // nothing to remember it by, the box appears at both faults.
    EXPECT_EQ(-1, PlugInGuardGetFaultCount(TestClass(2)));
}

TEST_F(GuardTest, CatchExceptionsOffPassesEverythingOnSilently)
{
    PlugInGuardSetOptions(FALSE, TRUE);
    SaveExceptionContext(TestClass(3));
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, PlugInExceptionGuard("PersistFilter", &m_pointers));
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, AppExceptionFilter(&m_pointers, "safeGetNoteNames", FALSE));
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(GuardTest, NonContinuableAndMissingRecordsAreNeverHandled)
{
    m_record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    SaveExceptionContext(TestClass(4));
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, PlugInExceptionGuard("PersistFilter", &m_pointers));
    // A record can be missing in two ways: no pointers at all, or pointers whose record is null,
    // as in the next step.
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, PlugInExceptionGuard("PersistFilter", nullptr));
    EXCEPTION_POINTERS empty{nullptr, nullptr};
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, AppExceptionFilter(&empty, "x", FALSE));
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(GuardTest, NoMessageUntilStartUpSetsTheIdsOrAfterTheMainFrameCloses)
{
    PlugInGuardSetMessageIds(0, 0, 0, 0);
    SaveExceptionContext(TestClass(5));
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, PlugInExceptionGuard("PersistFilter", &m_pointers));
    // The ids are valid again, so only the switched-off messages can keep this second fault
    // silent. The plug-in is unregistered, so the once-only rule cannot be the cause.
    PlugInGuardSetMessageIds(271, 272, 273, 274);
    PlugInGuardSetShowMessages(FALSE);
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, PlugInExceptionGuard("PersistFilter", &m_pointers));
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(GuardTest, AFaultWhileABoxIsOpenGetsNoSecondBox)
{
    PlugInGuardSetMessageHook(&ReenteringMessage, nullptr);
    SaveExceptionContext(TestClass(6));
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, PlugInExceptionGuard("PersistFilter", &m_pointers));
    // An unregistered plug-in gets a box at every fault, so the single entry comes from the open
    // box and not from the once-only rule.
    EXPECT_EQ(1u, g_shown.size());
}

TEST_F(GuardTest, AppFaultsAreReportedOnceAndTheUnhandledFilterAnnouncesTheEnd)
{
    // Application faults are told apart by address. The offsets 1, 2 and 3 in this test only make
    // distinct addresses; nothing is executed or read there.
    m_record.ExceptionAddress = reinterpret_cast<char*>(&ReenteringMessage) + 1;
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, AppExceptionFilter(&m_pointers, "CallWindowProcA(...)", FALSE));
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, AppExceptionFilter(&m_pointers, "CallWindowProcA(...)", FALSE));
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_NE(std::u16string::npos, g_shown[0].text.find(u"then restart Morvane."));

    m_record.ExceptionAddress = reinterpret_cast<char*>(&ReenteringMessage) + 2;
    // The last-chance filter shows its message but still answers continue search, so the process
    // goes on to end.
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, MainAppUnhandledExceptionFilter(&m_pointers));
    ASSERT_EQ(2u, g_shown.size());
    EXPECT_NE(std::u16string::npos, g_shown[1].text.find(u"Morvane will now close."));

    m_record.ExceptionCode = EXCEPTION_CPLUSPLUS; // passed on before the guard is asked
    // A fresh address, so that the silence below cannot come from the fault having been reported
    // before.
    m_record.ExceptionAddress = reinterpret_cast<char*>(&ReenteringMessage) + 3;
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, MainAppUnhandledExceptionFilter(&m_pointers));
    EXPECT_EQ(2u, g_shown.size());
}

// However many distinct faults there are, each is reported once.
TEST_F(GuardTest, EveryDistinctAppFaultIsReportedOnceBeyondAnyFixedTable)
{
    const int kFaults = 300;
    // The first round reports 300 new addresses; the second repeats the same ones and must add
    // nothing, so the total is 300 after both.
    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < kFaults; ++i)
        {
            m_record.ExceptionAddress = reinterpret_cast<char*>(&TestClass) + 0x100 + i;
            EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, AppExceptionFilter(&m_pointers, "CallWindowProcA(...)", FALSE));
        }
        EXPECT_EQ(static_cast<size_t>(kFaults), g_shown.size()) << "round " << round;
    }
}

TEST_F(GuardTest, LogicalAddressNamesTheModuleAndASegment)
{
    WCHAR module[GUARD_MODULE_CCH];
    DWORD section = 0;
    ULONG_PTR offset = 0;
    ASSERT_TRUE(GetLogicalAddress(reinterpret_cast<void*>(&RecordMessage), module, &section, &offset));
    EXPECT_NE(std::u16string::npos, std::u16string(module).find(u"engine_params_tests"));
    // Sections are numbered from 1, which leaves 0 to mean that none was found.
    EXPECT_GE(section, 1u);
    // The outputs still hold the results of the successful call, so the checks below prove that a
    // failing call clears them.
    EXPECT_FALSE(GetLogicalAddress(reinterpret_cast<void*>(16), module, &section, &offset));
    EXPECT_EQ(0, module[0]);
    EXPECT_EQ(0u, section);
}

// A stand-in for a plug-in object: the guard reads its interface table to name the module.
struct CFakePlugIn
{
    // The virtual methods give the object the table that the guard reads.
    virtual ~CFakePlugIn() = default;
    virtual HRESULT Save() { throw std::runtime_error("disk full"); }
    virtual HRESULT Load() { return S_FALSE; }
};

TEST_F(GuardTest, GuardedCallTurnsACppExceptionIntoAFailureAndReportsThePlugIn)
{
    CFakePlugIn plugIn;
    PlugInGuardRegisterName(TestClass(7), u"Throwing Reverb");
    SaveExceptionContext(TestClass(7));
    EXPECT_EQ(E_PLUGIN_EXCEPTION, PlugInGuardedCall("PersistFilter", &plugIn, [&] { return plugIn.Save(); }));
    // S_FALSE must come back unchanged: the guard replaces the result only when the call throws.
    EXPECT_EQ(S_FALSE, PlugInGuardedCall("PersistFilter", &plugIn, [&] { return plugIn.Load(); }));
    // A callable without a result yields S_OK, and the object pointer may be null.
    EXPECT_EQ(S_OK, PlugInGuardedCall("ProtectedReleaseFilter", nullptr, [] {}));
    // An int is thrown to show that types not derived from std::exception are caught too.
    EXPECT_EQ(E_PLUGIN_EXCEPTION, PlugInGuardedCall("ProtectedReleaseFilter", nullptr, [] { throw 42; }));
    ASSERT_EQ(1u, g_shown.size()); // once per plug-in
    EXPECT_NE(std::u16string::npos, g_shown[0].text.find(u"Throwing Reverb"));
    // e06d7363 is the code under which C++ exceptions are reported.
    EXPECT_NE(std::u16string::npos, g_shown[0].text.find(u"e06d7363"));
    // Two of the four calls threw, and only those are counted.
    EXPECT_EQ(2, PlugInGuardGetFaultCount(TestClass(7)));

    PlugInGuardSetOptions(FALSE, TRUE);
    // With catching off the exception leaves the guarded call with its original type.
    EXPECT_THROW(PlugInGuardedCall("PersistFilter", &plugIn, [&] { return plugIn.Save(); }), std::runtime_error);
}

TEST_F(GuardTest, AppGuardedCallReportsACppExceptionOnce)
{
    auto thrower = [] { throw std::logic_error("bad note table"); };
    EXPECT_EQ(E_PLUGIN_EXCEPTION, AppGuardedCall("safeGetNoteNames", thrower));
    EXPECT_EQ(S_OK, AppGuardedCall("safeGetNoteNames", [] {}));
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_NE(std::u16string::npos, g_shown[0].text.find(u"(Exception code: e06d7363"));
    PlugInGuardSetOptions(FALSE, TRUE);
    EXPECT_THROW(AppGuardedCall("safeGetNoteNames", thrower), std::logic_error);
}

// Hardware faults inside foreign code: a write to an address no module maps, an illegal
// instruction, an integer division by zero.
HRESULT FaultingCall()
{
    volatile uintptr_t unmapped = 16;  // read at run time: the compiler cannot see the bad write
    *reinterpret_cast<volatile int*>(unmapped) = 1;
    return S_OK;
}

HRESULT IllegalInstructionCall()
{
    __builtin_trap();
}

// Volatile, so the compiler cannot work out the division in advance and the trap happens at run
// time.
volatile int g_zero = 0;

// The hardware trap is what is tested: the sanitizer must not catch the division first.
__attribute__((no_sanitize("integer-divide-by-zero"))) HRESULT DivideByZeroCall()
{
    return static_cast<HRESULT>(100 / g_zero);
}

// The death tests use plain TEST, so the fixture's SetUp does not run for them and the child has
// to set up the guard itself.
void PrepareChild(BOOL catchExceptions)
{
    // The child ends with the fault's signal: no core file.
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    PlugInGuardSetOptions(catchExceptions, TRUE);
    PlugInGuardSetMessageIds(271, 272, 273, 274);
    PlugInGuardSetMessageHook(nullptr, nullptr); // messages go to the standard error stream
    PlugInGuardRegisterName(TestClass(8), u"Crashing Chorus");
    // The notice that the program will close comes from this filter, after the guard's own report.
    SetUnhandledExceptionFilter(&MainAppUnhandledExceptionFilter);
    SaveExceptionContext(TestClass(8));
}

void RunFaultInGuardedCall(BOOL catchExceptions)
{
    PrepareChild(catchExceptions);
    PlugInGuardedCall("PersistFilter", nullptr, &FaultingCall);
}

// Only WM_USER + 7 throws; the default procedure takes the rest, so the window can be created and
// destroyed normally.
LRESULT CALLBACK ThrowingPageProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_USER + 7)
        throw std::runtime_error("property page failed");
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

// The window-procedure guard asks the application filter: a fault repeated at every message is
// reported at most once, and with CatchExceptions at 0 it passes on to the caller.
TEST_F(GuardTest, WindowProcGuardFaultsGoThroughTheApplicationFilter)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = &ThrowingPageProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = u"GuardFilterTestPage";
    ASSERT_NE(0, RegisterClass(&wc));
    HWND hWnd = CreateWindowEx(0, u"GuardFilterTestPage", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, nullptr,
                               GetModuleHandle(nullptr), nullptr);
    ASSERT_NE(nullptr, hWnd);
    SetWindowProcGuardFilter(&WindowProcGuardFilter);
    SubclassWindowProcGuarded(hWnd);

    // Compared with a starting size, so boxes from creating the window would not count.
    const size_t before = g_shown.size();
    EXPECT_EQ(0, SendMessage(hWnd, WM_USER + 7, 0, 0));
    EXPECT_EQ(0, SendMessage(hWnd, WM_USER + 7, 0, 0));
    EXPECT_LE(g_shown.size() - before, 1u);

    PlugInGuardSetOptions(FALSE, TRUE);
    // Called directly, so the exception reaches the test without passing through SendMessage.
    EXPECT_THROW(GuardedWindowProc(hWnd, WM_USER + 7, 0, 0), std::runtime_error);
    PlugInGuardSetOptions(TRUE, TRUE);

    // The guard comes off while the window still exists, and the window goes before its class,
    // which cannot be unregistered while a window uses it.
    UnsubclassWindowProcGuarded(hWnd);
    SetWindowProcGuardFilter(nullptr);
    DestroyWindow(hWnd);
    UnregisterClass(u"GuardFilterTestPage", GetModuleHandle(nullptr));
}

TEST(GuardDeathTest, HardwareFaultIsReportedWithThePlugInAndEndsTheProcess)
{
    // In this style the child runs the test program afresh instead of continuing from a fork of
    // the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern spans lines and fixes the order: the plug-in's report first, then the closing
    // notice. The signal must still be the original one.
    EXPECT_EXIT(RunFaultInGuardedCall(TRUE), ::testing::KilledBySignal(SIGSEGV),
                "with the Crashing Chorus plug-in(.|\n)*Morvane will now close");
}

TEST(GuardDeathTest, HardwareFaultPassesOnUntouchedWhenCatchExceptionsIsOff)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The same signal ends the child, but its error output must hold no report.
    EXPECT_EXIT(
        {
            RunFaultInGuardedCall(FALSE);
        },
        ::testing::KilledBySignal(SIGSEGV), ::testing::Not(::testing::HasSubstr("An exception has occurred")));
}

} // namespace

namespace
{

TEST(GuardDeathTest, IllegalInstructionAndDivisionByZeroCarryTheirCodes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // c000001d is the illegal instruction code, and c0000094 below is integer division by zero.
    EXPECT_EXIT(
        {
            PrepareChild(TRUE);
            PlugInGuardedCall("Property Page Deactivate", nullptr, &IllegalInstructionCall);
        },
        ::testing::KilledBySignal(SIGILL), "Exception code: c000001d");
    EXPECT_EXIT(
        {
            PrepareChild(TRUE);
            PlugInGuardedCall("Activate prop page", nullptr, &DivideByZeroCall);
        },
        ::testing::KilledBySignal(SIGFPE), "Exception code: c0000094");
}

} // namespace
