// CTransport: construction, bring-up, shut-down, the document, the accessors, the setting
// forwards, the error texts and the conversions between ticks and samples.
#include "CTransport.h"

#include "CAppConfig.h"
#include "CAudResampler.h"
#include "CAudioRecorder.h"
#include "CAudioReferenceClock.h"
#include "CAudioRenderer.h"
#include "CClipboard.h"
#include "CDataRenderer.h"
#include "CDebugLog.h"
#include "CDxFilterGraph.h"
#include "CHostSiteStandIn.h"
#include "CMidiDoc.h"
#include "CMvSource.h"
#include "CNivoBufferFactory.h"
#include "CPatternDragData.h"
#include "CTimeKeeper.h"
#include "CTimer.h"
#include "EngineServices.h"
#include "EngineUiHooks.h"
#include "IAudioDevice.h"
#include "RenderThrottleWake.h"
#include "IMidiInputSource.h"
#include "INivoTimeConverter.h"
#include "PlugInExceptionGuard.h"
#include "R250Dither.h"
#include "ResStrings.h"
#include "TextApi.h"
#include "resource.h"

#include <algorithm>
#include <new>

namespace
{
    std::atomic<CTransport*> g_pTransport{nullptr};

    // The dither generator is the process-wide R250 generator; the engine's pointer marks it
    // made.
    const int kDitherGenerator = 0;

    // The plug-in guard as the filter graph calls it around persisting and releasing a plug-in.
    HRESULT GraphGuard(REFCLSID clsid, const void* pPlugIn, const char* pszOperation, HRESULT (*pfnCall)(void*), void* pContext)
    {
        SaveExceptionContext(clsid);
        return PlugInGuardedCall(pszOperation, pPlugIn, [&]() { return pfnCall(pContext); });
    }

    // The document's graph sources are the engine's: each renders the audio timeline player
    // the document attaches to it.
    HRESULT MakeEngineSource(CDxFilterGraph* pGraph, CDxSource** ppSource)
    {
        CMvSource* pSource = nullptr;
        HRESULT hr = CMvSource::Create(pGraph, &pSource);
        *ppSource = pSource;
        return hr;
    }

    void BindEngineSource(CDxSource* pSource, CAudioTimelinePlayer* pPlayer)
    {
        // A source another maker made (before bring-up, or a test's) has no player to take.
        if (auto* pEngineSource = dynamic_cast<CMvSource*>(pSource))
            pEngineSource->SetPlayer(pPlayer);
    }

    LONG EngineDitherMode()
    {
        CTransport* pTransport = PeekTransport();
        return pTransport ? pTransport->GetDitherMode() : 2;
    }

    // The messages of the engine's error codes (the code's insert texts fill %1 and %2).
    struct SMessage
    {
        DWORD dwCode;
        const char16_t* pszText;
    };
    constexpr SMessage kMessages[] = {
        {0x50000100, u"This project was made with surround output in another program. Its output will be limited to a "
                     u"2.1 format here.\nUpgrade that program to keep its surround output."},
        {0xC0000100, u"Resulting archive is too large (exceeds 2GB):\n%1"},
        {0xC0000101, u"Audio file is missing:\n%1"},
        {0xC0000102, u"RIFF File Open failed:\n%1"},
        {0xC0000103, u"RIFF File Create failed:\n%1"},
        {0xC0000104, u"File could not be opened:\n%1"},
        {0xC0000105, u"File is corrupt: \n%1\nError performing seek on file."},
        {0xC0000106, u"File read failed:\n%1"},
        {0xC0000107, u"File write failed:\n%1"},
        {0xC0000108, u"Audio file is corrupt:\n%1\nExpected chunk missing."},
        {0xC0000109, u"Audio hardware error encountered."},
        {0xC000010A, u"File is corrupt:\n%1\nInvalid audio format."},
        {0xC000010B, u"File is corrupt:\n%1\nInconsistent region encountered."},
        {0xC000010C, u"Memory allocation failed: %1"},
        {0xC000010D, u"Folder creation failed:\n%1"},
        {0xC000010E, u"Invalid argument to routine: %1"},
        {0xC000010F, u"Problem opening OMF:\n%1\n%2"},
        {0xC0000110, u"Problem exporting OMF:\n%1\n%2"},
        {0xC0000111, u"Cannot import a pattern containing audio:\n%1\n%2 "},
        {0xC0000112, u"RIFF file length has exceeded 2GB. Recording aborted."},
        {0xC0000114, u"Disk overrun error while recording.\nPlease close other applications, and/or defragment your "
                     u"hard drive."},
        {0xC0000115, u"Not enough disk space to begin audio recording."},
        {0xC0000116, u"Unable to create new audio file for recording."},
        {0xC0000117, u"Unable to set the wave format of a new audio file for recording."},
        {0xC0000118, u"Unable to open audio device for playback. Device may not support the current project's audio "
                     u"format, or may be in use."},
        {0xC0000119, u"Unable to open audio device for recording. Device may not support the current project's audio "
                     u"format, or may be in use."},
    };
    constexpr const char16_t* kUnexpected = u"Unexpected Error Code.\n%1";

