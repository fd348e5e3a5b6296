/*
 * Turns faults caught around plug-in calls and application code into a log line, possibly a
 * message, and a filter result. Plug-in faults go through PlugInGuardImpl, which blames the class
 * last given to SaveExceptionContext and shows a message only for the first fault of a registered
 * class. Application faults go through AppExceptionFilter, whose messages skip code and address
 * pairs already seen. Both paths share one GuardState, and C++ exceptions join them through an
 * exception record filled in by hand. Messages need their text ids set first; log lines do not.
 */
#include "PlugInExceptionGuard.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>

namespace
{

struct NameEntry
{
    std::u16string name;
    // Plug-in faults since the name was registered. Above 0, later faults of the class are logged
    // without a message.
    LONG faults = 0;
};

// Each distinct application fault (code and address) is reported once per run, however many
// there are: the faults seen are kept in a chain of blocks taken from the system as the chain
// grows (the filters may run in a signal handler, where the heap is out of reach).
struct ReportedFault
{
    DWORD code;
    const void* address;
};
// With 4-byte codes and 8-byte pointers an entry takes 16 bytes, so 255 entries (4080) plus next,
// used and padding (16) make a block of exactly 4096 bytes.
const int kReportedPerBlock = 255;

struct ReportedBlock
{
    ReportedFault faults[kReportedPerBlock];
    ReportedBlock* next;
    // Entries below used are valid. Only the last block of the chain can be partly filled, because
    // a new one is added only when used reaches kReportedPerBlock.
    int used;
};

// The chain of faults seen. A spin lock keeps its walk and its growth whole; it is held only for
// the search and the append, never across a report.
class CReportedFaults
{
public:
    // TRUE when the fault was not seen before, FALSE when it was. A fresh fault is remembered
    // from now on, unless the system gave no memory for it (it is then reported again).
    bool Remember(DWORD code, const void* address)
    {
        // The acquire pairs with the release at the end, so a thread that gets the lock sees the
        // entries written by the one before it.
        while (m_lock.test_and_set(std::memory_order_acquire))
        {
        }
        bool fresh = true;
        ReportedBlock* last = nullptr;
        for (ReportedBlock* b = m_pFirst; b != nullptr && fresh; b = b->next)
        {
            for (int i = 0; i < b->used; ++i)
            {
                if (b->faults[i].code == code && b->faults[i].address == address)
                {
                    fresh = false;
                    break;
                }
            }
            last = b;
        }
        if (fresh)
        {
            if (last == nullptr || last->used == kReportedPerBlock)
            {
                // next and used are read later but not set here, so the memory has to arrive
                // zero-filled. On failure last becomes null, which skips the append and leaves the
                // chain as it was, with fresh still true.
                auto* block = static_cast<ReportedBlock*>(AllocateFaultMemory(sizeof(ReportedBlock)));
                if (block != nullptr)
                    (last != nullptr ? last->next : m_pFirst) = block;
                last = block;
            }
            if (last != nullptr)
                last->faults[last->used++] = ReportedFault{code, address};
        }
        m_lock.clear(std::memory_order_release);
        return fresh;
    }

private:
    std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
    ReportedBlock* m_pFirst = nullptr;   // never freed
};

// One instance serves the whole process. Catching and showing start switched on, but the text ids
// start at 0, so faults are logged without a message until PlugInGuardSetMessageIds is called.
struct GuardState
{
    std::atomic<BOOL> catchExceptions{TRUE};
    std::atomic<BOOL> showMessages{TRUE};
    UINT plugInTextId = 0;
    UINT appTextId = 0;
    UINT captionId = 0;
    UINT terminatingTextId = 0;
    // The class blamed for the next plug-in fault. It is GUID_NULL until SaveExceptionContext
    // runs, and PlugInGuardRegisterName refuses that id, so no entry matches it.
    GUID currentClass = GUID_NULL;
    std::map<GUID, NameEntry> names;
    CReportedFaults reported;
    // 1 while a plug-in message is being shown, so that a fault raised meanwhile, for instance
    // inside the hook, does not open a second one. appBoxOpen does the same separately for
    // application faults.
    std::atomic<int> plugInBoxOpen{0};
    std::atomic<int> appBoxOpen{0};
    PFN_GUARD_MESSAGE hook = nullptr;
    void* hookContext = nullptr;
    PFN_GUARD_STRING loader = nullptr;
};

GuardState& State()
{
    // Built on the first call, so code that runs during static initialisation already finds it
    // ready.
    static GuardState s_state;
    return s_state;
}

// The program's own copies of the four texts, used until a string loader is set.
const WCHAR* BuiltInText(UINT id)
{
    // The placeholders must match the argument lists of the report functions: 271 takes six
    // arguments, 272 and 274 take five, and 273 is a caption that is never formatted.
    switch (id)
    {
    case 271:
        return u"An exception has occurred in %s with the %s plug-in.\nPlease save a backup copy of your project "
               u"file, then restart Morvane. \n\n(Exception code: %0x, address: %0x:%0x:%0x.)";
    case 272:
        return u"An exception has occurred in %s.\nPlease save a backup copy of your project file, then restart "
               u"Morvane.\n\n(Exception code: %0x, address: %0x:%0x:%0x.)";
    case 273:
        return u"Error - Unhandled Exception";
    case 274:
        return u"An exception has occurred in %s.\nMorvane will now close.\n\n(Exception code: %0x, address: "
               u"%0x:%0x:%0x.)";
    default:
        return nullptr;
    }
}

// False means there is no text: the caller then shows no message, or falls back to another
// caption. Once a loader is set its answer is final, and the built-in texts are not tried when it
// fails.
bool LoadText(UINT id, WCHAR* buffer, int cch)
{
    if (id == 0 || cch <= 0)
        return false;
    GuardState& s = State();
    if (s.loader != nullptr)
        return s.loader(id, buffer, cch) != FALSE;
    const WCHAR* text = BuiltInText(id);
    if (text == nullptr)
        return false;
    int n = 0;
    // Stops one short of cch to keep room for the terminator; a longer text is cut.
    while (text[n] != 0 && n + 1 < cch)
    {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = 0;
    return true;
}

// One argument of the small formatter below: a text or a number shown in hex.
struct FormatArg
{
    // The placeholder decides which field is read: %s takes text, the x forms take number. A null
    // text prints nothing.
    const WCHAR* text;
    ULONG_PTR number;
};

// Replaces %s and %0x (also %x and %lx) in order, writes %% as %, at most cch - 1 characters.
// Allocation-free, so that it may run inside a signal handler.
void FormatGuardText(const WCHAR* format, const FormatArg* args, int argCount, WCHAR* out, int cch)
{
    int n = 0;
    int a = 0;
    // Drops characters once only the terminator's place is left, so a long result is cut and out
    // is not overrun.
    auto put = [&](WCHAR c) {
        if (n + 1 < cch)
            out[n++] = c;
    };
    for (const WCHAR* p = format; *p != 0; ++p)
    {
        if (*p != u'%')
        {
            put(*p);
            continue;
        }
        const WCHAR* q = p + 1;
        // Zeros and l are skipped without effect: %0x, %x and %lx all print the plain digits, with
        // no padding.
        while (*q == u'0' || *q == u'l')
            ++q;
        if (*q == u'%')
        {
            put(u'%');
            p = q;
        }
        else if ((*q == u's' || *q == u'x') && a < argCount)
        {
            const FormatArg& arg = args[a++];
            if (*q == u's')
            {
                for (const WCHAR* t = arg.text; t != nullptr && *t != 0; ++t)
                    put(*t);
            }
            else
            {
                // Two digits per byte, plus one spare. They come out lowest first and are written
                // backwards: 0x1A3 yields 3, a, 1 and prints as 1a3. The do loop runs at least
                // once, so 0 prints as 0.
                char digits[2 * sizeof(ULONG_PTR) + 1];
                int d = 0;
                ULONG_PTR v = arg.number;
                do
                {
                    digits[d++] = "0123456789abcdef"[v & 15];
                    v >>= 4;
                } while (v != 0);
                while (d > 0)
                    put(static_cast<WCHAR>(digits[--d]));
            }
            p = q;
        }
        else
        {
            // An unknown placeholder, or one with no argument left, keeps its % and the characters
            // after it as plain text.
            put(*p);
        }
    }
    if (cch > 0)
        out[n] = 0;
}

// UTF-16 to UTF-8, allocation-free.
void ToUtf8(const WCHAR* in, char* out, size_t cb)
{
    size_t n = 0;
    for (; in != nullptr && *in != 0; ++in)
    {
        uint32_t c = *in;
        if (c >= 0xD800 && c < 0xDC00 && in[1] >= 0xDC00 && in[1] < 0xE000)
        {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // which becomes the four bytes F0 9F 98 80. The extra step of in skips the second
            // half.
            c = 0x10000 + ((c - 0xD800) << 10) + (in[1] - 0xDC00);
            ++in;
        }
        char buf[4];
        int len;
        if (c < 0x80)
        {
            buf[0] = static_cast<char>(c);
            len = 1;
        }
        else if (c < 0x800)
        {
            buf[0] = static_cast<char>(0xC0 | (c >> 6));
            buf[1] = static_cast<char>(0x80 | (c & 0x3F));
            len = 2;
        }
        else if (c < 0x10000)
        {
            buf[0] = static_cast<char>(0xE0 | (c >> 12));
            buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (c & 0x3F));
            len = 3;
        }
        else
        {
            buf[0] = static_cast<char>(0xF0 | (c >> 18));
            buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[3] = static_cast<char>(0x80 | (c & 0x3F));
            len = 4;
        }
        // A character that does not fit whole together with the terminator ends the output, so no
        // byte sequence is split.
        if (n + static_cast<size_t>(len) + 1 > cb)
            break;
        std::memcpy(out + n, buf, static_cast<size_t>(len));
        n += static_cast<size_t>(len);
    }
    if (cb > 0)
        out[n] = 0;
}

// The log line of a handled fault (the log client's stand-in: the standard error stream).
void LogFault(const char* kind, const char* operation, const WCHAR* plugIn, const WCHAR* module, DWORD code,
              const void* address, DWORD section, ULONG_PTR offset, const char* what)
{
    char plugInUtf8[300];
    // One UTF-16 unit takes at most 3 bytes (a pair takes 4 for its two units), so a full module
    // name fits with its terminator.
    char moduleUtf8[GUARD_MODULE_CCH * 3];
    ToUtf8(plugIn, plugInUtf8, sizeof(plugInUtf8));
    ToUtf8(module, moduleUtf8, sizeof(moduleUtf8));
    char line[2048];
    // An empty plug-in name and a null what drop out together with their separators. A longer line
    // is cut to the buffer.
    std::snprintf(line, sizeof(line), "Morvane: %s in %s%s%s: module \"%s\", code 0x%x, address %p, segment %u offset 0x%lx%s%s\n",
                  kind, operation != nullptr ? operation : "?", plugInUtf8[0] ? ", plug-in " : "", plugInUtf8, moduleUtf8,
                  static_cast<unsigned>(code), address, static_cast<unsigned>(section), static_cast<unsigned long>(offset),
                  what != nullptr ? ", " : "", what != nullptr ? what : "");
    WriteFaultText(line);
}

void ShowMessage(const WCHAR* text, const WCHAR* caption)
{
    GuardState& s = State();
    // A hook takes the message over completely; without one it goes out through WriteFaultText, as
    // the log lines do.
    if (s.hook != nullptr)
    {
        s.hook(text, caption, s.hookContext);
        return;
    }
    char captionUtf8[512];
    char textUtf8[4096];
    ToUtf8(caption, captionUtf8, sizeof(captionUtf8));
    ToUtf8(text, textUtf8, sizeof(textUtf8));
    WriteFaultText(captionUtf8);
    WriteFaultText(": ");
    WriteFaultText(textUtf8);
    WriteFaultText("\n");
}

// The file title of a path: the name without folder and extension.
void FileTitle(const WCHAR* path, WCHAR* out, int cch)
{
    const WCHAR* start = path;
    for (const WCHAR* p = path; *p != 0; ++p)
    {
        if (*p == u'/' || *p == u'\\')
            start = p + 1;
    }
    const WCHAR* end = start;
    const WCHAR* dot = nullptr;
    for (; *end != 0; ++end)
    {
        if (*end == u'.')
            dot = end;
    }
    // The last dot starts the extension, so tool.v2.exe gives tool.v2. A name whose only dot comes
    // first, such as .cfg, is kept whole. Dots in folder names do not count, because the scan
    // begins after the last separator.
    if (dot != nullptr && dot != start)
        end = dot;
    int n = 0;
    for (const WCHAR* p = start; p < end && n + 1 < cch; ++p)
        out[n++] = *p;
    if (cch > 0)
        out[n] = 0;
}

void ReportPlugInFault(const WCHAR* module, const WCHAR* name, bool show, DWORD code, const void* address, DWORD section,
                       ULONG_PTR offset)
{
    GuardState& s = State();
    if (s.plugInTextId == 0 || !show)
        return;
    int expected = 0;
    // The exchange tests and sets the flag in one step, so of two threads faulting together only
    // one shows a message. The other message is dropped, not queued.
    if (!s.plugInBoxOpen.compare_exchange_strong(expected, 1))
        return; // a plug-in fault box is showing
    WCHAR classText[40];
    const WCHAR* shownName = name;
    if (shownName == nullptr || shownName[0] == 0)
    {
        GuidToString(s.currentClass, classText, 40);
        shownName = classText;
    }
    WCHAR format[1024];
    WCHAR text[2048];
    WCHAR caption[256];
    if (LoadText(s.plugInTextId, format, 1024))
    {
        // The formatter hands these out purely by position, so a text from the loader must use its
        // placeholders in this order: module, plug-in, code, address, section, offset.
        const FormatArg args[] = {{module, 0},
                                  {shownName, 0},
                                  {nullptr, code},
                                  {nullptr, reinterpret_cast<ULONG_PTR>(address)},
                                  {nullptr, section},
                                  {nullptr, offset}};
        FormatGuardText(format, args, 6, text, 2048);
        // Without a caption text, the name or class id shown in the message becomes the caption
        // too.
        if (s.captionId == 0 || !LoadText(s.captionId, caption, 256))
        {
            int n = 0;
            for (; shownName[n] != 0 && n + 1 < 256; ++n)
                caption[n] = shownName[n];
            caption[n] = 0;
        }
        ShowMessage(text, caption);
    }
    // Reached also when no text could be loaded; if the flag stayed set, no later plug-in fault
    // could be shown.
    s.plugInBoxOpen.store(0);
}

void ReportAppFault(const WCHAR* module, DWORD code, const void* address, DWORD section, ULONG_PTR offset,
                    bool terminating)
{
    GuardState& s = State();
    // Tested before Remember, so a fault that arrives while a message is showing is not recorded
    // here and can still be shown if it happens again.
    if (s.appBoxOpen.load() != 0)
        return;
    // Recorded before the text id and the show option are looked at, so a fault first seen with
    // messages off counts as seen after they are turned on.
    if (!s.reported.Remember(code, address))
        return;
    const UINT textId = terminating ? s.terminatingTextId : s.appTextId;
    if (textId == 0 || !s.showMessages.load())
        return;
    int expected = 0;
    // The load above is only an early way out; this exchange decides between threads that both got
    // past it.
    if (!s.appBoxOpen.compare_exchange_strong(expected, 1))
        return;
    WCHAR format[1024];
    WCHAR text[2048];
    WCHAR caption[256];
    if (LoadText(textId, format, 1024))
    {
        const FormatArg args[] = {{module, 0},
                                  {nullptr, code},
                                  {nullptr, reinterpret_cast<ULONG_PTR>(address)},
                                  {nullptr, section},
                                  {nullptr, offset}};
        FormatGuardText(format, args, 5, text, 2048);
        // Without a caption text, the title of the faulting module's file is used.
        if (s.captionId == 0 || !LoadText(s.captionId, caption, 256))
            FileTitle(module, caption, 256);
        ShowMessage(text, caption);
    }
    s.appBoxOpen.store(0);
}

} // namespace

