/*
 * Shares logs between clients through a table keyed by an integer handle, where an entry carries
 * the log and a count of its users. OpenLog looks for an entry with the same file name before it
 * creates a log, CloseLog undoes one OpenLog, and get_Log gives out the log behind a handle. Init
 * makes the marshaler that QueryInterface needs for IMarshal, so it runs before the server is
 * handed out. References to the server do not decide its lifetime; the destructor notifies the
 * registered clients and then closes what is left in the table.
 */
#include "JovLogServer.h"

#include "Com.h"
#include "FreeThreadedMarshaler.h"
#include "JovLoggerModule.h"

#include <new>

namespace
{
    // Two log files are the same file when their names are equal. Names are compared exactly:
    // this file system tells letter case apart, so "A.log" and "a.log" are two files.
    bool SameFile(const WCHAR* a, const WCHAR* b)
    {
        // The count takes in a's terminator, so a name that merely begins the other one does not
        // match: "A.log" and "A.log2" differ at the sixth character.
        return std::char_traits<char16_t>::compare(a, b, std::char_traits<char16_t>::length(a) + 1) == 0;
    }
}

JovLogServer::JovLogServer() : m_nNextHandle(0), m_pMarshaler(nullptr)
{
}

HRESULT JovLogServer::Init()
{
    return CoCreateFreeThreadedMarshaler(this, &m_pMarshaler);
}

JovLogServer::~JovLogServer()
{
    m_cs.Lock();
    for (IJovLogClientAdvise* pClient : m_clients)
    {
        pClient->OnServerShutdown(0);
        pClient->Release();
    }
    m_clients.clear();
    for (auto& [hLog, entry] : m_logs)
    {
        entry.pLog->Close();
        entry.pLog->Release();
    }
    m_logs.clear();
    m_cs.Unlock();
    if (m_pMarshaler)
        m_pMarshaler->Release();
}

HRESULT JovLogServer::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IJovLogServer))
        *ppvObject = static_cast<IJovLogServer*>(this);
    else if (IsEqualIID(riid, IID_IMarshal) && m_pMarshaler)
        return m_pMarshaler->QueryInterface(riid, ppvObject);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG JovLogServer::AddRef()
{
    return JovLoggerModule::Lock();
}

ULONG JovLogServer::Release()
{
    return JovLoggerModule::Unlock();
}

HRESULT JovLogServer::OpenLog(LPWSTR pwszFileName, int nOptions, int* phLog)
{
    if (!phLog)
        return E_POINTER;
    CAutoLock lock(&m_cs);

    for (auto& [hLog, entry] : m_logs)
    {
        LPWSTR pszName = nullptr;
        HRESULT hr = entry.pLog->GetFileName(&pszName);
        if (FAILED(hr))
            return hr;
        // A null name asks for the log whose own name is empty, so callers without a file share
        // one log too.
        bool bSame = pwszFileName ? SameFile(pszName, pwszFileName) : pszName[0] == 0;
        CoTaskMemFree(pszName);
        if (bSame)
        {
            *phLog = hLog;
            // A shared log stays as its first opener set it up: nOptions is not applied here, and
            // S_FALSE tells the caller that the log already existed.
            ++entry.nShares;
            return S_FALSE;
        }
    }

    IJovLog* pLog = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_JovLog, nullptr, CLSCTX_ALL, IID_IJovLog, reinterpret_cast<void**>(&pLog));
    if (FAILED(hr))
        return hr;
    HRESULT hrOpen = pLog->Open(pwszFileName, nOptions);
    if (FAILED(hrOpen))
    {
        pLog->Release();
        return hrOpen;
    }
    try
    {
        m_logs.emplace(m_nNextHandle, LogEntry{pLog, 1});
    }
    catch (const std::bad_alloc&)
    {
        pLog->Release();
        return E_OUTOFMEMORY;
    }
    *phLog = m_nNextHandle++;
    return hrOpen;
}

HRESULT JovLogServer::CloseLog(int hLog)
{
    CAutoLock lock(&m_cs);
    auto it = m_logs.find(hLog);
    if (it == m_logs.end())
        return S_FALSE;
    // Two OpenLog calls for one file leave nShares at 2; the first CloseLog lowers it to 1 and the
    // log runs on, the second reaches 0 and ends it.
    if (--it->second.nShares == 0)
    {
        IJovLog* pLog = it->second.pLog;
        pLog->Stop();
        pLog->Close();
        m_logs.erase(it);
        pLog->Release();
    }
    return S_OK;
}

HRESULT JovLogServer::Advise(IJovLogClientAdvise* pClient)
{
    if (!pClient)
        return E_POINTER;
    CAutoLock lock(&m_cs);
    if (m_clients.count(pClient))
        return S_FALSE;
    try
    {
        // The insertion comes before AddRef, so when it throws there is no reference to give back.
        m_clients.insert(pClient);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    pClient->AddRef();
    return S_OK;
}

HRESULT JovLogServer::Unadvise(IJovLogClientAdvise* pClient)
{
    if (!pClient)
        return E_POINTER;
    CAutoLock lock(&m_cs);
    auto it = m_clients.find(pClient);
    if (it == m_clients.end())
        return S_FALSE;
    m_clients.erase(it);
    pClient->Release();
    return S_OK;
}

HRESULT JovLogServer::get_Log(int hLog, IJovLog** ppLog)
{
    if (!ppLog)
        return E_POINTER;
    *ppLog = nullptr;
    CAutoLock lock(&m_cs);
    auto it = m_logs.find(hLog);
    if (it == m_logs.end())
        return S_FALSE;
    *ppLog = it->second.pLog;
    (*ppLog)->AddRef();
    return S_OK;
}
