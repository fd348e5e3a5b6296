#pragma once

// CSynthPlugInManager: the Orbi soft synths, one per subkey of HKEY_CLASSES_ROOT
// "NivoSoftSynths" named with a class id that has a user type name and is not excluded. A
// registration whose class lost its name is stale: its subkey is deleted at that start. Beside
// the records it keeps the non-hosted list: the synths whose own windows the program does not
// host, read from the profile section "NonHostedSynthUIs" ("Count", then "0", "1", ...).
// Ownership, threads: as CPlugInManager.

#include "CPlugInManager.h"

class CSynthPlugInManager : public CPlugInManager
{
public:
    BOOL Enumerate() override;
    UINT GetMenuTitleId() override;
    BOOL BuildInsertMenu(HMENU hMenu, UINT uFirstId) override;

    // [ui] never blocks. 1 when the class id is in the non-hosted list.
    BOOL IsNonHostedUI(REFCLSID clsid) const;
    // [ui] may block. Appends the class ids of the profile section; answers its "Count" (0
    // when the section is missing). Empty and invalid entries are passed over.
    int LoadNonHostedUIs();

    static CString GetCategoryLabel();

private:
    std::vector<CLSID> m_nonHosted;
};
