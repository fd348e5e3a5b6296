#pragma once

#include "Com.h"
#include "CString.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"

class CControlParamSet;
class CMidiDoc;
class CPattern;
struct IBaseFilter;
struct IFxChain;
struct IPin;

// The parameter sources of the buses' own parameters (with a null second identity).
DEFINE_GUID(GUID_AuxBusSource, 0x2A6D27E4, 0x70F5, 0x48AA, 0x9C, 0x5F, 0xC6, 0x0A, 0xB1, 0x6E, 0x25, 0x1C);
DEFINE_GUID(GUID_MainBusSource, 0x01EEA979, 0x51F5, 0x4573, 0xA9, 0x9E, 0x0A, 0x14, 0x03, 0xF5, 0x40, 0x6E);

// IBus: an aux bus (class 0x600F) or the main bus (class 0x6010) as the document sees it. The
// engine's buses implement it; the document gets one by class id (CreateBus), owns it and
// frees it with Destroy. A bus keeps its chunk, and writes back unchanged what it cannot read.
// Threads: [ui] for creation, the chunk and deletion; the render notifications on [audio],
// never blocking.
struct IBus
{
    // [ui] Binds a new bus to its document (borrowed) and container ID.
    virtual HRESULT InitBus(CMidiDoc* pDocument, short nId) = 0;
    // [ui] Deletes the bus.
    virtual void Destroy() = 0;
    virtual short GetId() const = 0;

    // [audio] never blocks. Automation at a tick and for a window, the chain-host notifications,
    // and the value for the effect chain (the main bus resets its effects with it).
    virtual HRESULT ApplyAutomation(LONG lTick) = 0;
    virtual HRESULT RenderAutomation(LONG lStart, LONG lEnd) = 0;
    virtual HRESULT OnStart(LONG lTick) = 0;
    virtual HRESULT OnStop(LONG lTick) = 0;
    virtual HRESULT OnLoop(LONG lRestart, LONG lEnd) = 0;
    virtual HRESULT NotifyChain(LONG lValue) = 0;

    // [ui] The bus's chunk (borrowed).
    virtual IPersistStreamInit* GetPersist() = 0;

    // The bus's graph segment, as the document's topology rebuild drives it ([engine] or [ui],
    // under the document's graph lock), in the rebuild's order: told that the segment is about
    // to be rebuilt; after a stop of the graph (a device, rate or buffer change, an offline
    // render) its tail filters taken out of the graph, put back and linked again (the mixer
    // stays, and with it what feeds it); connected; the recovery after a failed connect undoes
    // its part.
    virtual HRESULT PrepareRebuild() = 0;
    virtual HRESULT ResetTail() = 0;
    virtual HRESULT ConnectGraph() = 0;
    virtual HRESULT RecoverAfterFailedConnect(HRESULT hrFailure) = 0;
    // A free input pin of the bus's sum mixer (borrowed), made when all are connected.
    // E_UNEXPECTED without a mixer.
    virtual HRESULT GetMixerPin(IPin** ppPin) = 0;
    // The number of connected inputs of the bus's sum mixer.
    virtual int CountConnectedMixerInputs() = 0;
    // The bus's effects are in use (an aux bus: some unfrozen track feeds it; the main bus: always).
    virtual BOOL HasEffectsInUse() = 0;
    // [engine] After the graph restarted, an aux bus nothing feeds starts its meters over (they
    // fall to silence on the graph's clock instead of holding the last level); S_FALSE for the
    // main bus.
    virtual HRESULT StopIdleFilters() = 0;
    // The bus's effect chain and, for the rebuild's held set and the renderer, the chain's
    // buffer-matcher filter and control (borrowed; null without them).
    virtual IFxChain* GetEffectChain() = 0;
    virtual IBaseFilter* GetChainFilter() = 0;
    virtual IUnknown* GetChainBufMatcherControl() = 0;
    // What the document's edits and queries ask of a bus.
    // [ui] The bus's name, and its rename.
    virtual CString GetName() = 0;
    virtual HRESULT SetName(LPCWSTR pszName) = 0;
    // [ui] One parameter by handle: its value, its change, its label and a value's text.
    virtual HRESULT GetParamValue(DWORD dwHandle, float* pfValue) = 0;
    // [ui] The value an undo step of the handle restores: the value at the start of the
    // parameter's open edit (the value before the gesture), else its current value.
    virtual HRESULT GetParamUndoValue(DWORD dwHandle, float* pfValue) = 0;
    virtual HRESULT SetParamValue(DWORD dwHandle, float fValue) = 0;
    virtual HRESULT GetParamLabel(DWORD dwHandle, CString* pText) = 0;
    virtual HRESULT FormatParamValue(DWORD dwHandle, float fValue, CString* pText) = 0;
    // [ui] The bus's parameter set and its automation pattern (borrowed; null without them).
    virtual CControlParamSet* GetParamSet() = 0;
    virtual CPattern* GetAutomationPattern() = 0;
    // [ui] The bus's switch (its mute parameter): on or off.
    virtual BOOL IsMuted() = 0;
    virtual HRESULT SetMuted(BOOL bOn) = 0;
    // [ui] Armed for recording (the document lists an armed bus among its record targets, and
    // an arrangement recording records its automation); the live-input flag cleared.
    virtual BOOL IsArmed() = 0;
    virtual void SetArmed(BOOL bArmed) = 0;
    virtual HRESULT ClearMidiInput() = 0;
    // [ui] The bus's pattern instances (-1: all) drop their cached state.
    virtual HRESULT InvalidateInstances(short nPatternId) = 0;
    // [ui] The main bus's pattern preview player stops; an aux bus re-evaluates whether some
    // track still feeds it and flushes its mixer.
    virtual HRESULT StartPreview(short nPatternId) = 0;
    virtual HRESULT StopPreview() = 0;
    virtual HRESULT RefreshFed() = 0;

protected:
    ~IBus() = default;
};
MORVANE_DEFINE_IID(IBus, 0x5A0C3E24, 0x7F4B, 0x4C1D, 0x9E, 0x2A, 0x61, 0x3B, 0x8C, 0x47, 0xD0, 0x19);

// [ui] A new bus of the class (PersistClassId::AuxBus or MainBus), by class id
// (REGDB_E_CLASSNOTREG without the engine's classes). On failure *ppOut is null.
inline HRESULT CreateBus(WORD wClassId, CMidiDoc* pDocument, short nId, IBus** ppOut)
{
    return CreatePersistObjectAs(wClassId, ppOut, [&](IBus* pBus) { return pBus->InitBus(pDocument, nId); });
}
