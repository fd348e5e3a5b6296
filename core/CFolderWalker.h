#pragma once

#include "Afx.h"

// CFolderWalker: a file finder that also hands out the whole directory record of the file it
// stands on, for the searches that keep and sort records (the audio-file search).
// Ownership: as CFileFind. Threads: [any] one thread at a time.
class CFolderWalker : public CFileFind
{
public:
    // Copies the current file's record into *pRecord and returns 1; 0 (and *pRecord untouched)
    // when the walk stands on no file yet or any more, or pRecord is null.
    int GetFindData(WIN32_FIND_DATA* pRecord) const;
};
