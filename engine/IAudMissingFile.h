#pragma once

#include "Win32.h"

struct IAudDocument;

// IAudMissingFile: asks the user for an audio file a project names that is not on disk. The
// application's missing-file dialog implements it; the engine hands it out.
// Threads: [ui].
struct IAudMissingFile
{
    // pszPath (MAX_PATH characters) holds the resolved path and receives the new one; *pnChoice
    // the user's button: 0 moved or copied into the audio folder, 2 "Skip &All", 3 reference
    // the file where it is. S_OK with a new path, S_FALSE when skipped, E_FAIL when moving or
    // copying failed and the file is referenced where it is (choice 3).
    virtual HRESULT AskForMissingFile(IAudDocument* pDocument, LPWSTR pszPath, int* pnChoice, BOOL bFirst) = 0;

protected:
    ~IAudMissingFile() = default;
};

// The program's handler (null when none). Stands in for CTransport::GetMissingFileHandler
// until the engine object hands out the missing-file dialog; the application
// installs it.
inline IAudMissingFile*& MissingFileHandlerSlot()
{
    static IAudMissingFile* s_pHandler = nullptr;
    return s_pHandler;
}
inline IAudMissingFile* GetMissingFileHandler()
{
    return MissingFileHandlerSlot();
}
inline void SetMissingFileHandler(IAudMissingFile* pHandler)
{
    MissingFileHandlerSlot() = pHandler;
}
