#pragma once

#include "CMidiByteParser.h"
#include "IMidiBackend.h"

#include <memory>
#include <mutex>
#include <vector>

// CLoopbackMidiBackend: MIDI ports inside the process for logic tests (MidiLoopback.h). An
// input port parses what a test feeds and delivers it to its handle on the feeding thread; an
// output port keeps a log of what was sent.
// Ownership: one for the process; owns its ports (removed ports are kept, marked gone, so a
// port object never dies while a feeder uses it).
// Threads: [any]. Locks: m_lock guards the port list and each port's binding, log and held
// long messages; a port's feed lock serialises its parser (held while the handle's callbacks
// run, never together with m_lock). Order: a handle's slot lock, then m_lock.
class CLoopbackMidiBackend : public IMidiBackend
{
public:
    static CLoopbackMidiBackend& Instance();

    void ListPorts(std::vector<MidiPortDesc>& inputs, std::vector<MidiPortDesc>& outputs) override;
    MMRESULT OpenInput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiInPort** ppPort) override;
    MMRESULT OpenOutput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiOutPort** ppPort) override;

    UINT AddPort(bool bInput, LPCWSTR pszName, BOOL bHardware);
    void RemovePort(bool bInput, UINT uPort);
    void Clear();
    MMRESULT Feed(UINT uPort, const BYTE* pBytes, UINT cb, DWORD dwStamp);
    std::vector<BYTE> TakeSent(UINT uPort);
    void SetHoldLong(UINT uPort, BOOL bHold);
    UINT CompleteLong(UINT uPort);

private:
    struct Port
    {
        bool bInput = true;
        std::u16string name;
        std::string key;
        bool bHardware = false;
        bool bPresent = true;                 // m_lock
        bool bOpen = false;                   // m_lock
        bool bStarted = false;                // m_lock
        UINT uSlot = 0;                       // m_lock
        UINT uGeneration = 0;                 // m_lock
        std::recursive_mutex feedLock;
        CMidiByteParser parser;               // feedLock
        std::vector<BYTE> sent;               // m_lock
        bool bHoldLong = false;               // m_lock
        std::vector<MIDIHDR*> held;           // m_lock
    };
    class CInPort;
    class COutPort;

    CLoopbackMidiBackend() = default;
    Port* Find(bool bInput, UINT uPort);
    Port* FindKey(bool bInput, const std::string& key);

    std::mutex m_lock;
    std::vector<std::unique_ptr<Port>> m_ports;   // m_lock; never shrinks until Clear
    std::vector<std::unique_ptr<Port>> m_retired; // ports of earlier tests (Clear), kept alive
    UINT m_uNextKey = 0;                          // m_lock
};
