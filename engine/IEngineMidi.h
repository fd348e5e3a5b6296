#pragma once

#include "Win32.h"

class CMidiDoc;
class CMidiInputRouter;
class CMidiSource;
class CMidiSyncGen;
class CTimer;
struct IMidiInputSource;
struct IPersistStreamInit;

// IEngineMidi: the engine's MIDI objects (the input router, the input source and the sync
// generator) as the transport brings them up, drives and tears them down. The MIDI library,
// above the engine, implements it and installs its creator when it loads; without one the
// engine runs without MIDI input and clock output.
// Ownership: the transport's (deleted at shut-down). Threads: [ui] unless said otherwise.
class IEngineMidi
{
public:
    virtual ~IEngineMidi() = default;

    // The bring-up's MIDI steps: makes the router and the source, opens the configured input
    // ports (the source's failure is returned), registers the router as a sink and as the
    // remote-control host; makes the sync generator on the timer with the MIDI sync settings.
    virtual HRESULT Init(CTimer* pTimer) = 0;
    // [any] The objects, null before Init and after Shutdown.
    virtual CMidiSource* GetMidiSource() = 0;
    virtual CMidiInputRouter* GetMidiInputRouter() = 0;
    virtual CMidiSyncGen* GetMidiSyncGen() = 0;
    // [any] The input source as the document listens to it, null before Init and after Shutdown.
    virtual IMidiInputSource* GetMidiInput() = 0;

    // [any] A short message from the ReWire host (its time in milliseconds) handed to the
    // source as input of its virtual ReWire port: 1, or 0 when there is no such port (no
    // source, or not in ReWire panel mode).
    virtual LONG DispatchReWireMessage(DWORD dwMessage, DWORD dwTime) = 0;

    // The sync generator as the transport drives it (S_FALSE without one).
    virtual HRESULT SetSyncDocument(CMidiDoc* pDocument) = 0;
    virtual HRESULT SyncLocate() = 0;
    virtual HRESULT SyncRelocate() = 0;
    virtual HRESULT SyncStop() = 0;
    // The sync generator's output device (0xFFFF: none), and the document's switch starting
    // (TRUE) or halting it. E_UNEXPECTED without a generator.
    virtual HRESULT GetSyncOutputPort(LONG* plPort) = 0;
    virtual HRESULT RunSync(BOOL bRun) = 0;
    // Resets the sync output and reopens the input ports.
    virtual HRESULT ResetOutputs() = 0;
    // The sync generator's persisted object (null without one).
    virtual IPersistStreamInit* GetSyncPersist() = 0;

    // Unregisters the router (its failure is returned at once), then deletes the source, the
    // sync generator and the router.
    virtual HRESULT Shutdown() = 0;
};

typedef IEngineMidi* (*PFN_CREATE_ENGINE_MIDI)();
// [ui] The creator the MIDI library installs (null: none).
void SetEngineMidiCreator(PFN_CREATE_ENGINE_MIDI pfnCreate);
// [ui] A new object from the installed creator, or null.
IEngineMidi* CreateEngineMidi();
