/*
 * Turns processor fault signals into Win32-style exception records and offers them to the filters
 * of the faulting thread's frames, innermost first. Constructing a CFaultFrame installs the
 * handlers and links it into a per-thread list; destruction unlinks it, so frames must go in
 * reverse order on the thread that made them. Unless a filter answers to continue execution, the
 * process-wide filter is asked next, and failing that the signal takes its default action. The
 * remaining functions serve fault reports: they locate an address in its module, write to standard
 * error and get memory without the heap.
 */
#include "FaultGuard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{

const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
const size_t kAltStackBytes = 64 * 1024;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_unhandledFilter{nullptr};
std::once_flag g_installOnce;

thread_local CFaultFrame* t_pInnermost = nullptr;
thread_local int t_inHandler = 0;
// The thread's own alternate signal stack, while it has one: when the thread ends, the stack it
// replaced is put back before the memory goes (a stack is never left installed after it was
// freed, and whoever installed the one before finds its own again).
struct SAltStack
{
    // Filled only once sigaltstack has accepted the stack, so a non-null mem also means that
    // previous holds what was there before, possibly the disabled state.
    std::unique_ptr<char[]> mem;
    stack_t previous{};

    ~SAltStack()
    {
        if (mem)
            sigaltstack(&previous, nullptr);
    }
};
thread_local SAltStack t_altStack;

DWORD CodeFor(int sig, int code)
{
    switch (sig)
    {
    case SIGSEGV:
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (code)
        {
        case FPE_INTOVF:
            return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV:
            return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
            return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND:
            return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES:
            return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTINV:
            return EXCEPTION_FLT_INVALID_OPERATION;
        default:
            // Also the answer for a SIGFPE that was sent, whose code matches no case above.
            return EXCEPTION_INT_DIVIDE_BY_ZERO;
        }
    default:
        return 0;
    }
}

// Reads the program counter the kernel saved for the interrupted thread. On other processors
// si_addr stands in, which for SIGSEGV and SIGBUS is the data address, not the instruction.
void* InstructionAddress(void* uctx, siginfo_t* info)
{
    const ucontext_t* uc = static_cast<const ucontext_t*>(uctx);
#if defined(__x86_64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return info->si_addr;
#endif
    (void)info;
}

// Returns to its caller; the process ends only when the signal strikes again under the default
// action. A raised signal stays pending until the handler returns, as it is blocked while its own
// handler runs.
void EndWithSignal(int sig, siginfo_t* info)
{
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // A fault raised by the processor happens again when the handler returns and now takes the
    // default action; a signal that was sent is sent again.
    if (info->si_code <= 0)
        raise(sig);
}

} // namespace

