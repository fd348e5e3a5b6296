#include "CGroovePaneGroovesParams.h"

#include "CGroovePane.h"

CGroovePaneGroovesParams::CGroovePaneGroovesParams(CGroovePane* pPane, CMidiDoc* pDoc)
    : CGroovePaneParamsBase(pPane, pDoc, kOwner)
{
}

CGroovePaneGroovesParams::~CGroovePaneGroovesParams()
{
    // The bindings leave the MIDI input before this part of the set goes: the router waits for
    // a message being handled, which could otherwise reach this set's value hook half destroyed.
    UnbindAll();
}

HRESULT CGroovePaneGroovesParams::LabelMissing(DWORD dwFirst, DWORD dwCount)
{
    for (DWORD i = 0; i < dwCount; ++i)
    {
        if (HasParam(dwFirst + i))
            continue;
        CString label;
        label.Format(u"Groove %d", static_cast<int>(i + 1));
        if (FAILED(AddParam(dwFirst + i, MakeTriggerInfo(label), 0.0f, FALSE)))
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
