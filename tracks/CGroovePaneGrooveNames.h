#pragma once

#include "CJovPersistObject.h"
#include "CString.h"
#include "CUndoVector.h"

// CGroovePaneGrooveNames: the names of the groove matrix's grooves (its columns), persisted as
// class 0x6028 (version 0).
// Ownership: owned by the groove matrix. Threads: [ui].
class CGroovePaneGrooveNames : public CUndoVector<CString>, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = 0x6028;

    CGroovePaneGrooveNames();
    ~CGroovePaneGrooveNames() override = default;
    CGroovePaneGrooveNames(const CGroovePaneGrooveNames&) = delete;
    CGroovePaneGrooveNames& operator=(const CGroovePaneGrooveNames&) = delete;

    // IJovPersist: the count, then each name as a text; loading empties the list first.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
};
