#pragma once

// CProperty: a small typed value that shows itself as text, reads itself back from text the
// user typed, says which characters may be typed, steps itself with the keys "+", "-", "["
// and "]", travels as a VARIANT and knows its limits. Dialog fields, transport-bar fields and
// in-place cell editors all edit their value through one: callers create it with a value and
// limits, let the user edit, and read the value back.
// Ownership: plain values owned by their user (often dialog members); Clone and GetRange
// hand out new objects the caller deletes. Threads: [ui] (any thread for a property no
// window shares). No locks.

#include "AfxWin.h"

#include <typeinfo>

class CProperty
{
public:
    virtual ~CProperty();

    // A new object of the same class with the same value, limits and settings (the caller
    // deletes it).
    virtual CProperty* Clone() const = 0;
    // Copies value, limits and settings from a property of exactly the same class and
    // answers nonzero; any other gives 0 and changes nothing.
    virtual BOOL CopyFrom(const CProperty* pOther) = 0;
    // Nonzero when "+", "-", "[" and "]" step the value.
    virtual BOOL CanStep() const { return TRUE; }
    // Two new properties holding the lower and the upper limit (the caller deletes them) and
    // nonzero; without limits both are set to null and the result is 0.
    virtual BOOL GetRange(CProperty** ppMin, CProperty** ppMax) const;
    // Nonzero for properties holding a song time.
    virtual BOOL IsTime() const { return FALSE; }
    // Nonzero for free-text properties.
    virtual BOOL IsText() const { return FALSE; }
    // Whether a MIDI context is attached (no property of this program has one).
    virtual BOOL NeedsMidi() const { return FALSE; }
    // The value as a variant.
    virtual void GetVariant(COleVariant* pVar) const = 0;
    // Converts the variant to the type's variant type and takes the value when it passes the
    // type's checks; nonzero when taken. Throws COleException* when the variant cannot be
    // converted.
    virtual BOOL SetVariant(COleVariant* pVar) = 0;
    // Nonzero when the character may be typed into the text of this property.
    virtual BOOL IsValidChar(WCHAR ch) const = 0;
    // The value as display text.
    virtual void Format(CString* pText) const = 0;
    // Reads the value from text; nonzero when taken, else the value is unchanged.
    virtual BOOL Parse(LPCWSTR pszText) = 0;
    // Steps the value for "+", "-", "[" and "]"; any other key leaves it.
    virtual void KeyStep(WCHAR key) = 0;
    // The stored number without interpretation (the display text unless a type says more).
    virtual void FormatRaw(CString* pText) const { Format(pText); }

protected:
    // CopyFrom of the types: the whole object from another of exactly its class.
    template <class T>
    static BOOL CopySameClass(T& self, const CProperty* pOther)
    {
        const T* pSame = dynamic_cast<const T*>(pOther);
        if (pSame == nullptr || typeid(*pOther) != typeid(self))
            return FALSE;
        self = *pSame;
        return TRUE;
    }
    // The variant converted in place to VT_I4 (throws COleException* when it cannot be).
    static LONG VariantAsI4(COleVariant* pVar);
    static double VariantAsR8(COleVariant* pVar);
    // SetVariant of the 32-bit types: the variant as VT_I4, taken into *pnValue when it lies
    // within [nMin, nMax].
    static BOOL SetI4Within(COleVariant* pVar, int nMin, int nMax, int* pnValue);
    // The same for the double types: VT_R8 within [dMin, dMax] (a NaN never is).
    static BOOL SetR8Within(COleVariant* pVar, double dMin, double dMax, double* pdValue);
    // The characters of a signed decimal number: digits, "-", "+" and ".".
    static BOOL IsDecimalChar(WCHAR ch) { return (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'+' || ch == u'.'; }
};
