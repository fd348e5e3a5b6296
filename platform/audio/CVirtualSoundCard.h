#pragma once

#include "DeviceProfile.h"
#include "Guid.h"
#include "MmReg.h"
#include "Win32.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A selectable output or input of a virtual sound card, as a driver lists it: the display name,
// the id (all zero but for DirectSound), the capability word (one bit per format index), the
// driver text and the profile (hasProfile FALSE: the driver reports none).
struct VirtualCardEndpoint
{
    std::u16string name;
    std::u16string driverText;
    GUID id = GUID_NULL;
    DWORD caps = 0x100;
    BOOL hasProfile = FALSE;
    DeviceProfile profile{};
};

// The stream layout of an open card: the rate, the bits the format record names, the bytes
// one sample takes in memory (2, 3 or 4), the interleaved channels of an output and an input
// frame (0 inputs: the card captures nothing) and the frames of one buffer.
struct VirtualCardFormat
{
    DWORD rate = 44100;
    WORD formatBits = 16;
    WORD sampleBytes = 2;
    WORD outputChannels = 2;
    WORD inputChannels = 0;
    LONG frames = 441;
};

// What a driver hands every buffer to: the output buffer of the period (the card's fill byte
// in every byte until the client writes it), the captured buffer of the same period (null
// without capture), the output's bytes and the frames.
struct IVirtualCardClient
{
    virtual void OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT cbOutput, LONG lFrames) = 0;

protected:
    ~IVirtualCardClient() = default;
};

// CVirtualSoundCard: a sound card in memory, for the machines without one (tests, CI). A test
// sets its outputs and inputs (names, capability words, profiles); a driver face opens it for a
// stream layout, starts it with a client and from then on the card calls the client once per
// buffer: on its own device thread on absolute deadlines of the platform clock (so a test's
// manual clock paces it), on a thread that runs as fast as it can, or on the test's thread when
// the test asks for buffers. What the client writes goes into memory or into a wave file in
// the stream's layout; what the card captures comes from memory or from a wave file. A test
// can make any operation of the driver on top fail: the card keeps a fault per slot number,
// which the driver takes and reports as its own failure. The card knows nothing of the
// drivers: the kernel-streaming and DirectSound layers can list it as hardware.
// Ownership: owned by the test (or whoever installs it); installed per driver model in the
// registry (VirtualCardRegistry.h), which borrows it.
// Threads: configuration and the stream operations [any] one thread at a time; the device
// thread calls the client; the played and captured data, the faults and the counts are
// guarded by the card's lock. Stop joins the device thread before it returns.
class CVirtualSoundCard
{
public:
    enum EClock
    {
        kDeadlines,    // a device thread, one buffer per period on the platform clock
        kFreeRunning,  // a device thread, one buffer after the other without waiting
        kOnDemand,     // no thread: RunBuffers renders on the caller's thread
    };

    CVirtualSoundCard();
    ~CVirtualSoundCard();
    CVirtualSoundCard(const CVirtualSoundCard&) = delete;
    CVirtualSoundCard& operator=(const CVirtualSoundCard&) = delete;

    // Endpoints [test].
    void AddOutput(const VirtualCardEndpoint& endpoint);
    void AddInput(const VirtualCardEndpoint& endpoint);
    void ClearEndpoints();
    int GetOutputCount() const;
    int GetInputCount() const;
    // A copy of the endpoint; FALSE for an index out of range.
    BOOL GetOutput(int nIndex, VirtualCardEndpoint* pEndpoint) const;
    BOOL GetInput(int nIndex, VirtualCardEndpoint* pEndpoint) const;
    // The index of the endpoint with the name (case-sensitive), or -1.
    int FindOutput(LPCWSTR pszName) const;
    int FindInput(LPCWSTR pszName) const;

    // Clock and output fill [test]; take effect at the next Start.
    void SetClock(EClock eClock) { m_eClock = eClock; }
    EClock GetClock() const { return m_eClock; }
    void SetOutputFill(BYTE bFill) { m_bFill = bFill; }

    // Faults [test]. The slot numbers are the driver interface's; nTimes -1 keeps the fault,
    // n > 0 fails the next n calls. The error code (-1: none) and its argument are what the
    // driver records in its error list.
    void SetFault(int nSlot, HRESULT hr, int nErrorCode = -1, LPCWSTR pszArgument = nullptr, int nTimes = -1);
    void ClearFaults();
    // [driver] TRUE and the fault when the slot is to fail now (one use counted).
    BOOL TakeFault(int nSlot, HRESULT* phr, int* pnErrorCode, std::u16string* pArgument);
    // [driver] The same for a driver that reports no error of its own.
    BOOL TakeFault(int nSlot);