    const char16_t* MessageOf(DWORD dwCode, bool* pbUnexpected)
    {
        for (const SMessage& m : kMessages)
        {
            if (m.dwCode == dwCode)
            {
                *pbUnexpected = false;
                return m.pszText;
            }
        }
        *pbUnexpected = true;
        return kUnexpected;
    }

    // %1 and %2 replaced by the inserts in one pass (an insert's own "%2" stays as it is).
    CString FillInserts(const CString& strText, LPCWSTR pszInsert1, LPCWSTR pszInsert2)
    {
        CString strOut;
        for (LPCWSTR p = strText; *p; ++p)
        {
            if (p[0] == u'%' && (p[1] == u'1' || p[1] == u'2'))
            {
                LPCWSTR pszInsert = p[1] == u'1' ? pszInsert1 : pszInsert2;
                strOut += pszInsert ? pszInsert : u"";
                ++p;
                continue;
            }
            strOut += CString(p, 1);
        }
        return strOut;
    }
}

// ---------------------------------------------------------------------------------------------
// The one transport

CTransport* GetTransport()
{
    CTransport* p = g_pTransport.load(std::memory_order_acquire);
    if (!p)
    {
        p = new (std::nothrow) CTransport();
        if (p)
        {
            g_pTransport.store(p, std::memory_order_release);
            SetAudioTransport(p);
        }
    }
    return p;
}

CTransport* PeekTransport()
{
    return g_pTransport.load(std::memory_order_acquire);
}

void DestroyTransport()
{
    CTransport* p = g_pTransport.load(std::memory_order_acquire);
    if (!p)
        return;
    // Whatever a bring-up made, also a failed one, goes.
    p->Shutdown();
    SetAudioTransport(nullptr);
    g_pTransport.store(nullptr, std::memory_order_release);
    delete p;
}

CTransport::CTransport() : CJovPersistObject(1, kClassId), m_syncGenChunk(PersistClassId::MidiSyncGen)
{
    m_lockA.Create();
    m_lockB.Create();
    m_errorLock.Create();
    // Made here, on the creating thread, so that the render thread never makes it.
    m_hThrottleEvent = GetRenderThrottleEvent();
    LogAddChannel(CDebugLog::GetLog(), "PatchTiming", &m_nLogChannel);
}

CTransport::~CTransport()
{
    Shutdown();
    SetNivoHostSite(nullptr);
    if (m_pStandInSite != nullptr)
        m_pStandInSite->Release();
    delete m_pGraph;   // one made before a bring-up that never came
    m_lockA.Destroy();
    m_lockB.Destroy();
    m_errorLock.Destroy();
}

// ---------------------------------------------------------------------------------------------
// Bring-up and shut-down

