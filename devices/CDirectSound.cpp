/*
 * Plays and captures audio through DirectSound by handing alternating halves of looping buffers to
 * the engine's Render. Initialize enumerates devices, loads the saved choices and makes the
 * notification event; Open needs that event and builds the buffers; Start launches the worker
 * thread and Stop ends it. The play buffer signals the event at the end of each half, which wakes
 * the worker to lock a half, have it rendered and unlock it. Device and worker share only a
 * reference-counted block, so the device can be destroyed while a stuck worker still runs.
 * Failures are collected as numbered errors that GetErrors hands out.
 */
#include "CDirectSound.h"

#include "CAppConfig.h"
#include "ComApi.h"
#include "DeviceFormat.h"
#include "IAudioTransport.h"
#include "Synch.h"
#include "Threads.h"

#include <cstring>

namespace
{
    // Error codes of the DirectSound device.
    constexpr int kErrOutput = 1;
    constexpr int kErrDefaultOutput = 2;
    constexpr int kErrInput = 3;
    constexpr int kErrDefaultInput = 4;
    constexpr int kErrCooperativeLevel = 5;
    constexpr int kErrCreateBuffer = 6;
    constexpr int kErrNotification = 7;
    // The two "unexpected" codes are recorded when Pause or Resume is called without a play
    // buffer; the plain ones record that DirectSound refused the operation.
    constexpr int kErrPauseUnexpected = 8;
    constexpr int kErrPause = 9;
    constexpr int kErrResumeUnexpected = 10;
    constexpr int kErrResume = 11;
    constexpr int kErrPlay = 12;
    constexpr int kErrStop = 13;

    // The worker wakes at least this often even when no notification arrives, as while paused, and
    // looks at the stop flag again. The stop bound below is ten times longer, so an idle worker
    // has ample time to notice.
    constexpr DWORD kNotifyWaitMs = 1000;
    constexpr DWORD kStopWaitMs = 10000;

    // Clearing the pointer makes a second release harmless, which the destructor relies on when it
    // calls ReleaseObjects after Shutdown has already done so.
    template <typename T>
    void ReleaseAndClear(T*& p)
    {
        if (p)
        {
            p->Release();
            p = nullptr;
        }
    }

    struct SEnumContext
    {
        std::vector<std::pair<GUID, unsigned>>* pMap;
    };

    // Adds one enumerated device to the map. The entry without a GUID is the primary device and is
    // skipped, so the map stays empty when only that entry is reported; HasNoOutputDevices depends
    // on this. A GUID seen twice keeps a single entry.
    BOOL CollectCaps(LPGUID lpGuid, LPCWSTR, LPCWSTR, LPVOID lpContext)
    {
        if (!lpGuid)
            return TRUE;
        auto* pMap = static_cast<SEnumContext*>(lpContext)->pMap;
        for (auto& entry : *pMap)
        {
            if (entry.first == *lpGuid)
            {
                entry.second |= CDirectSound::kEnumeratedCaps;
                return TRUE;
            }
        }
        pMap->emplace_back(*lpGuid, CDirectSound::kEnumeratedCaps);
        return TRUE;
    }

    struct SNameContext
    {
        GUID id;
        bool bDefault;
        CString* pName;
        bool bFound;
    };

    // Stops the enumeration at the first match by returning FALSE. The primary entry carries no
    // GUID, so it can only match when the wanted id is the default device's.
    BOOL FindDescription(LPGUID lpGuid, LPCWSTR pszDescription, LPCWSTR, LPVOID lpContext)
    {
        auto* pContext = static_cast<SNameContext*>(lpContext);
        if (lpGuid ? *lpGuid == pContext->id : pContext->bDefault)
        {
            *pContext->pName = pszDescription ? pszDescription : u"";
            pContext->bFound = true;
            return FALSE;
        }
        return TRUE;
    }

    struct SListContext
    {
        IEnumAudioDeviceCallback* pList;
        const std::vector<std::pair<GUID, unsigned>>* pMap;
    };

