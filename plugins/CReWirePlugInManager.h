#pragma once

// CReWirePlugInManager: the ReWire devices the ReWire device wrapper (Tethra) can open, one
// record per device, each carrying Tethra's class id and told apart by its name; the program's
// own ReWire name is left out. Its insert menu is flat (no groups, no separator).
// Ownership, threads: as CPlugInManager.

#include "CPlugInManager.h"

class CReWirePlugInManager : public CPlugInManager
{
public:
    BOOL Enumerate() override;
    UINT GetMenuTitleId() override;
    BOOL BuildInsertMenu(HMENU hMenu, UINT uFirstId) override;

    // [ui] never blocks. The first record of the class id whose name equals pszName
    // case-insensitively: S_OK and its index; E_FAIL when none; E_UNEXPECTED for a null out.
    HRESULT FindByClsidAndName(REFCLSID clsid, LPCWSTR pszName, int* pnIndex) const;

    static CString GetCategoryLabel();
};
