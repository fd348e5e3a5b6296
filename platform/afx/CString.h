#pragma once

// CString: a UTF-16 text value (TCHAR = WCHAR) with the MFC members. Narrow text given to it
// is in the ANSI code page (Windows-1252). Positions and lengths count UTF-16 units.
// Ownership: a value; copies are independent.
// Threads: [any], one thread at a time per object. Every member that builds text allocates:
// never on the audio thread.

#include "WinTypes.h"
#include "WinError.h"
#include "WinFormat.h"

#include <cstdarg>
#include <string>
#include <type_traits>
#include <utility>

class CString
{
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    // A string resource id made with MAKEINTRESOURCE loads that string, as in MFC.
    CString(LPCTSTR psz);
    CString(LPCTSTR pch, int nLength);
    CString(LPCSTR psz);
    CString(LPCSTR pch, int nLength);
    explicit CString(TCHAR ch, int nRepeat = 1);
    explicit CString(const std::u16string& s) : m_str(s) {}
    explicit CString(std::u16string&& s) : m_str(std::move(s)) {}

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCTSTR psz);
    CString& operator=(LPCSTR psz);
    CString& operator=(TCHAR ch);

    // Size and access.
    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    TCHAR GetAt(int nIndex) const;
    void SetAt(int nIndex, TCHAR ch);
    TCHAR operator[](int nIndex) const { return GetAt(nIndex); }
    LPCTSTR GetString() const { return m_str.c_str(); }
    operator LPCTSTR() const { return m_str.c_str(); }
    const std::u16string& Str() const { return m_str; }

    // Parts. Out-of-range positions and counts are clamped, as in MFC.
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(LPCTSTR pszCharSet) const;
    CString SpanExcluding(LPCTSTR pszCharSet) const;
    // The next token after iStart, delimited by any of pszTokens; iStart moves past it and is
    // -1 (with an empty result) when there are no more tokens.
    CString Tokenize(LPCTSTR pszTokens, int& iStart) const;

    // Searching: positions from 0, -1 when not found.
    int Find(TCHAR ch, int nStart = 0) const;
    int Find(LPCTSTR pszSub, int nStart = 0) const;
    int ReverseFind(TCHAR ch) const;
    int FindOneOf(LPCTSTR pszCharSet) const;

    // Editing. Each returns what MFC returns: counts of changes or the new length.
    int Replace(TCHAR chOld, TCHAR chNew);
    int Replace(LPCTSTR pszOld, LPCTSTR pszNew);
    int Remove(TCHAR ch);
    int Insert(int nIndex, TCHAR ch);
    int Insert(int nIndex, LPCTSTR psz);
    int Delete(int nIndex, int nCount = 1);
    CString& Trim();
    CString& Trim(TCHAR ch);
    CString& Trim(LPCTSTR pszChars);
    CString& TrimLeft();
    CString& TrimLeft(TCHAR ch);
    CString& TrimLeft(LPCTSTR pszChars);
    CString& TrimRight();
    CString& TrimRight(TCHAR ch);
    CString& TrimRight(LPCTSTR pszChars);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    void Append(LPCTSTR psz);
    void Append(LPCTSTR pch, int nLength);
    void AppendChar(TCHAR ch) { m_str.push_back(ch); }
    void SetString(LPCTSTR psz);
    void SetString(LPCTSTR pch, int nLength);

    // Comparing: ordinal by UTF-16 unit; the NoCase forms compare letters folded to lower case
    // (Latin, Greek and Cyrillic alphabets). Results are <0, 0 or >0.
    int Compare(LPCTSTR psz) const;
    int CompareNoCase(LPCTSTR psz) const;
    int Collate(LPCTSTR psz) const { return Compare(psz); }
    int CollateNoCase(LPCTSTR psz) const { return CompareNoCase(psz); }

    // Formatting with the Windows printf rules (WinFormat.h). A CString argument may be
    // passed directly for a %s: it is passed as its text. Other class objects do not compile.
    template <typename... Args>
    void Format(LPCTSTR pszFormat, const Args&... args)
    {
        FormatRaw(pszFormat, WinFormatDetail::Pass(args)...);
    }
    template <typename... Args>
    void Format(UINT nFormatID, const Args&... args)
    {
        CString format;
        if (format.LoadString(nFormatID))
            FormatRaw(format.GetString(), WinFormatDetail::Pass(args)...);
        else
            Empty();
    }
    template <typename... Args>
    void AppendFormat(LPCTSTR pszFormat, const Args&... args)
    {
        AppendFormatRaw(pszFormat, WinFormatDetail::Pass(args)...);
    }
    void FormatV(LPCTSTR pszFormat, va_list args);
    void AppendFormatV(LPCTSTR pszFormat, va_list args);

    // [ui] may block. Loads a string from the resource module (AfxGetResourceHandle). FALSE,
    // leaving the text empty, when there is no such string.
    BOOL LoadString(UINT nID);

    // Direct access. GetBuffer gives room for at least nMinBufLength characters and a
    // terminator; ReleaseBuffer(-1) takes the length up to the first terminator.
    LPTSTR GetBuffer();
    LPTSTR GetBuffer(int nMinBufLength);
    LPTSTR GetBufferSetLength(int nNewLength);
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    void Preallocate(int nLength);
    void FreeExtra() { m_str.shrink_to_fit(); }

    CString& operator+=(const CString& s);
    CString& operator+=(LPCTSTR psz);
    CString& operator+=(LPCSTR psz);
    CString& operator+=(TCHAR ch);

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, LPCTSTR b);
    friend CString operator+(LPCTSTR a, const CString& b);
    friend CString operator+(const CString& a, TCHAR b);
    friend CString operator+(TCHAR a, const CString& b);

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
    friend bool operator==(LPCTSTR a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, LPCTSTR b) { return !(a == b); }
    friend bool operator!=(LPCTSTR a, const CString& b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
    friend bool operator<(const CString& a, LPCTSTR b) { return a.Compare(b) < 0; }
    friend bool operator<(LPCTSTR a, const CString& b) { return b.Compare(a) > 0; }
    friend bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
    friend bool operator>(const CString& a, LPCTSTR b) { return a.Compare(b) > 0; }
    friend bool operator>(LPCTSTR a, const CString& b) { return b.Compare(a) < 0; }
    friend bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
    friend bool operator<=(const CString& a, LPCTSTR b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
    friend bool operator>=(const CString& a, LPCTSTR b) { return a.Compare(b) >= 0; }

private:
    void FormatRaw(LPCTSTR pszFormat, ...);
    void AppendFormatRaw(LPCTSTR pszFormat, ...);
    int Clamp(int n) const;

    std::u16string m_str;
};

// Text helpers on UTF-16 shared by the MFC classes.

// [any] never blocks. The length of a terminated UTF-16 text (0 for nullptr).
int AfxStrLen(LPCTSTR psz);
