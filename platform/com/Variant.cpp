/*
 * Initialises, clears, copies and converts VARIANT values. A conversion runs in two steps: Read
 * turns the source into a CValue, which has only five kinds, and Convert turns that into the
 * target type, so no code is needed for each pair of types. For example, the text "2.5" is read as
 * Text, parsed to the double 2.5 and rounded to 2 for VT_I4. Results are built in a local variant
 * and reach the destination only after success, so a failed call leaves the destination as it was.
 */
#include "OleAuto.h"

#include "TextApi.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    // The value of a variant on its way from one type to another.
    struct CValue
    {
        // The kind tells which field below counts: integer for Integer and Boolean, otherwise the
        // field of the matching type. It starts as Integer, which is why the signed cases in Read
        // do not set it.
        enum class EKind
        {
            Integer,
            Unsigned,
            Real,
            Text,
            Boolean
        } kind = EKind::Integer;
        LONGLONG integer = 0;
        ULONGLONG unsignedValue = 0;
        double real = 0;
        std::u16string text;
    };

    // Lists the numeric targets VariantChangeType accepts. A type added here also needs a case in
    // Read and in Convert.
    bool IsNumeric(VARTYPE vt)
    {
        switch (vt)
        {
        case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
        case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
        case VT_R4: case VT_R8:
            return true;
        default:
            return false;
        }
    }

    HRESULT Read(const VARIANT& v, CValue& value)
    {
        using EKind = CValue::EKind;
        switch (v.vt)
        {
        case VT_EMPTY: value.kind = EKind::Integer; value.integer = 0; return S_OK;
        case VT_I1: value.integer = v.cVal; return S_OK;
        case VT_I2: value.integer = v.iVal; return S_OK;
        case VT_I4: value.integer = v.lVal; return S_OK;
        case VT_INT: value.integer = v.intVal; return S_OK;
        case VT_I8: value.integer = v.llVal; return S_OK;
        // Unsigned types of up to 32 bits fit in the signed 64-bit field. Only VT_UI8 needs the
        // Unsigned kind.
        case VT_UI1: value.integer = v.bVal; return S_OK;
        case VT_UI2: value.integer = v.uiVal; return S_OK;
        case VT_UI4: value.integer = v.ulVal; return S_OK;
        case VT_UINT: value.integer = v.uintVal; return S_OK;
        case VT_UI8: value.kind = EKind::Unsigned; value.unsignedValue = v.ullVal; return S_OK;
        case VT_R4: value.kind = EKind::Real; value.real = v.fltVal; return S_OK;
        case VT_R8: value.kind = EKind::Real; value.real = v.dblVal; return S_OK;
        // Any non-zero flag becomes -1, so a VT_BOOL holding 1 still converts to the number -1.
        case VT_BOOL: value.kind = EKind::Boolean; value.integer = v.boolVal ? -1 : 0; return S_OK;
        case VT_BSTR:
            value.kind = EKind::Text;
            // Takes the length from the BSTR's prefix, so NULs inside the text are kept. A null
            // BSTR reads as empty text.
            value.text = v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string();
            return S_OK;
        case VT_NULL: return DISP_E_TYPEMISMATCH;
        default: return DISP_E_BADVARTYPE;
        }
    }

    // Compares without regard to ASCII case. Only the text is folded, so word must be given in
    // lower case.
    bool SameWord(const std::u16string& text, const char* word)
    {
        size_t n = std::strlen(word);
        if (text.size() != n)
            return false;
        for (size_t i = 0; i < n; ++i)
        {
            char16_t c = text[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
            if (c != static_cast<char16_t>(word[i]))
                return false;
        }
        return true;
    }

    // Text as a number: blanks around it allowed, nothing else; "." is the decimal point
    // whatever the C locale says.
    bool ParseNumber(const std::u16string& text, double& number)
    {
        std::string narrow = ToUtf8(text);
        const char* start = narrow.c_str();
        const char* last = start + narrow.size();
        // Needs no bounds test: the NUL after the last character is not a blank and ends the loop.
        while (*start == ' ' || *start == '\t')
            ++start;
        while (last > start && (last[-1] == ' ' || last[-1] == '\t'))
            --last;
        // std::from_chars does not accept a leading plus sign, so one is skipped here.
        if (start < last && *start == '+')
            ++start;
        // Empty or blank text is refused, so it ends as a type mismatch and not as zero.
        if (start == last || *start == '+')
            return false;
        auto [end, ec] = std::from_chars(start, last, number);
        // The whole text must be used up: "12abc" stops at the "a" and "1,5" at the comma, so both
        // fail. from_chars also understands "inf" and "nan", which the last test turns away.
        return ec == std::errc() && end == last && std::isfinite(number);
    }

    // Only text can fail here. Integers beyond 2^53 lose their lowest bits: 9007199254740993
    // becomes 9007199254740992.
    HRESULT AsReal(const CValue& value, double& real)
    {
        switch (value.kind)
        {
        case CValue::EKind::Integer:
        case CValue::EKind::Boolean: real = static_cast<double>(value.integer); return S_OK;
        case CValue::EKind::Unsigned: real = static_cast<double>(value.unsignedValue); return S_OK;
        case CValue::EKind::Real: real = value.real; return S_OK;
        case CValue::EKind::Text: return ParseNumber(value.text, real) ? S_OK : DISP_E_TYPEMISMATCH;
        }
        return DISP_E_TYPEMISMATCH;
    }

    // A whole number within [minimum, maximum]; reals round half to even.
    HRESULT AsInteger(const CValue& value, long double minimum, long double maximum, LONGLONG& integer, ULONGLONG* unsignedOut)
    {
        long double exact;
        if (value.kind == CValue::EKind::Integer || value.kind == CValue::EKind::Boolean)
            exact = static_cast<long double>(value.integer);
        else if (value.kind == CValue::EKind::Unsigned)
            exact = static_cast<long double>(value.unsignedValue);
        else
        {
            double real;
            HRESULT hr = AsReal(value, real);
            if (FAILED(hr))
                return hr;
            // Follows the current rounding mode, by default to nearest with ties to even: 2.5
            // gives 2 and 3.5 gives 4. Rounding comes before the range test, so 127.4 fits VT_I1
            // while 127.5 becomes 128 and overflows.
            exact = std::nearbyint(static_cast<long double>(real));
        }
        if (exact < minimum || exact > maximum)
            return DISP_E_OVERFLOW;
        // Writes one destination only: with unsignedOut given, integer stays untouched. A source
        // of the same signedness is taken from its original field and not from the floating-point
        // copy, which keeps every bit of a 64-bit value.
        if (unsignedOut)
            *unsignedOut = value.kind == CValue::EKind::Unsigned ? value.unsignedValue : static_cast<ULONGLONG>(exact);
        else
            integer = value.kind == CValue::EKind::Integer || value.kind == CValue::EKind::Boolean ? value.integer
                                                                                                 : static_cast<LONGLONG>(exact);
        return S_OK;
    }

    std::u16string AsText(const CValue& value, USHORT flags)
    {
        char buffer[64];
        switch (value.kind)
        {
        case CValue::EKind::Text: return value.text;
        case CValue::EKind::Boolean:
            // The flag affects Boolean values only; a number such as -1 is still written in
            // digits.
            if (flags & VARIANT_ALPHABOOL)
                return value.integer ? u"True" : u"False";
            return value.integer ? u"-1" : u"0";
        case CValue::EKind::Integer: std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value.integer)); break;
        case CValue::EKind::Unsigned: std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value.unsignedValue)); break;
        // to_chars writes no terminator, so its range ends one short of the buffer to leave room
        // for it. Fifteen significant digits hide binary rounding noise: the sum of 0.1 and 0.2 is
        // written as 0.3.
        case CValue::EKind::Real:
        {
            // "%.15G", without the C locale's say in the decimal point.
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, value.real, std::chars_format::general, 15);
            *end = 0;
            // Makes the exponent letter a capital: 1e20 is first written "1e+20" and ends as
            // "1E+20".
            for (char* p = buffer; p < end; ++p)
                *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            (void)ec;
            break;
        }
        }
        // The buffer holds only ASCII here, so widening it char by char gives valid UTF-16.
        return std::u16string(buffer, buffer + std::strlen(buffer));
    }

    HRESULT Convert(const CValue& value, USHORT flags, VARTYPE vt, VARIANT& out)
    {
        LONGLONG i = 0;
        HRESULT hr = S_OK;
        // Set before the conversion, so after a failure VariantChangeType can tell which union
        // member is in use.
        out.vt = vt;
        switch (vt)
        {
        case VT_EMPTY: return S_OK;
        // When AsInteger fails it leaves i at 0. The narrowed value stored here is then
        // meaningless, and the caller discards it because of hr.
        case VT_I1: hr = AsInteger(value, -128, 127, i, nullptr); out.cVal = static_cast<CHAR>(i); return hr;
        case VT_I2: hr = AsInteger(value, -32768, 32767, i, nullptr); out.iVal = static_cast<SHORT>(i); return hr;
        case VT_I4: hr = AsInteger(value, -2147483648.0L, 2147483647.0L, i, nullptr); out.lVal = static_cast<LONG>(i); return hr;
        case VT_INT: hr = AsInteger(value, -2147483648.0L, 2147483647.0L, i, nullptr); out.intVal = static_cast<INT>(i); return hr;
        case VT_I8: return AsInteger(value, -9223372036854775808.0L, 9223372036854775807.0L, out.llVal, nullptr);
        // The lower limit of 0 refuses negative numbers and does not wrap them: a VT_I4 of -1
        // gives DISP_E_OVERFLOW.
        case VT_UI1: hr = AsInteger(value, 0, 255, i, nullptr); out.bVal = static_cast<BYTE>(i); return hr;
        case VT_UI2: hr = AsInteger(value, 0, 65535, i, nullptr); out.uiVal = static_cast<USHORT>(i); return hr;
        case VT_UI4: hr = AsInteger(value, 0, 4294967295.0L, i, nullptr); out.ulVal = static_cast<ULONG>(i); return hr;
        case VT_UINT: hr = AsInteger(value, 0, 4294967295.0L, i, nullptr); out.uintVal = static_cast<UINT>(i); return hr;
        // The result goes straight to ullVal; i is passed only to fill the reference parameter.
        case VT_UI8: return AsInteger(value, 0, 18446744073709551615.0L, i, &out.ullVal);
        case VT_R4:
        {
            double real;
            hr = AsReal(value, real);
            // A double reaches much further than a float: 1e39 is a valid VT_R8 but overflows
            // here.
            if (SUCCEEDED(hr) && std::fabs(real) > 3.402823466e38)
                hr = DISP_E_OVERFLOW;
            out.fltVal = static_cast<FLOAT>(real);
            return hr;
        }
        case VT_R8: return AsReal(value, out.dblVal);
        case VT_BOOL:
        {
            // The two words are tried first because they would fail as numbers. Case does not
            // matter, so "TRUE" works. Other text has to be a number: "0" is false and "2" is
            // true.
            if (value.kind == CValue::EKind::Text && (SameWord(value.text, "true") || SameWord(value.text, "false")))
            {
                out.boolVal = SameWord(value.text, "true") ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            }
            double real;
            hr = AsReal(value, real);
            out.boolVal = real != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            return hr;
        }
        case VT_BSTR:
        {
            std::u16string text = AsText(value, flags);
            // Passes the length explicitly, so NULs inside the text survive.
            out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            return out.bstrVal ? S_OK : E_OUTOFMEMORY;
        }
        default: return DISP_E_BADVARTYPE;
        }
    }
}

