#pragma once

#include "CString.h"
#include "DeviceProfile.h"
#include "MmReg.h"
#include "Win32.h"

#include <vector>

// The audio devices as the engine drives them: one object per sound-card driver model (WDM
// kernel streaming, DirectSound, ASIO and, in ReWire panel mode, the panel connection), each
// implementing IAudioDevice. The devices live in devices/ above the engine; the engine makes
// them through the creator that layer installs (SetAudioDeviceCreator) and reaches the few
// operations a single driver model adds through the sub-interfaces below.
// Ownership: the engine owns the devices it made and deletes them (through the virtual destructor).
// Threads: the interface operations run on [ui] or [engine]; the device's own thread calls
// IAudioTransport::Render once per buffer from Start until Stop has returned.

// The sample kinds above 16 bits: how a sample sits in memory (block align per stereo frame).
// 0: packed 3 bytes (6); 1, 3: a 32-bit word, the 24-bit value in its low 3 bytes (8);
// 2, 4: a 32-bit word, the value in its high 3 bytes (8). Kinds 3 and 4 make the format 32 bits.

// The driver models, in the numbering of the setting DriverType (the panel connection has
// none there).
enum EAudioDriverModel
{
    kDriverWdm = 0,
    kDriverDirectSound = 1,
    kDriverAsio = 2,
    kDriverRewirePanel = 3,
};

// Receives the selectable devices of a driver model, one call each (the audio options).
struct IEnumAudioDeviceCallback
{
    // id: the DirectSound device GUID, all zero for the other drivers; driverText: the driver
    // module (DirectSound), the hardware id (WDM) or the ASIO driver name; profile may be null.
    virtual void AddDevice(const GUID* pId, LPCWSTR pszName, unsigned uCaps, LPCWSTR pszDriverText,
                           const DeviceProfile* pProfile) = 0;

protected:
    ~IEnumAudioDeviceCallback() = default;
};

struct IAudioDevice
{
    // A device shuts itself down (Shutdown) before it goes.
    virtual ~IAudioDevice() = default;
    // Calls AddDevice for every selectable output (0) or input (1), in list order; S_OK.
    virtual HRESULT EnumDevices(IEnumAudioDeviceCallback* pList, int isInput) = 0;
    // Builds the hardware list (once per object), reads the chosen names from the settings
    // and gets ready to open; called again before every open.
    virtual HRESULT Initialize() = 0;
    // Stops, closes and leaves the initialised state; S_FALSE when it was not initialised.
    // releaseDriver: another device follows (the ASIO device also unloads its driver).
    virtual HRESULT Shutdown(int releaseDriver) = 0;
    // The main window; S_OK.
    virtual HRESULT SetWindow(HWND hWnd) = 0;
    // Creates the output (and the input unless it is the placeholder) for the rate, bits,
    // the current sample kind and buffers of the frames (the device may round them).
    virtual HRESULT Open(int rate, int bits, int frames) = 0;
    // The sample kind 0..4 for the next Open; S_OK.
    virtual HRESULT SetSampleMode(int kind) = 0;
    // Releases what Open made; S_OK.
    virtual HRESULT Close() = 0;
    // Bytes of one buffer of the open output over all its channels; E_POINTER.
    virtual HRESULT GetBufferSize(int* pSize) = 0;
    // From now on the device's thread calls IAudioTransport::Render once per buffer.
    virtual HRESULT Start() = 0;
    // Returns once the device's thread no longer calls Render (or a bounded wait ran out).
    virtual HRESULT Stop() = 0;
    // S_FALSE when not running / not paused.
    virtual HRESULT Pause() = 0;
    virtual HRESULT Resume() = 0;
    // The device format record (a WAVEFORMATEX with room for its extensible form).
    virtual const WAVEFORMATEX* GetFormat() = 0;
    // The selected output (0) or input (1): its id and name (E_INVALIDARG when both are
    // null); with caps or profile, its capability word and profile: S_OK when it is present,
    // S_FALSE when the selected device is not.
    virtual HRESULT GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned* pCaps, DeviceProfile* pProfile) = 0;
    // Selects an output or input and stores it in the settings (E_UNEXPECTED without).
    virtual HRESULT SetDeviceName(const GUID* pId, LPCWSTR pszName, int isInput) = 0;
    // Hands out the device's error list (codes and their arguments) and empties it; S_OK.
    virtual HRESULT GetErrors(std::vector<int>* pCodes, std::vector<CString>* pTexts) = 0;
    // Nonzero when the error list is empty.
    virtual BOOL HasNoErrors() = 0;
    // Nonzero when the selected input is not the "no device" placeholder.
    virtual BOOL IsInputSelected() = 0;
};

