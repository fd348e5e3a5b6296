/*
 * Passes each sub-chunk to the owning bus, with its tag turned into a version.
 */
#include "CBusChunk.h"

#include "CBus.h"

HRESULT CBusChunk::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    return m_pBus->PersistData(PersistTagVersion(dwTag), pArchive);
}
