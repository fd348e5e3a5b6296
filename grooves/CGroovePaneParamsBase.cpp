/*
 * Gives trigger parameters their description, value text and identity. The constructor sets
 * document and lock before a derived set registers handles; those sets then describe each handle
 * through MakeTriggerInfo. FormatValue and GetOwnParamIdentity refuse a handle until that
 * description exists.
 */
#include "CGroovePaneParamsBase.h"

#include "CMidiDoc.h"

#include <vector>

CGroovePaneParamsBase::CGroovePaneParamsBase(CGroovePane* pPane, CMidiDoc* pDoc, REFGUID owner)
    : m_pPane(pPane), m_owner(owner)
{
    SetParamSetDocument(pDoc);
    SetStructureLock(pDoc ? pDoc->GetGraphLock().GetSection() : nullptr);
}

void CGroovePaneParamsBase::UnbindAll()
{
    // Bound handles are gathered into a local list first, then released in one call.
    std::vector<DWORD> bound;
    if (ListBoundRemoteControls(&bound) == S_OK && !bound.empty())
        BindRemoteControls(bound, FALSE);
}

MP_PARAMINFO CGroovePaneParamsBase::MakeTriggerInfo(const CString& label)
{
    MP_PARAMINFO info = {};
    info.mpType = MPT_FLOAT;
    info.mpdMinValue = 0.0f;
    info.mpdMaxValue = 1.0f;
    LPCWSTR psz = label;
    size_t i = 0;
    // Stopping at 31 leaves index 31 for the terminator: a 40-character label keeps its first 31,
    // an empty one gets just the zero.
    for (; psz && psz[i] && i < 31; ++i)
        info.szLabel[i] = psz[i];
    info.szLabel[i] = 0;
    return info;
}

HRESULT CGroovePaneParamsBase::FormatValue(DWORD dwHandle, float fValue, CString* pText)
{
    if (!pText)
        return E_POINTER;
    if (!HasParam(dwHandle))
        return E_INVALIDARG;
    if (!FindSourceBlock(CSourceId{m_owner, GUID_NULL}))
        return E_UNEXPECTED;
    *pText = fValue >= 0.5f ? u"On" : u"Off";
    return S_OK;
}

CString CGroovePaneParamsBase::GetSourceName(REFGUID source, REFGUID)
{
    return source == m_owner ? CString(u"Vuvado Viroru") : CString(u"unknown");
}

HRESULT CGroovePaneParamsBase::GetOwnParamIdentity(DWORD dwHandle, int* pnIndex, GUID* pOwner, GUID* pParameter)
{
    if (!pOwner || !pParameter)
        return E_POINTER;
    DWORD dwIndex = 0;
    if (FAILED(GetParamIdentity(dwHandle, &dwIndex, pOwner, pParameter)) || !HasParam(dwHandle))
        return E_INVALIDARG;
    if (pnIndex)
        *pnIndex = static_cast<int>(dwIndex);
    // 1 passes SUCCEEDED but differs from S_OK, so callers must not compare with S_OK.
    return 1;
}
