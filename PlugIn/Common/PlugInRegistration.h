#pragma once

// The self-registration the effect plug-in modules share: DllRegisterServer and
// DllUnregisterServer write and remove the class ids, the filter mapper's records and each
// filter's plug-in keys. The modules were written apart and their stored keys differ (the
// spelling of the plug-in key, wide or ANSI texts, an exclusion key); a module names its own
// form so that what it stores stays as the program and installed copies know it.
// Threads: [ui] may block (registry I/O, creates each filter once to call its setup).

#include "CFactoryTemplate.h"
#include "Win32.h"

// How a module writes its plug-in keys.
struct PlugInKeyStyle
{
    // The plug-in key under HKEY_CLASSES_ROOT, ending in a backslash; the class id in registry
    // form follows it. A key made anew is stored with this spelling.
    LPCWSTR pszPlugInsKey;
    // The key under HKEY_CURRENT_USER that keeps the filter out of the program's effect lists
    // (the class id follows it; its default value is an empty text), or null for none.
    LPCWSTR pszExcludedKey;
    // TRUE: the plug-in key and its texts go through the ANSI registry calls, in the system
    // code page; a text that cannot be converted fails the registration (E_FAIL).
    BOOL bAnsi;
    // TRUE: every class with filter setup data gets its plug-in key (its setup called when it can
    // be created), and unregistering visits every class that can be created. FALSE: both visit
    // only the classes with filter setup data that can be created.
    BOOL bEveryFilterClass;
};

// [ui] may block. Registers (bRegister) or unregisters the module's classes with its path
// (AMovieDllRegisterServer2), then, for each filter class, calls its IAMovieSetup Register or
// Unregister and writes ("Description" = the template's name, "HelpFilePath" and
// "HelpFileTopic" empty) or deletes with every subkey its plug-in key and exclusion key.
// Registering stops at the first key that cannot be written and returns its error; deleting
// a key that is not there is no failure.
HRESULT PlugInRegisterServer(BOOL bRegister, HINSTANCE hModule, const CFactoryTemplate* pTemplates, int cTemplates,
                             const PlugInKeyStyle& style);
