#pragma once

// What a plug-in library's entry points share: its handle and path found from an address of
// its own, and DllCanUnloadNow from its kit server and its OLE locks.
// Threads: [any].

#include "AfxModuleState.h"
#include "CKitServer.h"

#include <string>

// The module whose code or data holds the address (no load reference), null when none.
HINSTANCE PlugInModuleFromAddress(const void* pAddress);
// The module's path as GetModuleFileName gives it.
std::u16string PlugInModulePath(HINSTANCE hInstance);
// S_OK when no class object, lock or object of the server is alive and no OLE lock of the
// module is held; else S_FALSE.
HRESULT PlugInCanUnloadNow(const CKitServer& server, AFX_MODULE_STATE* pState);
// The class id in registry form: braces, upper-case hexadecimal.
std::u16string PlugInClassIdText(REFCLSID clsid);
// The module's handle kept by its kit server, asked again from an address of the module when
// the loader did not know the library yet when its constructor ran.
HINSTANCE PlugInModuleInstance(CKitServer& server, const void* pAnchor);
// Creates the object of a class and calls its IAMovieSetup Register or Unregister; a failure
// to create it is ignored.
void PlugInCallSetup(REFCLSID clsid, BOOL bRegister);