    // Passes one device on to the caller's list with its capability word from the map. A device
    // that appeared after the map was filled is still offered, with the unknown-device word; a
    // word of 0 would hide it.
    BOOL OfferDevice(LPGUID lpGuid, LPCWSTR pszDescription, LPCWSTR pszModule, LPVOID lpContext)
    {
        if (!lpGuid)
            return TRUE;  // the primary entry
        auto* pContext = static_cast<SListContext*>(lpContext);
        unsigned caps = CDirectSound::kUnknownCaps;
        for (const auto& entry : *pContext->pMap)
        {
            if (entry.first == *lpGuid)
                caps = entry.second;
        }
        if (caps != 0)
            pContext->pList->AddDevice(lpGuid, pszDescription, caps, pszModule, nullptr);
        return TRUE;
    }
}

CDirectSound::CDirectSound(IAudioTransport* pTransport, CAppConfig* pConfig)
    : m_pTransport(pTransport), m_pConfig(pConfig), m_outputId(DSDEVID_DefaultPlayback), m_inputId(DSDEVID_DefaultCapture)
{
    // Gives GetFormat a filled format before the first Open, which replaces it with the one
    // actually requested.
    BuildDeviceFormat(44100, 16, 0, &m_format);
}

CDirectSound::~CDirectSound()
{
    // Shutdown ends a running worker before the buffers go. When the worker does not end, the
    // event belongs to its block, and closing it here as well would close the handle twice.
    Shutdown(0);
    ReleaseObjects();
    if (m_hEvent && !m_bWorkerHung)
        CloseHandle(m_hEvent);
}

// Rebuilds both maps from scratch. The flag is set only after both enumerations succeed, so after
// a failure the next Initialize or HasNoOutputDevices tries again, and clearing first keeps old
// entries out of that retry.
HRESULT CDirectSound::EnumerateOnce()
{
    m_outputCaps.clear();
    m_inputCaps.clear();
    SEnumContext output{&m_outputCaps};
    HRESULT hr = DirectSoundEnumerate(CollectCaps, &output);
    if (FAILED(hr))
        return hr;
    SEnumContext input{&m_inputCaps};
    hr = DirectSoundCaptureEnumerate(CollectCaps, &input);
    if (FAILED(hr))
        return hr;
    m_bEnumerated = TRUE;
    return S_OK;
}

// Runs a fresh enumeration to find the name; the result stays empty when no entry matches, for
// example for an unplugged device.
CString CDirectSound::DescriptionOf(const GUID& id, int isInput) const
{
    CString strName;
    SNameContext context{id, id == (isInput ? DSDEVID_DefaultCapture : DSDEVID_DefaultPlayback), &strName, false};
    if (isInput)
        DirectSoundCaptureEnumerate(FindDescription, &context);
    else
        DirectSoundEnumerate(FindDescription, &context);
    return strName;
}

unsigned CDirectSound::CapsOf(const GUID& id, int isInput) const
{
    for (const auto& entry : isInput ? m_inputCaps : m_outputCaps)
    {
        if (entry.first == id)
            return entry.second;
    }
    return kUnknownCaps;
}

HRESULT CDirectSound::EnumDevices(IEnumAudioDeviceCallback* pList, int isInput)
{
    if (!pList)
        return E_POINTER;
    SListContext context{pList, isInput ? &m_inputCaps : &m_outputCaps};
    return isInput ? DirectSoundCaptureEnumerate(OfferDevice, &context) : DirectSoundEnumerate(OfferDevice, &context);
}

void CDirectSound::ReadSetting(int isInput)
{
    const LPCWSTR pszText = isInput ? m_pConfig->GetDSoundInput() : m_pConfig->GetDSoundOutput();
    GUID& id = isInput ? m_inputId : m_outputId;
    // An empty or absent setting leaves the current id alone, which is the default device on a
    // fresh object; only the name is looked up again.
    if (pszText && *pszText)
    {
        GUID parsed;
        if (SUCCEEDED(CLSIDFromString(pszText, &parsed)))
            id = parsed;
        else
        {
            // A damaged setting: the default device, and the setting says so from now on.
            id = isInput ? DSDEVID_DefaultCapture : DSDEVID_DefaultPlayback;
            WriteSetting(isInput, id);
        }
    }
    (isInput ? m_strInput : m_strOutput) = DescriptionOf(id, isInput);
}

void CDirectSound::WriteSetting(int isInput, const GUID& id)
{
    // The text of a GUID with braces and dashes takes 38 characters plus the terminator, so 40 is
    // enough.
    WCHAR szText[40] = {};
    if (StringFromGUID2(id, szText, 40) == 0)
        return;
    if (isInput)
        m_pConfig->SetDSoundInput(szText);
    else
        m_pConfig->SetDSoundOutput(szText);
}

