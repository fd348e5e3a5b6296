#pragma once

#include "CCritSecLock.h"
#include "CVirtualPages.h"

// The process-wide objects every wave file shares:
// - the open lock, held for the whole of a wave file's Open and of the file system's open;
// - the file I/O lock, held by every positioned read of a wave file and by the disk cache
//   while it changes its columns;
// - the flush lock, which guards the set of files whose buffer halves the disk reader writes;
// - the shared header buffer, 4 pages in which headers are built (first page) and read back.
// The locks are re-entrant critical sections that the render thread never takes.
// Threads: [any]; the accessors never block.

CRITICAL_SECTION* GetWaveOpenLock();
CRITICAL_SECTION* GetFileIoLock();
CRITICAL_SECTION* GetFlushLock();

// [engine] may block. Creates the shared header buffer (engine start-up); FALSE without
// memory. The buffer is made on first need too (the engine does not create it yet).
BOOL CreateWaveHeaderBuffer();
// [engine] may block. Frees it (engine shut-down).
void FreeWaveHeaderBuffer();
// [any] may block (first use). The shared header buffer, or null without memory.
CVirtualPages* GetWaveHeaderBuffer();
