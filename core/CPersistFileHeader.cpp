/*
 * Reads or writes the position for version 0 and accepts other versions untouched.
 */
#include "CPersistFileHeader.h"

HRESULT CPersistFileHeader::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return S_OK;
    return pArchive->Serialize(m_ullTocPosition);
}