HRESULT CDirectSound::Initialize()
{
    if (m_bInitialised)
        return S_FALSE;
    if (!m_bEnumerated)
    {
        const HRESULT hr = EnumerateOnce();
        if (FAILED(hr))
            return hr;
    }
    if (m_pConfig)
    {
        ReadSetting(0);
        ReadSetting(1);
    }
    if (!m_hEvent)
    {
        // An auto-reset event: each successful wait consumes the signal, so the worker never has
        // to reset it. Both notification positions and the stop request use this one event.
        m_hEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        if (!m_hEvent)
            return E_FAIL;
    }
    m_bInitialised = TRUE;
    return S_OK;
}

// Can be called repeatedly, since whatever is released is also cleared. Stop must come before
// Close because it needs the play buffer to find out the state and to end the worker. The event is
// closed last, once no worker waits on it, and Initialize makes a new one.
HRESULT CDirectSound::Shutdown(int)
{
    m_bInitialised = FALSE;
    if (m_pPlay)
    {
        Stop();
        const HRESULT hr = Close();
        if (FAILED(hr))
            return hr;
    }
    ReleaseObjects();
    if (m_hEvent && !m_bWorkerHung)
    {
        CloseHandle(m_hEvent);
        m_hEvent = nullptr;
    }
    return S_OK;
}

HRESULT CDirectSound::SetWindow(HWND hWnd)
{
    m_hWnd = hWnd;
    return S_OK;
}

HRESULT CDirectSound::SetSampleMode(int kind)
{
    m_nKind = kind;
    return S_OK;
}

// Releases the notification interface and the buffers before the device objects that created them.
// A worker that is still running is not affected, because it holds its own references to the
// buffers.
void CDirectSound::ReleaseObjects()
{
    ReleaseAndClear(m_pNotify);
    ReleaseAndClear(m_pPlay);
    ReleaseAndClear(m_pCapture);
    ReleaseAndClear(m_pDS);
    ReleaseAndClear(m_pDSC);
}

