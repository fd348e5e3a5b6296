#pragma once

// Exact reads and writes of the groove streams (clip streams, wave memory, event records): a
// read or write that moves fewer bytes than asked for is a failure, and what a stream still
// holds bounds every count read from it before anything is allocated.
// Threads: [ui] [any] may block, one stream at a time.

#include "ObjIdl.h"

// S_OK when all cb bytes were read; E_FAIL for a short read; the stream's error otherwise.
HRESULT GrooveReadExact(IStream* pStream, void* pv, ULONGLONG cb);
// S_OK when all cb bytes were written; E_FAIL for a short write; the stream's error otherwise.
HRESULT GrooveWriteExact(IStream* pStream, const void* pv, ULONGLONG cb);
// Steps over cb bytes (a seek; a stream that cannot seek is read through). E_FAIL past the end.
HRESULT GrooveSkip(IStream* pStream, ULONGLONG cb);
// The bytes between the stream's position and its end; ~0 when the stream cannot tell.
ULONGLONG GrooveBytesLeft(IStream* pStream);
