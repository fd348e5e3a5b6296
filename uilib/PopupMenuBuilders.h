#pragma once

// The builders of the views' data menus: pattern files and project patterns, MIDI controllers,
// device-chain files, arpeggiator presets and the banks and patches of a soft synth. Command ids
// come from ranges the caller chooses, so that it can decode what TrackPopupMenu returns. Long
// lists break into columns so that a menu never runs off the screen; lists of more than 128
// names are grouped into submenus of about ListMenuMax names each.
// Ownership: the caller owns the menus it passes and destroys them after use; the two directory
// menus are program-wide singletons, made on first use and deleted at exit.
// Threads: [ui] only.

#include "CMenu.h"
#include "CString.h"
#include "Win32.h"

#include <vector>

class CDirectoryMenu;
class CMidiDoc;
class CTrack;

// The number of items per column: trunc(screen height x 0.8) / menu-item height.
int GetMenuItemsPerColumn();

// [ui] Appends a string item; when *pnCounter equals the items per column, the item starts a
// new column and the counter restarts at 0; then the counter is incremented. E_POINTER for a
// null counter or menu, E_FAIL when the item cannot be appended.
HRESULT AppendMenuItemWithBreak(CMenu* pMenu, UINT nId, LPCWSTR pszText, int* pnCounter);

// [ui] Appends the names with ids nIdBase + id: up to 128 one by one with column breaks; more
// are grouped into popups titled "<first> - <last>" (a ListMenuMax below 1 counts as 25, one
// above the count as the count). E_INVALIDARG when the lists differ in length; a failure while
// grouping returns its code and leaves the groups built so far in the menu.
HRESULT AppendMenuItemsGrouped(CMenu* pMenu, const std::vector<int>& ids, const std::vector<CString>& names, int nIdBase);

// [ui] Greys the menu's last item (by position) when bGray; for a submenu that came out empty.
void GrayLastMenuItem(CMenu* pMenu, bool bGray);

// The monitor rectangle of the monitor nearest to the point.
RECT GetMonitorRectAt(POINT pt);
// [ui] The menu and its submenus scroll past this height. E_FAIL when it cannot be set.
HRESULT SetMenuMaxHeight(CMenu* pMenu, int nHeight);
// [ui] SetMenuMaxHeight with the height of the monitor nearest to the point.
HRESULT LimitMenuHeightToMonitor(CMenu* pMenu, POINT pt);
// [any] may block. S_OK when the folder exists or is made, else E_UNEXPECTED.
HRESULT EnsureFolderExists(LPCWSTR pszPath);

// [ui] With disk: a popup "DISK" of the shared-pattern folder's MIDI patterns (ids
// nDiskMidiBase + index), split into "MIDI" and "Audio" (nDiskAudioBase + index) when there are
// audio patterns too; no "DISK" without MIDI patterns. Then "In use" and "Not in use" with the
// document's patterns by ascending id (ids nProjectBase + pattern id). The first failure.
HRESULT AppendPatternMenus(CMenu* pMenu, CMidiDoc* pDocument, bool bWithDisk, int nDiskMidiBase, int nDiskAudioBase,
                           int nProjectBase);

// [ui] The 128 MIDI controllers, ids nIdBase + number, with column breaks: named by the naming
// track's instrument ("<n>: <name> (Instrument)") where it names them, else by GetControllerName.
HRESULT AppendControllerMenu(CMenu* pMenu, CMidiDoc* pDocument, int nIdBase);

// [ui] may block (lists a folder). The device-chain files (arpeggiator presets) as a submenu
// appended to the menu (submenu 0 of a new menu), items numbered from nFirstId; pMenu is made as
// a popup when it has no menu yet.
// The folder of the setting is made when missing (its failure is returned); E_FAIL when no
// submenu came out. The chosen id is decoded with the singleton's GetPathForId or GetNameForId.
HRESULT AppendDeviceChainFileMenu(CMenu* pMenu, int nFirstId, BOOL bClearMaps);
HRESULT AppendArpPresetFileMenu(CMenu* pMenu, int nFirstId, BOOL bClearMaps);

// [ui] The directory-menu singletons (made on first use, and made again when their folder setting
// names another folder) and their deletion at exit. A caller that wants the folder's current
// files resets the singleton first.
CDirectoryMenu* GetDeviceChainDirMenu();
CDirectoryMenu* GetArpPresetDirMenu();
void DeleteDeviceChainDirMenu();
void DeleteArpPresetDirMenu();

// [ui] The banks and patches of the track's instrument for the channel: "None" (id 1), then per
// bank a submenu "<bank>-<name>" of its 128 patches (id bank position x 128 + patch + 2), the
// remembered patch checked. E_INVALIDARG for the null synth, E_UNEXPECTED without an instrument.
HRESULT AppendSynthPatchMenu(CMenu* pMenu, CTrack* pTrack, int nChannel);
// [ui] Applies a choice of that menu: id 1 forgets the channel's bank and patch; others send the
// bank select and program change on the channel and the instrument remembers both.
// E_INVALIDARG also for an id outside the menu.
HRESULT ApplySynthPatchMenuChoice(UINT nId, CTrack* pTrack, int nChannel);
