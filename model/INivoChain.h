#pragma once

#include "Com.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"

class CNivoDataQueue;
class CNivoEventQueue;
class CTrack;
struct IBaseFilter;
struct IPersistStreamInit;

// INivoChain: a track's MIDI-effect chain as the track sees it: the ordered MIDI-effect plug-ins
// its events pass through on their way to the instrument. The plug-in library's chain (class
// 0x6019, CNivoChain) implements it and registers its creator, so a track makes its chain by
// class id and never links the plug-ins; without that library a track has no chain and its
// events pass unchanged.
// Ownership: the track owns its chain (Destroy). Threads: as each operation says; the passes
// never block and never free anything.
struct INivoChain
{
    // [ui] Destroys the chain's plug-ins, then the chain.
    virtual void Destroy() = 0;
    // [ui] The owning track (borrowed), given once after creation.
    virtual void SetTrack(CTrack* pTrack) = 0;
    // [ui] The chain's chunk (borrowed).
    virtual IPersistStreamInit* GetPersist() = 0;
    // [ui] The number of plug-ins.
    virtual int GetPlugInCount() const = 0;
    // [ui] The engine goes: every plug-in is disconnected from the engine's MIDI-effect host
    // site (each wrapper's Shutdown); the plug-ins and their state stay.
    virtual void DetachFromEngine() = 0;

    // [audio] never blocks. The window's events from *ppIn through every plug-in in chain order
    // into *ppOut (ticks lFirst..lLast, both included); the holders are swapped between stages,
    // so on success *ppOut holds the result and *ppIn an emptied queue. The first plug-in
    // failure is returned at once.
    virtual HRESULT ProcessEvents(LONG lFirst, LONG lLast, CNivoEventQueue** ppIn, CNivoEventQueue** ppOut) = 0;
    // [MIDI input or timer thread] never blocks. The same walk for live data records.
    virtual HRESULT ProcessInput(CNivoDataQueue** ppIn, CNivoDataQueue** ppOut) = 0;
    // [audio] never blocks. Every plug-in's start, loop or stop into the one queue, in chain
    // order; the first failure ends the walk.
    virtual HRESULT StartPlugIns(LONG lTick, CNivoEventQueue* pQueue) = 0;
    virtual HRESULT LoopPlugIns(LONG lRestart, LONG lStop, CNivoEventQueue* pQueue) = 0;
    virtual HRESULT StopPlugIns(LONG lTick, CNivoEventQueue* pQueue) = 0;

    // [any] never blocks. The number of step-sequencer plug-ins (those that take input pulses);
    // E_UNEXPECTED when a plug-in on the way was not created.
    virtual HRESULT CountPlugInsWithInterface() = 0;
    // [ui] The track's instrument filter (or null), its id and the song's swing (0 to 1) to every
    // step-sequencer plug-in.
    virtual HRESULT ForwardToExtendedPlugIns(IBaseFilter* pSynthFilter) = 0;
    virtual HRESULT SetTrackIdOnExtendedPlugIns(SHORT nTrackId) = 0;
    virtual HRESULT SetDocumentAmount(float fSwing) = 0;

protected:
    ~INivoChain() = default;
};
MORVANE_DEFINE_IID(INivoChain, 0x6F0B2D41, 0x8C3E, 0x4A57, 0xB1, 0x9D, 0x2E, 0x74, 0x05, 0xC6, 0x3A, 0x18);

// [ui] A new empty chain of the track, by class id: REGDB_E_CLASSNOTREG while the plug-in library
// has not registered its classes.
inline HRESULT CreateNivoChain(CTrack* pTrack, INivoChain** ppOut)
{
    return CreatePersistObjectAs(PersistClassId::NivoChain, ppOut, [pTrack](INivoChain* pChain) {
        pChain->SetTrack(pTrack);
        return S_OK;
    });
}
