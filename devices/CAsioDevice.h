#pragma once

#include "Asio.h"
#include "IAudioDevice.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct IAudioTransport;
class CAppConfig;

// CAsioDevice: the ASIO device. It lists every driver of the host layer's driver list as
// stereo pairs of outputs and inputs ("%s %s": the driver's name and the pair's first channel's
// name), streams one output pair and at most one input pair of the output's driver, and
// renders from the driver's buffer switch, which only tries the program-wide device lock: a
// busy lock gives a silent half. A driver's reset request makes the engine rebuild; the pending
// reset is handled by the next load or open, and the next Initialize reads the lists again
// (the driver's buffer size may have changed). A saved name that matches a pair only without
// regard to case becomes that pair's name; an input of another driver than the output's is
// refused by Open. The device keeps no error list.
// Ownership: made by the engine through the device creator; deleted by the engine. The loaded
// driver is the host layer's; only one ASIO device is in use at a time (the callbacks reach
// the current device through program-wide state).
// Threads: the slots on [ui] or [engine]; the buffer switch on the driver's thread, never
// blocking (a try of the device lock, conversions into preallocated scratch, the render call).
class CAsioDevice : public IAudioDevice
{
public:
    CAsioDevice(IAudioTransport* pTransport, CAppConfig* pConfig);
    ~CAsioDevice() override;
    CAsioDevice(const CAsioDevice&) = delete;
    CAsioDevice& operator=(const CAsioDevice&) = delete;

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
    HRESULT Pause() override { return S_OK; }
    HRESULT Resume() override { return S_OK; }
    const WAVEFORMATEX* GetFormat() override { return &m_format.Format; }
    HRESULT GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned* pCaps, DeviceProfile* pProfile) override;
    HRESULT SetDeviceName(const GUID* pId, LPCWSTR pszName, int isInput) override;
    HRESULT GetErrors(std::vector<int>*, std::vector<CString>*) override { return S_OK; }
    BOOL HasNoErrors() override { return TRUE; }
    BOOL IsInputSelected() override;

    // For the audio options: loads the driver of a display name and shows its control panel
    // (closing what the previous call opened); the close forgets the driver and builds the
    // lists again, so they show the driver's new settings.
    HRESULT OpenDriverControlPanel(LPCWSTR pszName);
    HRESULT CloseDriverControlPanel();

    // Frees the driver list of the ASIO layer (program exit): the loaded driver goes.
    static void FreeDriverList();
    // [test] The program-wide device lock the engine takes around a rebuild.
    static void LockDevice();
    static void UnlockDevice();

private:
    // A stereo pair of a driver.
    struct SPair
    {
        std::string driverName;   // up to 128 characters
        std::string pairName;     // up to 31 characters
        LONG firstChannel;
        LONG inputs;
        LONG outputs;
        LONG minSize, maxSize, preferredSize, granularity;
        unsigned caps;
        int kind;
        CString DisplayName() const;
    };

    HRESULT BuildLists();
    void CollectPairs(const std::string& driverName, bool bInput, LONG lInputs, LONG lOutputs);
    HRESULT LoadDriver(const char* pszName, int rate);
    void HandlePendingReset(bool bReload);
    static void ForgetDriver();
    void DisposeBuffers();
    const SPair* FindPair(int isInput, const CString& strName, bool bExact) const;
    void FillProfile(const SPair& pair, DeviceProfile* pProfile) const;
    void ProcessHalf(LONG index);

    static void BufferSwitch(LONG index, ASIOBool processNow);
    static void SampleRateDidChange(ASIOSampleRate rate);
    static LONG AsioMessage(LONG selector, LONG value, void* message, double* opt);
    static ASIOTime* BufferSwitchTimeInfo(ASIOTime* params, LONG index, ASIOBool processNow);
    // The silent half of a busy lock.
    static void SilenceHalf(LONG index);

    IAudioTransport* m_pTransport;  // borrowed
    CAppConfig* m_pConfig;          // borrowed
    std::vector<SPair> m_outputs;
    std::vector<SPair> m_inputs;
    CString m_strOutput;
    CString m_strInput;
    HWND m_hWnd = nullptr;
    WAVEFORMATEXTENSIBLE m_format{};
    int m_nFrames = 0;
    int m_nKind = 0;
    // Where the engine's 24 bits sit in a 32-bit word against the driver's: +8 when the engine
    // writes them low and the driver takes full-scale words, -8 the other way round, else 0.
    int m_nWordShift = 0;
    ASIOBufferInfo m_infos[4]{};
    LONG m_lInfoCount = 0;
    int m_nInputLeft = -1, m_nInputRight = -1, m_nOutputLeft = -1, m_nOutputRight = -1;
    std::unique_ptr<BYTE[]> m_inputScratch;
    std::unique_ptr<BYTE[]> m_outputScratch;
    BOOL m_bInitialised = FALSE;
    BOOL m_bBuffersCreated = FALSE;
    BOOL m_bRunning = FALSE;
    BOOL m_bOutputReady = FALSE;
    BOOL m_bInputUsed = FALSE;
};
