#pragma once

// OLE support of the application and of modules: OLE initialisation for the application's
// thread, and the lock that keeps a module (a plug-in) loaded while objects it made are alive.
// The lock count is one per process: a module asks AfxDllCanUnloadNow, which answers S_OK
// only when no object of any module holds the lock (never too early).
// Threads: [any] for the lock (atomic); AfxOleInit [ui].

#include "WinTypes.h"
#include "WinError.h"

// The OLE value classes: COleException, COleVariant (with its archive form), CArchive and
// COleStreamFile (an archive over a stream).
#include "COleException.h"
#include "COleVariant.h"
#include "CArchive.h"
#include "COleStreamFile.h"

// [ui] Initialises OLE on the calling thread (undone when the process ends). FALSE on failure.
BOOL AfxOleInit();
// ActiveX controls in dialogs are not offered: kept so that callers compile; does nothing.
void AfxEnableControlContainer();
// [any] never blocks.
// Also counted in the module state of the calling code's module, so that a plug-in library's
// DllCanUnloadNow sees its own objects (AfxOleGetModuleLockCount).
void AfxOleLockApp();
void AfxOleUnlockApp();
// [any] never blocks. The OLE locks taken by code of the module of a state.
LONG AfxOleGetModuleLockCount(struct AFX_MODULE_STATE* pState);
BOOL AfxOleCanExitApp();
HRESULT AfxDllCanUnloadNow();
