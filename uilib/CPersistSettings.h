#pragma once

// CPersistSettings: the mix-in through which a window or pane keeps its own view settings
// (splitter positions, shown controls, zoom) inside the persisted record of its owner. The
// owner, while it reads or writes its record through the persistence archive, calls Exchange
// with the version of that record; the call goes on to Load or Save of the derived class,
// which transfers its values in the same order both ways.
// Ownership: stateless; the settings live in the derived object. Threads: [ui].

#include "CPersistArchive.h"

class CPersistSettings
{
public:
    CPersistSettings() = default;
    CPersistSettings(const CPersistSettings&) = default;
    CPersistSettings& operator=(const CPersistSettings&) = default;

    // Virtual operations, in slot order.
    // Save when the archive saves, else Load with the version the owner read from its record.
    virtual HRESULT Exchange(int nVersion, CPersistArchive* pArchive, int nFlags);
    // The defaults transfer nothing and succeed. A negative result goes back to the owner,
    // which stops there.
    virtual HRESULT Load(int nVersion, CPersistArchive* pArchive, int nFlags);
    virtual HRESULT Save(CPersistArchive* pArchive, int nFlags);

protected:
    ~CPersistSettings() = default;

    // Reads a block's identifier at the archive's position: S_OK when it is the given one; a
    // block of another identifier is stepped back over, so that the stream stays where it
    // began (E_FAIL); a failed read gives its result.
    static HRESULT ReadBlockId(CPersistArchive* pArchive, const GUID& id);
};