// The WDM device's further operations.
struct IWDMAudioDevice : IAudioDevice
{
    // TRUE when every output and input device has its section in the profile file.
    virtual BOOL IsProfiled() = 0;
    // Profiles every device after a pause of 1.5 s (E_UNEXPECTED without devices).
    virtual HRESULT Profile() = 0;
    // Whether the selected devices open at the current settings.
    virtual HRESULT CheckOpen() = 0;
    // Deletes the profile file.
    virtual HRESULT DeleteProfile() = 0;
};

// The DirectSound device's further operation.
struct IDirectSoundDevice : IAudioDevice
{
    // TRUE when the device lists no output device.
    virtual BOOL HasNoOutputDevices() = 0;
};

// The panel connection's messages to the ReWire host (the panel device's face).
struct IRewirePanelDevice : IAudioDevice
{
    virtual HRESULT NotifyPlay() = 0;
    virtual HRESULT NotifyStop() = 0;
    // The loop (ticks x 16 on the wire) and its switch.
    virtual HRESULT SendPanelMessage(LONG lStartTick, LONG lEndTick, BOOL bOn) = 0;
    virtual HRESULT NotifyPosition(LONG lTick) = 0;
    // [any] never blocks. The rate of the last Open (the format record is the opening thread's).
    virtual LONG GetOpenRate() = 0;
};

struct IAudioTransport;
class CAppConfig;

// A new device of the driver model on the engine's transport and the settings, or null (none
// of that model exists, or no memory).
typedef IAudioDevice* (*PFN_CREATE_AUDIO_DEVICE)(int nDriverModel, IAudioTransport* pTransport, CAppConfig* pConfig);
// [ui] The audio-device layer installs its creator at start-up (null: no device is made).
void SetAudioDeviceCreator(PFN_CREATE_AUDIO_DEVICE pfnCreate);
// [any] The device of the model, made by the installed creator; null without one.
IAudioDevice* CreateAudioDevice(int nDriverModel, IAudioTransport* pTransport, CAppConfig* pConfig);

// The "no device" placeholder, which an input names when the program plays without recording.
// Names compare case-sensitively, ids byte for byte.
const GUID* GetNoDeviceGuid();
BOOL IsNoDeviceGuid(const GUID* pId);
LPCWSTR GetNoDeviceName();
BOOL IsNoDeviceName(LPCWSTR pszName);

// S_OK when the capability word allows the rate, bits and kind; S_FALSE when not; E_INVALIDARG
// for a rate outside 11025, 22050, 44100, 48000, 88200, 96000; E_UNEXPECTED for a kind above 4
// with any bit count but 16.
HRESULT CheckDeviceFormat(int rate, int bits, int kind, unsigned caps);
// The stereo device format of a word with exactly one capability bit; E_INVALIDARG otherwise.
HRESULT FormatFromCapsBit(unsigned capsBit, WAVEFORMATEX* pFormat);
// The format index (rate index x 4 + container index); 256 outside 0..23.
int DeviceFormatIndex(int rate, int bits, int kind);
// The buffer length in frames to pass to Open, by the profile's rule for the format.
int ComputeDeviceBufferFrames(int latencyMs, int rate, int bits, int kind, const DeviceProfile* pProfile);