HRESULT CDirectSound::Open(int rate, int bits, int frames)
{
    // Without a configuration, or while a hung worker or no event remains, nothing opens;
    // the period is at least ten milliseconds.
    if (!m_pConfig)
        return E_UNEXPECTED;
    if (m_bWorkerHung || !m_hEvent)
        return E_UNEXPECTED;  // a worker that never ended still holds the old buffers and event
    // With a rate of 44100 the minimum is 441 frames: a request for 256 becomes 441, while 1024 is
    // kept.
    m_nPeriod = frames > rate / 100 ? frames : rate / 100;

    // The output, falling back to the default device.
    HRESULT hr = S_OK;
    if (!m_pDS)
    {
        // The device object is created only when none is held, so a device chosen while one is
        // open takes effect after Close has released the old one.
        hr = DirectSoundCreate(&m_outputId, &m_pDS, nullptr);
        if (FAILED(hr))
        {
            m_errors.Add(kErrOutput, m_strOutput);
            m_outputId = DSDEVID_DefaultPlayback;
            hr = DirectSoundCreate(&m_outputId, &m_pDS, nullptr);
            if (FAILED(hr))
            {
                m_errors.AddResult(kErrDefaultOutput, hr);
                return hr;
            }
            WriteSetting(0, m_outputId);
            m_strOutput = DescriptionOf(m_outputId, 0);
        }
    }

    // The input, unless it is the placeholder.
    if (!IsNoDeviceGuid(&m_inputId) && !m_pDSC)
    {
        hr = DirectSoundCaptureCreate(&m_inputId, &m_pDSC, nullptr);
        if (FAILED(hr))
        {
            m_errors.Add(kErrInput, m_strInput);
            m_inputId = DSDEVID_DefaultCapture;
            hr = DirectSoundCaptureCreate(&m_inputId, &m_pDSC, nullptr);
            if (FAILED(hr))
            {
                m_errors.AddResult(kErrDefaultInput, hr);
                return hr;
            }
            WriteSetting(1, m_inputId);
            m_strInput = DescriptionOf(m_inputId, 1);
        }
    }

    // Priority cooperation with the window; a refusal is only recorded.
    hr = m_pDS->SetCooperativeLevel(m_hWnd, DSSCL_PRIORITY);
    if (FAILED(hr))
        m_errors.AddResult(kErrCooperativeLevel, hr);

    // Buffers already made are kept; without an output there is nothing to make them on.
    if (m_pPlay && m_pNotify)
        return S_OK;
    if (!m_pDS)
    {
        m_errors.Add(kErrCreateBuffer);
        return E_UNEXPECTED;
    }

    // The play buffer in the device format: two halves of one period each.
    BuildDeviceFormat(rate, bits, m_nKind, &m_format);
    // For example, 4-byte frames and a period of 441 give a half of 1764 bytes and a buffer of
    // 3528. Start and GetBufferSize derive the same size from the format and period, so these must
    // stay in step with the buffer.
    const DWORD cbHalf = static_cast<DWORD>(m_format.Format.nBlockAlign) * static_cast<DWORD>(m_nPeriod);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    // The position-notify flag is required for the notification interface queried below, and
    // global focus keeps the sound audible when another window becomes active.
    desc.dwFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = cbHalf * 2;
    desc.lpwfxFormat = &m_format.Format;
    hr = m_pDS->CreateSoundBuffer(&desc, &m_pPlay, nullptr);
    if (FAILED(hr))
    {
        m_errors.AddResult(kErrCreateBuffer, hr);
        return hr;
    }

    // The capture buffer, the same size, when there is an input.
    if (m_pDSC)
    {
        DSCBUFFERDESC captureDesc{};
        captureDesc.dwSize = sizeof(captureDesc);
        captureDesc.dwBufferBytes = cbHalf * 2;
        captureDesc.lpwfxFormat = &m_format.Format;
        hr = m_pDSC->CreateCaptureBuffer(&captureDesc, &m_pCapture, nullptr);
        if (FAILED(hr))
        {
            m_errors.AddResult(kErrCreateBuffer, hr);
            return hr;
        }
    }

    // A notification at the last byte of each half.
    hr = m_pPlay->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&m_pNotify));
    if (SUCCEEDED(hr))
    {
        // With halves of 1764 bytes the offsets are 1763 and 3527. Both signal the same event, so
        // the worker is not told which half ended; Step works that out from the write cursor.
        m_positions[0] = {cbHalf - 1, m_hEvent};
        m_positions[1] = {2 * cbHalf - 1, m_hEvent};
        hr = m_pNotify->SetNotificationPositions(2, m_positions);
    }
    if (FAILED(hr))
    {
        m_errors.AddResult(kErrNotification, hr);
        return hr;
    }
    return S_OK;
}

HRESULT CDirectSound::Close()
{
    ReleaseObjects();
    return S_OK;
}

// Answers the bytes of one period, which is half of the play buffer and the amount passed to each
// Render. Before the first Open the period is 0, and so is the answer.
HRESULT CDirectSound::GetBufferSize(int* pSize)
{
    if (!pSize)
        return E_POINTER;
    *pSize = m_format.Format.nBlockAlign * m_nPeriod;
    return S_OK;
}

HRESULT CDirectSound::Start()
{
    // A status that cannot be read fails; a play buffer already playing needs nothing.
    DWORD dwStatus = 0;
    HRESULT hr = ReadPlayStatus(kErrPlay, &dwStatus);
    if (hr != S_OK)
        return hr;
    if (dwStatus & DSBSTATUS_PLAYING)
        return S_FALSE;

    // The worker thread, holding its own references, at time-critical priority.
    m_pWorker = new SWorker;
    m_pWorker->pTransport = m_pTransport;
    m_pWorker->pPlay = m_pPlay;
    // The extra references keep the buffers alive for the worker even if ReleaseObjects drops the
    // device's own.
    m_pPlay->AddRef();
    m_pWorker->pCapture = m_pCapture;
    if (m_pCapture)
        m_pCapture->AddRef();
    m_pWorker->hEvent = m_hEvent;
    m_pWorker->cbHalf = m_format.Format.nBlockAlign * static_cast<DWORD>(m_nPeriod);
    // One share for the device and one for the thread, set before the thread exists so that it
    // cannot free the block while the device still uses it.
    m_pWorker->lOwners.store(2);
    // Created suspended so that the priority is set and the buffers are silenced and playing
    // before the worker takes its first step.
    m_hThread = CreateThread(nullptr, 0, WorkerProc, m_pWorker, CREATE_SUSPENDED, nullptr);
    if (!m_hThread)
    {
        // No thread will ever give up its share, so the count goes back to the device's alone and
        // the discard frees the block.
        m_pWorker->lOwners.store(1);
        DiscardWorker();
        return E_FAIL;
    }
    SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);

    // The whole buffer silent, then play and capture looping.
    LPVOID pv1 = nullptr;
    LPVOID pv2 = nullptr;
    DWORD cb1 = 0;
    DWORD cb2 = 0;
    // The entire-buffer flag makes DirectSound ignore the size argument, hence the 0.
    hr = m_pPlay->Lock(0, 0, &pv1, &cb1, &pv2, &cb2, DSBLOCK_ENTIREBUFFER);
    if (SUCCEEDED(hr))
    {
        std::memset(pv1, 0, cb1);
        if (pv2)
            std::memset(pv2, 0, cb2);
        hr = m_pPlay->Unlock(pv1, cb1, pv2, cb2);
    }
    if (SUCCEEDED(hr))
        hr = PlayBuffers();
    if (FAILED(hr))
    {
        m_errors.AddResult(kErrPlay, hr);
        StopBuffers();
        // A suspended thread could never see the stop flag, so it must be resumed before EndWorker
        // waits for it; otherwise that wait would run its full ten seconds.
        ResumeThread(m_hThread);
        EndWorker();
        DiscardWorker();
        return hr;
    }
    ResumeThread(m_hThread);
    return S_OK;
}

