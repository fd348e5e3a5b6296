/*
 * Routes a settings transfer to its saving or loading side and checks block identifiers while
 * loading.
 */
#include "CPersistSettings.h"

HRESULT CPersistSettings::Exchange(int nVersion, CPersistArchive* pArchive, int nFlags)
{
    if (pArchive == nullptr)
        return E_POINTER;
    if (pArchive->IsSaving())
        return Save(pArchive, nFlags);
    return Load(nVersion, pArchive, nFlags);
}

HRESULT CPersistSettings::Load(int, CPersistArchive*, int)
{
    return S_OK;
}

HRESULT CPersistSettings::Save(CPersistArchive*, int)
{
    return S_OK;
}

HRESULT CPersistSettings::ReadBlockId(CPersistArchive* pArchive, const GUID& id)
{
    GUID read{};
    HRESULT hr = pArchive->Serialize(read);
    if (FAILED(hr))
        return hr;
    // Stepping back over the 16 bytes lets the caller try the same position as another kind of
    // block.
    if (read != id)
    {
        pArchive->StepBack(sizeof(read));
        return E_FAIL;
    }
    return S_OK;
}
