#include "CDiskReaderDriver.h"

#include "CCritSecLock.h"
#include "CRiffWaveFile.h"
#include "CTransport.h"
#include "WaveFileGlobals.h"

HRESULT CDiskReaderDriver::StartThread()
{
    if (m_hThread)
        return S_OK;
    m_lStop.store(0);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (!m_hThread)
        return E_FAIL;
    SetThreadPriority(m_hThread, THREAD_PRIORITY_HIGHEST);
    return S_OK;
}

HRESULT CDiskReaderDriver::StopThread()
{
    if (!m_hThread)
        return S_OK;
    m_lStop.fetch_add(1);
    if (CTransport* pTransport = PeekTransport())
    {
        if (pTransport->GetDiskEvent())
            SetEvent(pTransport->GetDiskEvent());
    }
    // Joined before the driver may go.
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    return S_OK;
}

HRESULT CDiskReaderDriver::SetDocument(CMidiDoc* pDocument)
{
    m_pDocument.store(pDocument);
    return S_OK;
}

HRESULT CDiskReaderDriver::SetRange(LONGLONG llSample)
{
    m_llPosition.store(llSample);
    return S_OK;
}

HRESULT CDiskReaderDriver::OnRenderWindow(LONGLONG llFrames)
{
    m_llPosition.fetch_add(llFrames);
    return S_OK;
}

HRESULT CDiskReaderDriver::SetTimerFast(BOOL bOn)
{
    m_bFast.store(bOn ? TRUE : FALSE);
    return S_OK;
}

HRESULT CDiskReaderDriver::ServeReads()
{
    if (CRiffWaveFile::GetPendingHalfCount() == 0)
        return S_FALSE;
    CCritSecLock lock(GetFlushLock());
    HRESULT hr = CRiffWaveFile::FlushDeferredWrites();
    if (FAILED(hr))
    {
        if (CTransport* pTransport = PeekTransport())
        {
            pTransport->AddError(0xC0000114, nullptr, nullptr);
            pTransport->SetDiskWriteError(TRUE);
        }
    }
    return hr;
}

DWORD WINAPI CDiskReaderDriver::ThreadProc(LPVOID pDriver)
{
    auto* pThis = static_cast<CDiskReaderDriver*>(pDriver);
    while (pThis->m_lStop.load() == 0)
    {
        CTransport* pTransport = PeekTransport();
        HANDLE hEvent = pTransport ? pTransport->GetDiskEvent() : nullptr;
        if (hEvent)
            WaitForSingleObject(hEvent, 100);
        else
            Sleep(100);
        if (pThis->m_lStop.load() != 0)
            break;
        pThis->ServeReads();
    }
    return 0;
}
