/*
 * Keeps a flags word and five texts about a document's compatibility, and saves or loads them
 * through one routine, PersistData; EndPersist then marks loaded data.
 */
#include "CDocCompatibility.h"

void CDocCompatibility::SetValues(DWORD dwFlags, LPCWSTR pszName, LPCWSTR pszVersion, LPCWSTR pszDocVersion,
                                  LPCWSTR pszFeatureVersion, LPCWSTR pszMinimumVersion)
{
    m_dwFlags = dwFlags;
    m_strName = pszName ? pszName : u"";
    m_strVersion = pszVersion ? pszVersion : u"";
    m_strDocVersion = pszDocVersion ? pszDocVersion : u"";
    m_strFeatureVersion = pszFeatureVersion ? pszFeatureVersion : u"";
    m_strMinimumVersion = pszMinimumVersion ? pszMinimumVersion : u"";
}

void CDocCompatibility::Clear()
{
    SetValues(0, nullptr, nullptr, nullptr, nullptr, nullptr);
    m_bLoaded = FALSE;
}

HRESULT CDocCompatibility::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    // Only tag version 0 is accepted; others fail before the archive is touched.
    if (PersistTagVersion(dwTag) != 0)
        return E_UNEXPECTED;
    HRESULT hr = pArchive->Serialize(m_dwFlags);
    // This order is the stored layout, so changing it would misread existing data.
    CString* texts[] = {&m_strName, &m_strVersion, &m_strDocVersion, &m_strFeatureVersion, &m_strMinimumVersion};
    for (CString* pText : texts)
    {
        if (FAILED(hr))
            break;
        hr = pArchive->SerializeString(pText);
    }
    return hr;
}

HRESULT CDocCompatibility::EndPersist(CPersistArchive* pArchive)
{
    // Saving leaves the flag as it was.
    if (pArchive && !pArchive->IsSaving())
        m_bLoaded = TRUE;
    return S_OK;
}
