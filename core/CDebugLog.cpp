/*
 * Turns printf-style calls into single lines on a channel of a logging server's log, and writes
 * nothing while no log is held. ConnectServer or AttachLog stores the log in the one instance;
 * Detach or OnServerShutdown takes it out again. A formatted output takes its own reference with
 * TakeLog, tests the channel, formats, passes the text through OutputText and releases. Failure
 * reports follow the same path without the channel test, and Assertion and Verify run CheckFlood
 * first. The free Log functions write to a log given by the caller, except LogTraceRaw, which uses
 * the instance's.
 */
#include "CDebugLog.h"

#include "CoreUiHooks.h"

#include <string>

namespace
{
// CheckFlood calls this without a test, which holds because SetTickSource replaces null with
// GetTickCount.
DWORD (*s_pfnTickCount)() = GetTickCount;
// Governs LogTraceRaw alone; the instance's own outputs have a separate switch, m_bOutputsOff.
std::atomic<BOOL> s_bLogTraceOff{TRUE};

// Counts the terminator, so at most 511 characters of text are written.
const int kMaxText = 512;

// Converts in two passes, measuring before filling. Null and text that cannot be converted both
// give an empty string, so callers need no error path.
std::u16string Widen(const char* psz)
{
    if (!psz)
        return std::u16string();
    size_t cch = mbstowcs(static_cast<WCHAR*>(nullptr), psz, 0);
    if (cch == static_cast<size_t>(-1))
        return std::u16string();
    std::u16string wide(cch, u'\0');
    // The extra one lets the terminator land on the string's own terminating position.
    mbstowcs(wide.data(), psz, cch + 1);
    return wide;
}

// A text that is used inside a format: every '%' doubled so that it prints as itself.
std::u16string Literal(const std::u16string& text)
{
    // A channel named "50%" becomes "50%%" and prints as "50%"; a single '%' would be read as a
    // conversion and take one of the caller's arguments.
    std::u16string out;
    for (char16_t ch : text)
    {
        out += ch;
        if (ch == u'%')
            out += u'%';
    }
    return out;
}

// Takes the text by value: the cut leaves the caller's string alone, and data() gives the writable
// buffer that is passed to the log.
HRESULT OutputText(IJovLog* pLog, int hChannel, int nLevel, std::u16string text)
{
    if (text.size() > kMaxText - 1)
        text.resize(kMaxText - 1);
    return pLog->OutputText(hChannel, nLevel, text.data());
}

// The channel's name from the log (empty when it has none).
std::u16string ChannelName(IJovLog* pLog, int hChannel)
{
    LPWSTR pszName = nullptr;
    std::u16string name;
    if (SUCCEEDED(pLog->GetChannelName(hChannel, &pszName)) && pszName)
        name = pszName;
    // The name is task memory that the caller must free. CoTaskMemFree accepts null, so this also
    // covers a failed call.
    CoTaskMemFree(pszName);
    return name;
}
}  // namespace

CDebugLog& CDebugLog::Instance()
{
    static CDebugLog s_instance;
    return s_instance;
}

CDebugLog::~CDebugLog()
{
    Detach();
}

// The lock covers only the reading of the pointer. No reference is added, so the result may be
// used only while the instance still holds that log.
IJovLog* CDebugLog::GetLog()
{
    CDebugLog& log = Instance();
    std::lock_guard<std::mutex> lock(log.m_lock);
    return log.m_pLog;
}

void CDebugLog::SetTickSource(DWORD (*pfnTickCount)())
{
    s_pfnTickCount = pfnTickCount ? pfnTickCount : GetTickCount;
}

HRESULT CDebugLog::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IJovLogClientAdvise))
    {
        *ppv = static_cast<IJovLogClientAdvise*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CDebugLog::AddRef()
{
    return ++m_cRef;
}

ULONG CDebugLog::Release()
{
    return --m_cRef;  // a static object: never freed here
}

IJovLog* CDebugLog::TakeLog()
{
    // The reference is added under the lock, so a Detach on another thread cannot release the log
    // between the read and the AddRef.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pLog)
        m_pLog->AddRef();
    return m_pLog;
}

void CDebugLog::AttachLog(IJovLog* pLog, int hChannel)
{
    Detach();
    if (!pLog)
        return;
    pLog->AddRef();
    std::lock_guard<std::mutex> lock(m_lock);
    // The flood baselines restart with each log; otherwise the old log's error count would be
    // subtracted from the new one's.
    m_dwLastCheck.store(0);
    m_nErrorsAtLastCheck.store(0);
    m_pLog = pLog;
    m_hChannel.store(hChannel);
    m_bConnected.store(TRUE);
}

// Empties the members under the lock and makes the outside calls after it. std::mutex is not
// recursive, so a callback into OnServerShutdown during those calls would deadlock if the lock
// were still held. A second call finds null pointers and does nothing.
void CDebugLog::Detach()
{
    IJovLog* pLog = nullptr;
    IJovLogServer* pServer = nullptr;
    int hServerLog = -1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        pLog = m_pLog;
        pServer = m_pServer;
        hServerLog = m_hServerLog;
        m_pLog = nullptr;
        m_pServer = nullptr;
        m_hServerLog = -1;
        m_bConnected.store(FALSE);
        m_hChannel.store(-1);
    }
    // Null when the log came through AttachLog; then there is no advice or server log to give
    // back.
    if (pServer)
    {
        pServer->Unadvise(this);
        pServer->CloseLog(hServerLog);
        pServer->Release();
    }
    if (pLog)
        pLog->Release();
}

