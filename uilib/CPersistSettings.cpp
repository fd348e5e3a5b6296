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
