#pragma once

#include "Win32.h"
#include "Com.h"
#include "JovLogInterfaces.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

// CDebugLog: the program's side of the logging server: one process-wide object through which
// the program registers named log channels and writes diagnostic lines at a level (bits: 1
// assertion or error, 2 warning, 4 trace, 8 fix-me; 15 header lines), and which the server
// tells through IJovLogClientAdvise when it shuts down. Without a log (the program's normal
// state: ConnectDebugLog creates no server) every output returns at once and does nothing.
// Ownership: one static instance; AddRef and Release count but never free it. It holds one
// reference on its log (and on the server, when ConnectDebugLogServer made the connection).
// Threads: [any] may block (the log's own calls; the flood guard's message box). Never from
// the audio thread. The log pointer is guarded by m_lock, which is held only to take or drop
// a reference, never across a call into the log.
class CDebugLog : public IJovLogClientAdvise
{
public:
    CDebugLog() = default;
    virtual ~CDebugLog();

    // The one instance.
    static CDebugLog& Instance();
    // The log (null without one). (borrowed)
    static IJovLog* GetLog();

    // IUnknown: IUnknown and IJovLogClientAdvise answer this object.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // IJovLogClientAdvise: when connected, the log saves its settings and is let go. S_OK.
    HRESULT OnServerShutdown(DWORD dwStatus) override;

    // [any] may block. Holds pLog (AddRef'd) with hChannel as the client's own channel, in place
    // of any log held before. Null lets the log go.
    void AttachLog(IJovLog* pLog, int hChannel);
    // [any] may block. Lets the log (and the server) go: the log's channel, the server's
    // advice and share of the log are given back.
    void Detach();
    // [any] may block. Connects to the logging server: creates it by class id, opens the log
    // file pszFileName through it, loads the log's settings, adds the default channel (the
    // client's own), starts the log and registers this client for its shutdown notice. Any
    // failure (no server installed, no log) leaves the client without a log and is returned.
    HRESULT ConnectServer(LPCWSTR pszFileName, int nOptions);

    // The formatted outputs at levels 4, 2 and 8: nothing while outputs are off or the client's
    // channel is not active at the level; else "TRACE[channel]: " (WARNING, FIXME) and the
    // caller's text.
    void TraceRaw(const char* pszFormat, ...);
    void WarningRaw(const char* pszFormat, ...);
    void FixmeRaw(const char* pszFormat, ...);
    void TraceWRaw(LPCWSTR pszFormat, ...);
    void WarningWRaw(LPCWSTR pszFormat, ...);
    void FixmeWRaw(LPCWSTR pszFormat, ...);
    template <typename... Args>
    void Trace(const char* pszFormat, const Args&... args) { TraceRaw(pszFormat, WinFormatDetail::Pass(args)...); }
    template <typename... Args>
    void Warning(const char* pszFormat, const Args&... args) { WarningRaw(pszFormat, WinFormatDetail::Pass(args)...); }
    template <typename... Args>
    void Fixme(const char* pszFormat, const Args&... args) { FixmeRaw(pszFormat, WinFormatDetail::Pass(args)...); }
    template <typename... Args>
    void TraceW(LPCWSTR pszFormat, const Args&... args) { TraceWRaw(pszFormat, WinFormatDetail::Pass(args)...); }
    template <typename... Args>
    void WarningW(LPCWSTR pszFormat, const Args&... args) { WarningWRaw(pszFormat, WinFormatDetail::Pass(args)...); }
    template <typename... Args>
    void FixmeW(LPCWSTR pszFormat, const Args&... args) { FixmeWRaw(pszFormat, WinFormatDetail::Pass(args)...); }

    // A failed assertion: the flood check, the line at level 1, then (unless message-box mode
    // is set) the main window flashes.
    void Assertion(const char* pszExpression, const char* pszFile, int nLine);
    // A failed verification (nothing while outputs are off): the flood check, the line at level
    // 1, then a message box in message-box mode, else the main window flashes.
    void Verify(const char* pszExpression, const char* pszFile, int nLine);
    // A failed call (nothing while outputs are off or without a log): a line at level 2.
    void Failed(const char* pszExpression, const char* pszFile, int nLine);