// With catchExceptions off, the filters pass a fault on before anything is logged or counted. With
// showMessages off, faults are still logged and handled, only without a message. Any non-zero
// value is stored as TRUE.
void PlugInGuardSetOptions(BOOL catchExceptions, BOOL showMessages)
{
    State().catchExceptions.store(catchExceptions ? TRUE : FALSE);
    State().showMessages.store(showMessages ? TRUE : FALSE);
}

void PlugInGuardSetShowMessages(BOOL showMessages)
{
    State().showMessages.store(showMessages ? TRUE : FALSE);
}

BOOL PlugInGuardGetCatchExceptions()
{
    return State().catchExceptions.load();
}

BOOL PlugInGuardGetShowMessages()
{
    return State().showMessages.load();
}

// A zero text id silences that kind of message. A zero caption id selects the fallback caption:
// the plug-in's name, or the module's file title for application faults.
void PlugInGuardSetMessageIds(UINT plugInText, UINT appText, UINT caption, UINT terminatingText)
{
    GuardState& s = State();
    s.plugInTextId = plugInText;
    s.appTextId = appText;
    s.captionId = caption;
    s.terminatingTextId = terminatingText;
}

void PlugInGuardSetMessageHook(PFN_GUARD_MESSAGE hook, void* context)
{
    State().hook = hook;
    State().hookContext = context;
}

