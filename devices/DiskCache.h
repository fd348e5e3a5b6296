#pragma once

#include "Win32.h"

#include <cstdint>

struct IStreamingFile;

// The disk buffer cache: the wave-file data that the disk reader reads ahead of the play
// position, so that the render thread takes samples from memory (StreamRead) without waiting
// for the disk. One process-wide set of page-locked columns in three generations: the current
// (playing) and the filling one alternate, the third takes the window rebuilt after a locate.
// A slot records the file (its duplicated streaming handle is the key), the byte range and the
// valid bytes its column holds. Column 0 is never a cache column: in generation 0 it is the
// bounce buffer of unbuffered reads, in generation 1 a scratch buffer.
//
// Publication: the columns and slots form one layout that a resize replaces whole with one
// atomic swap; an old layout's memory is freed only once no pass (CDiskCachePass) that may have
// seen it is still running. A slot's fields are written before its key, and a lookup takes a
// slot only when its sequence word was even and unchanged around the read of its fields.
// Ownership: process-wide; freed by DiskCacheFree (the file system object's destruction).
// Threads: lookups [audio] never block and never allocate; the other operations belong to the
// disk reader's thread (or the engine thread during a prefetch or an offline render) and may
// block; resizing takes the file I/O lock.

// [engine] [disk] never blocks. The page size and alignment (set by the file system object).
void SetDiskCachePageSize(DWORD dwPageSize);
DWORD GetDiskCacheAlignment();
// [any] never blocks. The bytes of file data a column holds (C), 0 while empty.
LONG GetDiskCacheColumnSize();
// [any] never blocks. The columns per generation (N), 0 while empty.
int GetDiskCacheColumnCount();

// [engine] [disk] may block. max(n, 2) + 1 columns of DiskBufKBytes x 1024 bytes (whole
// pages): more columns of the same size keep the existing ones and their data; another size,
// or fewer columns, rebuilds every column. FALSE when a buffer cannot be had (the cache is then
// as it was).
BOOL ResizeDiskCache(int n);
// [engine] [disk] may block. Every generation gets N slots; columns first..N-1 get new
// buffers (emptied), the others keep theirs. FALSE when a buffer cannot be had.
BOOL DiskCacheAllocate(int first);
// [engine] may block. Frees every column; N = 0, C = 0.
void DiskCacheFree();
// [disk] never blocks. Empties every slot of every generation; the current generation is 0.
void DiskCacheReset();
// [disk] never blocks. The filling generation becomes the current one.
void DiskCacheFlipGeneration();
// [disk] never blocks. The buffer of a column of the locate (locate set) or the filling
// generation, after the slot is marked empty; a column outside 1..N-1 gives the bounce buffer.
void* DiskCacheGetColumn(int column, BOOL locate);
// [disk] never blocks. Records in the column's slot of the locate or filling generation that
// it holds size bytes of the file from offset. FALSE (the slot stays empty) for a column
// outside 0..N-1, an offset off the alignment, a size off the page size or above C + page.
BOOL DiskCacheFillSlot(int column, IStreamingFile* pFile, LONGLONG llOffset, LONG lSize, BOOL bComplete, BOOL locate);
// [audio] never blocks. Whether a slot holds the file's byte at llOffset (current generation
// first, then the next two): its buffer, its first byte's file offset and its valid bytes (the
// size, plus the file's block align when the slot serves one more frame past its size).
BOOL DiskCacheLookup(IStreamingFile* pFile, LONGLONG llOffset, BYTE** ppBuffer, LONGLONG* pllSlotOffset, LONG* plValid);
// [disk] never blocks. Makes the file's slot that starts exactly at llOffset and holds at least
// lSize bytes available in the given column of the locate (locate set) or the filling
// generation, copying it there from wherever it is. TRUE when it is there afterwards.
BOOL DiskCacheKeepSlot(int column, IStreamingFile* pFile, LONGLONG llOffset, LONG lSize = 0, BOOL locate = TRUE);
// [any] never blocks. A file's duplicated handle is about to be closed: every slot keyed by it
// is emptied, so a file whose handle later takes the same value finds none of the old data.
// No pass may be filling slots for that file (a pass holds the files it reads).
void DiskCacheForgetKey(HANDLE hDuplicate);
// [any] never blocks. Column 0 of generation 0 (the bounce buffer of unbuffered reads; used
// under the file I/O lock) and of generation 1 (the audio event reader's scratch buffer);
// null while the cache is empty.
void* DiskCacheGetBounceBuffer();
void* DiskCacheGetScratchBuffer();
// [any] never blocks. A count that moves whenever the bounce buffer may have been replaced (a
// resize, a free) or handed out as a column: what ReadCached left in it is kept only while the
// count stays.
uint64_t DiskCacheGetBounceUses();

// A pass over the cache: while one is alive, no memory that a lookup made inside it returned
// is freed by a resize. Render-thread readers hold one across their lookups and the use of
// what they found. [audio] never blocks, never allocates.
// [ui] [disk] may wait for running passes. Returns once every pass that began before the call
// has ended: memory unpublished before the call may then be freed (the cache's layouts, the
// audio files' resident blocks).
void DiskCacheWaitForPasses();

class CDiskCachePass
{
public:
    CDiskCachePass();
    ~CDiskCachePass();
    CDiskCachePass(const CDiskCachePass&) = delete;
    CDiskCachePass& operator=(const CDiskCachePass&) = delete;

private:
    int m_nEpoch;
};
