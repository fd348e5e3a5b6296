#pragma once

#include "CAudioDeviceErrors.h"
#include "CKsPin.h"
#include "IAudioDevice.h"
#include "KsLayer.h"

#include <atomic>
#include <memory>
#include <vector>

struct IAudioTransport;
class CAppConfig;

// CWDMAudio: the WDM kernel-streaming device. It chooses the output and input filter of the
// kernel-streaming layer by name, keeps what each filter can do in the profile file "MvAud.ini"
// in the program folder ("Out:%s" and "In:%s" sections), offers a multichannel filter as one
// device per stereo pair ("%s: %d ch.(%d/%d)"), opens one render pin and optionally one capture
// pin with three packets each, and runs a time-critical thread that calls the engine's
// IAudioTransport::Render once per packet, two packets ahead of the one playing.
// A stream that fails while running (its packets complete with an error) ends the thread's
// rendering and asks the engine for a rebuild; the Stop that follows records error 18. A Stop
// whose bounded wait runs out records error 20 and leaves the thread's pins and packets alive.
// Ownership: made by the engine through the device creator; deleted by the engine. The filter
// lists belong to the kernel-streaming layer, which the destructor shuts down.
// Threads: the slots on [ui] or [engine]; the streaming thread calls Render and touches the
// packets and their indices only between Start and the end of Stop's wait.
class CWDMAudio : public IWDMAudioDevice
{
public:
    CWDMAudio(IAudioTransport* pTransport, CAppConfig* pConfig);
    ~CWDMAudio() override;
    CWDMAudio(const CWDMAudio&) = delete;
    CWDMAudio& operator=(const CWDMAudio&) = delete;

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

    // TRUE when the profile file has a section for every render and capture filter.
    BOOL IsProfiled() override;
    // E_UNEXPECTED without render or capture filters; profiles every filter after a
    // settling pause and writes the profile file: S_OK, or E_FAIL with error 23.
    HRESULT Profile() override;
    // S_FALSE when a render filter and pin are present; else error 16 and E_FAIL.
    HRESULT CheckOpen() override;
    HRESULT DeleteProfile() override;

    // The profile file's path.
    static CString GetProfilePath();
    // [test] The profiler's pauses before filters that took no format are tried again: the
    // settling time before the second attempt (1500 ms) and the retry pause before the third
    // (500 ms). A card in memory needs neither.
    static void SetProfilerPauses(DWORD dwSettleMs, DWORD dwRetryMs);
    // The pair index a selected name carries (" ch.(%d/%d)": second / 2 - 1), or -1.
    static int PairIndexOf(const CString& strName);
    // The section name of a filter's friendly name ("[" and "]" become "(" and ")").
    static CString SectionName(LPCWSTR pszPrefix, LPCWSTR pszFriendlyName);

private:
    struct SDirection
    {
        std::vector<DWORD> caps;
        std::vector<DeviceProfile> profiles;
        std::vector<CString> names;
    };

    CKsFilterList* List(int isInput) const { return isInput ? m_pCaptureList : m_pRenderList; }
    SDirection& Direction(int isInput) { return isInput ? m_capture : m_render; }
    static bool HasPins(const CKsFilter* pFilter, int isInput);
    // Whether a selected name names a filter's friendly name (pair names included).
    static bool NameMatches(const CString& strName, LPCWSTR pszFriendlyName);
    // The index of the first filter of the direction with pins whose name the selected name
    // matches, or -1.
    int FindFilter(int isInput, const CString& strName) const;
    // The entry of the name lists the selected name matches, or -1.
    int FindEntry(int isInput, const CString& strName) const;
    void ReadProfiles();
    void SelectDevices();
    HRESULT ProfileFilters();
    void WriteProfiles();
    // One attempt on a filter: every format tried; the capability word (0 when none took).
    DWORD ProfileFilter(CKsFilter* pFilter, int isInput, DeviceProfile* pProfile);
    // Stops both pins, closes them and forgets them.
    void ClosePins();

    // What the streaming thread works on: its own block, so that a thread a Stop gave up on
    // never reaches into a device that was deleted. The device and the running thread share
    // the block; the last of them to let go frees it. When a Stop gives up on the thread, the
    // filters give its pins up to the block, which closes them when it is freed: the filters
    // and the layer go on (and may go) without them.
    struct SStream
    {
        IAudioTransport* pTransport;
        CKsPin* pRender;
        CKsPin* pCapture;  // null without input
        std::unique_ptr<CKsPin> pGivenRender;   // pRender once given up, else null
        std::unique_ptr<CKsPin> pGivenCapture;  // pCapture once given up, else null
        std::atomic<LONG> lStop{0};
        std::atomic<LONG> lOwners{1};      // the device, and the thread while it runs
        std::atomic<BOOL> bFailed{FALSE};  // the thread saw the stream fail
        ULONG nCaptureRead = 0;
        ULONG nRenderWait = 0;
        ULONG nCaptureSubmit = 2;
        ULONG nRenderSubmit = 2;
    };

    static DWORD WINAPI ThreadProc(LPVOID pParameter);
    static void RunThread(SStream* pStream);
    static void ReleaseStream(SStream* pStream);
    // One packet: capture handed on, Render, the render packet written.
    static HRESULT Step(SStream* pStream);

    IAudioTransport* m_pTransport;  // borrowed
    CAppConfig* m_pConfig;          // borrowed
    CKsFilterList* m_pRenderList = nullptr;   // the layer's
    CKsFilterList* m_pCaptureList = nullptr;  // the layer's
    SDirection m_render;
    SDirection m_capture;
    CString m_strOutput;
    CString m_strInput;
    CKsFilter* m_pRenderFilter = nullptr;
    CKsFilter* m_pCaptureFilter = nullptr;
    CKsPin* m_pRenderPin = nullptr;
    CKsPin* m_pCapturePin = nullptr;

    HANDLE m_hThread = nullptr;
    SStream* m_pStream = nullptr;              // shared with the thread, from Start to Stop
    BOOL m_bThreadHung = FALSE;                // a Stop gave up on the thread: nothing opens again
    BOOL m_bLayerPinsHeld = FALSE;             // ... and a pin of the layer's stayed with it
    int m_nFrames = 0;

    WAVEFORMATEXTENSIBLE m_format{};
    DWORD m_dwCaps = 0;
    int m_nKind = 0;
    BOOL m_bInitialised = FALSE;
    BOOL m_bProfiled = FALSE;
    CAudioDeviceErrors m_errors;
    CString m_strProfilePath;
};
