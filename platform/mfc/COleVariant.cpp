/*
 * Keeps one VARIANT's contents owned by exactly one object. Constructors begin from VariantInit,
 * because VariantCopy and Attach both release what the target holds and would otherwise act on
 * garbage. Copies go through VariantCopy, while moves, text assignment and archive reading hand
 * the sixteen-bit type and its value over bitwise through Attach. Failures of the OLE calls become
 * COleException, failed text allocations become memory exceptions, and bad archive data becomes
 * CArchiveException.
 */
#include "COleVariant.h"

#include "CArchive.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Makes v a BSTR copy of the text (VT_EMPTY when it cannot be had).
void SetText(VARIANT* v, LPCTSTR psz, UINT nLength)
{
    // A null text arrives here with length 0 and gives an empty string of type VT_BSTR. A null
    // result from SysAllocStringLen only throws for a nonzero length, since a null BSTR already
    // stands for empty text.
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocStringLen(psz, nLength);
    if (v->bstrVal == nullptr && nLength > 0)
        AfxThrowMemoryException();
}

UINT TextLength(LPCTSTR psz)
{
    return psz != nullptr ? static_cast<UINT>(std::char_traits<char16_t>::length(psz)) : 0;
}

// A text of the archive form: read in pieces as the bytes come, so that a count past the end
// of the file fails on the short read without allocating the count first.
BSTR ReadText(CArchive& ar, DWORD nBytes)
{
    // The count is in bytes, so an odd one would cut a UTF-16 character in half.
    if (nBytes % sizeof(OLECHAR) != 0)
        AfxThrowArchiveException(CArchiveException::badSchema);
    constexpr DWORD kPiece = 4096;  // even: pieces end on whole characters
    std::vector<OLECHAR> chars;
    // A count of 10000 is read as 4096, 4096 and 1808 bytes, the buffer growing before each read.
    // The data pointer is fetched again on each pass because resize may move the buffer. A zero
    // count skips the loop and yields an empty string.
    for (DWORD nDone = 0; nDone < nBytes;)
    {
        DWORD n = std::min(kPiece, nBytes - nDone);
        chars.resize((nDone + n) / sizeof(OLECHAR));
        ar.EnsureRead(reinterpret_cast<BYTE*>(chars.data()) + nDone, n);
        nDone += n;
    }
    BSTR bstr = SysAllocStringLen(chars.data(), static_cast<UINT>(chars.size()));
    if (bstr == nullptr)
        AfxThrowMemoryException();
    return bstr;
}
}  // namespace

