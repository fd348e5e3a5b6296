#pragma once

// CMissingFileHandler: the program's missing-file handler. For an audio file a project names
// that is not on disk it first tries the file of that name next to the file located last
// (with the action used then), else asks the user (CMissingAudioDlg), and moves or copies the
// located file into the project's audio folder or has it used where it is. A move or copy
// never replaces another file: it fails with a message and the file is used where it is.
// What it remembers between questions (the path located last and its action) is process-wide;
// a new batch (the first question of a load) forgets it.
// Ownership: one per program, made by the application at start-up (installed with
// SetMissingFileHandler) and freed at exit (FreeMissingFileHandler). Threads: [ui].

#include "IAudMissingFile.h"
#include "AfxWin.h"

class CMissingFileHandler final : public IAudMissingFile
{
public:
    // [ui] may block (a dialog, a copy). See IAudMissingFile.
    HRESULT Resolve(IAudDocument* pDocument, LPWSTR pszPath, int* pnAnswer, BOOL bNewBatch) override;

    // [ui] never blocks. The program's handler, made and installed on the first call.
    static CMissingFileHandler* GetMissingFileHandler();
    // [ui] never blocks. Takes the program's handler away and frees it.
    static void FreeMissingFileHandler();

    // [ui] may block (a progress window, a message box). Moves (bMove) or copies the file into
    // the audio folder under its own name; the new path in *pNewPath. A file already there is
    // its own destination (nothing is done); another file of that name there, a source that is
    // no regular file, or a failure of the operation shows "... failed. File will be used
    // in-place." and fails.
    static HRESULT MoveOrCopyToAudioFolder(const CString& strSource, const CString& strAudioFolder, BOOL bMove,
                                           CString* pNewPath);

    // [ui] never blocks. The path located last (empty when none) and its action.
    static const CString& GetLastLocatedPath();
    static int GetLastAction();
};
