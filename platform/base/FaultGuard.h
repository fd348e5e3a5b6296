#pragma once

// Structured exceptions as far as this platform allows them. A hardware fault (segmentation
// fault, bus error, illegal instruction, arithmetic trap) arrives as a signal; it is turned into
// an EXCEPTION_RECORD and shown to the fault frames of the faulting thread, innermost first, then
// to the process's unhandled-exception filter. Unlike a Windows __except block, no frame can
// resume after its filter accepted a fault: the stack of foreign code cannot be unwound from a
// signal handler. A fault that no filter resumes (EXCEPTION_CONTINUE_EXECUTION) ends the process
// with its signal, after the filters have reported it.
// Threads: [any]. Frames are per thread; the filters run on the faulting thread, inside the
// signal handler, and must do as little as they can.

#include "WinError.h"
#include "WinTypes.h"

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)

#define EXCEPTION_NONCONTINUABLE 0x1
#define EXCEPTION_MAXIMUM_PARAMETERS 15

#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_INEXACT_RESULT 0xC000008Fu
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_FLT_OVERFLOW 0xC0000091u
#define EXCEPTION_FLT_UNDERFLOW 0xC0000093u
#define EXCEPTION_STACK_OVERFLOW 0xC00000FDu
// The code under which a C++ exception travels as a structured exception.
#define EXCEPTION_CPLUSPLUS 0xE06D7363u

#ifndef ERROR_UNHANDLED_EXCEPTION
#define ERROR_UNHANDLED_EXCEPTION 574
#endif

struct EXCEPTION_RECORD
{
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress; // the faulting instruction
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS]; // access violation: [0] 0 read, 1 write, 8 execute, -1 unknown; [1] the data address
};
typedef EXCEPTION_RECORD* PEXCEPTION_RECORD;

// The thread's machine state at the fault (the signal's ucontext_t); opaque here.
struct CONTEXT;
typedef CONTEXT* PCONTEXT;

struct EXCEPTION_POINTERS
{
    PEXCEPTION_RECORD ExceptionRecord;
    PCONTEXT ContextRecord;
};
typedef EXCEPTION_POINTERS* PEXCEPTION_POINTERS;
typedef EXCEPTION_POINTERS* LPEXCEPTION_POINTERS;

typedef LONG (*PTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* ExceptionInfo);
typedef PTOP_LEVEL_EXCEPTION_FILTER LPTOP_LEVEL_EXCEPTION_FILTER;

// [ui] never blocks. Sets the process's unhandled-exception filter (null removes it) and answers the
// previous one. Installs the fault handlers on first use.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter);

// A filter of a fault frame: answers EXCEPTION_CONTINUE_SEARCH (the next frame decides),
// EXCEPTION_EXECUTE_HANDLER (the fault is accepted: reported, the search ends) or
// EXCEPTION_CONTINUE_EXECUTION (the cause was removed: the instruction runs again).
typedef LONG (*PFAULT_FRAME_FILTER)(void* context, EXCEPTION_POINTERS* pointers);

// CFaultFrame: while it lives, hardware faults on its thread are shown to its filter.
// Ownership: a stack object; frames nest and must be destroyed in reverse order.
// Threads: [any] never blocks.
class CFaultFrame
{
public:
    CFaultFrame(PFAULT_FRAME_FILTER filter, void* context);
    ~CFaultFrame();
    CFaultFrame(const CFaultFrame&) = delete;
    CFaultFrame& operator=(const CFaultFrame&) = delete;

private:
    friend struct CFaultFrameWalker;
    PFAULT_FRAME_FILTER m_filter;
    void* m_context;
    CFaultFrame* m_pOuter;
};

// [any] never blocks. Installs the fault handlers once per process (also done by the first frame
// and by SetUnhandledExceptionFilter); gives the calling thread an alternate signal stack so that
// a stack overflow can still be reported.
void InstallFaultHandlers();

// [any] may block (the loader's lock). The module holding an address: its file name (UTF-16,
// truncated to cchName - 1), the loadable segment holding the address (counted from 1) and the
// offset into that segment, and the address relative to the module's link address (what addr2line
// takes). FALSE when no module holds the address; then name is empty and the numbers 0.
BOOL GetModuleOfAddress(const void* address, WCHAR* moduleName, DWORD cchName, DWORD* segment, ULONG_PTR* segmentOffset,
                        ULONG_PTR* moduleOffset);

// [any] never blocks. Writes UTF-8 text to the standard error stream with one write call (safe in a
// signal handler).
void WriteFaultText(const char* text);

// [any] never blocks, safe in a signal handler. Zeroed memory of cb bytes straight from the system
// (never from the heap, whose lock a fault may hold), for the filters' own bookkeeping; it is never
// given back. Null when the system has none.
void* AllocateFaultMemory(SIZE_T cb);
