#include "CGroovePaneGroovesParams.h"

#include "CGroovePane.h"
#include "CMidiDoc.h"

#include <new>

namespace
{
    // The description of a groove or cell parameter: only the label is its own; the value
    // runs 0..1, so any controller value is a change that triggers.
    MP_PARAMINFO MakeGrooveInfo(const CString& label)
    {
        MP_PARAMINFO info = {};
        info.mpType = MPT_FLOAT;
        info.mpdMinValue = 0.0f;
        info.mpdMaxValue = 1.0f;
        LPCWSTR psz = label;
        size_t i = 0;
        for (; psz && psz[i] && i < 31; ++i)
            info.szLabel[i] = psz[i];
        info.szLabel[i] = 0;
        return info;
    }
}

CGroovePaneGroovesParams::CGroovePaneGroovesParams(CGroovePane* pPane, CMidiDoc* pDoc) : m_pPane(pPane)
{
    SetParamSetDocument(pDoc);
    SetStructureLock(pDoc ? pDoc->GetGraphLock().GetSection() : nullptr);
}

CGroovePaneGroovesParams::~CGroovePaneGroovesParams()
{
    // The bindings leave the MIDI input before this part of the set goes: the router waits for
    // a message being handled, which could otherwise reach this set's value hook half destroyed.
    std::vector<DWORD> bound;
    if (ListBoundRemoteControls(&bound) == S_OK && !bound.empty())
        BindRemoteControls(bound, FALSE);
}

HRESULT CGroovePaneGroovesParams::LabelMissing(DWORD dwFirst, DWORD dwCount)
{
    for (DWORD i = 0; i < dwCount; ++i)
    {
        if (HasParam(dwFirst + i))
            continue;
        CString label;
        label.Format(u"Groove %d", static_cast<int>(i + 1));
        if (FAILED(AddParam(dwFirst + i, MakeGrooveInfo(label), 0.0f, FALSE)))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT CGroovePaneGroovesParams::RebuildParams()
{
    // One handle per groove: handle i is groove i.
    const int nGrooves = m_pPane ? m_pPane->GetGrooveCount(TRUE) : CGroovePane::kDefaultGrooveCount;
    DWORD dwFirst = 0;
    HRESULT hr = GetParamHandle(kOwner, GUID_NULL, static_cast<DWORD>(nGrooves), &dwFirst);
    if (FAILED(hr))
        return hr;
    return LabelMissing(dwFirst, static_cast<DWORD>(nGrooves));
}

HRESULT CGroovePaneGroovesParams::PersistParams(CPersistArchive* pArchive, WORD wVersion)
{
    if (wVersion != 0)
        return JOV_E_UNKNOWNVERSION;
    const HRESULT hr = Persist(wVersion, pArchive);
    if (pArchive && !pArchive->IsSaving())
    {
        // The groove handles read without a description get their labels; a set stored with
        // fewer handles than there are grooves gets one per groove.
        DWORD dwCount = static_cast<DWORD>(m_pPane ? m_pPane->GetGrooveCount(TRUE) : CGroovePane::kDefaultGrooveCount);
        if (const CBlock* pBlock = FindSourceBlock(CSourceId{kOwner, GUID_NULL}); pBlock && pBlock->count > dwCount)
            dwCount = pBlock->count;
        DWORD dwFirst = 0;
        if (SUCCEEDED(GetParamHandle(kOwner, GUID_NULL, dwCount, &dwFirst)))
            LabelMissing(dwFirst, dwCount);
    }
    return hr;
}

HRESULT CGroovePaneGroovesParams::FormatValue(DWORD dwHandle, float fValue, CString* pText)
{
    if (!pText)
        return E_POINTER;
    if (!HasParam(dwHandle))
        return E_INVALIDARG;
    if (!FindSourceBlock(CSourceId{kOwner, GUID_NULL}))
        return E_UNEXPECTED;
    *pText = fValue >= 0.5f ? u"On" : u"Off";
    return S_OK;
}

HRESULT CGroovePaneGroovesParams::ApplyNormalizedValue(DWORD dwHandle, double dValue)
{
    const HRESULT hr = SetParamValue(dwHandle, static_cast<float>(dValue));
    if (FAILED(hr))
        return hr;
    // Whatever the value: one click on the groove, run by the UI thread.
    if (m_pPane)
        m_pPane->PostToggleGroove(static_cast<int>(dwHandle), FALSE, FALSE);
    return S_OK;
}

CString CGroovePaneGroovesParams::GetSourceName(REFGUID source, REFGUID)
{
    return source == kOwner ? CString(u"Vuvado Viroru") : CString(u"unknown");
}

HRESULT CGroovePaneGroovesParams::GetOwnParamIdentity(DWORD dwHandle, int* pnIndex, GUID* pOwner, GUID* pParameter)
{
    if (!pOwner || !pParameter)
        return E_POINTER;
    DWORD dwIndex = 0;
    if (FAILED(GetParamIdentity(dwHandle, &dwIndex, pOwner, pParameter)) || !HasParam(dwHandle))
        return E_INVALIDARG;
    if (pnIndex)
        *pnIndex = static_cast<int>(dwIndex);
    return 1;
}