HRESULT CDirectSound::ReadPlayStatus(int nErrorWithoutBuffer, DWORD* pdwStatus)
{
    if (!m_pPlay)
    {
        if (nErrorWithoutBuffer)
            m_errors.Add(nErrorWithoutBuffer);
        return E_FAIL;
    }
    return m_pPlay->GetStatus(pdwStatus);
}

HRESULT CDirectSound::PlayBuffers()
{
    HRESULT hr = m_pPlay->Play(0, 0, DSBPLAY_LOOPING);
    if (SUCCEEDED(hr) && m_pCapture)
        hr = m_pCapture->Start(DSCBSTART_LOOPING);
    return hr;
}

HRESULT CDirectSound::StopBuffers()
{
    HRESULT hr = m_pPlay->Stop();
    if (SUCCEEDED(hr) && m_pCapture)
        hr = m_pCapture->Stop();
    return hr;
}

// Drops one share of the block. The count before the subtraction is compared, so 1 means this
// caller was the last and does the cleanup. The acquire-release order lets the worker, when it is
// last, see the hOwnedEvent that EndWorker stored before the device let go.
void CDirectSound::ReleaseWorker(SWorker* pWorker)
{
    if (pWorker->lOwners.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ReleaseAndClear(pWorker->pPlay);
    ReleaseAndClear(pWorker->pCapture);
    if (pWorker->hOwnedEvent)
        CloseHandle(pWorker->hOwnedEvent);
    delete pWorker;
}

// Gives up the device's share. The block may be freed at once or live on under the worker, so
// nothing in it may be read through the device afterwards.
void CDirectSound::DiscardWorker()
{
    if (!m_pWorker)
        return;
    ReleaseWorker(m_pWorker);
    m_pWorker = nullptr;
}

// Needs a block and a thread that is not suspended. The caller must still call DiscardWorker,
// whatever the result.
bool CDirectSound::EndWorker()
{
    // The flag goes up before the event is signalled, so a worker woken by this signal finds it
    // set and leaves without rendering again.
    ++m_pWorker->lStop;
    SetEvent(m_hEvent);
    const bool bEnded = WaitForSingleObject(m_hThread, kStopWaitMs) == WAIT_OBJECT_0;
    // Closing the handle does not end the thread; after a timeout the worker runs on by itself.
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    if (!bEnded)
    {
        // Nothing notifies the event any more; the worker frees it with its block when it
        // ends, and this device opens nothing again.
        StopBuffers();
        m_bWorkerHung = TRUE;
        // Must be stored while the device still holds its share, since the last owner reads it to
        // decide whether to close the event.
        m_pWorker->hOwnedEvent = m_hEvent;
    }
    return bEnded;
}

// Ends the worker first and stops the buffers after it, so no Render is in progress once the call
// succeeds. A stream failure met while running is recorded, but the stop itself still answers
// S_OK.
HRESULT CDirectSound::Stop()
{
    DWORD dwStatus = 0;
    HRESULT hr = ReadPlayStatus(0, &dwStatus);
    if (hr != S_OK)
        return hr;
    const bool bLost = (dwStatus & DSBSTATUS_BUFFERLOST) != 0;
    // A paused stream is not playing but still has its thread, and a lost buffer may report
    // neither state, so both cases go on to the full stop. Only a stream with nothing left to end
    // answers S_FALSE.
    if (!(dwStatus & DSBSTATUS_PLAYING) && !bLost && !m_hThread)
        return S_FALSE;
    HRESULT hrFailure = S_OK;
    if (m_hThread)
    {
        if (!EndWorker())
        {
            // The worker did not end: its block, buffers and event stay alive under it.
            m_errors.AddResult(kErrStop, HRESULT_FROM_WIN32(WAIT_TIMEOUT));
            DiscardWorker();
            return E_FAIL;
        }
        // Read before the discard, which may free the block.
        hrFailure = m_pWorker->hrFailure.load();
        DiscardWorker();
    }
    hr = StopBuffers();
    if (FAILED(hr))
    {
        m_errors.AddResult(kErrStop, hr);
        return hr;
    }
    if (FAILED(hrFailure))
        m_errors.AddResult(kErrPlay, hrFailure);  // the stream failed while it ran
    return S_OK;
}

// Stops only the buffers. The worker stays alive, gets no notifications and merely wakes from its
// timed wait until Resume plays the buffers again or Stop ends it.
HRESULT CDirectSound::Pause()
{
    DWORD dwStatus = 0;
    HRESULT hr = ReadPlayStatus(kErrPauseUnexpected, &dwStatus);
    if (hr != S_OK)
        return hr;
    if (!(dwStatus & DSBSTATUS_PLAYING))
        return S_FALSE;
    hr = StopBuffers();
    if (FAILED(hr))
    {
        m_errors.AddResult(kErrPause, hr);
        return hr;
    }
    return S_OK;
}

HRESULT CDirectSound::Resume()
{
    DWORD dwStatus = 0;
    HRESULT hr = ReadPlayStatus(kErrResumeUnexpected, &dwStatus);
    if (hr != S_OK)
        return hr;
    if (dwStatus & DSBSTATUS_PLAYING)
        return S_FALSE;
    // The buffers continue with the content they held when paused; unlike Start, nothing is
    // silenced first, and the existing worker carries on with the next notification.
    hr = PlayBuffers();
    if (FAILED(hr))
    {
        m_errors.AddResult(kErrResume, hr);
        return hr;
    }
    return S_OK;
}

HRESULT CDirectSound::GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned* pCaps, DeviceProfile* pProfile)
{
    const GUID& id = isInput ? m_inputId : m_outputId;
    if (pId)
        *pId = id;
    if (pName)
        *pName = isInput ? m_strInput : m_strOutput;
    // The selected device's word, whether its id was asked for or not: the engine opens the
    // device with this word (and no id), and the rates the audio options offered from the
    // enumeration must open.
    if (pCaps)
        *pCaps = CapsOf(id, isInput);
    if (pProfile)
    {
        pProfile->MaxChannels = 2;
        pProfile->InterleaveChoice = 0;
    }
    return S_OK;
}

