/*
 * Saves and loads a list of names as a count followed by each text, handling both directions in
 * one method chosen by the archive's mode.
 */
#include "CGroovePaneGrooveNames.h"

CGroovePaneGrooveNames::CGroovePaneGrooveNames() : CJovPersistObject(0, kClassId, nullptr, 0)
{
}

HRESULT CGroovePaneGrooveNames::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    // Another version is refused before the list is touched, so the names held survive that error.
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    HRESULT hr = S_OK;
    if (pArchive->IsSaving())
    {
        LONG lCount = static_cast<LONG>(size());
        hr = pArchive->Serialize(lCount);
        if (FAILED(hr))
            return hr;
        for (CString& name : *this)
        {
            hr = pArchive->SerializeString(&name);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    // From here on a failed load doesn't restore the old names: the list keeps only those read
    // before the error.
    clear();
    LONG lCount = 0;
    hr = pArchive->Serialize(lCount);
    if (FAILED(hr))
        return hr;
    // Zero is valid and leaves the list empty.
    if (lCount < 0)
        return STG_E_DOCFILECORRUPT;
    for (LONG i = 0; i < lCount; ++i)
    {
        CString name;
        hr = pArchive->SerializeString(&name);
        if (FAILED(hr))
            return hr;
        if (i < static_cast<LONG>(size()))
            (*this)[static_cast<size_t>(i)] = name;
        else
            hr = CUndoVector<CString>::Insert(static_cast<int>(size()), name);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