void PlugInGuardSetStringLoader(PFN_GUARD_STRING loader)
{
    State().loader = loader;
}

// To be called before entering a plug-in: the guard has no other way to know whose code faulted.
// The value stays until the next call replaces it.
void SaveExceptionContext(REFCLSID classId)
{
    State().currentClass = classId;
}

void PlugInGuardRegisterName(REFCLSID classId, LPCWSTR name)
{
    if (classId == GUID_NULL)
        return;
    GuardState& s = State();
    // The first registration wins; a repeated one changes neither the name nor the fault count.
    if (s.names.find(classId) != s.names.end())
        return;
    NameEntry entry;
    if (name != nullptr && name[0] != 0)
    {
        entry.name = name;
    }
    else
    {
        WCHAR text[128];
        GuidToString(classId, text, 128);
        entry.name = text;
    }
    try
    {
        s.names.emplace(classId, std::move(entry));
    }
    catch (const std::bad_alloc&)
    {
        // The plug-in is then reported under its class id.
    }
}

// The fault counts go with the names, so a class registered again can have its next fault shown.
void PlugInGuardClearNames()
{
    State().names.clear();
}

// -1 marks a class that is not registered, as distinct from 0 for one that has not faulted.
LONG PlugInGuardGetFaultCount(REFCLSID classId)
{
    auto it = State().names.find(classId);
    return it == State().names.end() ? -1 : it->second.faults;
}

