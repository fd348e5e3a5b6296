/*
 * Gives the property types their default for having no limits and their shared, range-checked
 * conversions from a variant.
 */
#include "CProperty.h"

CProperty::~CProperty() = default;

BOOL CProperty::GetRange(CProperty** ppMin, CProperty** ppMax) const
{
    if (ppMin != nullptr)
        *ppMin = nullptr;
    if (ppMax != nullptr)
        *ppMax = nullptr;
    return FALSE;
}

LONG CProperty::VariantAsI4(COleVariant* pVar)
{
    pVar->ChangeType(VT_I4);
    return pVar->lVal;
}

double CProperty::VariantAsR8(COleVariant* pVar)
{
    pVar->ChangeType(VT_R8);
    return pVar->dblVal;
}

BOOL CProperty::SetI4Within(COleVariant* pVar, int nMin, int nMax, int* pnValue)
{
    LONG v = VariantAsI4(pVar);
    if (v < nMin || v > nMax)
        return FALSE;
    *pnValue = v;
    return TRUE;
}

BOOL CProperty::SetR8Within(COleVariant* pVar, double dMin, double dMax, double* pdValue)
{
    double v = VariantAsR8(pVar);
    // A NaN fails both comparisons, so the negated form refuses it; testing v < dMin || v > dMax
    // would accept it.
    if (!(v >= dMin && v <= dMax))
        return FALSE;
    *pdValue = v;
    return TRUE;
}
