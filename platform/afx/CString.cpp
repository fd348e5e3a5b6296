/*
 * Builds, searches, edits and compares UTF-16 text held in one std::u16string, m_str, with int
 * positions and -1 for not found. Null text counts as empty in construction, assignment, appending
 * and comparison, and Clamp pulls stray positions into range for the members that cut or insert.
 * The span, token and set-trimming members share Contains, and the operators build on Append and
 * the constructors. Formatting ends in WinFormatAppendV. A caller that writes through GetBuffer
 * must call ReleaseBuffer afterwards, because the length is stale until then.
 */
#include "CString.h"

#include "AfxDefs.h"
#include "TextApi.h"
#include "WinFormat.h"

#include <algorithm>

namespace
{

// A null set contains nothing, so trimming with it removes nothing and SpanExcluding returns the
// whole text. The terminator is not a member of the set, so a zero unit inside the text never
// matches.
bool Contains(LPCTSTR pszSet, TCHAR ch)
{
    if (pszSet == nullptr)
        return false;
    for (; *pszSet != 0; ++pszSet)
    {
        if (*pszSet == ch)
            return true;
    }
    return false;
}

// Folds a single unit in place, so the two halves of a surrogate pair are folded separately.
WCHAR FoldCase(WCHAR ch)
{
    CharLowerBuff(&ch, 1);
    return ch;
}

bool IsSpace(TCHAR ch)
{
    // The tab to carriage return range covers 0x09 to 0x0D. The 0x2000 range stops at 0x200A, so
    // the zero-width space 0x200B is kept when trimming.
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r') || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000;
}

}  // namespace

int AfxStrLen(LPCTSTR psz)
{
    return psz == nullptr ? 0 : static_cast<int>(std::char_traits<char16_t>::length(psz));
}

CString::CString(LPCTSTR psz)
{
    // A resource id arrives as a small number in the pointer itself, so it must be recognised
    // before anything reads through the pointer. Null also passes IS_INTRESOURCE, hence the
    // separate null test. If the string cannot be loaded the text stays empty.
    if (psz != nullptr && IS_INTRESOURCE(psz))
        LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(psz)));
    else if (psz != nullptr)
        m_str = psz;
}

CString::CString(LPCTSTR pch, int nLength)
{
    if (pch != nullptr && nLength > 0)
        m_str.assign(pch, static_cast<size_t>(nLength));
}

