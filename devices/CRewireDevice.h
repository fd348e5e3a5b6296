#pragma once

#include "IAudioDevice.h"

#include <atomic>

struct IAudioTransport;
struct IRewireAudioTap;
class CAppConfig;
class CMidiDoc;

// CRewireDevice: the mechanics of the ReWire panel connection. Another program, the ReWire
// host, owns the sound card and the connection: the mapping "Mv2Mapping" (the block below),
// the events "Mv2DataReq" and "Mv2DataAck" and the mailslot "\\.\mailslot\mv 2". For each
// request the streaming thread renders the requested frames in chunks into the block, delivers
// the host's MIDI events to the engine, follows the host's state (through ApplyHostState) and
// sets the acknowledgement. The panel's messages to the host go through the mailslot.
// The host is outside input: a mapping smaller than the block is refused; each request's
// header is read once; more than 32768 frames render nothing (acknowledged); the events are
// clamped to 512, their offsets into the request. The thread waits in 100-ms slices and checks
// its stop counter, so a missed pulse or a host that went never hangs Stop. The thread works on
// a block of its own that it shares with the device (the events, the mapped view, the request
// being served, what was applied from the host): a Stop whose bounded wait still runs out fails
// and leaves that block to the thread, which frees it when it ends, and the device can go.
// Ownership: made by the engine through the device creator (panel mode only).
// Threads: the slots and the messages on [ui] or [engine]; ApplyHostState and RenderChunk on
// the streaming thread.
class CRewireDevice : public IRewirePanelDevice
{
public:
    // The block's layout (byte offsets; integers little-endian 32-bit).
    static constexpr DWORD kEnableMask = 24;
    static constexpr DWORD kSongPosition = 1080;
    static constexpr DWORD kFramesRequested = 1084;
    static constexpr DWORD kHostState = 1088;
    static constexpr DWORD kTempo = 1092;
    static constexpr DWORD kMeterNumerator = 1096;
    static constexpr DWORD kMeterDenominator = 1100;
    static constexpr DWORD kLoopStart = 1104;
    static constexpr DWORD kLoopEnd = 1108;
    static constexpr DWORD kLoopOn = 1112;
    static constexpr DWORD kEventCount = 1116;
    static constexpr DWORD kEvents = 1120;
    static constexpr DWORD kPairs = 5216;
    static constexpr DWORD kPairBytes = 262144;
    static constexpr DWORD kPairWritten = 16782432;
    static constexpr DWORD kSampleRate = 16782688;
    static constexpr DWORD kLayoutBytes = 16782692;
    static constexpr LONG kMaxFrames = 32768;
    static constexpr LONG kMaxChunkFrames = 2048;
    static constexpr LONG kMaxEvents = 512;
    static constexpr int kPairCount = 64;

    // What a request carries, read once from the block.
    struct SHostBlock
    {
        DWORD enableMask[4];
        LONG songPosition;
        LONG frames;
        LONG hostState;
        LONG tempo;        // beats per minute x 1000
        LONG numerator;
        LONG denominator;
        LONG loopStart;
        LONG loopEnd;
        LONG loopOn;
        LONG eventCount;   // clamped to 0..512
        LONG sampleRate;
        struct SEvent
        {
            LONG offset;   // clamped into the request
            DWORD message;
        } events[kMaxEvents];
    };

    CRewireDevice(IAudioTransport* pTransport, CAppConfig* pConfig);
    ~CRewireDevice() override;
    CRewireDevice(const CRewireDevice&) = delete;
    CRewireDevice& operator=(const CRewireDevice&) = delete;

