/*
 * Carries dragged patterns through a shared payload instead of through the clipboard data itself.
 * The source sets its ID and words before Offer, which copies them into the payload with the
 * items; the receiver calls ReadFrom, which fills m_items. Offer does not touch m_items, so the ID
 * and time queries find nothing until ReadFrom has run.
 */
#include "CPatternDataSource.h"

#include "CPatternDragData.h"
#include "ClipboardApi.h"
#include "Memory.h"

#include <algorithm>

CLIPFORMAT GetPatternClipboardFormat()
{
    static const CLIPFORMAT s_cf = static_cast<CLIPFORMAT>(RegisterClipboardFormat(u"PatternDataSource"));
    return s_cf;
}

HRESULT CPatternDataSource::Offer(CPatternDragData* pPayload, const std::vector<CPatternDragDrop>& items, void* pOwner)
{
    if (!pPayload)
        return E_POINTER;
    pPayload->Clear();
    HRESULT hr = pPayload->Assign(items);
    if (FAILED(hr))
        return hr;
    pPayload->SetOwner(pOwner);
    pPayload->SetSourceId(m_lSourceId);
    pPayload->SetWord2(m_dwWord2);
    pPayload->SetWord3(m_dwWord3);
    // The marker: one zero byte.
    HGLOBAL hMarker = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1);
    if (!hMarker)
        return E_OUTOFMEMORY;
    CacheGlobalData(GetPatternClipboardFormat(), hMarker);
    return S_OK;
}

HRESULT CPatternDataSource::ReadFrom(const CPatternDragData* pPayload)
{
    if (!pPayload)
        return E_POINTER;
    // These values are taken over even if copying the entries then fails.
    m_lSourceId = pPayload->GetSourceId();
    m_dwWord2 = pPayload->GetWord2();
    m_dwWord3 = pPayload->GetWord3();
    return pPayload->CopyEntriesTo(&m_items);
}

void CPatternDataSource::GetPatternIds(std::vector<short>* pIds) const
{
    if (!pIds)
        return;
    for (const CPatternDragDrop& item : m_items)
        pIds->push_back(item.GetPatternId());
}

void CPatternDataSource::GetTimeRange(LONG* plFirst, LONG* plLast) const
{
    LONG lFirst = -1;
    LONG lLast = -1;
    for (const CPatternDragDrop& item : m_items)
    {
        const LONG t = item.GetTime();
        if (t == -1)
            continue;
        // -1 also marks that no time has been seen yet. Times 480, -1 and 120 give 480 to 480, no
        // change, then 120 to 480.
        lFirst = lFirst == -1 ? t : std::min(lFirst, t);
        lLast = lLast == -1 ? t : std::max(lLast, t);
    }
    if (plFirst)
        *plFirst = lFirst;
    if (plLast)
        *plLast = lLast;
}