// Stores the choice in memory and in the configuration without touching an open device. A null id
// is stored as the all-zero GUID. The text conversion comes first, so a failure there changes
// nothing.
HRESULT CDirectSound::SetDeviceName(const GUID* pId, LPCWSTR pszName, int isInput)
{
    if (!m_pConfig)
        return E_UNEXPECTED;
    const GUID id = pId ? *pId : GUID_NULL;
    WCHAR szText[40] = {};
    if (StringFromGUID2(id, szText, 40) == 0)
        return E_OUTOFMEMORY;
    (isInput ? m_inputId : m_outputId) = id;
    (isInput ? m_strInput : m_strOutput) = pszName ? pszName : u"";
    if (isInput)
        m_pConfig->SetDSoundInput(szText);
    else
        m_pConfig->SetDSoundOutput(szText);
    return S_OK;
}

HRESULT CDirectSound::GetErrors(std::vector<int>* pCodes, std::vector<CString>* pTexts)
{
    return m_errors.Take(pCodes, pTexts);
}

BOOL CDirectSound::HasNoErrors()
{
    return m_errors.IsEmpty();
}

BOOL CDirectSound::IsInputSelected()
{
    return !IsNoDeviceGuid(&m_inputId);
}

// Can be asked before Initialize, since it runs the enumeration itself when none has succeeded
// yet.
BOOL CDirectSound::HasNoOutputDevices()
{
    if (!m_bEnumerated)
        EnumerateOnce();
    return m_outputCaps.empty();
}

