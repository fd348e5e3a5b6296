#pragma once

// The interfaces of the JovLogger logging server, shared by the server module and its clients.
// IJovLog: one log (a file, or the debugger output) with 256 named channels and level masks.
// IJovLogServer: the process-wide server that shares one log per file name among its clients.
// IJovLogClientAdvise: implemented by clients that want to hear when the server goes away.
// Strings passed in are wide; strings handed back are CoTaskMemAlloc'd and freed by the caller.

#include "Unknwn.h"

// Log levels (bit values) and the level of the lines the log writes itself.
enum : int
{
    JOVLOG_LEVEL_ERROR = 1,
    JOVLOG_LEVEL_WARNING = 2,
    JOVLOG_LEVEL_TRACE = 4,
    JOVLOG_LEVEL_FIXME = 8,
    JOVLOG_LEVEL_HEADER = 15
};

// Options of IJovLog::Open.
enum : int
{
    JOVLOG_OPTION_HEADER = 2,
    JOVLOG_OPTION_SUMMARY = 4,
    JOVLOG_OPTION_DIRECT = 8
};

struct IJovLog : public IUnknown
{
    virtual HRESULT GetFileName(LPWSTR* ppwszName) = 0;
    virtual HRESULT Open(LPWSTR pwszName, int nOptions) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT IsOpen() = 0;
    virtual HRESULT AddChannel(LPWSTR pwszChanName, int* phChan) = 0;
    virtual HRESULT RemoveChannel(int hChan) = 0;
    virtual HRESULT RemoveAllChannels() = 0;
    virtual HRESULT IsChannelActive(int hChan, int nLevel) = 0;
    virtual HRESULT SetLoggingLevel(int hChan, int nLevel) = 0;
    virtual HRESULT GetLoggingLevel(int hChan, int* pnLevel) = 0;
    virtual HRESULT GetChannelName(int hChan, LPWSTR* ppwszName) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT OutputText(int hChan, int nLogLevel, LPWSTR pwszText) = 0;
    virtual HRESULT OutputHexDump(int hChan, int nLogLevel, BYTE* pBuffer, UINT size, int nCharsPerLine,
                                  LPWSTR pcszLinePrefix) = 0;
    virtual HRESULT FindChannel(LPWSTR pwszChanName, int* phChan) = 0;
    virtual HRESULT LoadSettings() = 0;
    virtual HRESULT SaveSettings() = 0;
    virtual HRESULT GetLoggedItemCount(int nLogLevel, int* pnCount) = 0;

protected:
    ~IJovLog() = default;
};
MORVANE_DEFINE_IID(IJovLog, 0x35A0DBB9, 0x1E74, 0x453D, 0x8D, 0xC1, 0x13, 0x0A, 0xF6, 0xB3, 0xC9, 0x8A);

struct IJovLogClientAdvise : public IUnknown
{
    virtual HRESULT OnServerShutdown(DWORD dwStatus) = 0;

protected:
    ~IJovLogClientAdvise() = default;
};
MORVANE_DEFINE_IID(IJovLogClientAdvise, 0xE3369462, 0x2F19, 0x43DB, 0xB1, 0xD1, 0xB7, 0x2A, 0xBB, 0xF7, 0xBF, 0xA9);

struct IJovLogServer : public IUnknown
{
    virtual HRESULT OpenLog(LPWSTR pwszFileName, int nOptions, int* phLog) = 0;
    virtual HRESULT CloseLog(int hLog) = 0;
    virtual HRESULT Advise(IJovLogClientAdvise* pClient) = 0;
    virtual HRESULT Unadvise(IJovLogClientAdvise* pClient) = 0;
    virtual HRESULT get_Log(int hLog, IJovLog** ppLog) = 0;

protected:
    ~IJovLogServer() = default;
};
MORVANE_DEFINE_IID(IJovLogServer, 0x138F8CC2, 0xECFB, 0x413D, 0xBE, 0x53, 0x5B, 0x21, 0x69, 0x37, 0xAC, 0x32);

DEFINE_GUID(CLSID_JovLog, 0x94862986, 0x87FD, 0x427B, 0x90, 0x44, 0x35, 0x18, 0x9B, 0xBA, 0xB0, 0x78);
DEFINE_GUID(CLSID_JovLogServer, 0x1B587A81, 0xB2D4, 0x48FD, 0xA6, 0xC2, 0x74, 0xC3, 0x77, 0x00, 0xF5, 0xB4);
DEFINE_GUID(LIBID_JOVLOGGERLib, 0xB3F3CEF3, 0x79EA, 0x42C2, 0x91, 0x80, 0xFF, 0x66, 0x53, 0x22, 0x09, 0x26);
