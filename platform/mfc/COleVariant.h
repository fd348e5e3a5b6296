#pragma once

// COleVariant: a VARIANT that owns what it holds (a BSTR, an interface reference) and frees
// it when cleared, assigned or destroyed. ChangeType converts in place through
// VariantChangeType and throws COleException* when the value cannot be converted
// (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, ...).
// The archive form (operator<< / operator>> on a CArchive): the type as a 16-bit word, then the
// value: VT_BOOL, VT_I2 and VT_UI2 as 16 bits, VT_UI1 and VT_I1 as one byte, VT_I4, VT_UI4,
// VT_INT, VT_UINT, VT_ERROR and VT_R4 as 32 bits, VT_I8, VT_UI8 and VT_R8 as 64 bits (all
// little-endian), VT_BSTR as a 32-bit byte count and the UTF-16 characters, VT_EMPTY and
// VT_NULL as nothing. Reading a type the form does not know, an odd byte count or a value
// cut short throws CArchiveException*; a text is read as its bytes arrive, so a count past
// the end of the file never allocates more than the file holds.
// Ownership: a value; copies are deep. Threads: [any], one thread at a time per object.

#include "OleAuto.h"
#include "CString.h"
#include "COleException.h"

class CArchive;
typedef const VARIANT* LPCVARIANT;

class COleVariant : public VARIANT
{
public:
    COleVariant() { VariantInit(this); }
    COleVariant(const VARIANT& varSrc);
    COleVariant(LPCVARIANT pSrc);
    COleVariant(const COleVariant& varSrc);
    COleVariant(COleVariant&& varSrc) noexcept;
    COleVariant(LPCTSTR lpszSrc);
    COleVariant(const CString& strSrc);
    COleVariant(BYTE nSrc);
    // vtSrc VT_I2 or VT_BOOL (nonzero becomes VARIANT_TRUE).
    COleVariant(short nSrc, VARTYPE vtSrc = VT_I2);
    // vtSrc VT_I4, VT_ERROR or VT_BOOL (nonzero becomes VARIANT_TRUE).
    COleVariant(LONG lSrc, VARTYPE vtSrc = VT_I4);
    COleVariant(float fltSrc);
    COleVariant(double dblSrc);
    ~COleVariant();

    COleVariant& operator=(const VARIANT& varSrc);
    COleVariant& operator=(const COleVariant& varSrc);
    COleVariant& operator=(COleVariant&& varSrc) noexcept;
    COleVariant& operator=(LPCTSTR lpszSrc);
    COleVariant& operator=(const CString& strSrc);
    COleVariant& operator=(BYTE nSrc);
    COleVariant& operator=(short nSrc);
    COleVariant& operator=(LONG lSrc);
    COleVariant& operator=(float fltSrc);
    COleVariant& operator=(double dblSrc);

    // Same type and value (texts compared by their characters).
    bool operator==(const VARIANT& varSrc) const;
    bool operator!=(const VARIANT& varSrc) const { return !(*this == varSrc); }

    operator LPVARIANT() { return this; }
    operator LPCVARIANT() const { return this; }

    // [any] Frees the value; the variant becomes VT_EMPTY.
    void Clear();
    // [any] This variant becomes pSrc (this one when nullptr) converted to vartype.
    // Throws COleException* when the conversion fails; the variant is then unchanged.
    void ChangeType(VARTYPE vartype, LPVARIANT pSrc = nullptr);
    // Hands the value over (this variant becomes VT_EMPTY) / takes one over (varSrc becomes
    // VT_EMPTY).
    VARIANT Detach();
    void Attach(VARIANT& varSrc);
};

// The archive form described above. Both throw CArchiveException* on a damaged or short
// form (and whatever the archive's file throws).
CArchive& operator<<(CArchive& ar, const COleVariant& varSrc);
CArchive& operator>>(CArchive& ar, COleVariant& varDest);
