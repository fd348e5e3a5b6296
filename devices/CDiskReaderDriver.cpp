#include "CDiskReaderDriver.h"

#include "AudioFileResults.h"
#include "CTimer.h"
#include "CTransportDiskHost.h"
#include "DiskCache.h"
#include "EventObject.h"
#include "Threads.h"
#include "CTransport.h"

#include <algorithm>
#include <memory>
#include <new>

CDiskReaderDriver::CDiskReaderDriver(CTimer* pTimer, IDiskReaderHost* pHost) : CTimerClient(pTimer), m_pHost(pHost)
{
}

CDiskReaderDriver* CDiskReaderDriver::CreateForTransport(CTimer* pTimer)
{
    std::unique_ptr<CTransportDiskHost> pHost(new (std::nothrow) CTransportDiskHost());
    if (!pHost)
        return nullptr;
    CDiskReaderDriver* pDriver = new (std::nothrow) CDiskReaderDriver(pTimer, pHost.get());
    if (pDriver)
        pDriver->m_pOwnHost = std::move(pHost);
    return pDriver;
}

HRESULT CDiskReaderDriver::MakeGate()
{
    if (m_pGate)
        return S_OK;
    try
    {
        m_pGate = std::make_shared<SGate>();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

std::unique_lock<std::mutex> CDiskReaderDriver::LockGate()
{
    return m_pGate ? std::unique_lock<std::mutex>(m_pGate->lock) : std::unique_lock<std::mutex>();
}

HRESULT CDiskReaderDriver::SetDocument(CMidiDoc* pDocument)
{
    // A document going: no tick reads it from now on, and one in flight on the timer's thread is
    // waited for (outside the gate, which a tick never takes). A later kick or tempo change arms
    // the timer again.
    if (!pDocument)
    {
        m_bDetached.store(TRUE);
        if (GetOwner())
            GetOwner()->SetClient(this, 0);
    }
    // Every thread holds the gate: without one (it could not be had) no thread ever ran, and a
    // detach has nothing to wait for.
    const HRESULT hr = MakeGate();
    if (FAILED(hr) && pDocument)
        return hr;
    // The thread's serving in flight ends first; none begins while detached.
    std::unique_lock<std::mutex> gate = LockGate();
    if (m_pOwnHost)
        m_pOwnHost->SetDocument(pDocument);
    if (m_pGate)
        m_pGate->bDetached.store(pDocument ? FALSE : TRUE);
    if (pDocument)
        m_bDetached.store(FALSE);
    return S_OK;
}

CDiskReaderDriver::~CDiskReaderDriver()
{
    if (GetOwner())
        GetOwner()->SetClient(this, 0);
    Stop();
}

HRESULT CDiskReaderDriver::Start()
{
    if (FAILED(MakeGate()))
        return E_OUTOFMEMORY;
    if (!m_pReader)
    {
        std::unique_ptr<CDiskReader> pReader(new (std::nothrow) CDiskReader(m_pHost));
        if (!pReader || !pReader->IsCreated())
            return E_OUTOFMEMORY;
        try
        {
            // Shared with the thread. Without memory for the sharing the reader stays with
            // pReader, which frees it once (a shared pointer made from a plain one would
            // already have freed it).
            m_pReader = std::move(pReader);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
    }
    return StartThread();
}

HRESULT CDiskReaderDriver::Stop()
{
    return StopThread();
}

HRESULT CDiskReaderDriver::StartThread()
{
    if (m_hThread)
        return S_FALSE;
    if (FAILED(MakeGate()))
        return E_OUTOFMEMORY;
    // The thread takes its own reference to what it uses.
    auto* pShare = new (std::nothrow) std::shared_ptr<SThreadShare>;
    if (!pShare)
        return E_OUTOFMEMORY;
    try
    {
        *pShare = std::make_shared<SThreadShare>();
    }
    catch (const std::bad_alloc&)
    {
        delete pShare;
        return E_OUTOFMEMORY;
    }
    (*pShare)->pOwnHost = m_pOwnHost;
    (*pShare)->pHost = m_pHost;
    (*pShare)->pReader = m_pReader;
    (*pShare)->pGate = m_pGate;
    m_pThread = *pShare;
    m_hThread = CreateThread(nullptr, 0, &CDiskReaderDriver::ThreadProc, pShare, CREATE_SUSPENDED, nullptr);
    if (!m_hThread)
    {
        delete pShare;
        m_pThread.reset();
        return E_FAIL;
    }
    SetThreadPriority(m_hThread, THREAD_PRIORITY_HIGHEST);
    ResumeThread(m_hThread);
    return S_OK;
}

HRESULT CDiskReaderDriver::StopThread()
{
    if (!m_hThread)
        return S_OK;
    m_pThread->lStop.fetch_add(1);
    if (HANDLE hEvent = m_pHost->GetDiskEvent())
        SetEvent(hEvent);
    if (WaitForSingleObject(m_hThread, m_dwStopTimeout) != WAIT_OBJECT_0)
    {
        // A thread still running keeps what it uses (it holds the reader and the host) and its
        // handle; the driver lets go of the reader and starts with a new one next time. The
        // timer's ticks use the reader: they end first (a tick in flight is waited for), so
        // none reads the reader as it is let go or after the thread has freed it. (The render
        // side does not run here: an offline render and the engine's shut-down stop the
        // thread with the device closed.)
        if (IAudErrorUI* pReport = GetTransport())
            pReport->AddError(AUDERR_UNEXPECTED, u"The disk reader did not stop.", nullptr);
        if (GetOwner())
            GetOwner()->SetClient(this, 0);
        m_pReader.reset();
        m_pThread.reset();
        m_hThread = nullptr;
        return E_FAIL;
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_pThread.reset();
    return S_OK;
}

HRESULT CDiskReaderDriver::SetTimerFast(BOOL bFast)
{
    if (!GetOwner())
        return E_UNEXPECTED;
    // A hurry asks for a refresh of its own before the timer relaxes.
    m_lHurryRefreshAt.store(-1);
    m_bHurried.store(bFast ? TRUE : FALSE);
    return GetOwner()->SetClient(this, bFast ? 1 : 200);
}

HRESULT CDiskReaderDriver::OnTransportStop()
{
    // While stopped the ticks would plan through the song's tempo map, which the stop's commit
    // of the recorded tempo changes and every tempo edit write: no tick runs until the next
    // start or kick sets the timer again.
    if (GetOwner())
        GetOwner()->SetClient(this, 0);
    m_bHurried.store(FALSE);
    // A serving that began while playing ends first; the thread begins none while stopped.
    std::unique_lock<std::mutex> gate = LockGate();
    return S_OK;
}

HRESULT CDiskReaderDriver::Prefetch()
{
    if (!m_pReader)
        return E_UNEXPECTED;
    // The thread's passes wait: the prefetch's two passes run alone.
    std::unique_lock<std::mutex> gate = LockGate();
    if (IsDetached() || !m_pHost->IsDocumentRateCurrent())
        return S_FALSE;
    m_llRendered.store(0);
    m_pHost->CollectTracks();
    return m_pReader->Prefetch(m_llStart.load());
}

HRESULT CDiskReaderDriver::OnRenderWindow(LONGLONG llSamples)
{
    if (!m_pReader)
        return E_UNEXPECTED;
    if (!m_pHost->IsRunning() || !m_pHost->IsDocumentRateCurrent())
        return S_FALSE;
    m_llRendered.fetch_add(llSamples);
    m_llStart.fetch_add(llSamples);
    m_pReader->OnRenderWindow(llSamples);
    return S_OK;
}

HRESULT CDiskReaderDriver::OnTempoChange()
{
    if (!m_pReader)
        return E_UNEXPECTED;
    if (!m_pHost->IsRunning())
        return E_UNEXPECTED;
    m_pHost->ResetTrackPlayers();
    return SetTimerFast(TRUE);
}

HRESULT CDiskReaderDriver::ServeReads()
{
    if (!m_pReader)
        return E_UNEXPECTED;
    std::unique_lock<std::mutex> gate = LockGate();
    return IsDetached() ? S_FALSE : m_pReader->ServeReads();
}

void CDiskReaderDriver::OnTimer()
{
    if (m_bDetached.load() || !m_pReader || !m_pHost->IsDocumentRateCurrent())
        return;
    if (m_bHurried.load())
    {
        // The refresh the hurried timer asked for has been served: the reader has caught up
        // with the start, the edit or the tempo change, and the timer goes back to its slow
        // period instead of waking every millisecond until the stop.
        const LONG lAsked = m_lHurryRefreshAt.load();
        if (lAsked >= 0 && m_pReader->GetRefreshCount() > lAsked && !m_pReader->IsRefreshPending())
        {
            m_bHurried.store(FALSE);
            if (GetOwner())
                GetOwner()->SetClient(this, 200);
            return;
        }
    }
    const int needed = m_pReader->PlanReads();
    if (GetDiskCacheColumnCount() < needed)
    {
        // A pass sizes its reads by the columns it began with, and a new column size rebuilds
        // every column: the cache grows only while no pass runs (a later tick tries again).
        std::unique_lock<std::mutex> gate;
        if (m_pGate)
        {
            gate = std::unique_lock<std::mutex>(m_pGate->lock, std::try_to_lock);
            if (!gate.owns_lock())
                return;
        }
        ResizeDiskCache(needed);
    }
    else
    {
        if (m_bHurried.load() && m_lHurryRefreshAt.load() < 0)
            m_lHurryRefreshAt.store(m_pReader->GetRefreshCount());
        m_pReader->Seek(0, CDiskReader::kNoTarget);
    }
}

DWORD CDiskReaderDriver::WaitMilliseconds(const SThreadShare& share)
{
    IDiskReaderHost* pHost = share.pHost;
    const LONG lRate = std::max<LONG>(pHost->GetSampleRate(), 1);
    const LONG lBytes = std::max((pHost->GetBitDepth() + 7) / 8, 1);
    if (pHost->IsRecordingAudio())
    {
        const LONG lPage = static_cast<LONG>(std::max<DWORD>(GetDiskCacheAlignment(), 1));
        const LONG q = (GetTransport()->GetDiskRecBufKBytes() * 1024 + lPage - 1) / lPage * lPage / lBytes;
        return static_cast<DWORD>(std::min<LONGLONG>(static_cast<LONGLONG>(q) * 1000 / lRate, 100));
    }
    const LONGLONG w = share.pReader ? share.pReader->GetWindowFrames() : 0;
    return static_cast<DWORD>(std::max<LONGLONG>(w * 1000 / lRate, 1));
}

DWORD WINAPI CDiskReaderDriver::ThreadProc(LPVOID pParam)
{
    // The thread's own reference: what it uses lives until it ends, whatever the driver does.
    std::shared_ptr<SThreadShare> share;
    {
        std::unique_ptr<std::shared_ptr<SThreadShare>> pShare(static_cast<std::shared_ptr<SThreadShare>*>(pParam));
        share = std::move(*pShare);
    }
    while (share->lStop.load() == 0)
    {
        {
            std::lock_guard<std::mutex> gate(share->pGate->lock);
            if (!share->pGate->bDetached.load() && share->pHost->IsRunning() && share->pReader)
                share->pReader->ServeReads();
        }
        HANDLE hEvent = share->pHost->GetDiskEvent();
        const DWORD dwWait = WaitMilliseconds(*share);
        if (hEvent)
            WaitForSingleObject(hEvent, dwWait);
        else
            Sleep(dwWait);
    }
    return 0;
}
