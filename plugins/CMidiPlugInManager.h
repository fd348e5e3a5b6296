#pragma once

// CMidiPlugInManager: the Nivo MIDI effects, one per subkey of HKEY_LOCAL_MACHINE
// "Software\Quillane Music Software\MIDI Filters" named with a class id that has a user type
// name, with the description, help file and topic of its "QuillanePlugIns" entry. The exclusion
// list does not apply.
// Ownership, threads: as CPlugInManager.

#include "CPlugInManager.h"

class CMidiPlugInManager : public CPlugInManager
{
public:
    BOOL Enumerate() override;
    UINT GetMenuTitleId() override;
    BOOL BuildInsertMenu(HMENU hMenu, UINT uFirstId) override;

    static LPCWSTR GetCategoryLabel();
};

// The key of the MIDI effects under HKEY_LOCAL_MACHINE.
extern const WCHAR kMidiFiltersKey[];
