#pragma once

#include "IAudioDevice.h"

#include <atomic>

struct IAudioTransport;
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
// its stop counter, so a missed pulse or a host that went never hangs Stop; a Stop whose bounded
// wait still runs out fails and leaves the block and the events to the thread.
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

    // 19 to 22.
    virtual HRESULT ApplyHostState(CMidiDoc* pDocument, const SHostBlock& block) = 0;
    virtual HRESULT RenderChunk(CMidiDoc* pDocument, BYTE* pBlock, const SHostBlock& block, LONG lFrames, LONG lOffset) = 0;
    virtual CMidiDoc* GetDocument() = 0;
    virtual UINT GetDeviceNameId() = 0;

    // The capability word of a host rate (every container at that rate); 0x00F00 for a rate
    // the table lacks (taken as 44100).
    static DWORD CapsOfRate(LONG lRate, LONG* plRate);

protected:
    IAudioTransport* m_pTransport;  // borrowed
    CAppConfig* m_pConfig;          // borrowed
    LONG m_lAppliedLoopStart = -1;
    LONG m_lAppliedLoopEnd = -1;
    LONG m_lStoppedAtZero = -1;

private:
    // One 24-byte message with one write.
    HRESULT SendMessage(WORD wCode, BYTE bState, LONG lFirst, LONG lSecond, BYTE bOn, bool bCounted);
    static DWORD WINAPI ThreadProc(LPVOID pParameter);
    void RunThread();
    HRESULT ServeRequest();
    void ReadBlock();

    BOOL m_bInitialised = FALSE;
    BOOL m_bThreadHung = FALSE;  // a Stop gave up on the thread: its block and events stay
    WAVEFORMATEX m_format{};
    HANDLE m_hMailslot;
    HANDLE m_hMapping = nullptr;
    BYTE* m_pBlock = nullptr;
    HANDLE m_hRequest = nullptr;
    HANDLE m_hAck = nullptr;
    HANDLE m_hThread = nullptr;
    std::atomic<LONG> m_lStop{0};
    DWORD m_dwCaps = 0xF00;
    LONG m_lRate = 44100;
    SHostBlock m_block{};  // the streaming thread's copy of the current request
};