// Overwrites without releasing, so it suits fresh storage. A variant that already holds a string
// or an interface needs VariantClear, or its contents leak.
void VariantInit(VARIANTARG* pvarg)
{
    if (pvarg)
    {
        std::memset(pvarg, 0, sizeof *pvarg);
        pvarg->vt = VT_EMPTY;
    }
}

HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (!pvarg)
        return E_INVALIDARG;
    // The exact comparison leaves VT_BYREF variants alone: VT_BYREF with VT_BSTR is 0x4008, not 8,
    // so the string it refers to is not freed.
    if (pvarg->vt == VT_BSTR)
        SysFreeString(pvarg->bstrVal);
    else if (pvarg->vt == VT_UNKNOWN && pvarg->punkVal)
        pvarg->punkVal->Release();
    // Leaves the variant empty, so clearing it a second time releases nothing.
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc)
{
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    if (pvargDest == pvargSrc)
        return S_OK;
    // The plain copy still shares the source's string or interface. The branches below give it its
    // own before the destination is touched, so running out of memory leaves the destination
    // unchanged.
    VARIANT copy = *pvargSrc;
    if (copy.vt == VT_BSTR && copy.bstrVal)
    {
        copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    }
    else if (copy.vt == VT_UNKNOWN && copy.punkVal)
    {
        // Taken before the destination is cleared, so that release cannot be the one that frees
        // the object being copied.
        copy.punkVal->AddRef();
    }
    VariantClear(pvargDest);
    *pvargDest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt)
{
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    // An equal type needs no conversion, and this also lets through types that Read refuses, such
    // as VT_NULL or VT_UNKNOWN.
    if (pvarSrc->vt == vt)
        return VariantCopy(pvargDest, pvarSrc);
    // Comes before the source is read, so an unsupported target gives DISP_E_BADVARTYPE even when
    // the source is VT_NULL.
    if (vt != VT_EMPTY && vt != VT_BOOL && vt != VT_BSTR && !IsNumeric(vt))
        return DISP_E_BADVARTYPE;
    CValue value;
    HRESULT hr = Read(*pvarSrc, value);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    VariantInit(&result);
    hr = Convert(value, wFlags, vt, result);
    if (FAILED(hr))
    {
        if (result.vt == VT_BSTR)
            SysFreeString(result.bstrVal);
        return hr;
    }
    // The old value goes only now. Read has already copied any source text into value, so the
    // destination may be the source itself.
    VariantClear(pvargDest);
    *pvargDest = result;
    return S_OK;
}