    // At most once per flood interval (1000 ms) and only while a log is held: when more than
    // the flood limit (5) errors were logged since the last check, asks the user whether to go
    // on logging; Cancel stops the log. 1 when the user was asked, else 0.
    int CheckFlood();

    void SetOutputsOff(BOOL bOff) { m_bOutputsOff.store(bOff ? TRUE : FALSE); }
    void SetMessageBoxMode(BOOL bOn) { m_bMessageBoxMode.store(bOn ? TRUE : FALSE); }
    BOOL IsConnected() const { return m_bConnected.load(); }
    // The clock of the flood guard (GetTickCount); null goes back to it.
    static void SetTickSource(DWORD (*pfnTickCount)());

private:
    // The log with a new reference (null without one); the caller releases it.
    IJovLog* TakeLog();
    void OutputFormatted(int nLevel, const char* pszKind, const char* pszFormat, LPCWSTR pszFormatW,
                         va_list args);
    void ReportFailure(int nLevel, const char* pszWhat, const char* pszExpression, const char* pszFile,
                       int nLine);

    std::mutex m_lock;
    std::atomic<BOOL> m_bConnected{FALSE};
    IJovLog* m_pLog = nullptr;                  // guarded by m_lock; one reference held
    IJovLogServer* m_pServer = nullptr;         // guarded by m_lock; one reference held
    int m_hServerLog = -1;                      // guarded by m_lock
    std::atomic<int> m_hChannel{-1};
    DWORD m_dwFloodInterval = 1000;
    int m_nFloodLimit = 5;
    std::atomic<int> m_nErrorsAtLastCheck{0};
    std::atomic<DWORD> m_dwLastCheck{0};
    std::atomic<ULONG> m_cRef{1};
    std::atomic<BOOL> m_bMessageBoxMode{FALSE};
    std::atomic<BOOL> m_bOutputsOff{TRUE};
};

// [any] Leaves the client without a log: this program creates no logging server. 0.
int ConnectDebugLog(LPCWSTR pszAppName);
// [any] may block. Lets any log go. 1.
int DisconnectDebugLog();
// Null: no stub log exists.
IJovLog* GetLogStub();

// [any] may block. 0 (handle unchanged) without a log; else the channel is added under the
// name (null: the default channel) and AddChannel's result returned.
HRESULT LogAddChannel(IJovLog* pLog, const char* pszName, int* phChannel);
// [any] may block. 0 without a log or while the default channel 0 is not active at the level;
// else the text on channel 0.
HRESULT LogPrintfRaw(IJovLog* pLog, int nLevel, const char* pszFormat, ...);
// The same on a given channel.
HRESULT LogReportRaw(IJovLog* pLog, int hChannel, int nLevel, const char* pszFormat, ...);
// The format widened, formatted into at most 511 characters and written on the channel.
HRESULT LogOutputV(IJovLog* pLog, int hChannel, int nLevel, const char* pszFormat, va_list args);
HRESULT LogOutputVW(IJovLog* pLog, int hChannel, int nLevel, LPCWSTR pszFormat, va_list args);
// Level 4 on a channel of the client's log: 0 while tracing is off (it is, unless
// SetLogTraceOff(FALSE)), without a log or format, or while the channel is not active.
HRESULT LogTraceRaw(int hChannel, const char* pszFormat, ...);
void SetLogTraceOff(BOOL bOff);

template <typename... Args>
HRESULT LogPrintf(IJovLog* pLog, int nLevel, const char* pszFormat, const Args&... args)
{
    return LogPrintfRaw(pLog, nLevel, pszFormat, WinFormatDetail::Pass(args)...);
}
template <typename... Args>
HRESULT LogReport(IJovLog* pLog, int hChannel, int nLevel, const char* pszFormat, const Args&... args)
{
    return LogReportRaw(pLog, hChannel, nLevel, pszFormat, WinFormatDetail::Pass(args)...);
}
template <typename... Args>
HRESULT LogTrace(int hChannel, const char* pszFormat, const Args&... args)
{
    return LogTraceRaw(hChannel, pszFormat, WinFormatDetail::Pass(args)...);
}

// [ui] never blocks. Flashes the main window's caption and taskbar button 8 times (75 ms);
// nothing without a main window or where flashing is not available.
void FlashMainWindow();
// [any] never blocks. The main window of the current user-interface thread, or null.
HWND GetAppMainWnd();
