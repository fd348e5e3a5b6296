#pragma once

// The instrument menus of the track column (the strip menu's "Insert Instrument" and "Replace
// Instrument", the track view's empty-area menu): the plug-in managers' popups and the
// device-chain files, each block numbered from a menu's dense table of command ids.
// Threads: [ui] only.

#include "AfxWin.h"
#include "CMenuCommandTable.h"

class CMidiDoc;
class CPlugInManager;

// The strings of the "Insert Instrument" popup and of the device-chain files' popup within it.
constexpr UINT kIdsInsertInstrument = 16737;
constexpr UINT kIdsInsertFromChain = 16870;

// The largest command id in a menu and its submenus (0 for none).
UINT MaxCommandId(CMenu* pMenu);
// The popup of a plug-in manager's records, numbered from the table's next id (the kind's block
// taken, record k at index k); null when the manager has no records or popup, or the ids do not
// fit (nothing taken then).
HMENU BuildManagerPopup(CPlugInManager* pManager, CMenuCommandTable* pTable, int nKind);
// The ReWire devices' popup as BuildManagerPopup makes it, the devices the project uses greyed.
HMENU BuildReWirePopup(CMidiDoc* pModel, CMenuCommandTable* pTable, int nKind);
// An instrument popup: the soft synths, after a separator "ReWire Devices", and the device-chain
// files' popup (titled nChainTitle, greyed when empty or when the folder cannot be listed) as its
// first item followed by a separator. Without soft synths or ReWire devices it holds what there
// is, so the menu it goes into still opens. Null only when no popup can be made.
HMENU BuildInstrumentPopup(CMidiDoc* pModel, CMenuCommandTable* pTable, int nSynthKind, int nReWireKind, int nChainKind,
                           UINT nChainTitle, BOOL bClearChainMaps);