    // Where the played audio goes [test]: memory (at most cbLimit bytes are kept; what comes
    // after is counted and dropped) or a wave file in the stream's layout (written at every
    // buffer, its sizes completed when the card closes or the file is replaced).
    void PlayIntoMemory(size_t cbLimit);
    HRESULT PlayIntoWaveFile(LPCWSTR pszPath);
    // The bytes kept in memory, and a copy that empties them.
    size_t GetPlayedBytes() const;
    std::vector<BYTE> TakePlayed();
    // Where the captured audio comes from [test]: bytes in the input layout, repeated when
    // looping, else silence (zeros) after their end; or the data of a wave file.
    void CaptureFromMemory(const std::vector<BYTE>& data, BOOL bLoop);
    HRESULT CaptureFromWaveFile(LPCWSTR pszPath, BOOL bLoop);

    // The capability bit of a wave format's rate and container (0: none).
    static DWORD CapsBitOf(const WAVEFORMATEX& wave);

    // The stream [driver]. Open: E_INVALIDARG for an endpoint or layout that does not exist,
    // E_UNEXPECTED when open already.
    HRESULT Open(int nOutput, int nInput, const VirtualCardFormat& format);
    void Close();
    // [any] never blocks.
    BOOL IsOpen() const { return m_bOpen.load(); }
    const VirtualCardFormat& GetFormat() const { return m_format; }
    int GetOpenOutput() const { return m_nOutput; }
    int GetOpenInput() const { return m_nInput; }
    // The bytes of one output buffer over all its channels.
    UINT GetOutputBufferBytes() const;
    // Start: E_UNEXPECTED unless open and stopped; E_FAIL when the thread cannot start.
    HRESULT Start(IVirtualCardClient* pClient);
    // Returns once the device thread has ended (or the bounded wait ran out: S_FALSE).
    // S_FALSE when it was not running.
    HRESULT Stop(DWORD dwTimeoutMs = 10000);
    // S_FALSE when not running / not paused.
    HRESULT Pause();
    HRESULT Resume();
    BOOL IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }
    BOOL IsPaused() const { return m_bPaused.load(std::memory_order_acquire); }

    // [test] kOnDemand: renders up to n buffers on the calling thread while started and not
    // paused; the number rendered.
    LONG RunBuffers(LONG lCount);
    // [any] Buffers handed to the client since the card was made.
    LONG GetBufferCount() const { return m_lBuffers.load(std::memory_order_acquire); }
    // [driver] never blocks. A driver on the card was told its output is ready (ASIO's
    // outputReady); [any] how often since the card was made.
    void CountOutputReady() { m_lOutputReady.fetch_add(1, std::memory_order_acq_rel); }
    LONG GetOutputReadyCount() const { return m_lOutputReady.load(std::memory_order_acquire); }
    // [test] The driver on the card asks its host for a reset before its next buffer (ASIO's
    // reset request). [driver] TRUE once per request.
    void RequestDriverReset() { m_bResetRequest.store(TRUE, std::memory_order_release); }
    BOOL TakeDriverResetRequest() { return m_bResetRequest.exchange(FALSE, std::memory_order_acq_rel); }
    // [test] Waits in real time, at most dwRealMs, until GetBufferCount reaches lCount.
    BOOL WaitForBuffers(LONG lCount, DWORD dwRealMs) const;

private:
    struct Fault
    {
        HRESULT hr;
        int nErrorCode;
        std::u16string argument;
        int nTimes;
    };

    static DWORD WINAPI ThreadProc(LPVOID pParameter);
    void RunThread();
    void RenderOneBuffer();
    void FillCapture();
    void CloseWaveFile();

    std::vector<VirtualCardEndpoint> m_outputs;
    std::vector<VirtualCardEndpoint> m_inputs;
    EClock m_eClock = kDeadlines;
    BYTE m_bFill = 0;

    VirtualCardFormat m_format;
    std::atomic<BOOL> m_bOpen{FALSE};  // read by the tests while a driver's thread closes the card
    int m_nOutput = -1;
    int m_nInput = -1;
    IVirtualCardClient* m_pClient = nullptr;
    std::vector<BYTE> m_output;    // one buffer; device thread (or the caller of RunBuffers)
    std::vector<BYTE> m_capture;   // one buffer

    HANDLE m_hThread = nullptr;
    HANDLE m_hWake = nullptr;      // auto-reset: stop, pause and resume requests
    std::atomic<BOOL> m_bStop{FALSE};
    std::atomic<BOOL> m_bRunning{FALSE};
    std::atomic<BOOL> m_bPaused{FALSE};
    std::atomic<LONG> m_lBuffers{0};
    std::atomic<LONG> m_lOutputReady{0};
    std::atomic<BOOL> m_bResetRequest{FALSE};

    mutable std::mutex m_lock;                 // guards what follows
    mutable std::condition_variable m_counted; // a buffer was counted
    std::map<int, Fault> m_faults;
    size_t m_cbPlayedLimit = 0;
    std::vector<BYTE> m_played;
    HANDLE m_hWave = INVALID_HANDLE_VALUE;
    std::u16string m_strWavePath;
    DWORD m_cbWaveData = 0;
    std::vector<BYTE> m_captureSource;
    size_t m_nCapturePos = 0;
    BOOL m_bCaptureLoop = FALSE;
};
