#pragma once

// CRegistryBatch: a run of registry changes written once. While one lives anywhere in the process,
// closing a key writes nothing (the changes stay in memory, readable in this process); its end
// writes every root with changes, once. For code that makes many keys and values in one go (a
// module's registration), which would otherwise rewrite a whole store file at every key it closes.
// Another process sees the changes once the batch has ended. RegFlushKey still writes at once.
// Ownership: a scope object. Threads: [any]; the end may block (file I/O), never on the audio
// thread. Batches nest: the end of the outermost one writes.

#include "RegApi.h"

class CRegistryBatch
{
public:
    CRegistryBatch();
    ~CRegistryBatch();
    CRegistryBatch(const CRegistryBatch&) = delete;
    CRegistryBatch& operator=(const CRegistryBatch&) = delete;

    // [any] may block. Ends the batch now (once; the destructor then does nothing): the status
    // of writing the changes (ERROR_SUCCESS, ERROR_CANTWRITE or ERROR_DISK_FULL when a root could
    // not be written: its changes stay pending for the next flush). ERROR_SUCCESS for an inner
    // batch, whose changes the outer one writes.
    LSTATUS End();

private:
    bool m_bOpen = true;
};
