#pragma once

// CPropText: a free text with a maximum length in characters. Every character may be typed;
// it does not step; travels as VT_BSTR. The owner reads the text through Format.
// Ownership and threads: as CProperty.

#include "CProperty.h"

class CPropText : public CProperty
{
public:
    CPropText(LPCWSTR pszText, UINT nMaxLength) : m_strText(pszText), m_nMaxLength(nMaxLength) {}

    CProperty* Clone() const override { return new CPropText(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    BOOL CanStep() const override { return FALSE; }
    BOOL IsText() const override { return TRUE; }
    void GetVariant(COleVariant* pVar) const override;
    // Always takes the converted text.
    BOOL SetVariant(COleVariant* pVar) override;
    BOOL IsValidChar(WCHAR) const override { return TRUE; }
    void Format(CString* pText) const override { *pText = m_strText; }
    // Refused when longer than the maximum length.
    BOOL Parse(LPCWSTR pszText) override;
    void KeyStep(WCHAR) override {}

    CString m_strText;
    UINT m_nMaxLength;
};
