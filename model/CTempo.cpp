/*
 * Passes the two stored fields through the archive; the order of the calls is the stored layout.
 */
#include "CTempo.h"

HRESULT CTempo::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    HRESULT hr = pArchive->Serialize(m_nTempo);
    if (FAILED(hr))
        return hr;
    return pArchive->Serialize(m_nTick);
}
