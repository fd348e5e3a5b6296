// The selection of the groove-matrix cells (the groove instances of the tracks' groove panes)
// and of the patterns of the pattern cache, beside the document's own selections.

#include "CMidiDoc.h"

#include "CGroovePaneList.h"
#include "CPattern.h"
#include "CPatternCache.h"
#include "CPatternInstanceGroove.h"
#include "CTrack.h"
#include "TrackInstanceWalk.h"

#include <map>

BOOL CMidiDoc::AnyGrooveInstanceSelected()
{
    return AnyTrackInstanceSelected(m_trackMap, &CTrack::GetGroovePane);
}

void CMidiDoc::SelectAllGrooveInstances(BOOL bSelected)
{
    ForEachTrackInstance(m_trackMap, &CTrack::GetGroovePane, TRUE,
                         [&](CTrack*, CPatternInstanceGroove& cell) { cell.SetSelected(bSelected); });
    ValidateActiveIds();
}

void CMidiDoc::SelectGrooveInstance(LONG lId, BOOL bSelected)
{
    SelectTrackInstance(m_trackMap, &CTrack::GetGroovePane, lId, bSelected);
    ValidateActiveIds();
}

HRESULT CMidiDoc::ToggleGrooveInstanceSelected(LONG lId, int* pnSelected)
{
    if (!pnSelected)
        return E_POINTER;
    HRESULT hr = ToggleTrackInstance(m_trackMap, &CTrack::GetGroovePane, lId, pnSelected);
    ValidateActiveIds();
    return hr;
}

HRESULT CMidiDoc::GetSelectedGrooveInstances(std::vector<CSelectedInstances>* pList)
{
    if (!pList)
        return E_POINTER;
    try
    {
        for (short nId : m_trackIds)
        {
            CTrack* pTrack = nullptr;
            if (FAILED(GetTrack(nId, &pTrack)) || !pTrack || pTrack->IsFrozen() || !pTrack->GetGroovePane())
                continue;
            CSelectedInstances entry{nId, {}};
            for (CPatternInstanceGroove& cell : *pTrack->GetGroovePane())
            {
                if (cell.IsSelected())
                    entry.instanceIds.push_back(static_cast<LONG>(cell.GetInstanceId()));
            }
            if (!entry.instanceIds.empty())
                pList->push_back(std::move(entry));
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CMidiDoc::SelectGrooveInstancesOfCell(int nGroove, BOOL bSelected)
{
    ForEachTrackInstance(m_trackMap, &CTrack::GetGroovePane, TRUE, [&](CTrack*, CPatternInstanceGroove& cell) {
        if (cell.GetSlot() == nGroove)
            cell.SetSelected(bSelected);
    });
    ValidateActiveIds();
}

BOOL CMidiDoc::IsGrooveCellSelected(int nGroove)
{
    BOOL bAny = FALSE;
    ForEachTrackInstance(m_trackMap, &CTrack::GetGroovePane, TRUE, [&](CTrack*, CPatternInstanceGroove& cell) {
        bAny = bAny || (cell.GetSlot() == nGroove && cell.IsSelected());
    });
    return bAny;
}

int CMidiDoc::CountGrooveInstances()
{
    int nCount = 0;
    for (auto& [id, pTrack] : m_trackMap)
        nCount += (pTrack && pTrack->GetGroovePane()) ? static_cast<int>(pTrack->GetGroovePane()->size()) : 0;
    return nCount;
}

HRESULT CMidiDoc::GetSelectedPatternIds(std::vector<short>* pIds)
{
    if (!pIds)
        return E_POINTER;
    try
    {
        for (short nId : m_patternIds)
        {
            CPattern* pPattern = nullptr;
            if (SUCCEEDED(GetPattern(nId, &pPattern)) && pPattern && pPattern->IsSelected())
                pIds->push_back(nId);
        }
        std::map<short, CPattern*> cached;
        if (CPatternCache* pCache = CPatternCache::GetInstance(); pCache && SUCCEEDED(pCache->CollectAll(&cached)))
        {
            for (auto& [id, pPattern] : cached)
            {
                if (pPattern && pPattern->IsSelected())
                    pIds->push_back(id);
            }
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CMidiDoc::SelectAllCachedPatterns(BOOL bSelected)
{
    CPatternCache* pCache = CPatternCache::GetInstance();
    std::map<short, CPattern*> cached;
    HRESULT hr = pCache ? pCache->CollectAll(&cached) : S_FALSE;
    if (FAILED(hr))
        return hr;
    for (auto& [id, pPattern] : cached)
    {
        if (pPattern)
            pPattern->SetSelected(bSelected);
    }
    ValidateActiveIds();
    return S_OK;
}

HRESULT CMidiDoc::ToggleCachedPatternSelection(short nId)
{
    CPatternCache* pCache = CPatternCache::GetInstance();
    HRESULT hr = pCache ? pCache->ToggleSelected(nId) : E_INVALIDARG;
    if (FAILED(hr))
        return hr;
    ValidateActiveIds();
    return hr;
}
