#pragma once

// Creating a plug-in object by class id inside the plug-in guard: the class object, then the
// instance. A library that cannot be loaded or lacks its entry point gives the COM layer's
// failure (CO_E_DLLNOTFOUND, CO_E_ERRORINDLL), a factory that throws the guard's
// (E_PLUGIN_EXCEPTION, reported once per plug-in with its module); every failure is logged with
// the class id.
// Threads: [ui] may block (loads the library).

#include "PlugInExceptionGuard.h"
#include "Unknwn.h"

// [ui] may block. (AddRef'd, caller releases) *ppv is nulled first; E_POINTER for null.
HRESULT CreatePlugInObject(REFCLSID clsid, REFIID riid, void** ppv);