// Walks the frames of the faulting thread; a friend of CFaultFrame.
struct CFaultFrameWalker
{
    static LONG Search(EXCEPTION_POINTERS* pointers)
    {
        for (CFaultFrame* f = t_pInnermost; f != nullptr; f = f->m_pOuter)
        {
            // The first answer other than "continue search" ends the walk, and outer frames are
            // not asked.
            const LONG r = f->m_filter(f->m_context, pointers);
            if (r != EXCEPTION_CONTINUE_SEARCH)
                return r;
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
};

namespace
{

void OnFault(int sig, siginfo_t* info, void* uctx)
{
    // The interrupted code may go on after the handler and must find its errno unchanged.
    const int savedErrno = errno;
    // Reached when a filter causes a different fault signal, since the handlers block only their
    // own. A repeated fault of the same kind is blocked, and the kernel ends the process without
    // coming here.
    if (t_inHandler)
    {
        EndWithSignal(sig, info); // a fault inside a filter: no second round
        errno = savedErrno;
        return;
    }
    t_inHandler = 1;

    EXCEPTION_RECORD record;
    std::memset(&record, 0, sizeof(record));
    record.ExceptionCode = CodeFor(sig, info->si_code);
    record.ExceptionFlags = info->si_code > 0 ? 0 : EXCEPTION_NONCONTINUABLE; // sent signals are no faults
    record.ExceptionAddress = InstructionAddress(uctx, info);
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = static_cast<ULONG_PTR>(-1); // read or write is not known here
    record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
    // The context is the kernel's saved state itself, not a copy, so a filter's changes to it take
    // effect when the handler returns.
    EXCEPTION_POINTERS pointers{&record, static_cast<PCONTEXT>(uctx)};

    LONG r = CFaultFrameWalker::Search(&pointers);
    if (r != EXCEPTION_CONTINUE_EXECUTION)
    {
        // Accepted by a frame or by nobody: a frame cannot resume here, so the process's filter
        // hears of it and the process ends.
        LPTOP_LEVEL_EXCEPTION_FILTER uef = g_unhandledFilter.load();
        if (uef != nullptr)
            r = uef(&pointers);
        // Continuing after a processor fault runs the same instruction again, so the filter must
        // have removed the cause or the fault returns.
        if (r != EXCEPTION_CONTINUE_EXECUTION)
            EndWithSignal(sig, info);
    }
    t_inHandler = 0;
    errno = savedErrno;
}

void InstallOnce()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = &OnFault;
    // SA_ONSTACK lets the handler run on the alternate stack, which is what makes a stack overflow
    // reportable.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFaultSignals)
        sigaction(sig, &sa, nullptr);
}

void EnsureAltStack()
{
    if (t_altStack.mem)
        return;
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackBytes)
        return; // the thread already has one large enough
    std::unique_ptr<char[]> mem(new (std::nothrow) char[kAltStackBytes]);
    // Without memory the thread goes on with no stack of its own here; its faults are then handled
    // on whichever stack is in use.
    if (!mem)
        return;
    stack_t ss;
    ss.ss_sp = mem.get();
    ss.ss_size = kAltStackBytes;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, &t_altStack.previous) == 0)
        t_altStack.mem = std::move(mem);
}

// Writes at most cch - 1 units and a terminator, and returns the count without the terminator.
// Text that does not fit is cut.
int DecodeUtf8(const char* s, WCHAR* out, DWORD cch)
{
    if (cch == 0)
        return 0;
    DWORD n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0 && n + 1 < cch)
    {
        uint32_t c = *p++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Strips the length bits from the lead byte: 0xE2 becomes 0x02, and the bytes 0x82 0xAC
        // then make it 0x20AC.
        if (extra)
            c &= (0x3F >> extra);
        // A sequence cut short stops at the first byte that is no continuation, the final zero
        // included, so reading never runs past the end of the string.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i)
            c = (c << 6) | (*p++ & 0x3F);
        if (c >= 0x10000)
        {
            // A surrogate pair needs two units besides the terminator; half a pair is never
            // written. For example 0x1F600 becomes 0xD83D 0xDE00.
            if (n + 2 >= cch)
                break;
            c -= 0x10000;
            out[n++] = static_cast<WCHAR>(0xD800 + (c >> 10));
            out[n++] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
        }
        else
        {
            out[n++] = static_cast<WCHAR>(c);
        }
    }
    out[n] = 0;
    return static_cast<int>(n);
}

} // namespace

CFaultFrame::CFaultFrame(PFAULT_FRAME_FILTER filter, void* context)
    : m_filter(filter), m_context(context), m_pOuter(t_pInnermost)
{
    InstallFaultHandlers();
    // Linked last, when filter, context and outer frame are set, because a fault may walk the list
    // from here on.
    t_pInnermost = this;
}

CFaultFrame::~CFaultFrame()
{
    t_pInnermost = m_pOuter;
}

void InstallFaultHandlers()
{
    std::call_once(g_installOnce, &InstallOnce);
    // Handlers belong to the process but an alternate stack to one thread, so this part runs on
    // each call, outside the once flag.
    EnsureAltStack();
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    InstallFaultHandlers();
    return g_unhandledFilter.exchange(filter);
}