HRESULT CDebugLog::ConnectServer(LPCWSTR pszFileName, int nOptions)
{
    Detach();
    if (!pszFileName)
        return E_POINTER;
    IJovLogServer* pServer = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_JovLogServer, nullptr, CLSCTX_INPROC_SERVER, IID_IJovLogServer,
                                  reinterpret_cast<void**>(&pServer));
    // Success without a pointer is turned into E_FAIL, so a caller never sees success without a
    // connection. The get_Log test below does the same, and each failure exit gives back what was
    // obtained so far.
    if (FAILED(hr) || !pServer)
        return FAILED(hr) ? hr : E_FAIL;
    std::u16string name(pszFileName);
    int hServerLog = -1;
    hr = pServer->OpenLog(name.data(), nOptions, &hServerLog);
    if (FAILED(hr))
    {
        pServer->Release();
        return hr;
    }
    IJovLog* pLog = nullptr;
    hr = pServer->get_Log(hServerLog, &pLog);
    if (hr != S_OK || !pLog)
    {
        pServer->CloseLog(hServerLog);
        pServer->Release();
        return FAILED(hr) ? hr : E_FAIL;
    }
    // A new log has neither settings, channels nor a running state: the client gives them.
    int hChannel = -1;
    pLog->LoadSettings();
    pLog->AddChannel(nullptr, &hChannel);
    pLog->Start();
    pServer->Advise(this);
    {
        // The members are filled only once the log is set up and started, so other threads cannot
        // pick up a half-prepared log.
        std::lock_guard<std::mutex> lock(m_lock);
        m_dwLastCheck.store(0);
        m_nErrorsAtLastCheck.store(0);
        m_pLog = pLog;  // the reference from get_Log
        m_pServer = pServer;
        m_hServerLog = hServerLog;
        m_hChannel.store(hChannel);
        m_bConnected.store(TRUE);
    }
    return S_OK;
}

HRESULT CDebugLog::OnServerShutdown(DWORD)
{
    IJovLog* pLog = nullptr;
    IJovLogServer* pServer = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A notice that arrives after Detach finds the flag cleared and leaves everything as it
        // is.
        if (!m_bConnected.load())
            return S_OK;
        pLog = m_pLog;
        pServer = m_pServer;
        m_pLog = nullptr;
        m_pServer = nullptr;
        m_hServerLog = -1;
        m_bConnected.store(FALSE);
    }
    if (pLog)
    {
        pLog->SaveSettings();
        pLog->Release();
    }
    if (pServer)
        pServer->Release();  // the server is going: no advice or log to give back
    return S_OK;
}

void CDebugLog::OutputFormatted(int nLevel, const char* pszKind, const char* pszFormat, LPCWSTR pszFormatW,
                                va_list args)
{
    if (m_bOutputsOff.load())
        return;
    IJovLog* pLog = TakeLog();
    if (!pLog)
        return;
    int hChannel = m_hChannel.load();
    // Compared with S_OK rather than tested with SUCCEEDED, because S_FALSE would also count as
    // success. The test comes before formatting, so an inactive level costs no formatting.
    if (pLog->IsChannelActive(hChannel, nLevel) == S_OK)
    {
        // "KIND[channel]: " then the caller's format, formatted with the caller's arguments.
        std::u16string format = Widen(pszKind) + u"[" + Literal(ChannelName(pLog, hChannel)) + u"]: ";
        // Prefix and caller's format become one format string: "x=%d" with 5 on channel "A%" gives
        // "TRACE[A%%]: x=%d" and prints "TRACE[A%]: x=5". The prefix must hold no live conversion,
        // or the arguments would shift.
        format += pszFormatW ? std::u16string(pszFormatW) : Widen(pszFormat);
        if (pszFormatW)
            format += u"\r";
        OutputText(pLog, hChannel, nLevel, WinFormatV(format.c_str(), args));
    }
    pLog->Release();
}

