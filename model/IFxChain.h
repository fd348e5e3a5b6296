#pragma once

#include "Com.h"
#include "CString.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"

struct IBaseFilter;

// IFxChain: the audio-effect chain of an output branch as a track sees it. The engine's chain
// (class 0x6007, CFxChain) implements it; a branch owns its chain, and a track makes a loose one
// by class id (CreateFxChain) to read or write a chain that no branch of its own holds.
// Threads: [ui].
struct IFxChain
{
    // [ui] Deletes a chain made by CreateFxChain (never one that a branch owns).
    virtual void Destroy() = 0;
    // [ui] Every effect that answers IBufferFrames is told the frames per buffer (n > 0).
    virtual HRESULT SetEffectsBufferFrames(LONG lFrames) = 0;
    virtual int GetEffectCount() const = 0;
    // [ui] 1 when no effect reports unsaved state, 0 when one does.
    virtual HRESULT IsClean() = 0;
    // [ui] The chain's chunk (borrowed).
    virtual IPersistStreamInit* GetPersist() = 0;
    // [ui] Effect i in chain order: its class id and instance GUID (GUID_NULL out of range), its
    // name (empty out of range) and its plug-in filter (borrowed; null out of range or while the
    // plug-in is not created).
    virtual GUID GetEffectClsid(int nIndex) const = 0;
    virtual GUID GetEffectInstanceGuid(int nIndex) const = 0;
    virtual CString GetEffectName(int nIndex) const = 0;
    virtual IBaseFilter* GetEffectFilter(int nIndex) const = 0;

protected:
    ~IFxChain() = default;
};
MORVANE_DEFINE_IID(IFxChain, 0x5A0C3E22, 0x7F4B, 0x4C1D, 0x9E, 0x2A, 0x61, 0x3B, 0x8C, 0x47, 0xD0, 0x19);

// [ui] A new empty chain, by class id (REGDB_E_CLASSNOTREG without the engine's classes).
inline HRESULT CreateFxChain(IFxChain** ppOut)
{
    return CreatePersistObjectAs(PersistClassId::FxChain, ppOut, [](IFxChain*) { return S_OK; });
}
