#pragma once

// CMenuCommandTable: the command ids of one popup menu, handed out densely from a first id and
// each mapped to its action (a kind and an index), so that blocks of any length never run into
// each other: a block of items (outputs, ports, instruments, device-chain files) takes the ids
// after the block before it, however long that was. Ids stop below a limit (where the menu
// resource's own fixed ids start); an item that no longer fits gets no id (0) and is left out.
// Ownership: a value owned by the menu's window, rebuilt each time the menu opens.
// Threads: [ui] only.

#include "Win32.h"

#include <vector>

class CMenuCommandTable
{
public:
    struct CAction
    {
        int nKind = 0;   // the owner's kinds; 0 is no action
        int nIndex = 0;  // the item's index within its kind (an output, a port x 17 + choice, ...)
    };

    CMenuCommandTable(UINT nFirstId, UINT nLimitId) : m_nFirst(nFirstId), m_nLimit(nLimitId) {}

    // [ui] Forgets every id.
    void Reset() { m_actions.clear(); }
    // [ui] The next id for the action, or 0 when the table is full.
    UINT Add(int nKind, int nIndex);
    // [ui] nCount consecutive ids for the kind (indexes 0 .. nCount - 1), for builders that
    // number their items from a first id; the first id, or 0 (nothing taken) when they do not
    // all fit or nCount is not positive.
    UINT AddBlock(int nKind, int nCount);
    // [ui] The action of an id; null for an id the table did not hand out.
    const CAction* Find(UINT nId) const;
    // [ui] The id the next Add would take (the first free one).
    UINT GetNextId() const { return m_nFirst + static_cast<UINT>(m_actions.size()); }
    UINT GetFirstId() const { return m_nFirst; }
    UINT GetLimitId() const { return m_nLimit; }

private:
    UINT m_nFirst;
    UINT m_nLimit;
    std::vector<CAction> m_actions;  // id m_nFirst + i has action i
};
