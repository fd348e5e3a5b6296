#pragma once

// Installed by model (CProjectFileBinding), then grooves: InstallProgramServices.

#include "CString.h"
#include "Com.h"
#include "Win32.h"

class CMidiDoc;

// What the project file's root and metrics need of the document, the transport and the groove
// clips, which live in higher layers: the counts and audio folder captured into the metrics,
// the project path handed back, and the persistent objects of the document and the transport.
// The model installs its operations when it starts; until then the counts are 0, the folder
// empty, and there is no document or transport object to save (E_UNEXPECTED).
// Threads: called on the thread that saves or loads.
struct ProjectFileHooks
{
    UINT (*pfnGetPatternCount)(CMidiDoc* pDocument);
    UINT (*pfnGetTrackCount)(CMidiDoc* pDocument);
    // The document field saved as the metrics' version-1 word.
    DWORD (*pfnGetReservedWord)(CMidiDoc* pDocument);
    // The document's audio folder (its project path).
    HRESULT (*pfnGetAudioFolder)(CMidiDoc* pDocument, CString* pFolder);
    HRESULT (*pfnSetPathName)(CMidiDoc* pDocument, LPCWSTR pszPath);
    // (borrowed) The document's chunk, class 0x6002; null when there is none.
    IPersistStreamInit* (*pfnGetDocumentPersist)(CMidiDoc* pDocument);
    // (borrowed) The transport's chunk, class 0x6018; null when there is none.
    IPersistStreamInit* (*pfnGetTransportPersist)();
    // Groove clips write and read their streams in the form numbered 1 while this is 1.
    void (*pfnSetGroovePersistMode)(int nMode);
};

// [ui] never blocks. Installs the operations; null restores the defaults; a null member keeps
// its default.
void SetProjectFileHooks(const ProjectFileHooks* pHooks);

// [any] never blocks.
const ProjectFileHooks& GetProjectFileHooks();
