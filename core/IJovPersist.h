#pragma once

#include "Win32.h"

class CPersistArchive;

// Result of a PersistData implementation given a version it does not know.
#define JOV_E_UNKNOWNVERSION MORVANE_HR(0x8CA20007)

// A tag names one version of one persistent class: (class id << 16) | version.
inline DWORD MakePersistTag(WORD wClassId, WORD wVersion)
{
    return (static_cast<DWORD>(wClassId) << 16) | wVersion;
}
inline WORD PersistTagClassId(DWORD dwTag) { return static_cast<WORD>(dwTag >> 16); }
inline WORD PersistTagVersion(DWORD dwTag) { return static_cast<WORD>(dwTag & 0xFFFF); }

// IJovPersist: the callback interface of every persistent class (no IUnknown).
// Threads: whichever thread saves or loads the object, under the object's lock when it has one.
struct IJovPersist
{
    // Called before the object is saved or loaded as a nested object through an archive.
    virtual HRESULT BeginPersist(CPersistArchive* pArchive)
    {
        UNREFERENCED_PARAMETER(pArchive);
        return S_OK;
    }

    // Called after the nested object was saved or loaded successfully: checks and fix-ups.
    virtual HRESULT EndPersist(CPersistArchive* pArchive)
    {
        UNREFERENCED_PARAMETER(pArchive);
        return S_OK;
    }

    // Writes or reads the data of the version named by the tag, in the archive's direction.
    // Reads exactly what its counterpart wrote; JOV_E_UNKNOWNVERSION for an unknown version.
    virtual HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) = 0;

protected:
    virtual ~IJovPersist() = default;
};