// Every output is optional and cleared first, so after FALSE those given hold zero or an empty
// name.
BOOL GetModuleOfAddress(const void* address, WCHAR* moduleName, DWORD cchName, DWORD* segment, ULONG_PTR* segmentOffset,
                        ULONG_PTR* moduleOffset)
{
    if (moduleName != nullptr && cchName > 0)
        moduleName[0] = 0;
    if (segment != nullptr)
        *segment = 0;
    if (segmentOffset != nullptr)
        *segmentOffset = 0;
    if (moduleOffset != nullptr)
        *moduleOffset = 0;
    Dl_info info;
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr)
        return FALSE;

    // The module must start with an ELF header; its loadable segments tell where the address lies.
    const unsigned char* base = static_cast<const unsigned char*>(info.dli_fbase);
    if (std::memcmp(base, ELFMAG, SELFMAG) != 0)
        return FALSE;
    const ElfW(Ehdr)* ehdr = reinterpret_cast<const ElfW(Ehdr)*>(base);
    const ElfW(Phdr)* phdr = reinterpret_cast<const ElfW(Phdr)*>(base + ehdr->e_phoff);
    ULONG_PTR bias = reinterpret_cast<ULONG_PTR>(base);
    for (int i = 0; i < ehdr->e_phnum; ++i)
    {
        // The segment with file offset 0 is the one mapped at base, so its linked address gives
        // the shift. A library linked at 0 gets its base as bias; a program linked and loaded at
        // 0x400000 gets 0.
        if (phdr[i].p_type == PT_LOAD && phdr[i].p_offset == 0)
        {
            bias = reinterpret_cast<ULONG_PTR>(base) - phdr[i].p_vaddr;
            break;
        }
    }
    const ULONG_PTR vaddr = reinterpret_cast<ULONG_PTR>(address) - bias;
    DWORD index = 0;
    BOOL found = FALSE;
    for (int i = 0; i < ehdr->e_phnum; ++i)
    {
        if (phdr[i].p_type != PT_LOAD)
            continue;
        // Counts loadable segments only, starting at 1, which leaves 0 to mean none.
        ++index;
        // The size in memory also covers zero-filled data that the file does not hold. An address
        // of 0x1234 in a segment at 0x1000 gives offset 0x234.
        if (vaddr >= phdr[i].p_vaddr && vaddr < phdr[i].p_vaddr + phdr[i].p_memsz)
        {
            if (segment != nullptr)
                *segment = index;
            if (segmentOffset != nullptr)
                *segmentOffset = vaddr - phdr[i].p_vaddr;
            found = TRUE;
            break;
        }
    }
    if (!found)
        return FALSE;
    if (moduleOffset != nullptr)
        *moduleOffset = vaddr;
    if (moduleName != nullptr && cchName > 0)
    {
        const char* name = info.dli_fname;
        char exe[512];
        if (name == nullptr || name[0] == 0)
        {
            // The program itself may come without a name.
            const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
            // readlink adds no terminator, hence the byte kept free above; on failure the name
            // becomes empty.
            exe[n > 0 ? n : 0] = 0;
            name = exe;
        }
        DecodeUtf8(name, moduleName, cchName);
    }
    return TRUE;
}

// Uses write directly, since a fault may have struck while stdio held a lock or had its buffers
// half changed.
void WriteFaultText(const char* text)
{
    if (text == nullptr)
        return;
    size_t left = std::strlen(text);
    while (left > 0)
    {
        const ssize_t n = write(STDERR_FILENO, text, left);
        // A partial write goes on with the rest and an interrupted one is repeated; after another
        // error the remaining text is dropped silently.
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Maps pages directly, because the fault may have interrupted the heap with its lock held. The
// memory is zeroed and must be released with munmap and its size, not with free.
void* AllocateFaultMemory(SIZE_T cb)
{
    if (cb == 0)
        return nullptr;
    void* p = mmap(nullptr, cb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
