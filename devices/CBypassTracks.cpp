/*
 * Walks a range of tracks and switches their instruments off one by one, recording the track id
 * and output index of each. Each constructor sets one of the two spared pointers and leaves the
 * other null.
 */
#include "CBypassTracks.h"

#include "CMidiDoc.h"
#include "CTrack.h"

CBypassTracks::CBypassTracks(CMidiDoc* pDocument, int nFirst, int nLast, CTrack* pSparedTrack,
                             BypassedInstruments* pMap)
    : m_pDocument(pDocument), m_nFirst(nFirst), m_nLast(nLast), m_pSparedTrack(pSparedTrack), m_pMap(pMap)
{
}

CBypassTracks::CBypassTracks(CMidiDoc* pDocument, int nFirst, int nLast, IOutputBranch* pSparedInstrument,
                             BypassedInstruments* pMap)
    : m_pDocument(pDocument), m_nFirst(nFirst), m_nLast(nLast), m_pSparedInstrument(pSparedInstrument),
      m_pMap(pMap)
{
}

HRESULT CBypassTracks::Apply()
{
    if (!m_pDocument || !m_pMap)
        return E_POINTER;
    return ForEachTrackOfRange(m_pDocument, m_nFirst, m_nLast, [&](CTrack* pTrack) -> HRESULT {
        if (pTrack == m_pSparedTrack || pTrack->IsLayer() || pTrack->IsFrozen() || pTrack->IsBypassed())
            return S_OK;
        const int nCount = pTrack->GetOutputCount();
        for (int n = 0; n < nCount; ++n)
        {
            // When a track is spared instead, this pointer is null, so an output whose branch is
            // null is skipped too.
            if (pTrack->GetOutputBranch(n) == m_pSparedInstrument || pTrack->IsInstrumentBypassed(n))
                continue;
            (*m_pMap)[pTrack->GetId()].push_back(n);
            // The index is noted before the switch, so the map also holds one whose switch failed.
            const HRESULT hr = pTrack->BypassInstrument(n, TRUE);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}
