/*
 * Saves and loads a change through the same calls: the byte-sized locals carry the values out when
 * saving and receive them when loading.
 */
#include "CMeterKey.h"

HRESULT CMeterKey::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    signed char nBeats = static_cast<signed char>(m_nBeats);
    BYTE nBeatValue = static_cast<BYTE>(m_nBeatValue);
    signed char nKey = static_cast<signed char>(m_nKey);
    HRESULT hr = pArchive->Serialize(m_nMeasure);
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(nBeats);
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(nBeatValue);
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(nKey);
    if (FAILED(hr))
        return hr;
    // A failed load has returned above, so these three fields change only together.
    if (!pArchive->IsSaving())
    {
        m_nBeats = nBeats;
        m_nBeatValue = nBeatValue;
        m_nKey = nKey;
    }
    return S_OK;
}