// Generates one variadic method per level and character type, each handing its va_list to
// OutputFormatted. IsWide is tested with a plain if, so both branches are compiled for either
// format type; the casts make that possible.
#define MORVANE_DEBUGLOG_OUTPUT(Name, Level, Kind, FormatType, IsWide)                   \
    void CDebugLog::Name(FormatType pszFormat, ...)                                     \
    {                                                                                   \
        va_list args;                                                                   \
        va_start(args, pszFormat);                                                      \
        if (IsWide)                                                                     \
            OutputFormatted(Level, Kind, nullptr, reinterpret_cast<LPCWSTR>(pszFormat), args); \
        else                                                                            \
            OutputFormatted(Level, Kind, reinterpret_cast<const char*>(pszFormat), nullptr, args); \
        va_end(args);                                                                   \
    }

MORVANE_DEBUGLOG_OUTPUT(TraceRaw, JOVLOG_LEVEL_TRACE, "TRACE", const char*, false)
MORVANE_DEBUGLOG_OUTPUT(WarningRaw, JOVLOG_LEVEL_WARNING, "WARNING", const char*, false)
MORVANE_DEBUGLOG_OUTPUT(FixmeRaw, JOVLOG_LEVEL_FIXME, "FIXME", const char*, false)
MORVANE_DEBUGLOG_OUTPUT(TraceWRaw, JOVLOG_LEVEL_TRACE, "TRACE", LPCWSTR, true)
MORVANE_DEBUGLOG_OUTPUT(WarningWRaw, JOVLOG_LEVEL_WARNING, "WARNING", LPCWSTR, true)
MORVANE_DEBUGLOG_OUTPUT(FixmeWRaw, JOVLOG_LEVEL_FIXME, "FIXME", LPCWSTR, true)

#undef MORVANE_DEBUGLOG_OUTPUT

void CDebugLog::ReportFailure(int nLevel, const char* pszWhat, const char* pszExpression, const char* pszFile,
                              int nLine)
{
    // Does not look at m_bOutputsOff: Verify and Failed test it themselves, while Assertion writes
    // even when outputs are off.
    IJovLog* pLog = TakeLog();
    if (!pLog)
        return;
    int hChannel = m_hChannel.load();
    // pszWhat brings its own trailing space: "Assertion " gives "a.cpp(12)['Main']: Assertion 'p'
    // failed.", and the empty text from Failed gives "a.cpp(12)['Main']: 'p' failed."
    std::u16string text = WinFormatDetail::Format(u"%hs(%d)['%ls']: %hs'%hs' failed.\r\n", pszFile ? pszFile : "",
                                                  nLine, ChannelName(pLog, hChannel).c_str(), pszWhat,
                                                  pszExpression ? pszExpression : "");
    OutputText(pLog, hChannel, nLevel, text);
    pLog->Release();
}

void CDebugLog::Assertion(const char* pszExpression, const char* pszFile, int nLine)
{
    // Runs before the line is written, so this failure is first counted by a later check, and
    // Cancel stops the log before the line reaches it.
    CheckFlood();
    ReportFailure(JOVLOG_LEVEL_ERROR, "Assertion ", pszExpression, pszFile, nLine);
    if (!m_bMessageBoxMode.load())
        FlashMainWindow();
}

void CDebugLog::Verify(const char* pszExpression, const char* pszFile, int nLine)
{
    if (m_bOutputsOff.load())
        return;
    CheckFlood();
    ReportFailure(JOVLOG_LEVEL_ERROR, "Verify ", pszExpression, pszFile, nLine);
    if (m_bMessageBoxMode.load())
    {
        IJovLog* pLog = TakeLog();
        // Without a log the box still appears, with an empty channel name.
        std::u16string channel = pLog ? ChannelName(pLog, m_hChannel.load()) : std::u16string();
        if (pLog)
            pLog->Release();
        std::u16string text = WinFormatDetail::Format(u"%hs(%d)['%ls']: Verify '%hs' failed.\r\n",
                                                      pszFile ? pszFile : "", nLine, channel.c_str(),
                                                      pszExpression ? pszExpression : "");
        if (text.size() > 255)
            text.resize(255);
        GetCoreUiHooks().pfnMessageBox(nullptr, text.c_str(), u"VERIFY failed!", kMbTaskModal | kMbIconWarning);
    }
    else
    {
        FlashMainWindow();
    }
}

void CDebugLog::Failed(const char* pszExpression, const char* pszFile, int nLine)
{
    if (m_bOutputsOff.load())
        return;
    // Written as a warning, so it does not add to the error count that CheckFlood reads.
    ReportFailure(JOVLOG_LEVEL_WARNING, "", pszExpression, pszFile, nLine);
}

