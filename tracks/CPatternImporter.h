#pragma once

#include "Win32.h"

#include <vector>

class CMidiDoc;
class CPattern;

// CPatternImporter: makes patterns from pattern files (".ptn"), wave loops and Standard MIDI
// Files. Stand-in: the importer is not built yet (waits for the clipboard, side files and
// import, issue 11): every import answers E_NOTIMPL. The Standard MIDI File reader belongs to
// the MIDI layer above this library, which installs it (SetSmfReader); until then E_NOTIMPL.
// Threads: [ui].
class CPatternImporter
{
public:
    // The reader's options.
    struct SmfOptions
    {
        BOOL bEmptyProject = FALSE;
        LONG lTrackPosition = -1;   // -1: not set
        LONG lStartTick = -1;       // -1: not set
    };
    typedef HRESULT (*PFN_READSMF)(CMidiDoc* pDocument, LPCWSTR pszPath, const SmfOptions& options);

    // [ui] The patterns made from the file (owned by the caller from now on).
    static HRESULT ImportFile(LPCWSTR pszPath, LONG lOption1, LONG lOption2, std::vector<CPattern*>* pPatterns);
    // [ui] Runs the installed Standard MIDI File reader.
    static HRESULT ReadSmf(CMidiDoc* pDocument, LPCWSTR pszPath, const SmfOptions& options);
    // [ui] Installs the reader (null: none).
    static void SetSmfReader(PFN_READSMF pfnReader);
};