// Releases the thread's share only after the loop has ended, so the block outlives every use the
// loop makes of it.
DWORD WINAPI CDirectSound::WorkerProc(LPVOID pParameter)
{
    auto* pWorker = static_cast<SWorker*>(pParameter);
    RunWorker(pWorker);
    ReleaseWorker(pWorker);
    return 0;
}

void CDirectSound::RunWorker(SWorker* pWorker)
{
    while (pWorker->lStop.load(std::memory_order_acquire) == 0)
    {
        // A timeout goes back to the loop condition, so the stop flag is checked even when the
        // buffers are silent.
        if (WaitForSingleObject(pWorker->hEvent, kNotifyWaitMs) != WAIT_OBJECT_0)
            continue;
        // The stop request signals the same event as the notifications, so the flag decides which
        // of the two woke the worker.
        if (pWorker->lStop.load(std::memory_order_acquire) != 0)
            break;
        // Only a lost buffer ends the loop; after another failure this period is skipped and the
        // next notification tries again.
        const HRESULT hr = Step(pWorker);
        if (hr == DSERR_BUFFERLOST)
        {
            // The stream failed under us: no more rendering; the engine rebuilds (and the
            // reopen reports what it finds).
            pWorker->hrFailure.store(hr);
            if (pWorker->pTransport)
                pWorker->pTransport->RequestReset();
            break;
        }
    }
}

HRESULT CDirectSound::Step(SWorker* pWorker)
{
    // The half that does not hold the write cursor.
    DWORD dwPlay = 0;
    DWORD dwWrite = 0;
    HRESULT hr = pWorker->pPlay->GetCurrentPosition(&dwPlay, &dwWrite);
    if (FAILED(hr))
        return hr;
    const DWORD cbHalf = pWorker->cbHalf;
    // Yields 1 while the write cursor is in the first half and 2, wrapped to 0, while it is in the
    // second. With halves of 1764 bytes, a cursor at 500 gives 2264 / 1764 = 1, and one at 2000
    // gives 3764 / 1764 = 2, so half 0.
    DWORD nHalf = (cbHalf + dwWrite) / cbHalf;
    if (nHalf == 2)
        nHalf = 0;

    // Lock that half of the play buffer, and the other half of the capture buffer.
    LPVOID pvPlay = nullptr;
    LPVOID pvWrap = nullptr;
    DWORD cbPlay = 0;
    DWORD cbWrap = 0;
    // The range starts on a half boundary and is one half long, so it never runs past the end of
    // the buffer and the first pointer covers all of it. That is why Render gets only that
    // pointer.
    hr = pWorker->pPlay->Lock(nHalf * cbHalf, cbHalf, &pvPlay, &cbPlay, &pvWrap, &cbWrap, 0);
    if (FAILED(hr))
        return hr;
    LPVOID pvCapture = nullptr;
    LPVOID pvCaptureWrap = nullptr;
    DWORD cbCapture = 0;
    DWORD cbCaptureWrap = 0;
    if (pWorker->pCapture)
    {
        // Play half 0 goes with capture half 1, and play half 1 with capture half 0.
        hr = pWorker->pCapture->Lock((nHalf ? 0 : 1) * cbHalf, cbHalf, &pvCapture, &cbCapture, &pvCaptureWrap, &cbCaptureWrap, 0);
        if (FAILED(hr))
        {
            // The play half is already locked at this point and has to be handed back before
            // leaving; it keeps its old content.
            pWorker->pPlay->Unlock(pvPlay, cbPlay, pvWrap, cbWrap);
            return hr;
        }
    }

    // The engine renders into the play half and reads the captured one.
    if (pWorker->pTransport)
        pWorker->pTransport->Render(static_cast<BYTE*>(pvPlay), static_cast<BYTE*>(pvCapture), static_cast<LONG>(cbHalf), -1,
                                    nullptr);

    // Hand both halves back.
    pWorker->pPlay->Unlock(pvPlay, cbPlay, pvWrap, cbWrap);
    if (pWorker->pCapture)
        pWorker->pCapture->Unlock(pvCapture, cbCapture, pvCaptureWrap, cbCaptureWrap);
    return S_OK;
}
