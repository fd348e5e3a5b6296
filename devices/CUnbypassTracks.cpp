/*
 * Clears the bypass of the instruments noted under each track's id, walking the index range with
 * ForEachTrackOfRange.
 */
#include "CUnbypassTracks.h"

#include "CMidiDoc.h"
#include "CTrack.h"

CUnbypassTracks::CUnbypassTracks(CMidiDoc* pDocument, int nFirst, int nLast, const BypassedInstruments* pMap)
    : m_pDocument(pDocument), m_nFirst(nFirst), m_nLast(nLast), m_pMap(pMap)
{
}

HRESULT CUnbypassTracks::Apply()
{
    if (!m_pDocument || !m_pMap)
        return E_POINTER;
    return ForEachTrackOfRange(m_pDocument, m_nFirst, m_nLast, [&](CTrack* pTrack) -> HRESULT {
        const auto it = m_pMap->find(pTrack->GetId());
        // A track missing from the map had nothing noted, which is a success.
        if (it == m_pMap->end())
            return S_OK;
        for (int n : it->second)
        {
            // Instruments switched before a failure stay switched; nothing is rolled back.
            const HRESULT hr = pTrack->BypassInstrument(n, FALSE);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}
