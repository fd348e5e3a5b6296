#include "AfxDefs.h"

#include "CObject.h"
#include "WinFormat.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::atomic<HINSTANCE> g_hInstResource{nullptr};

// UTF-8 of UTF-16 text, for the diagnostics stream.
std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

void AfxAssertFailedLine(const char* pszFile, int nLine, const char* pszExpression)
{
    std::fprintf(stderr, "%s(%d): assertion failed: %s\n", pszFile, nLine, pszExpression);
    std::fflush(stderr);
    std::abort();
}

void AfxTrace(LPCTSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::u16string text = WinFormatV(pszFormat, args);
    va_end(args);
    std::fputs(ToUtf8(text).c_str(), stderr);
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
