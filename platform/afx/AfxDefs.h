#pragma once

// The common MFC definitions: diagnostics (ASSERT, VERIFY, TRACE, ASSERT_VALID; active in
// debug builds only), POSITION for the collections, and the module's resource handle.
// Threads: [any]. TRACE writes synchronously to the standard error stream: never on the
// audio thread.

#include "WinTypes.h"
#include "WinError.h"

// An opaque iterator of the list and map collections; nullptr is the end.
struct __POSITION
{
};
typedef __POSITION* POSITION;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

class CObject;

// [any] never blocks. Reports a failed assertion and stops the program (debug builds).
[[noreturn]] void AfxAssertFailedLine(const char* pszFile, int nLine, const char* pszExpression);
// [any] may block. Writes a trace line to the standard error stream.
void AfxTrace(LPCTSTR pszFormat, ...);
void AfxTrace(const char* pszFormat, ...);
// [any] never blocks. Checks an object with its AssertValid (debug builds).
void AfxAssertValidObject(const CObject* pObject, const char* pszFile, int nLine);
// [any] never blocks. TRUE when p is not null (the check MFC makes).
BOOL AfxIsValidAddress(const void* p, UINT_PTR nBytes, BOOL bReadWrite = TRUE);
BOOL AfxIsValidString(LPCTSTR psz, int nLength = -1);

// [any] never blocks. The module that string, menu, dialog and bitmap resources load from.
HINSTANCE AfxGetResourceHandle();
// [ui] never blocks. Sets it (the program sets it once at start-up).
void AfxSetResourceHandle(HINSTANCE hInstResource);

#ifndef NDEBUG
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__, #f))
#define VERIFY(f) ASSERT(f)
#define ASSERT_VALID(pOb) AfxAssertValidObject((pOb), __FILE__, __LINE__)
#define TRACE AfxTrace
#define DEBUG_ONLY(f) (f)
#else
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(pOb) ((void)0)
#define TRACE(...) ((void)0)
#define DEBUG_ONLY(f) ((void)0)
#endif
#define TRACE0(sz) TRACE(sz)
#define TRACE1(sz, p1) TRACE(sz, p1)
#define TRACE2(sz, p1, p2) TRACE(sz, p1, p2)
#define TRACE3(sz, p1, p2, p3) TRACE(sz, p1, p2, p3)
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#define DEBUG_NEW new
