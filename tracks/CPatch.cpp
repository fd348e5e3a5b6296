/*
 * Saves and loads a track's device chain by passing each call on to the track itself, with
 * device-chain mode switched on around it.
 */
#include "CPatch.h"

#include "CTrack.h"

namespace
{
    const WORD kPatchClassId = 0x601F;

    // The track in device-chain mode for the length of one call.
    template <typename TCall>
    HRESULT InDeviceChainMode(CTrack* pTrack, TCall call)
    {
        // The mode is switched off after a failing call too, since the result is held in hr, so
        // the track's next save or load outside this class runs in its normal mode.
        pTrack->SetDeviceChainMode(TRUE);
        HRESULT hr = call();
        pTrack->SetDeviceChainMode(FALSE);
        return hr;
    }
}

CPatch::CPatch(CTrack* pTrack)
    : CJovPersistObject(pTrack ? pTrack->GetCurrentVersion() : 0, kPatchClassId), m_pTrack(pTrack)
{
}

HRESULT CPatch::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!m_pTrack)
        return E_UNEXPECTED;
    if (m_pTrack->IsLayer())
        return E_INVALIDARG;
    return InDeviceChainMode(m_pTrack, [&] { return m_pTrack->PersistData(dwTag, pArchive); });
}

HRESULT CPatch::EndPersist(CPersistArchive* pArchive)
{
    if (!m_pTrack)
        return E_UNEXPECTED;
    if (m_pTrack->IsLayer())
        return E_INVALIDARG;
    return InDeviceChainMode(m_pTrack, [&] { return m_pTrack->EndPersist(pArchive); });
}
