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
    for (int i = m_nFirst < 0 ? 0 : m_nFirst; i <= m_nLast; ++i)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(m_pDocument->GetTrackByIndex(i, &pTrack)) || !pTrack)
            break;
        if (pTrack == m_pSparedTrack || pTrack->IsLayer() || pTrack->IsFrozen() || pTrack->IsBypassed())
            continue;
        const int nCount = pTrack->GetOutputCount();
        for (int n = 0; n < nCount; ++n)
        {
            if (pTrack->GetOutputBranch(n) == m_pSparedInstrument || pTrack->IsInstrumentBypassed(n))
                continue;
            (*m_pMap)[pTrack->GetId()].push_back(n);
            const HRESULT hr = pTrack->BypassInstrument(n, TRUE);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}
