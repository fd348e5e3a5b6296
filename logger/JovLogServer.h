#pragma once

// JovLogServer: the one log server of the process. Clients ask it for a log by file name and
// share one log per file; the log is stopped and closed when the last client gives it back.
// Clients may register for a notice when the server goes away.
// Ownership: a process-wide singleton held by its class object; AddRef and Release only count
// module locks. It is destroyed when the module unloads (JovLoggerModule::Term).
// Threads: [any] for every operation. Locks: m_cs guards the log table, the handle counter and
// the client set; the server calls into logs and clients while holding it (server before log).

#include "CCritSec.h"
#include "JovLogInterfaces.h"
#include "Win32.h"

#include <map>
#include <set>

class JovLogServer : public IJovLogServer
{
public:
    JovLogServer();
    virtual ~JovLogServer();
    JovLogServer(const JovLogServer&) = delete;
    JovLogServer& operator=(const JovLogServer&) = delete;

    // [any] never blocks. Makes the free-threaded marshaler the server aggregates.
    HRESULT Init();

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IJovLogServer
    HRESULT OpenLog(LPWSTR pwszFileName, int nOptions, int* phLog) override;
    HRESULT CloseLog(int hLog) override;
    HRESULT Advise(IJovLogClientAdvise* pClient) override;
    HRESULT Unadvise(IJovLogClientAdvise* pClient) override;
    HRESULT get_Log(int hLog, IJovLog** ppLog) override;

private:
    struct LogEntry
    {
        IJovLog* pLog;  // one reference held by the table
        int nShares;    // OpenLog calls not yet matched by CloseLog
    };

    CCritSec m_cs;
    int m_nNextHandle;                        // guarded by m_cs
    std::map<int, LogEntry> m_logs;           // guarded by m_cs
    std::set<IJovLogClientAdvise*> m_clients; // guarded by m_cs; one reference each
    IUnknown* m_pMarshaler;                   // the free-threaded marshaler's inner unknown (owned)
};