    HRESULT EnumDevices(IEnumAudioDeviceCallback* pList, int isInput) override;
    HRESULT Initialize() override;
    HRESULT Shutdown(int releaseDriver) override;
    HRESULT SetWindow(HWND) override { return S_OK; }
    HRESULT Open(int rate, int bits, int frames) override;
    HRESULT SetSampleMode(int) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT GetBufferSize(int* pSize) override;
    HRESULT Start() override;
    HRESULT Stop() override;
    HRESULT Pause() override { return S_OK; }
    HRESULT Resume() override { return S_OK; }
    const WAVEFORMATEX* GetFormat() override { return &m_format; }
    HRESULT GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned* pCaps, DeviceProfile* pProfile) override;
    HRESULT SetDeviceName(const GUID*, LPCWSTR, int) override { return S_OK; }
    HRESULT GetErrors(std::vector<int>*, std::vector<CString>*) override { return S_OK; }
    BOOL HasNoErrors() override { return TRUE; }

    // Messages 15, 16, 11 and 14 to the host (dropped while the host's command depth is
    // above 0; 11 also while the transport plays: S_FALSE). S_OK without mailslot.
    HRESULT NotifyPlay() override;
    HRESULT NotifyStop() override;
    HRESULT NotifyPosition(LONG lTick) override;
    HRESULT SendPanelMessage(LONG lStartTick, LONG lEndTick, BOOL bOn) override;
    LONG GetOpenRate() override { return m_lOpenRate.load(std::memory_order_acquire); }

    // The concrete device's part: the host's state, a chunk's render, its document and its name.
    virtual HRESULT ApplyHostState(CMidiDoc* pDocument, const SHostBlock& block) = 0;
    virtual HRESULT RenderChunk(CMidiDoc* pDocument, BYTE* pBlock, const SHostBlock& block, LONG lFrames, LONG lOffset) = 0;
    virtual CMidiDoc* GetDocument() = 0;
    virtual UINT GetDeviceNameId() = 0;

    // The capability word of a host rate (every container at that rate); 0x00F00 for a rate
    // the table lacks (taken as 44100).
    static DWORD CapsOfRate(LONG lRate, LONG* plRate);

protected:
    // What the host state applied so far leaves for the next request.
    struct SHostMemory
    {
        LONG lAppliedLoopStart = -1;
        LONG lAppliedLoopEnd = -1;
        LONG lStoppedAtZero = -1;  // requests that found the host stopped at 0
    };

    // Where the aux buses' and the instruments' pairs (1 to 63) are staged for a chunk: a tap
    // copies into a block of the buffer factory named by its handle, so each pair has one block
    // of kMaxChunkFrames stereo float frames, reserved at Start and given back when the thread
    // has ended; the chunk's render fills it and the chunk copies it into the pair.
    struct SPairStaging
    {
        DWORD blocks[kPairCount] = {};            // handles; 0 for pair 0 and when not reserved
        IRewireAudioTap* taps[kPairCount] = {};   // the taps pointed for the chunk being rendered
    };

    // The streaming thread's memory of the host state. It lives in the thread's block: an
    // operation of the thread takes it (and the transport) before its first call into the engine
    // and touches the device no more after that call, so a Stop that gave up on a call that
    // hung may delete the device under it.
    SHostMemory& HostMemory() { return m_pServer->memory; }
    // The pairs' staging, in the thread's block as well (taken as HostMemory is).
    SPairStaging& PairStaging() { return m_pServer->staging; }

    IAudioTransport* m_pTransport;  // borrowed
    CAppConfig* m_pConfig;          // borrowed

private:
    // What the streaming thread works on. The device and the running thread share it; the last
    // of them to let go closes what is still open in it and frees it.
    struct SServer
    {
        CRewireDevice* pDevice;           // called only while the stop counter is 0
        IAudioTransport* pTransport;
        CAppConfig* pConfig;
        HANDLE hMapping = nullptr;
        BYTE* pView = nullptr;
        HANDLE hRequest = nullptr;
        HANDLE hAck = nullptr;
        std::atomic<LONG> lStop{0};
        std::atomic<LONG> lOwners{1};     // the device, and the thread while it runs
        std::atomic<LONG> lRate{44100};
        std::atomic<DWORD> dwCaps{0xF00};
        SHostMemory memory;
        SPairStaging staging;
        SHostBlock block{};               // the current request
    };

    // One 24-byte message with one write.
    HRESULT SendMessage(WORD wCode, BYTE bState, LONG lFirst, LONG lSecond, BYTE bOn, bool bCounted);
    static DWORD WINAPI ThreadProc(LPVOID pParameter);
    static void RunThread(SServer* pServer);
    static HRESULT ServeRequest(SServer* pServer);
    static void ReadBlock(SServer* pServer);
    static void CloseServerHandles(SServer* pServer);
    // [ui] The pairs' staging blocks (E_OUTOFMEMORY); given back by FreeStaging.
    static HRESULT ReserveStaging(SServer* pServer);
    static void FreeStaging(SServer* pServer);
    static void ReleaseServer(SServer* pServer);
    // The mailslot, and the events and the view unless the thread was given up on (they are
    // its block's then); the flag cleared.
    void CloseConnection();

    BOOL m_bInitialised = FALSE;
    BOOL m_bThreadHung = FALSE;  // a Stop gave up on the thread: the block is the thread's
    WAVEFORMATEX m_format{};
    std::atomic<LONG> m_lOpenRate{44100};  // m_format's rate, for other threads
    HANDLE m_hMailslot;
    HANDLE m_hThread = nullptr;
    SServer* m_pServer;          // shared with the thread from Start until it ends
};
