#pragma once

// CPropEnum: a choice among the values of a range, each with a label (the first label names the
// minimum). Kept and travelling as CPropInt; its text is the value's label (the number where no
// label is given), and a text is read as a label (case-insensitive) or as a number within the
// limits. Steps as CPropInt. Ownership and threads: as CProperty.

#include "CPropInt.h"

#include <vector>

class CPropEnum : public CPropInt
{
public:
    CPropEnum(int nValue, int nMin, int nMax, std::vector<CString> labels = {})
        : CPropInt(nValue, nMin, nMax), m_labels(std::move(labels))
    {
    }

    CProperty* Clone() const override { return new CPropEnum(*this); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    // Labels are typed in full.
    BOOL IsValidChar(WCHAR) const override { return TRUE; }
    void Format(CString* pText) const override;
    BOOL Parse(LPCWSTR pszText) override;

    std::vector<CString> m_labels;
};
