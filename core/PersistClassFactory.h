#pragma once

#include "Win32.h"

// The persistent classes that a higher library builds for a lower one. A lower library that
// holds and saves objects of a higher one (the model holds the engine's instrument wrappers,
// output branches, effect chains and buses) asks for a new object by its class id and gets the
// small interface it declares itself; the higher library registers a creator for each of its
// classes at start-up. So the model never links the engine.
// Threads: registration on [ui] at start-up (or by a test); creation on [ui]. The table is a
// fixed array of atomic entries: no lock, no allocation.

// Makes a new object of the class answering riid (the object's own interface id); the caller
// owns it. E_POINTER, E_NOINTERFACE, E_OUTOFMEMORY.
typedef HRESULT (*PFN_CREATE_PERSIST_OBJECT)(REFIID riid, void** ppv);

// [ui] never blocks. Registers (or with null removes) the creator of a class id in 0x6000 to
// 0x603F; E_INVALIDARG for any other id.
HRESULT RegisterPersistClass(WORD wClassId, PFN_CREATE_PERSIST_OBJECT pfnCreate);

// [ui] A new object of the class: the creator's answer, or REGDB_E_CLASSNOTREG when no creator
// is registered (E_INVALIDARG for an id outside the table, E_POINTER for a null out).
HRESULT CreatePersistObject(WORD wClassId, REFIID riid, void** ppv);

// [ui] A new object of the class as its interface I, given its first values by fnInit(object):
// the result of fnInit (the object is destroyed when it fails), or the creation's failure. On
// failure *ppOut is null. I has Destroy().
template <typename I, typename TInit>
HRESULT CreatePersistObjectAs(WORD wClassId, I** ppOut, TInit fnInit)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    void* pv = nullptr;
    HRESULT hr = CreatePersistObject(wClassId, __uuidof(I), &pv);
    if (FAILED(hr))
        return hr;
    I* pObject = static_cast<I*>(pv);
    hr = fnInit(pObject);
    if (FAILED(hr))
    {
        pObject->Destroy();
        return hr;
    }
    *ppOut = pObject;
    return hr;
}
