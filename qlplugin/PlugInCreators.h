#pragma once

// The creator of each kind: the wrapper made from the factory in a slot of the kind's table,
// as the kit's creation function hands it out (no reference held, its non-delegating unknown).
// An empty slot sets E_UNEXPECTED, a failed allocation E_OUTOFMEMORY, a construction failure
// its own code; each returns null then.
// Threads: [ui][engine], where the host creates its filters and pages.

#include "CUnknown.h"

CUnknown* CreateInPlaceFilter(int nSlot, LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateBufToBufFilter(int nSlot, LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateAsyncFilter(int nSlot, LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreatePlugInPropertyPage(int nSlot, LPUNKNOWN pUnk, HRESULT* phr);
