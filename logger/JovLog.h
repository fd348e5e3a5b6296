#pragma once

// JovLog: one log, writing to a text file (or the debugger output when opened without a
// name), with 256 named channels, level masks, a stopped/running/paused state, optional header
// and summary lines and counts of logged items per level. Settings live in the registry.
// Ownership: COM-counted; may be aggregated (IUnknown only). The log server holds one
// reference per shared log; clients hold theirs.
// Threads: [any] for every operation. Locks: m_cs (re-entrant) guards the file, the channel
// table's structure, the state changes and the buffers; the masks, the state and the counters
// are single 32-bit words read without it.

#include "JovLogInterfaces.h"
#include "FreeThreadedMarshaler.h"
#include "Win32.h"

#include <atomic>

class JovLog : public IJovLog
{
public:
    // [any] never blocks. Creates a log (one reference, or none when aggregated: the outer
    // object holds the inner unknown). E_OUTOFMEMORY when its buffers cannot be allocated.
    static HRESULT Create(IUnknown* pUnkOuter, REFIID riid, void** ppv);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IJovLog
    HRESULT GetFileName(LPWSTR* ppwszName) override;
    HRESULT Open(LPWSTR pwszName, int nOptions) override;
    HRESULT Close() override;
    HRESULT IsOpen() override;
    HRESULT AddChannel(LPWSTR pwszChanName, int* phChan) override;
    HRESULT RemoveChannel(int hChan) override;
    HRESULT RemoveAllChannels() override;
    HRESULT IsChannelActive(int hChan, int nLevel) override;
    HRESULT SetLoggingLevel(int hChan, int nLevel) override;
    HRESULT GetLoggingLevel(int hChan, int* pnLevel) override;
    HRESULT GetChannelName(int hChan, LPWSTR* ppwszName) override;
    HRESULT Start() override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT OutputText(int hChan, int nLogLevel, LPWSTR pwszText) override;
    HRESULT OutputHexDump(int hChan, int nLogLevel, BYTE* pBuffer, UINT size, int nCharsPerLine,
                          LPWSTR pcszLinePrefix) override;
    HRESULT FindChannel(LPWSTR pwszChanName, int* phChan) override;
    HRESULT LoadSettings() override;
    HRESULT SaveSettings() override;
    HRESULT GetLoggedItemCount(int nLogLevel, int* pnCount) override;

    static constexpr int kChannelCount = 256;
    static constexpr int kConversionBufferSize = 1024;

private:
    enum State : LONG
    {
        stateStopped = 0,
        stateRunning = 1,
        statePaused = 2
    };

    struct Channel
    {
        LPWSTR pszName;              // CoTaskMemAlloc'd copy
        std::atomic<LONG> nLevel;    // level mask
        int nNextFree;               // free-list link, -1 at the end
        std::atomic<LONG> bActive;
    };

    // The non-delegating unknown, through which an aggregating object owns the log.
    class InnerUnknown : public IUnknown
    {
    public:
        explicit InnerUnknown(JovLog* pOwner) : m_pOwner(pOwner)
        {
        }
        HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
        ULONG AddRef() override;
        ULONG Release() override;

    private:
        JovLog* m_pOwner;
    };

    explicit JovLog(IUnknown* pUnkOuter);
    virtual ~JovLog();
    HRESULT Init();

    bool IsOpenLocked() const;
    HRESULT OpenFile(DWORD dwFlags, HANDLE* phFile);
    HRESULT LoadLastPage();
    HRESULT WriteText(const WCHAR* pszText);
    HRESULT WriteBuffered(const BYTE* pBytes, DWORD cb);
    HRESULT WritePartialPage();
    HRESULT ReopenFile();
    void FormatBackupStamp(const FILETIME& lastWrite, WCHAR* pszStamp, int cchStamp);
    void WriteHeader();
    void WriteSummary();
    void CloseLocked();
    HRESULT OutputTextLocked(int hChan, int nLogLevel, const WCHAR* pszText);
    HRESULT OpenSettingsKey(HKEY* phKey);
    void FreeChannel(int hChan);

    std::atomic<ULONG> m_cRef;
    IUnknown* m_pUnkOuter;  // borrowed: the controlling unknown (our own inner one when not aggregated)
    InnerUnknown m_inner;
    IUnknown* m_pMarshaler;  // the free-threaded marshaler's inner unknown (owned)

    Channel m_channels[kChannelCount];  // structure guarded by m_cs
    int m_nFreeHead;                    // guarded by m_cs
    std::atomic<LONG> m_nState;         // written under m_cs, read without it
    int m_nOptions;                     // guarded by m_cs
    DWORD m_dwFileFlags;                // guarded by m_cs
    DWORD m_dwOpenMode;                 // guarded by m_cs
    std::atomic<HANDLE> m_hFile;        // written under m_cs; kNotOpen or kDebugger when no file
    CRITICAL_SECTION m_cs;
    LPWSTR m_pszFileName;               // guarded by m_cs; null for the debugger output
    BYTE* m_pPage;                      // page mode only; guarded by m_cs
    DWORD m_cbPage;                     // 0 in direct mode
    char* m_pConversion;                // kConversionBufferSize bytes; guarded by m_cs
    DWORD m_cbFileAtOpen;               // guarded by m_cs
    DWORD m_cbPageUsed;                 // guarded by m_cs
    bool m_bPageReopened;               // guarded by m_cs
    std::atomic<LONG> m_counters[4];    // errors, warnings, traces, FIXMEs
};
