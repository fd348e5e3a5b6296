/*
 * Builds and tears down the engine's MIDI objects, and forwards clock and ReWire calls to them.
 * Init creates the router, the source and the clock generator in that order; Shutdown detaches and
 * deletes the source first, so nothing feeds the router while it is deleted. The forwarding
 * methods fetch their object through the getters on each call, so before Init or after Shutdown
 * they answer S_FALSE, E_UNEXPECTED, null or 0. m_bRouterIsSink and m_bIsHost record how far Init
 * got, which lets Shutdown undo a partial start.
 */
#include "CEngineMidi.h"

#include "CAppConfig.h"
#include "CMidiInputRouter.h"
#include "CMidiSource.h"
#include "CMidiSyncGen.h"
#include "CRCParamMap.h"

#include <new>

namespace
{
    IEngineMidi* MakeEngineMidi()
    {
        return new (std::nothrow) CEngineMidi();
    }
}

void CEngineMidi::InstallEngineCreator()
{
    SetEngineMidiCreator(&MakeEngineMidi);
    CRCParamMap::InstallFactory();
}

CEngineMidi::~CEngineMidi()
{
    Shutdown();
}

HRESULT CEngineMidi::Init(CTimer* pTimer)
{
    // The router, then the source with its ports; the router sees every message first.
    CMidiInputRouter* pRouter = new (std::nothrow) CMidiInputRouter();
    if (!pRouter)
        return E_OUTOFMEMORY;
    // Stored before this object becomes the host, so a target that asks the host for the router
    // finds it.
    m_pRouter.store(pRouter, std::memory_order_release);
    m_pPreviousHost = SetRemoteControlHost(this);
    m_bIsHost = TRUE;
    CMidiSource* pSource = new (std::nothrow) CMidiSource();
    // A failure from here on leaves the objects already made in their members; Shutdown, which the
    // destructor also calls, releases them.
    if (!pSource)
        return E_OUTOFMEMORY;
    m_pSource.store(pSource, std::memory_order_release);
    HRESULT hr = pSource->Initialize();
    if (FAILED(hr))
        return hr;
    hr = pSource->AddSink(pRouter);
    if (FAILED(hr))
        return hr;
    m_bRouterIsSink = TRUE;

    // The clock output with the settings.
    CMidiSyncGen* pSyncGen = new (std::nothrow) CMidiSyncGen(pTimer);
    if (!pSyncGen)
        return E_OUTOFMEMORY;
    m_pSyncGen.store(pSyncGen, std::memory_order_release);
    CAppConfig* pConfig = GetAppConfig();
    // Without a configuration the generator keeps the settings it was constructed with, and Init
    // still succeeds.
    if (!pConfig)
        return S_OK;
    pSyncGen->SetOutputPort(pConfig->GetMidiSyncOutputPort());
    hr = pSyncGen->SetStartNeverContinue(pConfig->GetSendMidiStartNeverContinue() ? TRUE : FALSE);
    if (SUCCEEDED(hr))
        hr = pSyncGen->SetSendSongPosition(pConfig->GetSendMidiSPP() ? TRUE : FALSE);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CEngineMidi::SetSyncDocument(CMidiDoc* pDocument)
{
    CMidiSyncGen* pSyncGen = GetMidiSyncGen();
    return pSyncGen ? pSyncGen->SetDocument(pDocument) : S_FALSE;
}

HRESULT CEngineMidi::GetSyncOutputPort(LONG* plPort)
{
    if (!plPort)
        return E_POINTER;
    CMidiSyncGen* pSyncGen = GetMidiSyncGen();
    if (!pSyncGen)
        return E_UNEXPECTED;
    *plPort = pSyncGen->GetOutputPort();
    return S_OK;
}

// Asking for the state the generator is already in answers S_OK without a second Start or Halt.
HRESULT CEngineMidi::RunSync(BOOL bRun)
{
    CMidiSyncGen* pSyncGen = GetMidiSyncGen();
    if (!pSyncGen)
        return E_UNEXPECTED;
    // The generator may already run: the document's attachment starts it when the switch is on.
    if (bRun)
        return pSyncGen->IsRunning() ? S_OK : pSyncGen->Start();
    return pSyncGen->IsRunning() ? pSyncGen->Halt() : S_OK;
}

HRESULT CEngineMidi::SyncLocate()
{
    CMidiSyncGen* pSyncGen = GetMidiSyncGen();
    return pSyncGen ? pSyncGen->Locate() : S_FALSE;
}

HRESULT CEngineMidi::SyncRelocate()
{
    CMidiSyncGen* pSyncGen = GetMidiSyncGen();
    return pSyncGen ? pSyncGen->Relocate() : S_FALSE;
}

HRESULT CEngineMidi::SyncStop()
{
    CMidiSyncGen* pSyncGen = GetMidiSyncGen();
    return pSyncGen ? pSyncGen->Stop() : S_FALSE;
}

HRESULT CEngineMidi::ResetOutputs()
{
    HRESULT hr = S_FALSE;
    if (CMidiSyncGen* pSyncGen = GetMidiSyncGen())
        hr = pSyncGen->Reset();
    if (CMidiSource* pSource = GetMidiSource())
    {
        HRESULT hrPorts = pSource->ReopenPorts();
        // The first failure wins: if Reset fails and ReopenPorts succeeds, the caller gets the
        // error from Reset, though the ports were reopened.
        if (SUCCEEDED(hr) || hr == S_FALSE)
            hr = hrPorts;
    }
    return hr;
}

IPersistStreamInit* CEngineMidi::GetSyncPersist()
{
    CMidiSyncGen* pSyncGen = GetMidiSyncGen();
    return pSyncGen ? pSyncGen->AsPersistStreamInit() : nullptr;
}

HRESULT CEngineMidi::Shutdown()
{
    CMidiSource* pSource = GetMidiSource();
    CMidiInputRouter* pRouter = GetMidiInputRouter();
    if (pSource && pRouter && m_bRouterIsSink)
    {
        HRESULT hr = pSource->RemoveSink(pRouter);
        if (FAILED(hr))
            return hr;
        m_bRouterIsSink = FALSE;
    }
    m_pSource.store(nullptr, std::memory_order_release);
    delete pSource;   // closes its ports
    CMidiSyncGen* pSyncGen = m_pSyncGen.exchange(nullptr, std::memory_order_acq_rel);
    delete pSyncGen;
    // The previous host is put back while the router still exists, so targets no longer come here
    // for it when it is deleted.
    if (m_bIsHost)
    {
        SetRemoteControlHost(m_pPreviousHost);
        m_bIsHost = FALSE;
    }
    m_pRouter.store(nullptr, std::memory_order_release);
    delete pRouter;
    return S_OK;
}

LONG CEngineMidi::DispatchReWireMessage(DWORD dwMessage, DWORD dwTime)
{
    CMidiSource* pSource = GetMidiSource();
    MidiInPort* pPort = pSource ? pSource->GetReWirePort() : nullptr;
    if (!pPort)
        return 0;
    CMidiSource::DispatchFromPort(pPort, dwMessage, dwTime);
    return 1;
}