CString::CString(TCHAR ch, int nRepeat)
{
    if (nRepeat > 0)
        m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString& CString::operator=(LPCTSTR psz)
{
    SetString(psz);
    return *this;
}

CString& CString::operator=(TCHAR ch)
{
    m_str.assign(1, ch);
    return *this;
}

TCHAR CString::GetAt(int nIndex) const
{
    ASSERT(nIndex >= 0 && nIndex <= GetLength());
    // Index GetLength() passes the assertion and yields 0, like reading the terminator of a C
    // string. Other stray indexes also yield 0 where assertions are compiled out.
    if (nIndex < 0 || nIndex >= GetLength())
        return 0;
    return m_str[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, TCHAR ch)
{
    ASSERT(nIndex >= 0 && nIndex < GetLength());
    if (nIndex >= 0 && nIndex < GetLength())
        m_str[static_cast<size_t>(nIndex)] = ch;
}

// Limits n to 0..GetLength(). The upper end is included because it is a valid cut or insertion
// point, though not a valid character index.
int CString::Clamp(int n) const
{
    return n < 0 ? 0 : (n > GetLength() ? GetLength() : n);
}

CString CString::Mid(int nFirst) const
{
    // The full length is at least as large as what remains after nFirst, so the two-argument form
    // cuts it down to the rest.
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    nFirst = Clamp(nFirst);
    if (nCount < 0)
        nCount = 0;
    // Comparing with the remaining length avoids adding nFirst and nCount, which could overflow
    // for a huge count. For "hello", Mid(3, 10) has 2 units left, so the count becomes 2 and the
    // result is "lo".
    if (nCount > GetLength() - nFirst)
        nCount = GetLength() - nFirst;
    return CString(m_str.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Left(int nCount) const
{
    return CString(m_str.substr(0, static_cast<size_t>(Clamp(nCount))));
}

CString CString::Right(int nCount) const
{
    nCount = Clamp(nCount);
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(nCount)));
}

CString CString::SpanIncluding(LPCTSTR pszCharSet) const
{
    size_t n = 0;
    while (n < m_str.size() && Contains(pszCharSet, m_str[n]))
        ++n;
    return CString(m_str.substr(0, n));
}

CString CString::SpanExcluding(LPCTSTR pszCharSet) const
{
    size_t n = 0;
    while (n < m_str.size() && !Contains(pszCharSet, m_str[n]))
        ++n;
    return CString(m_str.substr(0, n));
}

// Start with iStart at 0 and pass the same variable back on each call. With "a,,b" and ",", the
// first call returns "a" and sets iStart to 2, the second skips the other comma, returns "b" and
// sets 4, and the third returns empty with -1. Runs of delimiters therefore never give empty
// tokens.
CString CString::Tokenize(LPCTSTR pszTokens, int& iStart) const
{
    if (iStart < 0)
        return CString();
    size_t i = static_cast<size_t>(iStart);
    while (i < m_str.size() && Contains(pszTokens, m_str[i]))
        ++i;
    if (i >= m_str.size())
    {
        iStart = -1;
        return CString();
    }
    size_t end = i;
    while (end < m_str.size() && !Contains(pszTokens, m_str[end]))
        ++end;
    // Steps over the one delimiter that ended the token. A token that reaches the end of the text
    // leaves iStart at the length, so -1 appears only on the following call.
    iStart = static_cast<int>(end < m_str.size() ? end + 1 : end);
    return CString(m_str.substr(i, end - i));
}

int CString::Find(TCHAR ch, int nStart) const
{
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    size_t pos = m_str.find(ch, static_cast<size_t>(nStart));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(LPCTSTR pszSub, int nStart) const
{
    // Unlike the single-character search, a start equal to the length is accepted, since an empty
    // substring can be found there.
    if (pszSub == nullptr || nStart < 0 || nStart > GetLength())
        return -1;
    size_t pos = m_str.find(pszSub, static_cast<size_t>(nStart));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(TCHAR ch) const
{
    size_t pos = m_str.rfind(ch);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(LPCTSTR pszCharSet) const
{
    if (pszCharSet == nullptr)
        return -1;
    size_t pos = m_str.find_first_of(pszCharSet);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Replace(TCHAR chOld, TCHAR chNew)
{
    int count = 0;
    for (auto& ch : m_str)
    {
        if (ch == chOld)
        {
            ch = chNew;
            ++count;
        }
    }
    return count;
}

// Builds the result in a separate string, so pszOld and pszNew may point into this text while it
// is scanned. A null pszNew deletes the matches. Inserted text is not searched again: replacing
// "aa" by "b" in "aaa" gives "ba" and a count of 1.
int CString::Replace(LPCTSTR pszOld, LPCTSTR pszNew)
{
    int oldLength = AfxStrLen(pszOld);
    // An empty pattern would match at every position without moving from forward, so the loop
    // would not end.
    if (oldLength == 0)
        return 0;
    std::u16string_view newText(pszNew != nullptr ? pszNew : u"");
    std::u16string result;
    int count = 0;
    size_t from = 0;
    for (;;)
    {
        size_t pos = m_str.find(pszOld, from, static_cast<size_t>(oldLength));
        if (pos == std::u16string::npos)
            break;
        result.append(m_str, from, pos - from);
        result.append(newText);
        from = pos + static_cast<size_t>(oldLength);
        ++count;
    }
    // With no match the text is left as it was and no copy of it is made.
    if (count > 0)
    {
        result.append(m_str, from, std::u16string::npos);
        m_str = std::move(result);
    }
    return count;
}

int CString::Remove(TCHAR ch)
{
    size_t before = m_str.size();
    // std::remove only moves the kept units to the front; the erase then cuts off the leftover
    // tail.
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int nIndex, TCHAR ch)
{
    m_str.insert(static_cast<size_t>(Clamp(nIndex)), 1, ch);
    return GetLength();
}

int CString::Insert(int nIndex, LPCTSTR psz)
{
    if (psz != nullptr)
        m_str.insert(static_cast<size_t>(Clamp(nIndex)), psz);
    return GetLength();
}

int CString::Delete(int nIndex, int nCount)
{
    if (nIndex < 0)
        nIndex = 0;
    // A count that runs past the end is cut by erase itself. The index test is needed because
    // erase throws for a position beyond the end.
    if (nCount > 0 && nIndex < GetLength())
        m_str.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
    return GetLength();
}

CString& CString::TrimLeft()
{
    size_t n = 0;
    while (n < m_str.size() && IsSpace(m_str[n]))
        ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(TCHAR ch)
{
    size_t n = 0;
    while (n < m_str.size() && m_str[n] == ch)
        ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(LPCTSTR pszChars)
{
    size_t n = 0;
    while (n < m_str.size() && Contains(pszChars, m_str[n]))
        ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_str.size();
    while (n > 0 && IsSpace(m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimRight(TCHAR ch)
{
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == ch)
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimRight(LPCTSTR pszChars)
{
    size_t n = m_str.size();
    while (n > 0 && Contains(pszChars, m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::Trim()
{
    // Trimming the end first leaves fewer units for TrimLeft to shift down.
    return TrimRight().TrimLeft();
}

CString& CString::Trim(TCHAR ch)
{
    return TrimRight(ch).TrimLeft(ch);
}

CString& CString::Trim(LPCTSTR pszChars)
{
    return TrimRight(pszChars).TrimLeft(pszChars);
}

CString& CString::MakeUpper()
{
    // Works in place on the counted length, so the text keeps its length and embedded zero units
    // do not stop the conversion.
    CharUpperBuff(m_str.data(), static_cast<DWORD>(m_str.size()));
    return *this;
}

CString& CString::MakeLower()
{
    CharLowerBuff(m_str.data(), static_cast<DWORD>(m_str.size()));
    return *this;
}

CString& CString::MakeReverse()
{
    // Reverses single UTF-16 units, so a surrogate pair comes out with its halves swapped.
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

void CString::Append(LPCTSTR psz)
{
    if (psz != nullptr)
        m_str.append(psz);
}

void CString::Append(LPCTSTR pch, int nLength)
{
    if (pch != nullptr && nLength > 0)
        m_str.append(pch, static_cast<size_t>(nLength));
}

void CString::SetString(LPCTSTR psz)
{
    if (psz == nullptr)
        m_str.clear();
    else
        m_str = psz;  // safe when psz points into this string: assign copies first
}

void CString::SetString(LPCTSTR pch, int nLength)
{
    if (pch == nullptr || nLength <= 0)
        m_str.clear();
    else
        m_str.assign(pch, static_cast<size_t>(nLength));
}

int CString::Compare(LPCTSTR psz) const
{
    std::u16string_view other(psz != nullptr ? psz : u"");
    // Compares unsigned unit values, and a text that is a prefix of the other sorts first. The
    // result is reduced to exactly -1, 0 or 1.
    int r = std::u16string_view(m_str).compare(other);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Folding to lower case also affects the order against the signs between the two alphabets: "A"
// (0x41) sorts before "_" (0x5F) in Compare, but after it here, as "a" is 0x61.
int CString::CompareNoCase(LPCTSTR psz) const
{
    if (psz == nullptr)
        psz = u"";
    size_t i = 0;
    for (;; ++i)
    {
        // The end of this text reads as 0, matching the terminator of psz. The loop returns at
        // that terminator at the latest, so psz is not read beyond it.
        WCHAR a = i < m_str.size() ? FoldCase(m_str[i]) : 0;
        WCHAR b = FoldCase(psz[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (b == 0)
            return 0;
    }
}

void CString::FormatV(LPCTSTR pszFormat, va_list args)
{
    // Formats into a separate string so that an argument may point at this object's current text,
    // as when a string is formatted into itself. The old text must survive until all arguments are
    // read.
    std::u16string text;
    WinFormatAppendV(text, pszFormat, args);
    m_str = std::move(text);
}

void CString::AppendFormatV(LPCTSTR pszFormat, va_list args)
{
    WinFormatAppendV(m_str, pszFormat, args);
}

void CString::FormatRaw(LPCTSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormatRaw(LPCTSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

LPTSTR CString::GetBuffer()
{
    return m_str.data();
}

LPTSTR CString::GetBuffer(int nMinBufLength)
{
    // Growing fills the new units with zeros and raises GetLength() at once. After GetBuffer(10)
    // on "abc" the length is 10 until ReleaseBuffer() finds the first zero and sets it back to 3.
    // The pointer is valid only until the text is next changed or reallocated.
    if (nMinBufLength > GetLength())
        m_str.resize(static_cast<size_t>(nMinBufLength));
    return m_str.data();
}

LPTSTR CString::GetBufferSetLength(int nNewLength)
{
    m_str.resize(static_cast<size_t>(nNewLength < 0 ? 0 : nNewLength));
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (nNewLength < 0)
        nNewLength = static_cast<int>(std::char_traits<char16_t>::length(m_str.c_str()));
    // Releasing can shorten the text but never lengthen it, so units beyond the size given by
    // GetBuffer are not taken in.
    if (nNewLength > GetLength())
        nNewLength = GetLength();
    m_str.resize(static_cast<size_t>(nNewLength));
}

void CString::Preallocate(int nLength)
{
    // Reserves capacity only; the length and the text do not change.
    if (nLength > 0)
        m_str.reserve(static_cast<size_t>(nLength));
}

CString& CString::operator+=(const CString& s)
{
    m_str += s.m_str;
    return *this;
}

CString& CString::operator+=(LPCTSTR psz)
{
    Append(psz);
    return *this;
}

CString& CString::operator+=(TCHAR ch)
{
    m_str.push_back(ch);
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    return CString(a.m_str + b.m_str);
}

CString operator+(const CString& a, LPCTSTR b)
{
    CString r(a);
    r.Append(b);
    return r;
}

CString operator+(LPCTSTR a, const CString& b)
{
    // Goes through the pointer constructor, so a null a gives empty text and a resource id is
    // loaded.
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, TCHAR b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(TCHAR a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}
