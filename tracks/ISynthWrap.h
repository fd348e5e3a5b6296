#pragma once

#include "Com.h"
#include "CString.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"

// ISynthWrap: a track's instrument wrapper as the track sees it. The engine's wrapper (class
// 0x6009) implements it; the track gets one by class id (CreateSynthWrap), owns it and frees it
// with Destroy. The wrapper keeps what it cannot host (a missing plug-in's class, name, output
// count and state) and writes it back unchanged.
// Threads: [ui].
struct ISynthWrap
{
    // [ui] Gives a new wrapper its class and name: S_OK; S_FALSE when a placeholder stands in for
    // a class that may not be instantiated; E_OUTOFMEMORY.
    virtual HRESULT InitClass(REFCLSID clsid, LPCWSTR pszName) = 0;
    // [ui] Deletes the wrapper.
    virtual void Destroy() = 0;

    virtual const CLSID& GetClassId() const = 0;
    virtual const GUID& GetInstanceId() const = 0;
    // [ui] The instance id the wrapper was loaded with, kept by its track for the next save.
    virtual void SetInstanceId(REFGUID instanceId) = 0;
    // The filter name, and the name shown ("(%s)" around a missing plug-in's name).
    virtual CString GetName() const = 0;
    virtual CString GetDisplayName() const = 0;
    virtual int GetOutputCount() const = 0;
    virtual BOOL IsMissing() const = 0;
    virtual BOOL IsNullSynth() const = 0;
    // [ui] The document is being detached from the engine.
    virtual void DetachFromEngine() = 0;
    // [ui] The wrapper's chunk (borrowed).
    virtual IPersistStreamInit* GetPersist() = 0;
    // [ui] A second wrapper of the same class and name with a copy of the instrument's state,
    // prepared for the buffer length (frames; -1 none). E_POINTER; E_FAIL for a ReWire device.
    virtual HRESULT Duplicate(ISynthWrap** ppOut, LONG lBufferFrames) = 0;
    // [ui] The wrapper hosts a ReWire device, and that device's panel application is open.
    virtual BOOL IsRewireDevice() const = 0;
    virtual BOOL IsRewirePanelOpen() const = 0;
    // [ui] Notes the name of a ReWire device a track already uses, so that the device this
    // wrapper opens is not one of them. E_POINTER for a null name.
    virtual HRESULT AddUsedReWireDevice(LPCWSTR pszName) = 0;

protected:
    ~ISynthWrap() = default;
};
MORVANE_DEFINE_IID(ISynthWrap, 0x5A0C3E21, 0x7F4B, 0x4C1D, 0x9E, 0x2A, 0x61, 0x3B, 0x8C, 0x47, 0xD0, 0x19);

// [ui] A new wrapper of the class, by class id through the persistence framework: the wrapper's
// InitClass result (S_FALSE for a placeholder), or REGDB_E_CLASSNOTREG when the engine's classes
// are not registered. On failure *ppOut is null.
inline HRESULT CreateSynthWrap(REFCLSID clsid, LPCWSTR pszName, ISynthWrap** ppOut)
{
    return CreatePersistObjectAs(PersistClassId::SynthWrap, ppOut,
                                 [&](ISynthWrap* pWrap) { return pWrap->InitClass(clsid, pszName); });
}
