#pragma once

#include "CAudioDeviceErrors.h"
#include "DSound.h"
#include "IAudioDevice.h"

#include <atomic>
#include <utility>
#include <vector>

struct IAudioTransport;
class CAppConfig;

// CDirectSound: the DirectSound device. It selects its output and capture devices by their
// DirectSound GUIDs (kept as GUID text under DSoundOutput and DSoundInput), plays a looping
// buffer of two halves with a notification at the end of each, and runs a time-critical worker
// that, on each notification, fills the half that does not hold the write cursor through the
// engine's IAudioTransport::Render, with the matching half of the looping capture buffer.
// A device that does not open is replaced by the default device, and the settings with it; a
// saved setting that is no GUID selects the default device (the setting is rewritten).
// A stream that fails while running (its buffer is lost) ends the worker's rendering and asks
// the engine for a rebuild; the Stop that follows records error 12 with the result. A Stop
// whose bounded wait runs out records error 13 and leaves the worker's block (its buffers and
// its event) alive; a later Open is refused.
// Ownership: made by the engine through the device creator; deleted by the engine.
// Threads: the slots on [ui] or [engine]; the worker calls Render, between Start and the end
// of Stop's wait.
class CDirectSound : public IDirectSoundDevice
{
public:
    CDirectSound(IAudioTransport* pTransport, CAppConfig* pConfig);
    ~CDirectSound() override;
    CDirectSound(const CDirectSound&) = delete;
    CDirectSound& operator=(const CDirectSound&) = delete;

    HRESULT EnumDevices(IEnumAudioDeviceCallback* pList, int isInput) override;
    HRESULT Initialize() override;
    HRESULT Shutdown(int releaseDriver) override;
    HRESULT SetWindow(HWND hWnd) override;
    HRESULT Open(int rate, int bits, int frames) override;
    HRESULT SetSampleMode(int kind) override;
    HRESULT Close() override;
    HRESULT GetBufferSize(int* pSize) override;
    HRESULT Start() override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Resume() override;
    const WAVEFORMATEX* GetFormat() override { return &m_format.Format; }
    HRESULT GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned* pCaps, DeviceProfile* pProfile) override;
    HRESULT SetDeviceName(const GUID* pId, LPCWSTR pszName, int isInput) override;
    HRESULT GetErrors(std::vector<int>* pCodes, std::vector<CString>* pTexts) override;
    BOOL HasNoErrors() override;
    BOOL IsInputSelected() override;

    // TRUE when the enumeration found no output device.
    BOOL HasNoOutputDevices() override;

    // The capability word every enumerated device gets (16-bit at 44100 and 48000 Hz), and
    // the one of a device the maps do not know (16-bit at 44100 Hz).
    static constexpr unsigned kEnumeratedCaps = 0x1100;
    static constexpr unsigned kUnknownCaps = 0x100;

private:
    typedef std::vector<std::pair<GUID, unsigned>> CapsMap;

    // Both maps from a live enumeration; the enumeration's failure.
    HRESULT EnumerateOnce();
    // The description DirectSound gives for a GUID (the primary entry for the defaults).
    CString DescriptionOf(const GUID& id, int isInput) const;
    unsigned CapsOf(const GUID& id, int isInput) const;
    // Reads DSoundOutput or DSoundInput into the GUID and the name; a text that is no GUID
    // selects the default device and the setting is rewritten.
    void ReadSetting(int isInput);
    void WriteSetting(int isInput, const GUID& id);
    void ReleaseObjects();
    // The play buffer's status: without a play buffer the error (0: none) is recorded and
    // E_FAIL answered; a failing read answers its result.
    HRESULT ReadPlayStatus(int nErrorWithoutBuffer, DWORD* pdwStatus);
    // Both buffers played (looping) or stopped, the play buffer first.
    HRESULT PlayBuffers();
    HRESULT StopBuffers();

    // What the worker works on: its own block, so that a worker a Stop gave up on never
    // reaches into a device that was deleted. The device and the thread share the block; the
    // last of them to let go frees it (with the event, once the device gave that up too).
    struct SWorker
    {
        IAudioTransport* pTransport;
        IDirectSoundBuffer* pPlay;              // a reference of its own
        IDirectSoundCaptureBuffer* pCapture;    // a reference of its own; null without capture
        HANDLE hEvent;                          // the notification event (the device's)
        DWORD cbHalf;
        std::atomic<LONG> lStop{0};
        std::atomic<HRESULT> hrFailure{S_OK};   // the stream failed under the worker
        std::atomic<LONG> lOwners{1};           // the device, and the thread while it runs
        HANDLE hOwnedEvent = nullptr;           // the event, left to the block by a Stop that gave up
    };
    static DWORD WINAPI WorkerProc(LPVOID pParameter);
    static void RunWorker(SWorker* pWorker);
    // One notification: the free half rendered. The failing DirectSound result, or S_OK.
    static HRESULT Step(SWorker* pWorker);
    static void ReleaseWorker(SWorker* pWorker);
    // Asks the worker to end and waits for it within the bound; false when it did not end (the
    // buffers are stopped and the block, with the event, is left to the worker).
    bool EndWorker();
    void DiscardWorker();

    IAudioTransport* m_pTransport;  // borrowed
    CAppConfig* m_pConfig;          // borrowed
    HWND m_hWnd = nullptr;
    GUID m_outputId;
    GUID m_inputId;
    CapsMap m_outputCaps;
    CapsMap m_inputCaps;
    CString m_strOutput;
    CString m_strInput;

    IDirectSound* m_pDS = nullptr;
    IDirectSoundCapture* m_pDSC = nullptr;
    IDirectSoundBuffer* m_pPlay = nullptr;
    IDirectSoundCaptureBuffer* m_pCapture = nullptr;
    IDirectSoundNotify* m_pNotify = nullptr;
    DSBPOSITIONNOTIFY m_positions[2]{};

    WAVEFORMATEXTENSIBLE m_format{};
    int m_nPeriod = 0;
    HANDLE m_hEvent = nullptr;
    HANDLE m_hThread = nullptr;
    SWorker* m_pWorker = nullptr;    // shared with the worker, from Start to Stop
    BOOL m_bWorkerHung = FALSE;      // a Stop gave up on the worker: the event is its block's
    int m_nKind = 0;
    BOOL m_bEnumerated = FALSE;
    BOOL m_bInitialised = FALSE;
    CAudioDeviceErrors m_errors;
};