HRESULT CTransport::Init(BOOL bRewirePanelMode)
{
    const EngineUiHooks& ui = GetEngineUiHooks();
    CAppConfig* pConfig = GetAppConfig();
    // The mode and the picture cache folder.
    m_bRewirePanel.store(bRewirePanelMode ? TRUE : FALSE, std::memory_order_release);
    LPCWSTR pszPictures = pConfig->GetPictureCacheFolder();
    lstrcpyn(m_szPictureCacheFolder, pszPictures ? pszPictures : u"", MAX_PATH);

    // The timer and the time keeper.
    ui.pfnSplashText(IDS_INIT_TRANSPORT);
    m_pTimer = new (std::nothrow) CTimer(10);
    m_pTimeKeeper = new (std::nothrow) CTimeKeeper();
    if (!m_pTimer || !m_pTimeKeeper)
        return E_OUTOFMEMORY;
    HRESULT hr = m_pTimeKeeper->Init();
    if (FAILED(hr))
        return hr;

    // The audio renderer and the reference clock.
    m_pAudioRenderer = new (std::nothrow) CAudioRenderer();
    if (!m_pAudioRenderer || !m_pAudioRenderer->GetCaptureFloats() || !m_pAudioRenderer->GetCaptureSamples())
        return E_OUTOFMEMORY;
    hr = S_OK;
    m_pClock = new (std::nothrow) CAudioReferenceClock(nullptr, nullptr, &hr);
    if (!m_pClock)
        return E_OUTOFMEMORY;
    m_pClock->AddRef();
    if (FAILED(hr))
        return hr;

    // The data renderer; the MIDI input router, source and sync generator when the MIDI
    // library installed their creator (the engine runs without them otherwise).
    m_pDataRenderer = new (std::nothrow) CDataRenderer();
    if (!m_pDataRenderer)
        return E_OUTOFMEMORY;
    m_pMidi = CreateEngineMidi();
    if (m_pMidi)
    {
        hr = m_pMidi->Init(m_pTimer);
        if (FAILED(hr))
            return hr;
    }

    // The filter graph with the clock.
    ui.pfnSplashText(IDS_INIT_FILTER_GRAPH);
    // A graph made for the document before bring-up is the engine's.
    hr = S_OK;
    if (!m_pGraph)
        m_pGraph = new (std::nothrow) CDxFilterGraph(&hr);
    if (!m_pGraph)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
        return hr;
    hr = m_pGraph->SetSyncSource(m_pClock);
    if (FAILED(hr))
        return hr;
    CDxFilterGraph::SetPlugInGuard(GraphGuard);
    CMidiDoc::SetSourceFactory(MakeEngineSource, BindEngineSource);

    // The MIDI recorder and the plug-ins' host site, when their libraries installed them.
    m_pMidiRecorder = CreateMidiRecorder();
    if (m_pMidiRecorder)
    {
        // The recorder hears what no remote-control binding consumed.
        IMidiInputSource* pInput = GetMidiInput();
        CMidiSink* pListener = m_pMidiRecorder->GetInputListener();
        if (pInput && pListener)
            pInput->AddListener(pListener);
    }
    if (IUnknown* pSite = CreateNivoHostSite())
    {
        SetNivoHostSite(pSite);
        pSite->Release();
        m_pMadeHostSite = pSite;
        SetNivoHostSiteDocument(pSite, GetAttachedDocument());
    }

    // The clipboard with its event buffer, the drag payload, the audio recorder and the
    // dither generator.
    m_pClipboard = new (std::nothrow) CClipboard();
    m_pDragPayload = new (std::nothrow) CPatternDragData();
    if (!m_pClipboard || !m_pDragPayload)
        return E_OUTOFMEMORY;
    hr = m_pClipboard->CreateEventBuffer();
    if (FAILED(hr))
        return hr;
    m_pAudioRecorder = new (std::nothrow) CAudioRecorder();
    if (!m_pAudioRecorder)
        return E_OUTOFMEMORY;
    hr = m_pAudioRecorder->Init();
    if (FAILED(hr))
        return hr;
    InitDitherDefault();
    SetDitherModeSource(EngineDitherMode);
    m_pDitherGenerator = &kDitherGenerator;

    // The groove-clip manager with its limits, and the host with the site's time converter,
    // when the grooves installed their creator.
    if (HasGrooveClipsCreator())
    {
        m_pGrooveClips = CreateGrooveClips(256, 1.7e308);
        if (!m_pGrooveClips)
            return E_OUTOFMEMORY;
        HandGrooveClipsTimeConverter();
    }
    // The disk buffer cache and the program-wide I/O buffers; the event payload blocks the
    // render thread may take without growing a pool.
    const AudioFileServices& files = GetAudioFileServices();
    if (!files.pfnResizeDiskCache(2) || !files.pfnCreateIoBuffers())
        return E_OUTOFMEMORY;
    hr = CNivoBufferFactory::Instance().Reserve(64, 256);
    if (FAILED(hr))
        return hr;

    // The next engine update reconfigures.
    m_bResetPending.store(TRUE, std::memory_order_release);

    // The audio devices: the panel's own in panel mode, else every driver not disabled.
    if (bRewirePanelMode)
    {
        m_pRewireDevice = CreateAudioDevice(kDriverRewirePanel, this, pConfig);
        if (!m_pRewireDevice)
            return E_OUTOFMEMORY;
        m_pActiveDevice = m_pRewireDevice;
        ui.pfnSplashText(IDS_INIT_REWIRE_PANEL);
        hr = m_pRewireDevice->Initialize();
        if (FAILED(hr))
            return hr;
    }
    else
    {
        CreateDevices();
        if (!m_pWdmDevice && !m_pDSoundDevice && !m_pAsioDevice)
            return E_OUTOFMEMORY;
        m_pActiveDevice = DeviceForDriverType(pConfig->GetDriverType());
        ui.pfnSplashNotTopmost();
        if (m_pDSoundDevice)
        {
            ui.pfnSplashText(IDS_INIT_DSOUND);
            if (FAILED(m_pDSoundDevice->Initialize()))
            {
                ReportDeviceFailure(m_pDSoundDevice, TRUE, FALSE);
                DeleteDevice(m_pDSoundDevice);
            }
            else if (FAILED(m_pDSoundDevice->Shutdown(1)))
            {
                ReportDeviceFailure(m_pDSoundDevice, TRUE, FALSE);
            }
        }
        if (m_pWdmDevice)
        {
            ui.pfnSplashText(IDS_INIT_WDM);
            if (FAILED(m_pWdmDevice->Initialize()))
            {
                DeleteDevice(m_pWdmDevice);
            }
            else
            {
                if (!static_cast<IWDMAudioDevice*>(m_pWdmDevice)->IsProfiled())
                    RunWdmProfiling(FALSE);
                if (FAILED(m_pWdmDevice->Shutdown(1)))
                    ReportDeviceFailure(m_pWdmDevice, TRUE, FALSE);
            }
        }
        if (m_pAsioDevice)
        {
            ui.pfnSplashText(IDS_INIT_ASIO);
            if (FAILED(m_pAsioDevice->Initialize()))
                DeleteDevice(m_pAsioDevice);
            else if (FAILED(m_pAsioDevice->Shutdown(1)))
                ReportDeviceFailure(m_pAsioDevice, TRUE, FALSE);
        }
        if (!m_pWdmDevice && !m_pDSoundDevice && !m_pAsioDevice)
            return E_UNEXPECTED;
    }

    // The disk, wake and done events.
    m_hDiskEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hWakeEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hDoneEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_hDiskEvent || !m_hWakeEvent || !m_hDoneEvent)
        return E_FAIL;

    // The worker thread, at the highest priority.
    m_lStopFlag.store(0, std::memory_order_release);
    m_hWorker = CreateThread(nullptr, 0, WorkerThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (!m_hWorker)
        return E_FAIL;
    SetThreadPriority(m_hWorker, THREAD_PRIORITY_HIGHEST);
    ResumeThread(m_hWorker);

    // The disk reader driver, when the audio-file layer installed it.
    m_pDiskReader = CreateDiskReaderDriver(m_pTimer);
    if (m_pDiskReader)
    {
        hr = m_pDiskReader->Start();
        if (FAILED(hr))
            return hr;
    }

    // Bring-up is complete.
    m_bInitialised.store(TRUE, std::memory_order_release);
    return S_OK;
}

