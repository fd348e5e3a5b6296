// The CString members that take narrow text (the ANSI code page, Windows-1252).

#include "CString.h"

#include "TextApi.h"

#include <cstring>

namespace
{

// Converts in two passes: the first call has no output buffer and only returns the number of units
// needed, the second fills a string of that size. The explicit length means no terminator is
// converted or counted. Null, empty or unconvertible input gives an empty string.
std::u16string FromAnsi(LPCSTR pch, int nLength)
{
    std::u16string wide;
    if (pch == nullptr || nLength <= 0)
        return wide;
    int count = MultiByteToWideChar(CP_ACP, 0, pch, nLength, nullptr, 0);
    if (count <= 0)
        return wide;
    wide.resize(static_cast<size_t>(count));
    MultiByteToWideChar(CP_ACP, 0, pch, nLength, wide.data(), count);
    return wide;
}

int AnsiLength(LPCSTR psz)
{
    return psz == nullptr ? 0 : static_cast<int>(std::strlen(psz));
}

}  // namespace

CString::CString(LPCSTR psz) : m_str(FromAnsi(psz, AnsiLength(psz)))
{
}

CString::CString(LPCSTR pch, int nLength) : m_str(FromAnsi(pch, nLength))
{
}

CString& CString::operator=(LPCSTR psz)
{
    // The conversion finishes in a temporary before the old text is replaced.
    m_str = FromAnsi(psz, AnsiLength(psz));
    return *this;
}

CString& CString::operator+=(LPCSTR psz)
{
    m_str += FromAnsi(psz, AnsiLength(psz));
    return *this;
}
