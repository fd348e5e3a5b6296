#pragma once

// CTethraDevice: the half of the wrapper filter that binds it to one ReWire device and exposes
// ITethraDevice to the host. Connection (this file's first part, CTethraDevice.cpp): selecting,
// opening and closing the device (counted per device across instances), its output pins, the
// panel program, persistence. Rendering and the transport exchange (CTethraDevice_Render.cpp):
// each block tells the device the host's transport state, position, tempo, signature and loop,
// hands it the block's MIDI events and lets it render into the output samples with one drive
// call; the requests it sends back are kept for the idle thread, which carries them out on the
// host's transport outside the filter lock (CTethraDevice_Requests.cpp). Names
// (CTethraDevice_Names.cpp): the device's event channels name the instruments.
// Ownership: a virtual base of CTethraFilter; owns the output event buffer and the scratch
// buffer.
// Threads: ITethraDevice [ui] (slots 14 and 15 [any] never block); Render [audio] under the
// filter lock, never blocks; IdleDevice [idle]; HandleDeviceRequests [idle] only, outside the
// filter lock.
// Locks: the filter lock (COrbi) guards the instance; the open states of the device, which
// instances share, change under the system's global lock, taken after the filter lock. Nothing
// waits while holding the filter lock: the polls of CloseDevice and QuitPanelApp release it
// between polls.

#include "ITethraDevice.h"
#include "IVirelTransport.h"
#include "ReWireMixer.h"
#include "TethraOrbi.h"

#include <atomic>
#include <memory>

namespace Tethra
{
class CReWireSystem;
struct DeviceOpenState;

class CTethraDevice : public ITethraDevice, public virtual COrbi
{
public:
    static constexpr int kNameLength = 64;
    static constexpr LONG kRequestCapacity = 128;
    static constexpr LONG kPersistSize = 72;
    // The scratch buffer's size when streaming starts, at least.
    static constexpr size_t kScratchBytes = 131072;

    CTethraDevice();
    ~CTethraDevice() override;

    // ITethraDevice (IUnknown: the filter's). Slots 3 and 5 to 13 take the filter lock and run
    // in the module's state; slot 4 takes no lock; 14 and 15 store without a lock.
    HRESULT GetDeviceCount(int* pCount) override;
    HRESULT GetDeviceName(int index, char* buffer, int length) override;
    HRESULT SelectDevice(const char* pszName) override;
    HRESULT OpenDevice() override;
    HRESULT GetDeviceOpenCount(const char* pszName, int* pCount) override;
    HRESULT CloseDevice(unsigned int timeoutMs) override;
    HRESULT LaunchPanelApp() override;
    HRESULT IsPanelAppLaunched() override;
    HRESULT QuitPanelApp(unsigned int timeoutMs) override;
    HRESULT SetPanelLaunchPending(BOOL bPending) override;
    HRESULT IsPanelLaunchPending() override;
    HRESULT SetHostPlayState(int hold) override;
    HRESULT SetIdleDrive(BOOL bDrive) override;

    // COrbi
    HRESULT InitReWire() override;
    HRESULT CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT CheckOutputFormat(int pinId, const WAVEFORMATEX* pwfx) override;
    HRESULT CheckFormatPair(int pinId, const WAVEFORMATEX* pwfxIn, const WAVEFORMATEX* pwfxOut) override;
    HRESULT SuggestOutputFormat(int pinId, WAVEFORMATEX* pwfx) override;
    HRESULT Render(LONGLONG sampleStart, LONG* pFrames, OutputBufferEntry* pEntries, int cEntries, LONGLONG eventBase,
                   const RenderQueue* pQueue) override;
    // MIDI kinds 0 to 5.
    BOOL AcceptEvent(const NivoEvent& event) override;
    // Every note is kept.
    LONG OnNote(QueuedEvent* pEvent) override;
    // Every rendered note is removed; asked to keep notes, it becomes a note-off instead.
    LONG OnRenderedNote(QueuedEvent* pEvent, BOOL bKeep) override;
    HRESULT OnStartStreaming() override;
    HRESULT OnStopStreaming() override;
    int PersistGetSize() override { return kPersistSize; }
    HRESULT PersistLoad(IStream* pStream) override;
    HRESULT PersistSave(IStream* pStream) override;

    // The filter's reference count, for the idle thread: a reference unless the last one is
    // already going (FALSE), and its release. [any] never blocks.
    virtual BOOL TryAddRefInstance() = 0;
    virtual void ReleaseInstance() = 0;
    // [ui] under the filter lock. The frames of the largest block the input's allocator
    // carries (0 when the input is not connected).
    virtual LONG GetLargestBlockFrames() = 0;

