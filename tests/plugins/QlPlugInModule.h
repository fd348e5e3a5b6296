#pragma once

// The four entry points of a test plug-in library whose classes QlPlugIn's table serves, written
// once in QlPlugInModule.cpp (compiled into each such library; the library defines g_module):
// DllGetClassObject asks the library's own class objects first, then QlPlugIn's table;
// DllCanUnloadNow keeps the library loaded for the process's life (its factories stay in
// QlPlugIn's table); DllRegisterServer registers QlPlugIn's table, each own class as a MIDI
// effect, then what the library adds; DllUnregisterServer takes them away in the reverse order.

#include "TestModuleSupport.h"

#include <span>

namespace mvtest
{
// A class the library serves with a class object of its own, registered as a MIDI effect.
struct COwnClass
{
    const CLSID* pClsid;
    IClassFactory* pFactory;   // lives as long as the library
    LPCWSTR pszEffectName;
};

// What a library gives its entry points.
struct CQlPlugInModule
{
    std::span<const COwnClass> ownClasses;
    // More class objects of its own (CLASS_E_CLASSNOTAVAILABLE for the others); may be null.
    HRESULT (*pGetClassObject)(REFCLSID rclsid, REFIID riid, void** ppv) = nullptr;
    // What it registers after QlPlugIn's table and its MIDI effects, and takes away before them;
    // may be null.
    HRESULT (*pRegisterMore)() = nullptr;
    HRESULT (*pUnregisterMore)() = nullptr;
};

// Defined by the library, constant-initialised.
extern const CQlPlugInModule g_module __attribute__((visibility("hidden")));
} // namespace mvtest
