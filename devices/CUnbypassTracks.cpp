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
    for (int i = m_nFirst < 0 ? 0 : m_nFirst; i <= m_nLast; ++i)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(m_pDocument->GetTrackByIndex(i, &pTrack)) || !pTrack)
            break;
        const auto it = m_pMap->find(pTrack->GetId());
        if (it == m_pMap->end())
            continue;
        for (int n : it->second)
        {
            const HRESULT hr = pTrack->BypassInstrument(n, FALSE);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}
