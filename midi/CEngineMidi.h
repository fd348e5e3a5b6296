#pragma once

#include "IEngineMidi.h"
#include "IMidiRouterHost.h"
#include "CMidiSource.h"

#include <atomic>

class CMidiInputRouter;
class CMidiSource;
class CMidiSyncGen;

// CEngineMidi: the engine's MIDI objects: the remote-control input router, the MIDI input
// source with its open ports (the router its first sink) and the clock output. While it lives
// it is the host remote-control targets reach the router through.
// Ownership: the transport's; owns the three objects. Threads: [ui]; the getters [any].
class CEngineMidi : public IEngineMidi, public IMidiRouterHost
{
public:
    CEngineMidi() = default;
    ~CEngineMidi() override;
    CEngineMidi(const CEngineMidi&) = delete;
    CEngineMidi& operator=(const CEngineMidi&) = delete;

    // [ui] Makes the engine's bring-up make this object, and the parameter sets make their
    // remote-control maps (the program's start-up calls it).
    static void InstallEngineCreator();

    HRESULT Init(CTimer* pTimer) override;
    CMidiSource* GetMidiSource() override { return m_pSource.load(std::memory_order_acquire); }
    CMidiInputRouter* GetMidiInputRouter() override { return m_pRouter.load(std::memory_order_acquire); }
    CMidiSyncGen* GetMidiSyncGen() override { return m_pSyncGen.load(std::memory_order_acquire); }
    IMidiInputSource* GetMidiInput() override { return GetMidiSource(); }
    LONG DispatchReWireMessage(DWORD dwMessage, DWORD dwTime) override;
    HRESULT SetSyncDocument(CMidiDoc* pDocument) override;
    HRESULT SyncLocate() override;
    HRESULT SyncRelocate() override;
    HRESULT SyncStop() override;
    HRESULT GetSyncOutputPort(LONG* plPort) override;
    HRESULT RunSync(BOOL bRun) override;
    HRESULT ResetOutputs() override;
    IPersistStreamInit* GetSyncPersist() override;
    HRESULT Shutdown() override;

private:
    std::atomic<CMidiInputRouter*> m_pRouter{nullptr};
    std::atomic<CMidiSource*> m_pSource{nullptr};
    std::atomic<CMidiSyncGen*> m_pSyncGen{nullptr};
    BOOL m_bRouterIsSink = FALSE;
    BOOL m_bIsHost = FALSE;
    IMidiRouterHost* m_pPreviousHost = nullptr;
};
