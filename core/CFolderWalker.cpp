/*
 * Hands out the record CFileFind holds, guarded by m_bHaveFound.
 */
#include "CFolderWalker.h"

int CFolderWalker::GetFindData(WIN32_FIND_DATA* pRecord) const
{
    if (!pRecord || !m_bHaveFound)
        return 0;
    *pRecord = m_foundInfo;
    return 1;
}
