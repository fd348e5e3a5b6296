#pragma once

#include "CCritSecPtr.h"
#include "CMidiSink.h"
#include "IMidiInputSource.h"
#include "CPublished.h"
#include "CString.h"
#include "MMSystem.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CMidiSource;

// One open input port of the MIDI source.
struct MidiInPort
{
    UINT DeviceId = 0;          // the system's input device id; the device count for the virtual port
    HMIDIIN Handle = nullptr;   // null for the virtual port
    CMidiSource* Source = nullptr;
    int Index = 0;              // the port number
    CString Name;               // the device's name, or "ReWire MIDI Input"
};

// CMidiSource: the engine's MIDI input. It opens the system's MIDI input devices as numbered
// ports and hands every short message that arrives, with its time stamp and port number, to its
// receivers: first to every sink (any of which may consume it), then, when none did, to every
// listener. In ReWire panel mode it also keeps the virtual port "ReWire MIDI Input", last in the
// list, through which the ReWire host's MIDI arrives.
// The open ports are saved by device name in [Options] ("MidiInPortCount", then "0", "1", ...)
// and found again by name at the next start, in their saved order.
// At most kMaxPorts ports are open at once (the remote-control router keeps RPN state for as
// many); OpenPort refuses one more and only as many saved keys are read.
// Ownership: one per engine (the transport's); owns its port records; borrows its receivers,
// which remove themselves before they go.
// Threads: registration, ports and settings [ui]; Dispatch [midi] (the MIDI callback thread, or
// the ReWire panel device's thread for the virtual port) never blocks, never allocates.
// Locks: the port-list lock (re-entrant) around changes of the port list; m_receiversLock
// serialises building the receiver sets. Dispatch reads them as a published copy:
// RemoveSink/RemoveListener return only when no dispatch still uses the old copy (waiting
// without m_receiversLock; a receiver removing itself from its own call does not wait), so a
// removed receiver is never called afterwards. A receiver must not hold a lock while it
// removes itself that its own OnShortMsg takes. Closing a port waits for its callback in flight,
// so a callback never takes the port-list lock.
class CMidiSource : public IMidiInputSource
{
public:
    static constexpr int kMaxPorts = 64;

    CMidiSource();
    virtual ~CMidiSource();
    CMidiSource(const CMidiSource&) = delete;
    CMidiSource& operator=(const CMidiSource&) = delete;

    // [ui] E_FAIL when the receiver is already registered in either role.
    HRESULT AddSink(CMidiSink* pSink);
    HRESULT AddListener(CMidiSink* pListener) override;
    // [ui] may block (waits for a dispatch using the old set). E_FAIL when not in that set.
    HRESULT RemoveSink(CMidiSink* pSink);
    HRESULT RemoveListener(CMidiSink* pListener) override;

    // [ui] Opens the saved ports, then appends the virtual port in ReWire panel mode; E_FAIL only
    // when that record cannot be made.
    HRESULT Initialize();
    // [ui] Opens the ports saved in the settings, by name, in their order: E_UNEXPECTED when a
    // saved name matches no device (the others are opened); the first failing open ends it.
    HRESULT OpenConfiguredPorts();
    // [ui] Opens and starts the device as the next port; E_FAIL on any failure.
    HRESULT OpenPort(UINT uDeviceId);
    // [ui] may block (waits for callbacks in flight). Closes every port; S_OK.
    HRESULT CloseAllPorts();
    // [ui] Closes and opens again every device port, in order (the virtual port is made anew).
    HRESULT ReopenPorts();
    // [ui] Writes the open ports' device names to the settings.
    HRESULT SavePortSettings();

    // [ui] never blocks.
    int GetPortCount() const override;
    // [ui] 0x7FFFFFFF for an index with no port.
    UINT GetPortDeviceId(int nIndex) const;
    // [ui] "Port %d (%s)" with index + 1 and the name, or "ReWire MIDI Input"; cut to the buffer.
    HRESULT GetPortName(int nIndex, LPWSTR pszBuffer, int cchBuffer) const;
    // [ui] Some port has the device id (the virtual one always, in ReWire panel mode).
    BOOL IsPortOpen(UINT uDeviceId) const;
    // [any] never blocks. The virtual port's record in ReWire panel mode, else null; valid until
    // the port list changes.
    MidiInPort* GetReWirePort() const;

    // [ui] The device count (plus the virtual device in ReWire panel mode).
    static HRESULT GetDeviceCount(UINT* puCount);
    // [ui] E_INVALIDARG beyond the system's devices, E_UNEXPECTED when its capabilities fail.
    static HRESULT GetDeviceName(UINT uDeviceId, CString* pstrName);
    static BOOL IsVirtualDeviceId(UINT uDeviceId);
    BOOL IsVirtualPortIndex(int nIndex) const;

    // [ui] Shows the MIDI devices dialog when no port is open and the warning is on; S_OK.
    HRESULT CheckPortsAtStartup();

    // [midi] The system callback of an open port (instance: its MidiInPort record).
    static void CALLBACK MidiInCallback(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2);
    // [midi] never blocks.
    static void DispatchFromPort(MidiInPort* pPort, DWORD dwMessage, DWORD dwTime);
    // [midi] never blocks, never allocates. Sinks, then listeners when no sink consumed it.
    HRESULT Dispatch(DWORD dwMessage, DWORD dwTime, int nPort);

    // [ui] Stores the input-enable flag and tells every listener.
    HRESULT EnableInput(BOOL bEnable) override;
    // [any] never blocks.
    static BOOL IsInputEnabled() { return s_lInputEnabled.load() != 0; }
    BOOL GetInputEnabled() const override { return IsInputEnabled(); }

private:
    struct Receivers
    {
        std::vector<CMidiSink*> sinks;      // ordered by pointer value
        std::vector<CMidiSink*> listeners;  // ordered by pointer value
    };

    static BOOL IsReWirePanelMode();
    HRESULT AppendVirtualPort();
    HRESULT ChangeReceivers(CMidiSink* pReceiver, bool bSinks, bool bAdd);
    // Port-list lock held.
    void PublishReWirePort();

    static std::atomic<LONG> s_lInputEnabled;

    mutable CCritSecPtr m_portLock;
    std::mutex m_receiversLock;
    CPublished<Receivers> m_receivers;
    std::vector<std::unique_ptr<MidiInPort>> m_ports;  // port-list lock; read without it on [ui]
    std::atomic<MidiInPort*> m_pReWirePort{nullptr};
    std::vector<std::unique_ptr<MidiInPort>> m_retiredVirtualPorts;  // port-list lock
};
