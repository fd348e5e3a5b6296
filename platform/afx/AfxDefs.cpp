/*
 * Backs the diagnostic macros and holds one process-wide resource handle. A failed assertion
 * prints its place and expression, then aborts; traces are formatted and written to the standard
 * error stream. The handle is an atomic, null until the program sets it.
 */
#include "AfxDefs.h"

#include "CObject.h"
#include "TextApi.h"
#include "WinFormat.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::atomic<HINSTANCE> g_hInstResource{nullptr};

}  // namespace

void AfxAssertFailedLine(const char* pszFile, int nLine, const char* pszExpression)
{
    std::fprintf(stderr, "%s(%d): assertion failed: %s\n", pszFile, nLine, pszExpression);
    // Flushed by hand because abort() need not flush open streams.
    std::fflush(stderr);
    std::abort();
}

void AfxTraceV(LPCTSTR pszFormat, va_list args)
{
    // fputs, not fprintf: the text is already formatted, and a percent sign in it must not be read
    // again as a format.
    std::fputs(ToUtf8(WinFormatV(pszFormat, args)).c_str(), stderr);
}

void AfxTraceRaw(LPCTSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AfxTraceV(pszFormat, args);
    va_end(args);
}

void AfxTrace(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::vfprintf(stderr, pszFormat, args);
    va_end(args);
}

void AfxAssertValidObject(const CObject* pObject, const char* pszFile, int nLine)
{
    if (pObject == nullptr)
        AfxAssertFailedLine(pszFile, nLine, "object is null");
    pObject->AssertValid();
}

BOOL AfxIsValidAddress(const void* p, UINT_PTR nBytes, BOOL bReadWrite)
{
    (void)bReadWrite;
    (void)nBytes;
    return p != nullptr;
}

BOOL AfxIsValidString(LPCTSTR psz, int nLength)
{
    (void)nLength;
    return psz != nullptr;
}

HINSTANCE AfxGetResourceHandle()
{
    return g_hInstResource.load(std::memory_order_acquire);
}

void AfxSetResourceHandle(HINSTANCE hInstResource)
{
    g_hInstResource.store(hInstResource, std::memory_order_release);
}
