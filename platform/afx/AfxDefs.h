#pragma once

// The common MFC definitions: diagnostics (ASSERT, VERIFY, TRACE, ASSERT_VALID; active in
// debug builds only), POSITION for the collections, and the module's resource handle.
// Threads: [any]. TRACE writes synchronously to the standard error stream: never on the
// audio thread.

#include "WinTypes.h"
#include "WinError.h"
#include "WinFormat.h"

#include <cstdarg>

// An opaque iterator of the list and map collections; nullptr is the end.
struct __POSITION
{
};
typedef __POSITION* POSITION;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

class CObject;

// [any] never blocks. Reports a failed assertion and stops the program (debug builds).
[[noreturn]] void AfxAssertFailedLine(const char* pszFile, int nLine, const char* pszExpression);
// [any] may block. Writes a trace line to the standard error stream (CString arguments are
// passed as their text, as in CString::Format).
void AfxTraceV(LPCTSTR pszFormat, va_list args);
void AfxTraceRaw(LPCTSTR pszFormat, ...);
void AfxTrace(const char* pszFormat, ...);
template <typename... Args>
void AfxTrace(LPCTSTR pszFormat, const Args&... args)
{
    AfxTraceRaw(pszFormat, WinFormatDetail::Pass(args)...);
}
// [any] never blocks. Checks an object with its AssertValid (debug builds).
void AfxAssertValidObject(const CObject* pObject, const char* pszFile, int nLine);
// [any] never blocks. TRUE when p is not null (the check MFC makes).
BOOL AfxIsValidAddress(const void* p, UINT_PTR nBytes, BOOL bReadWrite = TRUE);
BOOL AfxIsValidString(LPCTSTR psz, int nLength = -1);

// [any] never blocks. The module that string, menu, dialog and bitmap resources load from.
HINSTANCE AfxGetResourceHandle();
// [ui] never blocks. Sets it (the program sets it once at start-up).
void AfxSetResourceHandle(HINSTANCE hInstResource);

// Each macro is defined only when no other header has defined it first.
#ifndef NDEBUG
#ifndef ASSERT
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__, #f))
#endif
#ifndef VERIFY
#define VERIFY(f) ASSERT(f)
#endif
#ifndef ASSERT_VALID
#define ASSERT_VALID(pOb) AfxAssertValidObject((pOb), __FILE__, __LINE__)
#endif
#ifndef TRACE
#define TRACE AfxTrace
#endif
#ifndef DEBUG_ONLY
#define DEBUG_ONLY(f) (f)
#endif
#else
#ifndef ASSERT
#define ASSERT(f) ((void)0)
#endif
#ifndef VERIFY
#define VERIFY(f) ((void)(f))
#endif
#ifndef ASSERT_VALID
#define ASSERT_VALID(pOb) ((void)0)
#endif
#ifndef TRACE
#define TRACE(...) ((void)0)
#endif
#ifndef DEBUG_ONLY
#define DEBUG_ONLY(f) ((void)0)
#endif
#endif
#ifndef TRACE0
#define TRACE0(sz) TRACE(sz)
#define TRACE1(sz, p1) TRACE(sz, p1)
#define TRACE2(sz, p1, p2) TRACE(sz, p1, p2)
#define TRACE3(sz, p1, p2, p3) TRACE(sz, p1, p2, p3)
#endif
#ifndef ASSERT_KINDOF
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#endif
#ifndef DEBUG_NEW
#define DEBUG_NEW new
#endif
