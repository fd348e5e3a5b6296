#pragma once

// CMidiPortsDlg: the MIDI input ports dialog. So far it holds the rules of its active-port
// list, over the list's device ids in order: where an entry is inserted (never after the
// ReWire panel's virtual port, which stays last), which entries may be removed or moved, the
// moves themselves, whether the list differs from the open ports, and an entry's text. The
// dialog itself (its two list boxes, buttons, accelerators and OK) is still to be built on
// these.
// Ownership: none yet. Threads: [ui] never block.

#include "AfxWin.h"

#include <vector>

class CMidiPortsDlg
{
public:
    // The index an entry for nId takes when inserted at nPos (-1 or beyond the end: the end),
    // never after a last entry nVirtualId (-1: no virtual port); the id is inserted there.
    static int InsertActive(std::vector<int>& active, int nPos, int nId, int nVirtualId);
    // The entry may be removed: it exists and is not the virtual port.
    static BOOL CanRemove(const std::vector<int>& active, int nIndex, int nVirtualId);
    // The entry at nIndex moves one place up or down; the new selection, or -1 when nothing
    // moves (the first entry up, the last real entry down past the virtual port).
    static int MoveUp(std::vector<int>& active, int nIndex, int nVirtualId);
    static int MoveDown(std::vector<int>& active, int nIndex, int nVirtualId);
    // The list holds exactly the open ports in the same order: OK need not reopen anything.
    static BOOL SameAsOpen(const std::vector<int>& active, const std::vector<int>& open);
    // "Port %d (%s)" with the 1-based position and the name; "Unavailable" for a device whose
    // name cannot be read (an empty name).
    static CString FormatActiveEntry(int nPosition, const CString& strName);
};
