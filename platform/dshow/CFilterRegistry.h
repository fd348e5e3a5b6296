#pragma once

// CFilterRegistry: the filter mapper's records in the registry store, one key per filter
// under HKEY_CLASSES_ROOT:
//
//   Filter\{clsid}                     @ = the filter's name (REG_SZ)
//                                      "Merit" = merit (REG_DWORD)
//                                      "Category" = "{category}" (REG_SZ; IFilterMapper2 only)
//   Filter\{clsid}\Pins\<n>            one key per pin, n = 0, 1, ... in registration order:
//                                      "Name" (REG_SZ), "Direction" (0 input, 1 output),
//                                      "IsRendered", "AllowedZero", "AllowedMany" (REG_DWORD 0/1),
//                                      "ConnectsToFilter" = "{clsid}", "ConnectsToPin" (REG_SZ;
//                                      both left out when empty)
//   Filter\{clsid}\Pins\<n>\Types\<m>  one key per media type of the pin:
//                                      "MajorType", "SubType" = "{guid}" (REG_SZ; GUID_NULL
//                                      means any)
//
// Class ids and GUIDs are in the registry text form. A key that does not read back as a
// record (a damaged merit, a pin without a direction) is skipped by Enumerate and refused by
// Read. Readers outside the mapper (the program's plug-in lists) go through
// IFilterMapper::EnumMatchingFilters, not through these keys.
// Ownership: plain records, values. Threads: [any] may block (registry I/O).

#include "StrmIf.h"

#include <string>
#include <vector>

struct CFilterPinRecord
{
    std::u16string name;
    BOOL bOutput = FALSE;
    BOOL bRendered = FALSE;
    BOOL bZero = FALSE;
    BOOL bMany = FALSE;
    CLSID clsConnectsToFilter = GUID_NULL;
    std::u16string connectsToPin;
    struct Type
    {
        GUID major;
        GUID minor;
    };
    std::vector<Type> types;
};

struct CFilterRecord
{
    CLSID clsid = GUID_NULL;
    std::u16string name;
    DWORD dwMerit = 0;
    CLSID category = GUID_NULL;  // GUID_NULL: registered through IFilterMapper
    std::vector<CFilterPinRecord> pins;
};

class CFilterRegistry
{
public:
    // Writes the record whole, replacing what was registered for its class id.
    static HRESULT Write(const CFilterRecord& record);
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the filter is not registered;
    // VFW_E_INVALID_FILE_FORMAT when its key does not read as a record.
    static HRESULT Read(REFCLSID clsid, CFilterRecord* pRecord);
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the filter is not registered.
    static HRESULT Remove(REFCLSID clsid);
    // Every readable record, in the store's order of the class-id keys.
    static HRESULT Enumerate(std::vector<CFilterRecord>* pRecords);
};
