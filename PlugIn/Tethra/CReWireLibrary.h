#pragma once

// CReWireLibrary: the ReWire mixer library bound at run time. Loading takes "ReWireDebug.dll",
// else "ReWire.dll" (module names map to files as docs/modules.md says: beside the program,
// then the loader's search), checks that the file's major version is 1 and binds the 20 entry
// points by name; the library stays loaded until Unload.
// Ownership: one per process, inside CReWireSystem. Threads: Load and Unload [ui] may block,
// under the system's open lock; the entry points are read by any thread while the system is
// open (they are set before it opens and cleared after it closes).

#include "ReWireMixer.h"
#include "Win32.h"

namespace Tethra
{
class CReWireLibrary
{
public:
    CReWireLibrary() = default;
    ~CReWireLibrary() { Unload(); }
    CReWireLibrary(const CReWireLibrary&) = delete;
    CReWireLibrary& operator=(const CReWireLibrary&) = delete;

    // [ui] may block. RWM2_OK once loaded and bound, else a RWM2_LOAD_* code (nothing stays
    // loaded then).
    int Load();
    // [ui] may block. Unloads the library; the entry points become null.
    void Unload();
    bool IsLoaded() const { return m_hModule != nullptr; }

    // The load code of a loader error.
    static int CodeOfLoadError(DWORD dwError);

#define TETHRA_ENTRY_POINT(name) name##Fn name = nullptr;
    RWM2_ENTRY_POINTS(TETHRA_ENTRY_POINT)
#undef TETHRA_ENTRY_POINT

private:
    // The major file version of a loaded module, -1 when it has no readable version record.
    static int MajorVersionOf(HMODULE hModule);

    HMODULE m_hModule = nullptr;
};
} // namespace Tethra