int CDebugLog::CheckFlood()
{
    IJovLog* pLog = TakeLog();
    if (!pLog)
        return 0;
    DWORD dwNow = s_pfnTickCount();
    // Unsigned subtraction stays right when the tick count wraps: 100 minus 0xFFFFFF9C is 200 ms.
    // An early return keeps both baselines, so errors go on adding up until a check runs.
    if (dwNow - m_dwLastCheck.load() <= m_dwFloodInterval)
    {
        pLog->Release();
        return 0;
    }
    int nCount = 0;
    pLog->GetLoggedItemCount(JOVLOG_LEVEL_ERROR, &nCount);
    int nAnswer = 0;
    // With 10 errors at the last check, 15 now is a difference of 5 and passes; 16 asks the user.
    if (nCount - m_nErrorsAtLastCheck.load() > m_nFloodLimit)
    {
        int nButton = GetCoreUiHooks().pfnMessageBox(
            GetAppMainWnd(),
            u"A large number of assertions were logged in a very short time frame.\nThis may indicate an fatal "
            u"error condition in the application.\nDo you wish to retry or cancel error logging?",
            u"Too many logged assertions", kMbIconWarning | kMbRetryCancel);
        if (nButton == kIdCancel)
            pLog->Stop();
        nAnswer = 1;
    }
    // Both values were read before the box opened, so errors logged while it was showing count
    // towards the next check.
    m_dwLastCheck.store(dwNow);
    m_nErrorsAtLastCheck.store(nCount);
    pLog->Release();
    return nAnswer;
}

int ConnectDebugLog(LPCWSTR)
{
    return 0;
}

int DisconnectDebugLog()
{
    CDebugLog::Instance().Detach();
    return 1;
}

IJovLog* GetLogStub()
{
    return nullptr;
}

HRESULT LogAddChannel(IJovLog* pLog, const char* pszName, int* phChannel)
{
    if (!pLog)
        return 0;
    // Null has to be passed on as null: Widen would make it an empty name, which is not the
    // request for the default channel.
    if (!pszName)
        return pLog->AddChannel(nullptr, phChannel);
    std::u16string name = Widen(pszName);
    return pLog->AddChannel(name.data(), phChannel);
}

HRESULT LogOutputVW(IJovLog* pLog, int hChannel, int nLevel, LPCWSTR pszFormat, va_list args)
{
    // The 0 returned here equals S_OK, so callers cannot tell a skipped line from a written one.
    if (!pLog || !pszFormat)
        return 0;
    return OutputText(pLog, hChannel, nLevel, WinFormatV(pszFormat, args));
}

HRESULT LogOutputV(IJovLog* pLog, int hChannel, int nLevel, const char* pszFormat, va_list args)
{
    if (!pLog || !pszFormat)
        return 0;
    std::u16string format = Widen(pszFormat);
    return OutputText(pLog, hChannel, nLevel, WinFormatV(format.c_str(), args));
}

HRESULT LogPrintfRaw(IJovLog* pLog, int nLevel, const char* pszFormat, ...)
{
    if (!pLog || pLog->IsChannelActive(0, nLevel) != S_OK)
        return 0;
    va_list args;
    va_start(args, pszFormat);
    // The result is kept so that va_end runs before the return.
    HRESULT hr = LogOutputV(pLog, 0, nLevel, pszFormat, args);
    va_end(args);
    return hr;
}

HRESULT LogReportRaw(IJovLog* pLog, int hChannel, int nLevel, const char* pszFormat, ...)
{
    if (!pLog || pLog->IsChannelActive(hChannel, nLevel) != S_OK)
        return 0;
    va_list args;
    va_start(args, pszFormat);
    HRESULT hr = LogOutputV(pLog, hChannel, nLevel, pszFormat, args);
    va_end(args);
    return hr;
}

void SetLogTraceOff(BOOL bOff)
{
    s_bLogTraceOff.store(bOff ? TRUE : FALSE);
}

HRESULT LogTraceRaw(int hChannel, const char* pszFormat, ...)
{
    if (s_bLogTraceOff.load() || !pszFormat)
        return 0;
    IJovLog* pLog = CDebugLog::GetLog();
    if (!pLog || pLog->IsChannelActive(hChannel, JOVLOG_LEVEL_TRACE) != S_OK)
        return 0;
    va_list args;
    va_start(args, pszFormat);
    HRESULT hr = LogOutputV(pLog, hChannel, JOVLOG_LEVEL_TRACE, pszFormat, args);
    va_end(args);
    return hr;
}

void FlashMainWindow()
{
    HWND hWnd = GetAppMainWnd();
    if (!hWnd)
        return;
    // FLASHW_CAPTION (1) plus FLASHW_TRAY (2).
    const DWORD kFlashCaptionAndTray = 3;
    GetCoreUiHooks().pfnFlashWindow(hWnd, kFlashCaptionAndTray, 8, 75);
}

HWND GetAppMainWnd()
{
    return GetCoreUiHooks().pfnGetAppMainWnd();
}
