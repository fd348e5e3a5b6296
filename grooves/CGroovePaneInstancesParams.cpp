#include "CGroovePaneInstancesParams.h"

#include "CGroovePane.h"
#include "CMidiDoc.h"
#include "CPatternInstanceGroove.h"
#include "CRenderSharedLock.h"

#include <new>

CGroovePaneInstancesParams::CGroovePaneInstancesParams(CGroovePane* pPane, CMidiDoc* pDoc)
    : CGroovePaneParamsBase(pPane, pDoc, kOwner), m_pDocument(pDoc)
{
}

CGroovePaneInstancesParams::~CGroovePaneInstancesParams()
{
    // The bindings leave the MIDI input before this part of the set goes: the router waits for
    // a message being handled, which could otherwise reach this set's value hook half destroyed.
    UnbindAll();
}

void CGroovePaneInstancesParams::ClearKeys()
{
    CRenderSharedLock lock(GetStructureLock());
    m_keys.clear();
}

HRESULT CGroovePaneInstancesParams::AppendKey(DWORD dwKey)
{
    // Under the structure lock: a remote value on the MIDI thread reads the list under it.
    CRenderSharedLock lock(GetStructureLock());
    try
    {
        m_keys.push_back(dwKey);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CGroovePaneInstancesParams::AddCellParam(DWORD dwKey, const CString& name)
{
    const DWORD dwCount = static_cast<DWORD>(GetParamCount()) + 1;
    DWORD dwFirst = 0;
    HRESULT hr = GetParamHandle(kOwner, GUID_NULL, dwCount, &dwFirst);
    if (FAILED(hr))
        return hr;
    for (DWORD i = 0; i < dwCount; ++i)
    {
        if (HasParam(dwFirst + i))
            continue;
        if (FAILED(AppendKey(dwKey)))
            return E_FAIL;
        if (FAILED(AddParam(dwFirst + i, MakeTriggerInfo(name), 0.0f, FALSE)))
        {
            CRenderSharedLock lock(GetStructureLock());
            m_keys.pop_back();
            return E_FAIL;
        }
    }
    return S_OK;
}

DWORD CGroovePaneInstancesParams::KeyOfHandle(DWORD dwHandle) const
{
    return dwHandle < m_keys.size() ? m_keys[dwHandle] : kNoKey;
}

void CGroovePaneInstancesParams::DetachCellBinding(DWORD dwKey)
{
    const int nIndex = dwKey == kNoKey ? -1 : FindParamIndex(dwKey);
    if (nIndex < 0 || !GetRCParamMap(CSourceId{kOwner, GUID_NULL}))
        return;
    RemoveRemoteControl(static_cast<DWORD>(nIndex), nullptr);
}

int CGroovePaneInstancesParams::FindParamIndex(DWORD dwKey) const
{
    if (dwKey == kNoKey)
        return -1;
    for (size_t i = 0; i < m_keys.size(); ++i)
    {
        if (m_keys[i] == dwKey)
            return static_cast<int>(i);
    }
    return -1;
}

BOOL CGroovePaneInstancesParams::HasParamInRange(const DWORD range[2]) const
{
    if (!range)
        return FALSE;
    for (DWORD i = 0; i < range[1]; ++i)
    {
        if (HasParam(range[0] + i))
            return TRUE;
    }
    return FALSE;
}

HRESULT CGroovePaneInstancesParams::PersistParams(CPersistArchive* pArchive, WORD wVersion)
{
    if (wVersion != 0)
        return JOV_E_UNKNOWNVERSION;
    const HRESULT hr = Persist(wVersion, pArchive);
    if (!pArchive || pArchive->IsSaving() || !m_pDocument)
        return hr;
    // A key whose cell is gone keeps its place (so the later handles, and the bindings stored
    // for them, stay with their cells) but loses its binding.
    for (size_t i = 0; i < m_keys.size(); ++i)
    {
        CPatternInstanceGroove* pCell = nullptr;
        CTrack* pTrack = nullptr;
        if (m_keys[i] != kNoKey
            && m_pDocument->FindGrooveInstance(static_cast<LONG>(m_keys[i]), &pCell, &pTrack) == S_OK && pCell)
            continue;
        {
            CRenderSharedLock lock(GetStructureLock());
            m_keys[i] = kNoKey;
        }
        if (GetRCParamMap(CSourceId{kOwner, GUID_NULL}))
            RemoveRemoteControl(static_cast<DWORD>(i), nullptr);
    }
    if (m_keys.empty())
        return hr;
    DWORD dwFirst = 0;
    if (FAILED(GetParamHandle(kOwner, GUID_NULL, static_cast<DWORD>(m_keys.size()), &dwFirst)))
        return hr;
    for (size_t i = 0; i < m_keys.size(); ++i)
    {
        if (m_keys[i] == kNoKey || HasParam(dwFirst + static_cast<DWORD>(i)))
            continue;
        CPatternInstanceGroove* pCell = nullptr;
        CTrack* pTrack = nullptr;
        if (m_pDocument->FindGrooveInstance(static_cast<LONG>(m_keys[i]), &pCell, &pTrack) == S_OK && pCell)
            AddParam(dwFirst + static_cast<DWORD>(i), MakeTriggerInfo(pCell->GetDisplayName()), 0.0f, FALSE);
    }
    return hr;
}

HRESULT CGroovePaneInstancesParams::ApplyNormalizedValue(DWORD dwHandle, double dValue)
{
    const HRESULT hr = SetParamValue(dwHandle, static_cast<float>(dValue));
    if (FAILED(hr))
        return hr;
    // Whatever the value: one click on the cell, run by the UI thread against the cells as they
    // are then (a cell gone meanwhile is skipped).
    const DWORD dwKey = KeyOfHandle(dwHandle);
    if (m_pPane && dwKey != kNoKey)
        m_pPane->PostTriggerCell(dwKey, FALSE, FALSE, FALSE);
    return S_OK;
}
