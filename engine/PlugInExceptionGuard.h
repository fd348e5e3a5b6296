#pragma once

// The plug-in exception guard: the filters that decide what happens to a fault inside a call into
// a plug-in (PlugInExceptionGuard) or inside an application-level guard (AppExceptionFilter), the
// table of plug-in names that the reports use, and PlugInGuardedCall, which runs one call into a
// plug-in inside the guard.
//
// What a guarded call can recover from here: a C++ exception thrown out of the plug-in is caught,
// reported with the plug-in's name (once per plug-in) and turned into E_PLUGIN_EXCEPTION. A hardware
// fault (segmentation fault, bus error, illegal instruction, arithmetic trap) cannot be unwound out
// of foreign code: it is reported once per plug-in with the module and offset, then goes on to the
// process's unhandled-exception filter (AppExceptionFilter with terminating set), which announces
// that the program will close, and the process ends with the fault's signal.
// With CatchExceptions at 0 nothing is reported: C++ exceptions pass on to the caller and hardware
// faults reach the system (a debugger or a core dump sees them untouched).
//
// Ownership: program-wide state, no objects.
// Threads: the filters run on the faulting thread ([ui], [engine] or a device thread), inside a
// signal handler for hardware faults. Locks: none. The settings and message ids are written once
// at start-up, the name table only by the plug-in managers on the UI thread; the box-open flags
// keep a second box of the same kind from appearing while one is shown.

#include "FaultGuard.h"
#include "Guid.h"
#include "WinTypes.h"

#include <exception>
#include <type_traits>

// A guarded call ended in a C++ exception that the guard handled.
#define E_PLUGIN_EXCEPTION HRESULT_FROM_WIN32(ERROR_UNHANDLED_EXCEPTION)

// Sizes of the texts the guard builds.
#define GUARD_MODULE_CCH 520

// [ui] never blocks. Start-up copies the settings CatchExceptions and ShowMessageOnExceptions
// here; both are 1 until then.
void PlugInGuardSetOptions(BOOL catchExceptions, BOOL showMessages);
// [ui] never blocks. The main frame turns the messages off when it closes; faults stay handled.
void PlugInGuardSetShowMessages(BOOL showMessages);
BOOL PlugInGuardGetCatchExceptions();
BOOL PlugInGuardGetShowMessages();

// [ui] never blocks. The message string ids (plug-in fault, application fault, caption,
// terminating fault); 0 (no message) until start-up sets them (271, 272, 273, 274).
void PlugInGuardSetMessageIds(UINT plugInText, UINT appText, UINT caption, UINT terminatingText);

// Shows a fault message (the message box's stand-in). Runs on the faulting thread, possibly
// inside a signal handler.
typedef void (*PFN_GUARD_MESSAGE)(LPCWSTR text, LPCWSTR caption, void* context);
// [ui] never blocks. Sets the hook (null: the text goes to the standard error stream).
void PlugInGuardSetMessageHook(PFN_GUARD_MESSAGE hook, void* context);

// Answers the text of a string id into buffer; FALSE when there is none. Without a loader the guard
// uses its own copies of the four texts, under the ids 271 to 274.
typedef BOOL (*PFN_GUARD_STRING)(UINT id, WCHAR* buffer, int cch);
void PlugInGuardSetStringLoader(PFN_GUARD_STRING loader);

// [any] never blocks. The plug-in about to be called; written before every guarded call, never cleared.
void SaveExceptionContext(REFCLSID classId);

// [ui] may block (allocates). Enters a plug-in's display name (or its class id text when name is
// empty or null); GUID_NULL is ignored; the first entry for a class id stays.
void PlugInGuardRegisterName(REFCLSID classId, LPCWSTR name);
// [ui] never blocks. Empties the name table.
void PlugInGuardClearNames();
// The fault count of a registered plug-in; -1 when it is not registered.
LONG PlugInGuardGetFaultCount(REFCLSID classId);

// The filter of a plug-in call: EXCEPTION_EXECUTE_HANDLER (1) when the fault is handled and
// reported (once per plug-in), EXCEPTION_CONTINUE_SEARCH (0) without pointers, with CatchExceptions
// at 0, or for a non-continuable exception. The operation name appears in no message.
LONG PlugInExceptionGuard(const char* operation, EXCEPTION_POINTERS* pointers);