COleVariant::COleVariant(const VARIANT& varSrc)
{
    VariantInit(this);
    HRESULT hr = VariantCopy(this, &varSrc);
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

COleVariant::COleVariant(LPCVARIANT pSrc)
{
    VariantInit(this);
    if (pSrc != nullptr)
    {
        HRESULT hr = VariantCopy(this, pSrc);
        if (FAILED(hr))
            AfxThrowOleException(hr);
    }
}

// The cast selects the VARIANT overload; without it this constructor would delegate to itself.
COleVariant::COleVariant(const COleVariant& varSrc) : COleVariant(static_cast<const VARIANT&>(varSrc)) {}

COleVariant::COleVariant(COleVariant&& varSrc) noexcept
{
    // Attach clears this object first, so the type must already be VT_EMPTY.
    VariantInit(this);
    Attach(varSrc);
}

COleVariant::COleVariant(LPCTSTR lpszSrc)
{
    VariantInit(this);
    SetText(this, lpszSrc, TextLength(lpszSrc));
}

COleVariant::COleVariant(const CString& strSrc)
{
    VariantInit(this);
    SetText(this, strSrc.GetString(), static_cast<UINT>(strSrc.GetLength()));
}

COleVariant::COleVariant(BYTE nSrc)
{
    VariantInit(this);
    vt = VT_UI1;
    bVal = nSrc;
}

// A vtSrc other than VT_BOOL, not just VT_I2, gives a VT_I2 value.
COleVariant::COleVariant(short nSrc, VARTYPE vtSrc)
{
    VariantInit(this);
    if (vtSrc == VT_BOOL)
    {
        vt = VT_BOOL;
        boolVal = nSrc ? VARIANT_TRUE : VARIANT_FALSE;
    }
    else
    {
        vt = VT_I2;
        iVal = nSrc;
    }
}

COleVariant::COleVariant(LONG lSrc, VARTYPE vtSrc)
{
    VariantInit(this);
    if (vtSrc == VT_BOOL)
    {
        vt = VT_BOOL;
        boolVal = lSrc ? VARIANT_TRUE : VARIANT_FALSE;
    }
    else
    {
        // An error code shares its storage with lVal, so one assignment serves both types.
        vt = vtSrc == VT_ERROR ? VT_ERROR : VT_I4;
        lVal = lSrc;
    }
}

COleVariant::COleVariant(float fltSrc)
{
    VariantInit(this);
    vt = VT_R4;
    fltVal = fltSrc;
}

COleVariant::COleVariant(double dblSrc)
{
    VariantInit(this);
    vt = VT_R8;
    dblVal = dblSrc;
}

COleVariant::~COleVariant()
{
    VariantClear(this);
}

// VariantCopy releases the old value itself, so no Clear is needed beforehand.
COleVariant& COleVariant::operator=(const VARIANT& varSrc)
{
    HRESULT hr = VariantCopy(this, &varSrc);
    if (FAILED(hr))
        AfxThrowOleException(hr);
    return *this;
}

COleVariant& COleVariant::operator=(const COleVariant& varSrc)
{
    // The cast avoids endless recursion into this same operator.
    return *this = static_cast<const VARIANT&>(varSrc);
}

COleVariant& COleVariant::operator=(COleVariant&& varSrc) noexcept
{
    // Without this test, self-assignment would free the value before taking it over.
    if (this != &varSrc)
    {
        VariantClear(this);
        Attach(varSrc);
    }
    return *this;
}

COleVariant& COleVariant::operator=(LPCTSTR lpszSrc)
{
    // The new text is complete before the old value goes: a failed allocation leaves this variant
    // as it was, and lpszSrc may even point into its current string.
    COleVariant text(lpszSrc);
    return *this = std::move(text);
}

COleVariant& COleVariant::operator=(const CString& strSrc)
{
    COleVariant text(strSrc);
    return *this = std::move(text);
}

COleVariant& COleVariant::operator=(BYTE nSrc)
{
    // Clearing comes first: overwriting vt would lose the only record that a BSTR or interface
    // reference has to be freed. The other numeric assignments follow the same order.
    Clear();
    vt = VT_UI1;
    bVal = nSrc;
    return *this;
}

COleVariant& COleVariant::operator=(short nSrc)
{
    Clear();
    vt = VT_I2;
    iVal = nSrc;
    return *this;
}

COleVariant& COleVariant::operator=(LONG lSrc)
{
    Clear();
    vt = VT_I4;
    lVal = lSrc;
    return *this;
}

COleVariant& COleVariant::operator=(float fltSrc)
{
    Clear();
    vt = VT_R4;
    fltVal = fltSrc;
    return *this;
}

COleVariant& COleVariant::operator=(double dblSrc)
{
    Clear();
    vt = VT_R8;
    dblVal = dblSrc;
    return *this;
}

bool COleVariant::operator==(const VARIANT& varSrc) const
{
    // No conversion is tried, so a VT_I2 of 5 differs from a VT_I4 of 5.
    if (vt != varSrc.vt)
        return false;
    switch (vt)
    {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BOOL: return boolVal == varSrc.boolVal;
    case VT_I1: return cVal == varSrc.cVal;
    case VT_UI1: return bVal == varSrc.bVal;
    case VT_I2: return iVal == varSrc.iVal;
    case VT_UI2: return uiVal == varSrc.uiVal;
    case VT_I4:
    case VT_INT:
    case VT_ERROR: return lVal == varSrc.lVal;
    case VT_UI4:
    case VT_UINT: return ulVal == varSrc.ulVal;
    case VT_I8:
    case VT_UI8: return llVal == varSrc.llVal;
    case VT_R4: return fltVal == varSrc.fltVal;
    case VT_R8: return dblVal == varSrc.dblVal;
    case VT_BSTR:
    {
        // SysStringLen gives 0 for null, so null and empty strings are equal and memcmp never sees
        // a null pointer. Comparing by length also covers characters after an embedded zero.
        UINT n = SysStringLen(bstrVal);
        return n == SysStringLen(varSrc.bstrVal) && (n == 0 || std::memcmp(bstrVal, varSrc.bstrVal, n * sizeof(OLECHAR)) == 0);
    }
    case VT_UNKNOWN: return punkVal == varSrc.punkVal;
    // Compares the raw eight bytes of the union; for types held by pointer, the contents pointed
    // to are not examined.
    default: return std::memcmp(&llVal, &varSrc.llVal, sizeof llVal) == 0;
    }
}

void COleVariant::Clear()
{
    VariantClear(this);
}

void COleVariant::ChangeType(VARTYPE vartype, LPVARIANT pSrc)
{
    if (pSrc == nullptr)
        pSrc = this;
    // Only in-place conversion to the current type is skipped; another source of the same type
    // still has to be copied in.
    if (pSrc == this && vt == vartype)
        return;
    HRESULT hr = VariantChangeType(this, pSrc, 0, vartype);
    if (FAILED(hr))
        AfxThrowOleException(hr);
}

VARIANT COleVariant::Detach()
{
    VARIANT v = *this;
    // VariantInit only resets the fields. VariantClear here would free the string or reference
    // just handed to the caller, who must now clear it.
    VariantInit(this);
    return v;
}

void COleVariant::Attach(VARIANT& varSrc)
{
    VariantClear(this);
    // A bitwise move: no string is copied and no reference added. Resetting varSrc afterwards
    // leaves a single owner.
    std::memcpy(static_cast<VARIANT*>(this), &varSrc, sizeof(VARIANT));
    VariantInit(&varSrc);
}

CArchive& operator<<(CArchive& ar, const COleVariant& varSrc)
{
    ar << static_cast<WORD>(varSrc.vt);
    switch (varSrc.vt)
    {
    case VT_EMPTY:
    case VT_NULL: return ar;
    case VT_BOOL: return ar << static_cast<WORD>(varSrc.boolVal);
    case VT_I1:
    // Signed and unsigned types of one width share storage, so either member writes the same bits.
    case VT_UI1: return ar << varSrc.bVal;
    case VT_I2:
    case VT_UI2: return ar << varSrc.uiVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: return ar << varSrc.lVal;
    case VT_R4: return ar << varSrc.fltVal;
    case VT_I8:
    case VT_UI8: return ar << varSrc.llVal;
    case VT_R8: return ar << varSrc.dblVal;
    case VT_BSTR:
    {
        // Counted in bytes, not characters: "ab" writes 4, then four bytes.
        DWORD nBytes = SysStringByteLen(varSrc.bstrVal);
        ar << nBytes;
        if (nBytes > 0)
            ar.Write(varSrc.bstrVal, nBytes);
        return ar;
    }
    default:
        // Interface pointers and the rest have no archive form.
        AfxThrowArchiveException(CArchiveException::badClass);
    }
}

CArchive& operator>>(CArchive& ar, COleVariant& varDest)
{
    WORD wType = 0;
    ar >> wType;
    // The value is built in a local and attached last, so a failed read leaves varDest untouched.
    VARIANT v;
    VariantInit(&v);
    v.vt = wType;
    switch (wType)
    {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_BOOL:
    {
        WORD w = 0;
        ar >> w;
        // Any nonzero word is normalised: a stored 1 becomes VARIANT_TRUE, which is -1.
        v.boolVal = w ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    case VT_I1:
    case VT_UI1: ar >> v.bVal; break;
    case VT_I2:
    case VT_UI2: ar >> v.uiVal; break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: ar >> v.lVal; break;
    case VT_R4: ar >> v.fltVal; break;
    case VT_I8:
    case VT_UI8: ar >> v.llVal; break;
    case VT_R8: ar >> v.dblVal; break;
    case VT_BSTR:
    {
        DWORD nBytes = 0;
        ar >> nBytes;
        v.bstrVal = ReadText(ar, nBytes);
        break;
    }
    default: AfxThrowArchiveException(CArchiveException::badSchema);
    }
    varDest.Attach(v);
    return ar;
}