    // [idle] may block. Drives a device that does not stream (IdleDrive), then carries out its
    // requests (HandleDeviceRequests).
    void IdleDevice();
    // [any] may block. Under the filter lock: when the device is open, and the filter is
    // stopped or the idle drive was asked for (and no other instance streams the device),
    // drives it with an empty block and keeps its requests. TRUE when the device is open.
    BOOL IdleDrive();
    // [idle] may block (up to about 2 s per value written). Carries out the kept requests on
    // the host's transport, outside the filter lock.
    void HandleDeviceRequests();
    // [any] may block. Reads the device's event information: the event bus and the names.
    HRESULT ReadEventInfo();

    // With the system's global lock held: the bound device (index -1: none) and its name.
    int BoundIndexLocked() const { return m_iBoundIndex; }
    const char* BoundNameLocked() const { return m_szBoundName; }
    // Takes the instance out of the system (before the filter's destruction). TRUE when it was
    // the last one.
    BOOL DetachInstance();

    // Counters. [any] never blocks.
    LONG GetDroppedRequests() const { return m_cDroppedRequests.load(); }
    BYTE GetEventBus() const { return m_bEventBus; }
    int GetDeviceIndex() const { return m_iDevice; }

protected:
    // With the filter lock held.
    BOOL IsDeviceOpenLocked() const;
    RWM2DeviceHandle DeviceHandleLocked() const;
    // The first device channel of an output pin, -1 for a pin the device has not made.
    int FirstChannelOfPin(int pinId) const;
    // Whether channel c starts a stereo pair.
    BOOL StartsPair(int channel) const;
    // The channels an output pin carries (2 for a pair, else 1), 0 for a pin the device has
    // not made.
    WORD ChannelsOfPin(int pinId) const;

private:
    // Host positions are ticks x 65536; the device counts 15360 per quarter note (ticks x 16).
    static constexpr int kHostToDeviceShift = 12;

    struct PinChannel
    {
        int pinId;
        int firstChannel;
    };

    // Destruction: frees the buffers; the last instance closes the system.
    void ReleaseReWire();
    // With the filter lock held: binds to a device index (under the global lock too).
    void Bind(int index, const char* pszName);
    // With the filter lock held: the device's output pins, walking its channels.
    HRESULT MakeOutputPins();
    // With the filter lock held: removes every output pin and empties the pin map.
    HRESULT RemovePins();
    // With the filter lock held: the drive records for a block.
    void PrepareDriveInput(LONG mode, LONGLONG position, LONG frames);
    // With the filter lock held: one drive call and the requests it returns.
    HRESULT DriveDevice();
    // With the filter lock held: the device's requests go to the request queue; a full queue
    // drops the newest (counted).
    void CollectDeviceRequests();
    // One queued event as a ReWire event.
    void ConvertEvent(LONGLONG eventBase, RWM2Event* pOut, const QueuedEvent& event) const;
    // With the filter lock held: the host's loop into the drive record.
    void ReadHostLoop();
    // The panel program of a device with the registered-panel kind word, from the registry.
    HRESULT LaunchRegisteredPanel(const char* pszDeviceName);
    // A transport write on the idle thread, waiting for the read-back when asked.
    HRESULT WriteTransportState(IVirelTransport* pTransport, LONG kind, LONG value, BOOL bWait);
    HRESULT WriteTransportTime(IVirelTransport* pTransport, LONG kind, LONGLONG value, BOOL bWait);
    void HandleLoopRequest(IVirelTransport* pTransport, const RWM2Event& request);
    void RereadEventInfoOfDevice();

    CReWireSystem& m_system;

    // Guarded by the filter lock.
    char m_szDeviceName[kNameLength] = {};
    int m_iDevice = -1;
    BOOL m_bPanelLaunchPending = FALSE;
    PinChannel m_aPins[RWM2_MAX_CHANNELS] = {};
    int m_cPins = 0;
    BYTE m_bEventBus = 0;

    // Written under the filter lock and the global lock; read under either.
    char m_szBoundName[kNameLength] = {};
    int m_iBoundIndex = -1;

    // Stored without a lock.
    std::atomic<int> m_nHoldValue{0};
    std::atomic<BOOL> m_bIdleDrive{FALSE};

    // Render fields, guarded by the filter lock.
    RWM2Event m_aInputEvents[kMaxBlockEvents] = {};
    std::unique_ptr<RWM2Event[]> m_pOutputEvents;
    LONG m_cOutputCapacity = 0;
    RWM2Event m_aRequests[2][kRequestCapacity] = {};
    int m_iFillingRequests = 0;
    LONG m_cRequests = 0;
    BOOL m_bRestart = TRUE;
    BOOL m_bWasPlaying = FALSE;
    LONGLONG m_llLastPosition = 0;
    std::unique_ptr<float[]> m_pScratch;
    size_t m_cbScratch = 0;
    RWM2DriveInput m_driveIn{};
    RWM2DriveOutput m_driveOut{};
    // Set and cleared by the idle thread outside the filter lock, read under it.
    std::atomic<BOOL> m_bLoopUpdate{FALSE};
    std::atomic<BOOL> m_bSkipLoopRead{FALSE};
    std::atomic<LONG> m_cDroppedRequests{0};
};
} // namespace Tethra
