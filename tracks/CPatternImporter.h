#pragma once

#include "CString.h"
#include "Win32.h"

#include <vector>

class CAudEvent;
class CCommand;
class CMidiDoc;
class CPattern;

// CPatternImporter: turns one file into one new pattern: a pattern file (".ptn"), a wave (a
// groove pattern when it is an ACID loop, else an audio pattern) or a Standard MIDI File (all
// its tracks in one MIDI pattern). The pattern is named after the file, made unique in the open
// document, and handed to the caller in a list; putting it into the document is the caller's
// business. A file that cannot be opened or read is reported with a message box naming it
// (FileOpenErrorText). The Standard MIDI File reader belongs to the MIDI layer above this library, which
// installs it (SetSmfReader, SetSmfPatternReader).
// Threads: [ui].
class CPatternImporter
{
public:
    // The project import's options.
    struct SmfOptions
    {
        BOOL bEmptyProject = FALSE;
        LONG lTrackPosition = -1;   // -1: not set
        LONG lStartTick = -1;       // -1: not set
    };
    typedef HRESULT (*PFN_READSMF)(CMidiDoc* pDocument, LPCWSTR pszPath, const SmfOptions& options);
    // Reads the open file into the pattern (every track of it), inside the caller's command when
    // one is given.
    typedef HRESULT (*PFN_READSMFPATTERN)(CMidiDoc* pDocument, HANDLE hFile, LPCWSTR pszPath, CPattern* pPattern,
                                          CCommand* pCommand);

    // [ui] may block. The pattern made from the file, appended to the list (owned by the caller
    // from then on). By extension, compared in lower case: ".ptn", ".wav" (a groove pattern when
    // bForceGroove or bGrooveOptions, else as the wave's "acid" chunk says), ".mid", ".midi";
    // anything else E_INVALIDARG. E_FAIL without open document; E_POINTER.
    static HRESULT ImportFile(LPCWSTR pszPath, std::vector<CPattern*>* pPatterns, CCommand* pCommand, BOOL bForceGroove,
                              BOOL bGrooveOptions);
    // [ui] The project import of a MIDI file, through the installed reader (E_NOTIMPL without).
    static HRESULT ReadSmf(CMidiDoc* pDocument, LPCWSTR pszPath, const SmfOptions& options);
    // [ui] Install the MIDI layer's readers (null: none).
    static void SetSmfReader(PFN_READSMF pfnReader);
    static void SetSmfPatternReader(PFN_READSMFPATTERN pfnReader);

    // The extension with its dot, in lower case ("" without).
    static CString GetLowerExtension(LPCWSTR pszPath);
    // The file name without folder and extension.
    static CString GetBaseName(LPCWSTR pszPath);
    // [ui] A pattern of the type under the lowest free ID. E_UNEXPECTED for a null out.
    static HRESULT CreatePatternWithFreeId(CPattern** ppPattern, LONG lType);
    // [ui] ".ptn", ".mid", ".midi": type 0; ".wav": 1 with an "acid" chunk, else 3, and its length
    // in frames. E_INVALIDARG for other extensions.
    static HRESULT GetPatternFileType(LPCWSTR pszPath, LONG* plType, LONGLONG* pllFrames);

    // [ui] may block. The patterns of a file of a type GetPatternFileType gave: types 0 to 2 as
    // ImportFile makes them (no groove forced); type 3 one empty audio pattern named after the
    // file (not made unique) whose duration is the transport's ticks for llSamples, for the
    // caller to give its audio. E_INVALIDARG for another type; E_POINTER.
    static HRESULT OpenPatternFileByType(LPCWSTR pszPath, LONG lType, LONGLONG llSamples,
                                         std::vector<CPattern*>* pPatterns, CCommand* pCommand);
    // [ui] A new audio pattern under the lowest free ID, named after the event, holding a copy
    // of it and lasting as long as it does. E_POINTER for null arguments; the copy's failure
    // (E_OUTOFMEMORY when it gave nothing).
    static HRESULT CreateAudioPatternFromEvent(CPattern** ppPattern, CAudEvent* pEvent);

    // The readers (ImportFile chooses).
    static HRESULT LoadPatternFile(LPCWSTR pszPath, std::vector<CPattern*>* pPatterns, CCommand* pCommand);
    static HRESULT ImportMidiFileAsPatterns(LPCWSTR pszPath, std::vector<CPattern*>* pPatterns, CCommand* pCommand);
    static HRESULT ImportWaveAsAudioPattern(LPCWSTR pszPath, std::vector<CPattern*>* pPatterns, CCommand* pCommand);
    static HRESULT ImportWaveAsGroovePattern(LPCWSTR pszPath, std::vector<CPattern*>* pPatterns, BOOL bGrooveOptions,
                                             CCommand* pCommand);
    // [ui] Whether the wave holds an "acid" chunk, and its length in frames.
    static HRESULT ReadWaveLoopInfo(LPCWSTR pszPath, BOOL* pbAcid, LONGLONG* pllFrames);
};