void CTransport::CreateDevices()
{
    CAppConfig* pConfig = GetAppConfig();
    if (!pConfig->GetDisableDSound())
        m_pDSoundDevice = CreateAudioDevice(kDriverDirectSound, this, pConfig);
    m_pWdmDevice = CreateAudioDevice(kDriverWdm, this, pConfig);
    if (!pConfig->GetDisableAsio())
        m_pAsioDevice = CreateAudioDevice(kDriverAsio, this, pConfig);
}

void CTransport::DeleteDevice(IAudioDevice*& pDevice)
{
    if (!pDevice)
        return;
    if (m_pActiveDevice == pDevice)
        m_pActiveDevice = nullptr;
    delete pDevice;
    pDevice = nullptr;
}

IAudioDevice* CTransport::DeviceForDriverType(LONG lDriverType) const
{
    switch (lDriverType)
    {
    case kDriverWdm: return m_pWdmDevice;
    case kDriverDirectSound: return m_pDSoundDevice;
    case kDriverAsio: return m_pAsioDevice;
    default: return nullptr;
    }
}

IAudioDevice* CTransport::GetDevice(int nDriverModel) const
{
    return nDriverModel == kDriverRewirePanel ? m_pRewireDevice : DeviceForDriverType(nDriverModel);
}