// The filter of application-level guards: reports each distinct fault once (string 274 when
// terminating, else 272); answers 1 when the exception is continuable and not terminating, else 0.
LONG AppExceptionFilter(EXCEPTION_POINTERS* pointers, const char* operation, BOOL terminating);

// The process's unhandled-exception filter: passes C++ exceptions (0xE06D7363) on, else asks
// AppExceptionFilter with "MainApp UEF" and terminating set. Installed by start-up with
// SetUnhandledExceptionFilter.
LONG MainAppUnhandledExceptionFilter(EXCEPTION_POINTERS* pointers);

// The filter of the window-procedure guard (core's SetWindowProcGuardFilter, installed by start-up):
// AppExceptionFilter with the text naming the window call, not terminating. So CatchExceptions at 0
// lets a fault in a plug-in's window through, and a fault repeated at every message is reported once.
LONG WindowProcGuardFilter(EXCEPTION_POINTERS* pointers, const char* call);

// [any] may block (the loader's lock). The module file name of an address (520 characters), the
// segment holding it (counted from 1) and the offset into that segment; FALSE (empty name, 0, 0)
// when no module holds it.
BOOL GetLogicalAddress(const void* address, WCHAR* moduleName, DWORD* section, ULONG_PTR* offset);

namespace PlugInGuardDetail
{
// The frame filter of a guarded call: PlugInExceptionGuard with the operation name.
LONG FrameFilter(void* operation, EXCEPTION_POINTERS* pointers);
// The frame filter of an application-level guard: AppExceptionFilter, not terminating.
LONG AppFrameFilter(void* operation, EXCEPTION_POINTERS* pointers);
// Reports a C++ exception out of an application-level guard; answers the filter's decision.
LONG OnAppCppException(const char* operation, const char* what);
// Reports a C++ exception out of a guarded call; answers the guard's decision. The address names
// the plug-in's module (the object's interface table), what() goes to the log line.
LONG OnCppException(const char* operation, const void* moduleAddress, const char* what);

// Runs call() (inside the caller's fault frame); answers its HRESULT (S_OK for a call without a
// result). A C++ exception goes to onException(what() or null): EXCEPTION_EXECUTE_HANDLER
// answers E_PLUGIN_EXCEPTION, anything else rethrows.
template <typename Fn, typename OnException>
HRESULT GuardedCall(Fn& call, OnException onException)
{
    try
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Fn>>)
        {
            call();
            return S_OK;
        }
        else
        {
            return static_cast<HRESULT>(call());
        }
    }
    catch (const std::exception& e)
    {
        if (onException(e.what()) != EXCEPTION_EXECUTE_HANDLER)
            throw;
    }
    catch (...)
    {
        if (onException(nullptr) != EXCEPTION_EXECUTE_HANDLER)
            throw;
    }
    return E_PLUGIN_EXCEPTION;
}
} // namespace PlugInGuardDetail

// [ui] [engine] may block (whatever the plug-in does). Runs call() inside the plug-in guard, after
// the caller's SaveExceptionContext. Answers call()'s HRESULT (S_OK for a call without a result),
// or E_PLUGIN_EXCEPTION when the guard handled a C++ exception. plugIn (borrowed, may be null)
// names the module in a report.
template <typename Fn>
HRESULT PlugInGuardedCall(const char* operation, const void* plugIn, Fn&& call)
{
    CFaultFrame frame(&PlugInGuardDetail::FrameFilter, const_cast<char*>(operation));
    const void* moduleAddress = plugIn != nullptr ? *static_cast<void* const*>(plugIn) : nullptr;
    return PlugInGuardDetail::GuardedCall(call, [&](const char* what) {
        return PlugInGuardDetail::OnCppException(operation, moduleAddress, what);
    });
}

// [ui] may block (whatever the call does). Runs call() inside an application-level guard (the
// window-procedure guard, the note-name query): a C++ exception is reported once per distinct
// fault and answered with E_PLUGIN_EXCEPTION; with CatchExceptions at 0 it passes on. A hardware
// fault is reported and ends the process, as in PlugInGuardedCall.
template <typename Fn>
HRESULT AppGuardedCall(const char* operation, Fn&& call)
{
    CFaultFrame frame(&PlugInGuardDetail::AppFrameFilter, const_cast<char*>(operation));
    return PlugInGuardDetail::GuardedCall(call, [&](const char* what) {
        return PlugInGuardDetail::OnAppCppException(operation, what);
    });
}
