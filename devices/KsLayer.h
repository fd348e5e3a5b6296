#pragma once

// The kernel-streaming layer: started once per run by binding the device-setup library
// ("setupapi.dll") and the kernel-streaming user library ("ksuser.dll") at run time, it lists
// the audio filters by device-interface category, keeps each filter's viable pins and makes
// pins. Every I/O control of a property goes through KsSyncIoctl, which borrows an event from a
// pool of 16.
// Ownership: the layer owns the filter lists (and through them the filters and pins) from their
// first request to KsShutdown.
// Threads: KsInitialize, KsEnumerateAudioDevices and KsShutdown on the engine's threads;
// KsSyncIoctl on any thread (the pool's free list is guarded by its critical section).

#include "CKsFilter.h"
#include "Ks.h"
#include "SetupApi.h"

#include <vector>

typedef std::vector<CKsFilter*> CKsFilterList;

// [engine] may block. Starts the layer once (later calls answer 1 at once); 0 on a system
// without WDM audio, when a library or one of the nine functions is missing, or without the
// event pool.
BOOL KsInitialize();

// [engine] may block. Builds on the first call the render list (filters in KSCATEGORY_AUDIO and
// KSCATEGORY_RENDER) and the capture list (KSCATEGORY_AUDIO and KSCATEGORY_CAPTURE), then hands
// both out (the layer keeps them). E_FAIL when a list comes out empty, E_OUTOFMEMORY when an
// enumeration fails, E_UNEXPECTED before KsInitialize.
HRESULT KsEnumerateAudioDevices(CKsFilterList** ppRender, CKsFilterList** ppCapture);

// [engine] may block. Destroys every filter of both lists and the lists, unloads both
// libraries, closes the pool's events, and leaves the layer not started.
void KsShutdown();

// [any] may block. One I/O control, overlapped on an event of the pool: nonzero on success, a
// size query (IOCTL_KS_PROPERTY with an output of 0 bytes answered ERROR_INSUFFICIENT_BUFFER or
// ERROR_MORE_DATA) included, the byte count then holding the size needed. 0 for a null or
// invalid handle, when no pool event is free, or on any other failure (byte count 0).
BOOL KsSyncIoctl(HANDLE handle, DWORD code, LPVOID in, ULONG inSize, LPVOID out, ULONG outSize, ULONG* bytesReturned);

// [engine] never blocks. The bound KsCreatePin (null before KsInitialize).
PFN_KSCREATEPIN KsGetCreatePin();

// The pool's events, taken and given back (exposed for tests): nullptr when none is free.
HANDLE KsTakePoolEvent();
void KsReturnPoolEvent(HANDLE event);
