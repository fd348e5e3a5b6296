#pragma once

// CFxInsertMenu: the insert menu of audio effects for a chain: the audio plug-in manager's popup
// of effects and, after a separator, "Instruments (As Effects)" with the soft synths; it owns a
// range of 10,000 command ids (effects from the first id, synths from first + 4999) and inserts
// the chosen plug-in into the chain host, replacing the device at the position when asked.
// Ownership: a short-lived object on the stack of a menu operation; borrows the managers.
// Threads: [ui] only.

#include "AfxWin.h"

class CChainHost;

class CFxInsertMenu
{
public:
    static constexpr UINT kRange = 10000;
    static constexpr UINT kSynthOffset = 4999;
    // The chain takes a name of at most this many characters; longer names are cut.
    static constexpr int kMaxName = 127;
    // The string of the message box when a device could not be inserted.
    static constexpr UINT kIdsErrLoadEffect = 16497;

    virtual ~CFxInsertMenu() = default;

    // Appends the effects' popup to the menu; the next free id (first + 10000).
    UINT Build(CMenu* pMenu, UINT nFirstId, POINT pt);
    // 0 when the command lies outside the range; else 1 (handled, whatever the outcome).
    int Execute(UINT nCommand, CChainHost* pHost, int nPosition, BOOL bReplace);
    // The insert itself (position -1 = the end, clamped to the chain), with the message box on
    // failure and, when replacing, the old device removed after a successful insert.
    static HRESULT InsertNamed(CChainHost* pHost, int nPosition, REFCLSID clsid, LPCWSTR pszName, BOOL bReplace);

    // [ui] The manager's popup of plug-ins with ids first + index, made in a menu of its own and
    // detached (the caller owns it), or null when the manager builds none.
    static HMENU BuildManagerPopup(class CPlugInManager* pManager, UINT nFirstId);

    UINT GetFirstId() const { return m_nFirst; }
    UINT GetLastId() const { return m_nLast; }

private:
    UINT m_nFirst = 0;
    UINT m_nLast = 0;
};
