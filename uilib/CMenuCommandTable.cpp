/*
 * Ids are positions: an action's id is m_nFirst plus its index in m_actions, so entries are only
 * appended, never removed singly.
 */
#include "CMenuCommandTable.h"

UINT CMenuCommandTable::Add(int nKind, int nIndex)
{
    const UINT nId = GetNextId();
    if (nId >= m_nLimit)
        return 0;
    m_actions.push_back(CAction{nKind, nIndex});
    return nId;
}

UINT CMenuCommandTable::AddBlock(int nKind, int nCount)
{
    const UINT nFirst = GetNextId();
    // Compared with the room left, because nFirst + nCount could wrap around in UINT.
    if (nCount <= 0 || nFirst >= m_nLimit || static_cast<UINT>(nCount) > m_nLimit - nFirst)
        return 0;
    for (int i = 0; i < nCount; ++i)
        m_actions.push_back(CAction{nKind, i});
    return nFirst;
}

const CMenuCommandTable::CAction* CMenuCommandTable::Find(UINT nId) const
{
    if (nId < m_nFirst || nId - m_nFirst >= m_actions.size())
        return nullptr;
    const CAction& action = m_actions[nId - m_nFirst];
    return action.nKind != 0 ? &action : nullptr;
}