// moduleName must have room for GUARD_MODULE_CCH characters, since the caller cannot pass a size.
BOOL GetLogicalAddress(const void* address, WCHAR* moduleName, DWORD* section, ULONG_PTR* offset)
{
    return GetModuleOfAddress(address, moduleName, GUARD_MODULE_CCH, section, offset, nullptr);
}

namespace
{

// The common path of structured and C++ plug-in faults. what is extra text for the log line, null
// for structured ones.
LONG PlugInGuardImpl(const char* operation, EXCEPTION_POINTERS* pointers, const char* what)
{
    if (pointers == nullptr || pointers->ExceptionRecord == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    GuardState& s = State();
    if (!s.catchExceptions.load())
        return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* rec = pointers->ExceptionRecord;
    WCHAR module[GUARD_MODULE_CCH];
    DWORD section = 0;
    ULONG_PTR offset = 0;
    GetLogicalAddress(rec->ExceptionAddress, module, &section, &offset);

    bool show = s.showMessages.load() != FALSE;
    const WCHAR* name = nullptr;
    auto it = s.names.find(s.currentClass);
    if (it != s.names.end())
    {
        name = it->second.name.c_str();
        // Tested before the increment, so the first fault leaves show alone and the second turns
        // it off. The count rises even if messages are disabled. An unregistered class has no
        // count, so its faults are not held back here.
        if (it->second.faults > 0)
            show = false;
        ++it->second.faults;
    }
    // A fault with any flag set, such as a noncontinuable one, has been counted by now but is
    // neither logged nor shown here, and the search for a handler goes on.
    if (rec->ExceptionFlags != 0)
        return EXCEPTION_CONTINUE_SEARCH;
    WCHAR classText[40];
    if (name == nullptr)
    {
        GuidToString(s.currentClass, classText, 40);
        name = classText;
    }
    LogFault("plug-in exception", operation, name, module, rec->ExceptionCode, rec->ExceptionAddress, section, offset, what);
    // Null tells the report that the class is not registered, and it builds the class id text
    // itself.
    ReportPlugInFault(module, it != s.names.end() ? it->second.name.c_str() : nullptr, show, rec->ExceptionCode,
                      rec->ExceptionAddress, section, offset);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

LONG PlugInExceptionGuard(const char* operation, EXCEPTION_POINTERS* pointers)
{
    return PlugInGuardImpl(operation, pointers, nullptr);
}

// Logs each fault it accepts, repeated ones too; ReportAppFault alone decides whether a message
// follows. No plug-in is named and no fault count changes.
LONG AppExceptionFilter(EXCEPTION_POINTERS* pointers, const char* operation, BOOL terminating)
{
    if (pointers == nullptr || pointers->ExceptionRecord == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    if (!State().catchExceptions.load())
        return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* rec = pointers->ExceptionRecord;
    WCHAR module[GUARD_MODULE_CCH];
    DWORD section = 0;
    ULONG_PTR offset = 0;
    GetLogicalAddress(rec->ExceptionAddress, module, &section, &offset);
    LogFault(terminating ? "unhandled exception" : "exception", operation, nullptr, module, rec->ExceptionCode,
             rec->ExceptionAddress, section, offset, nullptr);
    ReportAppFault(module, rec->ExceptionCode, rec->ExceptionAddress, section, offset, terminating != FALSE);
    // Only a fault without flags, in code that can go on, is handed to the caller's handler. A
    // terminating one is always passed on after the report.
    return (rec->ExceptionFlags == 0 && !terminating) ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

LONG WindowProcGuardFilter(EXCEPTION_POINTERS* pointers, const char* call)
{
    return AppExceptionFilter(pointers, call, FALSE);
}

// C++ exceptions are passed on without a log line or message. Everything else is reported as
// terminating, so the result is EXCEPTION_CONTINUE_SEARCH on every path.
LONG MainAppUnhandledExceptionFilter(EXCEPTION_POINTERS* pointers)
{
    if (pointers != nullptr && pointers->ExceptionRecord != nullptr &&
        pointers->ExceptionRecord->ExceptionCode == EXCEPTION_CPLUSPLUS)
        return EXCEPTION_CONTINUE_SEARCH;
    return AppExceptionFilter(pointers, "MainApp UEF", TRUE);
}

// Fits the guard to a callback that carries an untyped pointer; operation must be the char string
// naming the guarded call.
LONG PlugInGuardDetail::FrameFilter(void* operation, EXCEPTION_POINTERS* pointers)
{
    return PlugInExceptionGuard(static_cast<const char*>(operation), pointers);
}

// Gives a caught C++ exception the record a structured fault would have. The zeroed flags let it
// pass the flag test in PlugInGuardImpl, and moduleAddress serves as the fault address from which
// the module is looked up.
LONG PlugInGuardDetail::OnCppException(const char* operation, const void* moduleAddress, const char* what)
{
    EXCEPTION_RECORD record;
    std::memset(&record, 0, sizeof(record));
    record.ExceptionCode = EXCEPTION_CPLUSPLUS;
    record.ExceptionAddress = const_cast<void*>(moduleAddress);
    EXCEPTION_POINTERS pointers{&record, nullptr};
    return PlugInGuardImpl(operation, &pointers, what != nullptr ? what : "C++ exception");
}

LONG PlugInGuardDetail::AppFrameFilter(void* operation, EXCEPTION_POINTERS* pointers)
{
    return AppExceptionFilter(pointers, static_cast<const char*>(operation), FALSE);
}

// The address stays null, so ReportAppFault tells these faults from one another by code alone,
// which is the same for all of them.
LONG PlugInGuardDetail::OnAppCppException(const char* operation, const char* what)
{
    EXCEPTION_RECORD record;
    std::memset(&record, 0, sizeof(record));
    record.ExceptionCode = EXCEPTION_CPLUSPLUS;
    EXCEPTION_POINTERS pointers{&record, nullptr};
    // Written as a line of its own because AppExceptionFilter has no parameter for what. The
    // option is checked here too, so that nothing is logged while catching is off.
    if (what != nullptr && PlugInGuardGetCatchExceptions())
    {
        char line[512];
        std::snprintf(line, sizeof(line), "Morvane: C++ exception in %s: %s\n", operation != nullptr ? operation : "?", what);
        WriteFaultText(line);
    }
    return AppExceptionFilter(&pointers, operation, FALSE);
}