HRESULT CTransport::Shutdown()
{
    // The disk reader driver first.
    if (m_pDiskReader)
    {
        m_pDiskReader->Stop();
        delete m_pDiskReader;
        m_pDiskReader = nullptr;
    }
    // The worker: asked to stop and joined before its object goes.
    if (m_hWorker)
    {
        m_lStopFlag.fetch_add(1, std::memory_order_acq_rel);
        SetEvent(m_hWakeEvent);
        WaitForSingleObject(m_hWorker, INFINITE);
        CloseHandle(m_hWorker);
        m_hWorker = nullptr;
    }
    // The devices (each stops and closes itself).
    m_bDeviceOpen.store(FALSE, std::memory_order_release);
    m_pActiveDevice = nullptr;
    DeleteDevice(m_pDSoundDevice);
    DeleteDevice(m_pWdmDevice);
    DeleteDevice(m_pAsioDevice);
    DeleteDevice(m_pRewireDevice);
    delete m_pAudioRecorder;
    m_pAudioRecorder = nullptr;
    delete m_pClipboard;
    m_pClipboard = nullptr;
    delete m_pDragPayload;
    m_pDragPayload = nullptr;
    m_pDitherGenerator = nullptr;
    SetDitherModeSource(nullptr);
    if (m_pMidiRecorder)
    {
        IMidiInputSource* pInput = GetMidiInput();
        CMidiSink* pListener = m_pMidiRecorder->GetInputListener();
        if (pInput && pListener)
            pInput->RemoveListener(pListener);
    }
    delete m_pMidiRecorder;
    m_pMidiRecorder = nullptr;
    if (m_pMadeHostSite)
        SetNivoHostSiteDocument(m_pMadeHostSite, nullptr);
    SetNivoHostSite(nullptr);
    if (m_bInitialised.load(std::memory_order_acquire))
        CMidiDoc::SetSourceFactory(nullptr);
    delete m_pGraph;
    m_pGraph = nullptr;
    delete m_pGrooveClips;
    m_pGrooveClips = nullptr;
    if (m_pClock)
    {
        m_pClock->Release();
        m_pClock = nullptr;
    }
    if (m_pMidi)
    {
        HRESULT hr = m_pMidi->Shutdown();
        if (FAILED(hr))
            return hr;
        delete m_pMidi;
        m_pMidi = nullptr;
    }
    delete m_pDataRenderer;
    m_pDataRenderer = nullptr;
    delete m_pAudioRenderer;
    m_pAudioRenderer = nullptr;
    delete m_pTimeKeeper;
    m_pTimeKeeper = nullptr;
    delete m_pTimer;
    m_pTimer = nullptr;
    const AudioFileServices& files = GetAudioFileServices();
    files.pfnFreeAsioDriverList();
    files.pfnFreeIoBuffers();
    delete m_pOfflineResampler;
    m_pOfflineResampler = nullptr;
    for (HANDLE* ph : {&m_hDiskEvent, &m_hWakeEvent, &m_hDoneEvent})
    {
        if (*ph)
            CloseHandle(*ph);
        *ph = nullptr;
    }
    m_bInitialised.store(FALSE, std::memory_order_release);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The document

HRESULT CTransport::SetDocument(CMidiDoc* pDocument)
{
    CMidiDoc* pOld = GetAttachedDocument();
    // Before bring-up (programs and tests without an engine) the document is only kept for the
    // conversions: there is nothing to hand it to.
    if (!IsInitialised())
    {
        m_pDocument.store(pDocument, std::memory_order_release);
        return S_FALSE;
    }
    // Detaching: the device closes.
    if (pOld && !pDocument)
    {
        HRESULT hr = CloseAudioDevice();
        if (FAILED(hr))
            return hr;
    }
    // Under the render lock: an outgoing document lets go of the disk reader, and detaching
    // also detaches its tracks and takes it from the MIDI sync. The worker's turn keeps it from
    // calling into a document being let go.
    std::lock_guard<std::mutex> turn(m_documentTurn);
    EnterRenderSharedLock(m_lockA.GetSection());
    // The disk reader's timer lets go of an outgoing document (a tick in flight is waited
    // for) before its tracks are detached and the caller frees it.
    if (pOld && pOld != pDocument && m_pDiskReader)
        m_pDiskReader->SetDocument(nullptr);
    if (pOld && !pDocument)
    {
        pOld->DetachTracks();
        if (m_pMidi)
            m_pMidi->SetSyncDocument(nullptr);
    }
    // Every part of the engine takes the new document; without the renderers nothing can.
    if (!m_pDataRenderer || !m_pAudioRenderer)
    {
        m_lockA.Unlock();
        return E_UNEXPECTED;
    }
    m_pAudioRenderer->SetDocument(pDocument);
    if (m_pDiskReader)
    {
        HRESULT hr = m_pDiskReader->SetDocument(pDocument);
        if (FAILED(hr))
        {
            m_lockA.Unlock();
            return hr;
        }
    }
    m_pDataRenderer->SetDocument(pDocument);
    if (m_pMidiRecorder)
        m_pMidiRecorder->SetDocument(pDocument);
    if (m_pAudioRecorder)
        m_pAudioRecorder->SetDocument(pDocument);
    if (m_pClipboard)
        m_pClipboard->SetDocument(pDocument);
    if (m_pMadeHostSite)
        SetNivoHostSiteDocument(m_pMadeHostSite, pDocument);
    if (m_pMidi && pDocument)
        m_pMidi->SetSyncDocument(pDocument);
    m_pDocument.store(pDocument, std::memory_order_release);
    m_lockA.Unlock();
    // A first document: reconfigure, default loop, no metronome.
    if (pDocument && !pOld)
    {
        m_bResetPending.store(TRUE, std::memory_order_release);
        m_bLoopOn.store(FALSE, std::memory_order_release);
        m_lLoopStart.store(0, std::memory_order_release);
        m_lLoopEnd.store(kDefaultLoopEnd, std::memory_order_release);
        m_lMetronomeMode.store(0, std::memory_order_release);
    }
    return S_OK;
}

HRESULT CTransport::GetDocument(CMidiDoc** ppDocument)
{
    if (!ppDocument)
        return E_POINTER;
    *ppDocument = GetAttachedDocument();
    return *ppDocument ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Accessors, rates and the setting forwards

IReferenceClock* CTransport::GetReferenceClock()
{
    if (!m_pClock)
        return nullptr;
    m_pClock->AddRef();
    return m_pClock;
}

float CTransport::GetCpuLoad()
{
    if (!m_pTimeKeeper)
        return 0.0f;
    return std::min(m_pTimeKeeper->GetLoad(), 1.0f);
}

LONG CTransport::GetSampleRate()
{
    if (IsRewirePanelMode() && m_pRewireDevice)
        return static_cast<IRewirePanelDevice*>(m_pRewireDevice)->GetOpenRate();
    return m_lSampleRate.load(std::memory_order_acquire);
}

HRESULT CTransport::SetSampleRate(LONG lRate)
{
    if (lRate <= 0)
        return E_INVALIDARG;
    m_lSampleRate.store(lRate, std::memory_order_release);
    return S_OK;
}

void CTransport::SetPlayState(BOOL bPlaying, BOOL bSongPlay)
{
    m_bSongPlay.store(bSongPlay ? TRUE : FALSE, std::memory_order_release);
    m_bPlaying.store(bPlaying ? TRUE : FALSE, std::memory_order_release);
}

LONG CTransport::GetBufferFrames()
{
    return m_pGraph ? m_pGraph->GetBufferFrames() : 0;
}

CDxFilterGraph* CTransport::GetFilterGraph() const
{
    // Only before bring-up: the engine-free programs and tests build their graph through the
    // same calls the engine's update makes.
    if (m_pGraph == nullptr && !IsInitialised())
    {
        HRESULT hr = S_OK;
        auto* pGraph = new (std::nothrow) CDxFilterGraph(&hr);
        if (pGraph == nullptr)
            return nullptr;
        if (FAILED(hr))
        {
            delete pGraph;
            return nullptr;
        }
        pGraph->SetSampleRate(static_cast<DWORD>(m_lSampleRate.load(std::memory_order_acquire)));
        m_pGraph = pGraph;
    }
    return m_pGraph;
}

IUnknown* CTransport::GetNivoHostSite()
{
    if (m_pHostSite != nullptr)
        return m_pHostSite;
    // Stand-in: a site that only converts times, until the program's start-up installs the
    // plug-in hosting's creator.
    if (m_pStandInSite == nullptr)
    {
        m_pStandInSite = new (std::nothrow) CHostSiteStandIn(this);   // holds one reference
    }
    return m_pStandInSite;
}

void CTransport::SetNivoHostSite(IUnknown* pHostSite)
{
    if (pHostSite != m_pMadeHostSite)
        m_pMadeHostSite = nullptr;
    if (pHostSite != nullptr)
        pHostSite->AddRef();
    if (m_pHostSite != nullptr)
        m_pHostSite->Release();
    m_pHostSite = pHostSite;
    HandGrooveClipsTimeConverter();
}

void CTransport::HandGrooveClipsTimeConverter()
{
    if (!m_pGrooveClips)
        return;
    // The site's converter follows the document's tempo map exactly. Without a site of the
    // plug-in hosting (tools and tests) the clip host converts through that map itself: the
    // stand-in site converts in whole ticks.
    INivoTimeConverter* pConverter = nullptr;
    if (m_pHostSite == nullptr ||
        FAILED(m_pHostSite->QueryInterface(IID_INivoTimeConverter, reinterpret_cast<void**>(&pConverter))))
        pConverter = nullptr;
    m_pGrooveClips->SetTimeConverter(pConverter);
    if (pConverter != nullptr)
        pConverter->Release();
}

HRESULT CTransport::EndAudioRecordingPass()
{
    return m_pAudioRecorder ? m_pAudioRecorder->ClosePass() : S_FALSE;
}

HRESULT CTransport::EnableMidiInput(BOOL bOn)
{
    // The input source's switch is the one the MIDI callback reads; switching it tells the
    // document, which releases every held live note.
    if (IMidiInputSource* pSource = GetMidiInput())
        return pSource->EnableInput(bOn ? TRUE : FALSE);
    m_bMidiInput.store(bOn ? TRUE : FALSE, std::memory_order_release);
    return S_OK;
}

BOOL CTransport::IsMidiInputEnabled()
{
    if (IMidiInputSource* pSource = GetMidiInput())
        return pSource->GetInputEnabled();
    return m_bMidiInput.load(std::memory_order_acquire);
}

HRESULT CTransport::RestartRenderer()
{
    return m_pAudioRenderer != nullptr ? m_pAudioRenderer->Restart() : E_UNEXPECTED;
}

LONG CTransport::GetPluginBufferFrames()
{
    if (IsRewirePanelMode() || !m_pGraph)
        return -1;
    return m_pGraph->GetBufferFrames();
}

HRESULT CTransport::SetGrooveScratchFrames()
{
    if (!m_pGraph || !m_pGrooveClips)
        return E_UNEXPECTED;
    return m_pGrooveClips->SetScratchFloats(2 * m_pGraph->GetBufferFrames());
}

CGrooveClipManager* CTransport::GetGrooveClipManager() const
{
    return m_pGrooveClips ? m_pGrooveClips->GetManager() : nullptr;
}

IGrooveClipHost* CTransport::GetGrooveClipHost() const
{
    return m_pGrooveClips ? m_pGrooveClips->GetHost() : nullptr;
}

LONGLONG CTransport::GetRenderedSamples()
{
    return m_pAudioRenderer ? m_pAudioRenderer->GetRenderedSamples() : -1;
}

LONG CTransport::GetExtraDiskBuffers()
{
    return GetAppConfig()->GetExtraDiskBuffers();
}

LONG CTransport::GetFlushWriteBeforeRead()
{
    return GetAppConfig()->GetFlushWriteBeforeRead();
}

LONG CTransport::GetDiskBufKBytes()
{
    return GetAppConfig()->GetDiskBufKBytes();
}

LONG CTransport::GetDiskRecBufKBytes()
{
    return GetAppConfig()->GetDiskRecBufKBytes();
}

LONG CTransport::GetEnableReadCache()
{
    return GetAppConfig()->GetEnableReadCache();
}

LONG CTransport::GetEnableWriteCache()
{
    return GetAppConfig()->GetEnableWriteCache();
}

LONG CTransport::GetFlushMultiple()
{
    return GetAppConfig()->GetFlushMultiple();
}

LONG CTransport::GetWavePicCacheMB()
{
    return GetAppConfig()->GetWavePicCacheMB();
}

LONG CTransport::GetWavePicCacheLevels()
{
    return GetAppConfig()->GetWavePicCacheLevels();
}

LONG CTransport::GetWavePicCacheZoom()
{
    return GetAppConfig()->GetWavePicCacheZoom();
}

HRESULT CTransport::SetDiskWriteError(BOOL bOn)
{
    m_bDiskWriteError.store(bOn ? TRUE : FALSE, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::SetDiskReadError(BOOL bOn)
{
    m_bDiskReadError.store(bOn ? TRUE : FALSE, std::memory_order_release);
    return S_OK;
}

HRESULT CTransport::KickDiskReader()
{
    m_lKicks.fetch_add(1, std::memory_order_acq_rel);
    // Before bring-up there is no engine to kick: nothing to do.
    if (!IsInitialised())
        return S_FALSE;
    if (!m_pDiskReader)
        return E_UNEXPECTED;
    if (IsPlaying() && IsSongPlay())
        m_pDiskReader->SetTimerFast(TRUE);
    return S_OK;
}

HRESULT CTransport::RelaxDiskReaderTimer()
{
    if (m_pDiskReader && IsPlaying() && IsSongPlay())
        m_pDiskReader->SetTimerFast(FALSE);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Errors

HRESULT CTransport::AddError(DWORD dwCode, LPCWSTR pszInsert1, LPCWSTR pszInsert2)
{
    bool bUnexpected = false;
    CString strText = MessageOf(dwCode, &bUnexpected);
    if (strText.IsEmpty())
        return E_INVALIDARG;
    if (bUnexpected)
    {
        CString strCode;
        strCode.Format(u"\nHRESULT: %lu", static_cast<unsigned long>(dwCode));
        strText += strCode;
    }
    return AddErrorText(FillInserts(strText, pszInsert1, pszInsert2));
}

HRESULT CTransport::ShowError(DWORD dwCode)
{
    bool bUnexpected = false;
    CString strText = MessageOf(dwCode, &bUnexpected);
    GetEngineUiHooks().pfnMessageBox(FillInserts(strText, nullptr, nullptr), 0);
    return S_OK;
}

HRESULT CTransport::AddErrorText(LPCWSTR pszText)
{
    m_errorLock.Lock();
    try
    {
        m_errorTexts.push_back(CString(pszText ? pszText : u""));
    }
    catch (...)
    {
        m_errorLock.Unlock();
        return E_OUTOFMEMORY;
    }
    const BOOL bPost = !m_bErrorsPosted;
    m_bErrorsPosted = TRUE;
    m_errorLock.Unlock();
    if (bPost)
        PostErrors();
    return S_OK;
}

void CTransport::PostErrors()
{
    if (GetEngineUiHooks().pfnPostMainWindowMessage(kMsgEngineErrors, kErrorsCollected, 0))
        return;
    m_errorLock.Lock();
    m_bErrorsPosted = FALSE;
    m_errorLock.Unlock();
}

HRESULT CTransport::PostWaitingErrors()
{
    m_errorLock.Lock();
    const BOOL bPost = !m_bErrorsPosted && !m_errorTexts.empty();
    if (bPost)
        m_bErrorsPosted = TRUE;
    m_errorLock.Unlock();
    if (!bPost)
        return S_FALSE;
    PostErrors();
    return S_OK;
}

HRESULT CTransport::GetErrorList(std::vector<CString>* pList)
{
    if (!pList)
        return E_POINTER;
    m_errorLock.Lock();
    *pList = m_errorTexts;
    m_errorLock.Unlock();
    return S_OK;
}

HRESULT CTransport::ClearErrorList()
{
    m_errorLock.Lock();
    m_errorTexts.clear();
    m_bErrorsPosted = FALSE;
    m_errorLock.Unlock();
    return S_OK;
}

HRESULT CTransport::ClearShownErrors(size_t nShown)
{
    m_errorLock.Lock();
    const size_t nGone = std::min(nShown, m_errorTexts.size());
    m_errorTexts.erase(m_errorTexts.begin(), m_errorTexts.begin() + static_cast<std::ptrdiff_t>(nGone));
    const BOOL bMore = !m_errorTexts.empty();
    m_bErrorsPosted = bMore;
    m_errorLock.Unlock();
    if (bMore)
        PostErrors();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Conversions between ticks and samples: the live map while the song plays, else the song map,
// at the engine's rate; computed in 64 bits.

template <typename F>
HRESULT CTransport::ConvertThroughMap(F fnConvert)
{
    CMidiDoc* pDocument = GetAttachedDocument();
    if (!pDocument)
        return E_UNEXPECTED;
    // The live map (pinned while it converts) while the arrangement plays, else the song map.
    if (IsPlaying() && IsSongPlay())
    {
        CLiveTempoMap::CReadPin map = pDocument->GetLiveTempoMap().Read();
        fnConvert(*map);
    }
    else
        fnConvert(pDocument->GetSongTempoMap());
    return S_OK;
}

HRESULT CTransport::TicksToSamples64(LONG lTick, LONGLONG* pllSample)
{
    *pllSample = 0;
    const LONG lRate = GetSampleRate();
    return ConvertThroughMap([&](const CTempoMap& map) { *pllSample = map.TicksToSamples64(lTick, lRate); });
}

HRESULT CTransport::SamplesToTicks64(LONGLONG llSample, LONG* plTick)
{
    *plTick = 0;
    const LONG lRate = GetSampleRate();
    return ConvertThroughMap([&](const CTempoMap& map) { *plTick = map.SamplesToTicks64(llSample, lRate); });
}

HRESULT CTransport::TickToSample(LONG lTick, LONGLONG* pllSample)
{
    if (!pllSample)
        return E_POINTER;
    return TicksToSamples64(lTick, pllSample);
}

HRESULT CTransport::WindowEdgesToTicks(LONGLONG llFirst, LONGLONG llCount, LONG* plFirst, LONG* plEnd)
{
    if (!plFirst || !plEnd)
        return E_POINTER;
    const ULONGLONG llWindow = GetCurrentRenderWindow();
    WindowEdges& kept = m_windowEdges;
    if (llWindow != 0 && kept.llWindow == llWindow && kept.llFirst == llFirst && kept.llCount == llCount)
    {
        *plFirst = kept.lFirst;
        *plEnd = kept.lEnd;
        return S_OK;
    }
    HRESULT hr = SamplesToTicks64(llFirst, plFirst);
    if (SUCCEEDED(hr))
        hr = SamplesToTicks64(llFirst + llCount, plEnd);
    if (SUCCEEDED(hr) && llWindow != 0)
        kept = {llWindow, llFirst, llCount, *plFirst, *plEnd};
    return hr;
}

HRESULT CTransport::SampleToTick(LONGLONG llSample, LONG* plTick)
{
    if (!plTick)
        return E_POINTER;
    return SamplesToTicks64(llSample, plTick);
}

BOOL CTransport::IsDocumentRateCurrent()
{
    if (IsOfflineMode())
        return TRUE;
    // Every track asks in every window: the render pass looks once per window (the document's
    // rate may come from the settings, behind their lock).
    const ULONGLONG llWindow = GetCurrentRenderWindow();
    if (llWindow != 0 && m_rateCurrent.llWindow == llWindow)
        return m_rateCurrent.bCurrent;
    CMidiDoc* pDocument = GetAttachedDocument();
    const BOOL bCurrent = pDocument && pDocument->GetAudioSampleRate() == GetSampleRate();
    if (llWindow != 0)
        m_rateCurrent = {llWindow, bCurrent};
    return bCurrent;
}

LONGLONG CTransport::TimeKeeperQuery(BOOL bPrecise)
{
    return m_pTimeKeeper ? m_pTimeKeeper->GetInterpolatedPosition(bPrecise) : 0;
}

LONG CTransport::GetPlayPosition(BOOL bPrecise)
{
    if (!m_pTimeKeeper)
        return GetCurrentTick();
    return static_cast<LONG>(m_pTimeKeeper->GetPlayPosition(bPrecise));
}

HRESULT CTransport::ResetMidiOutputs()
{
    // The sync output is reset and the input ports reopened.
    return m_pMidi ? m_pMidi->ResetOutputs() : S_FALSE;
}
