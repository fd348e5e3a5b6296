#pragma once

#include "Win32.h"

#include <new>

// The creator of an engine class T registered for its class id: a new T answering only the
// interface I it implements for the model (E_NOINTERFACE for any other), owned by the caller.
template <typename T, typename I>
HRESULT CreateEngineObject(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, __uuidof(I)))
        return E_NOINTERFACE;
    T* pObject = new (std::nothrow) T();
    if (!pObject)
        return E_OUTOFMEMORY;
    *ppv = static_cast<I*>(pObject);
    return S_OK;
}

// [ui] never blocks. Registers the engine's classes that the model holds and saves (instrument
// wrapper, output branch, effect chain, aux bus, main bus) with the persistence framework, so
// that the model makes them by class id. The application's start-up calls it once, before any
// document exists; test programs of the model do the same. Installs the wrappers' list of
// missing plug-ins for the document (SetMissingPlugIns) and the tracks' meters
// (InstallTrackMeters). S_OK.
HRESULT RegisterEngineClasses();
