#pragma once

#include "Win32.h"

struct IAudDocument;

// IAudMissingFile: resolves an audio file a project names that is not on disk: by itself, next
// to the file located last, or by asking the user. The application's missing-file handler
// implements it and installs it (SetMissingFileHandler); the engine hands it out
// (CTransport::GetMissingFileHandler).
// Ownership: the application's; it stays installed until the application frees it at exit.
// Threads: [ui].
struct IAudMissingFile
{
    // [ui] may block (a dialog). pDocument (borrowed) names the project's audio folder
    // (GetAudioFolder). pszPath (MAX_PATH characters) holds the missing path and receives the
    // path to use; *pnAnswer receives 0 the file was moved or copied into the audio folder, 1
    // skip it, 2 skip it and every further missing file of the load, 3 use the file where it is,
    // 4 it was found in the folder where it was expected. bNewBatch is set for the first
    // question of a load. S_OK with a path, S_FALSE when skipped, E_FAIL when moving or copying
    // failed and the file is used where it is (answer 3).
    virtual HRESULT Resolve(IAudDocument* pDocument, LPWSTR pszPath, int* pnAnswer, BOOL bNewBatch) = 0;

protected:
    ~IAudMissingFile() = default;
};

// The program's handler (null when none is installed): the application installs its handler at
// start-up and takes it away before freeing it at exit. [ui] never blocks.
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
