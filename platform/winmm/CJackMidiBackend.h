#pragma once

#include "CMidiByteParser.h"
#include "CMidiCallbackThread.h"
#include "CMidiRing.h"
#include "IMidiBackend.h"

#include <atomic>
#include <mutex>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
typedef uint32_t jack_nframes_t;

// CJackMidiBackend: the JACK MIDI ports of other clients as MIDI devices, through one JACK
// client of the process ("Morvane"), made when the list is first read and never starting a
// server. Each open device gets a port of our own connected to the peer's. The client is active
// (its process thread woken every period) only while a device is open: the first open activates
// it, the last close deactivates it once the port has left the process thread's view.
// The process callback never calls the program: for each started input it parses the port's
// events (one CMidiByteParser per port) and queues whole messages with their stamps for the
// MIDI thread (a full queue drops and counts); for each output it writes what is due: a
// message is stamped with the frame time of the call and written one period later at that
// offset. Long messages written are queued back to the MIDI thread for MOM_DONE.
// Ownership: one for the process (the device table's); its slots own the ports.
// Threads: [api] for the list, open and close; [jack] for Process; [midi] for Drain.
// Locks: m_lock guards the client and the slots' set-up (never taken by the process thread,
// which reads each slot's state atomically); an output slot's producer lock serialises the
// writers of its queue. A slot leaves the process thread's view in steps (closing, retired),
// each waited for by two periods, before its port is unregistered.
class CJackMidiBackend : public IMidiBackend, public IMidiQueueDrain
{
public:
    CJackMidiBackend();
    ~CJackMidiBackend() override;

    void ListPorts(std::vector<MidiPortDesc>& inputs, std::vector<MidiPortDesc>& outputs) override;
    MMRESULT OpenInput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiInPort** ppPort) override;
    MMRESULT OpenOutput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiOutPort** ppPort) override;
    void Drain() override;
    // [jack] The server went.
    void OnShutdown();
    // [exit] Closes the process's client (registered with atexit when it is first opened).
    static void CloseAtExit();

    static constexpr int kPorts = 64;

    // A message on its way from the process thread to the MIDI thread.
    struct InRecord
    {
        uint32_t stamp;
        uint32_t message;
        uint16_t handleSlot;
        uint16_t generation;
        uint8_t kind;
        uint8_t count;
        uint8_t data[18];
    };
    static_assert(sizeof(InRecord) == 32, "InRecord is 32 bytes");

    // A message (or a piece of a long one) waiting to be written to an output port.
    struct OutRecord
    {
        uint32_t frame;      // the frame time of the call
        uint16_t count;      // bytes in data
        uint16_t pieces;     // first piece of a message: the pieces of the whole message
        uint32_t total;      // first piece: the bytes of the whole message
        uint32_t reserved;
        MIDIHDR* pHeader;    // last piece of a long message: its header
        uint8_t data[40];
    };
    static_assert(sizeof(OutRecord) == 64, "OutRecord is 64 bytes");

    struct DoneRecord
    {
        uint16_t handleSlot;
        uint16_t generation;
        MIDIHDR* pHeader;
    };

private:
    enum SlotState : int
    {
        Free = 0,
        Active = 1,
        Closing = 2,   // outputs: cleared each period, nothing written
        Retired = 3,   // the process thread leaves the port alone
        Leaked = 4,    // JACK did not let go in time: never used again
    };

    struct InSlot
    {
        std::atomic<int> state{Free};
        jack_port_t* pPort = nullptr;        // set before Active
        std::string key;                     // m_lock
        uint16_t handleSlot = 0;             // set before Active
        uint16_t generation = 0;
        std::atomic<bool> bStarted{false};
        std::atomic<uint32_t> startFrame{0};
        std::atomic<uint32_t> startSerial{0};  // bumped by Start: the process thread resets the parser
        // Process thread only:
        uint32_t seenSerial = 0;
        CMidiByteParser parser;
        bool bSysExBroken = false;           // a piece of the current System Exclusive message was dropped
    };

    struct OutSlot
    {
        std::atomic<int> state{Free};
        jack_port_t* pPort = nullptr;
        std::string key;                     // m_lock
        uint16_t handleSlot = 0;
        uint16_t generation = 0;
        CMidiRing<OutRecord> ring;           // made at the first open of the slot
        std::mutex producer;                 // serialises the writers of ring
        std::atomic<uint32_t> flushRequest{0};
        std::atomic<uint32_t> flushDone{0};
        // Process thread only:
        uint32_t lastOffset = 0;
    };

    class CInPort;
    class COutPort;

    static int ProcessEntry(jack_nframes_t nframes, void* pArg);
    int Process(jack_nframes_t nframes);
    void ProcessInput(InSlot& slot, jack_nframes_t nframes, jack_nframes_t cycleStart);
    void ProcessOutput(OutSlot& slot, jack_nframes_t nframes, jack_nframes_t cycleStart);
    bool PushIn(const InRecord& record);

    // m_lock held. Opens the client when there is none (or the old one died and nothing uses it),
    // inactive.
    bool EnsureClient();
    // m_lock held. The client takes part in the server's periods (the first open port needs it).
    bool Activate();
    // m_lock held. Leaves the server's periods when no slot uses a port any more.
    void DeactivateWhenIdle();
    // m_lock held. The client is there and the peer's port of key has the JACK flag.
    bool HasPeerPort(const std::string& key, unsigned long ulFlag);
    // m_lock held. Our own port of the direction, connected to the peer's port of key; null with
    // the result in *pmr.
    jack_port_t* ConnectOwnPort(const std::string& key, bool bInput, MMRESULT* pmr);
    // Waits until the process thread has run n more periods; false when it did not in time.
    bool WaitPeriods(int n);
    void CloseInSlot(InSlot& slot);
    void CloseOutSlot(OutSlot& slot);
    bool IsDead() const { return m_bDead.load(); }

    std::mutex m_lock;
    jack_client_t* m_pClient = nullptr;      // m_lock; read by the process thread through its argument
    bool m_bActive = false;                  // m_lock: the client is activated
    std::atomic<bool> m_bDead{false};        // the server went
    std::atomic<bool> m_bRegistered{false};  // Drain is registered with the MIDI thread
    jack_nframes_t m_uRate = 48000;          // set before activation
    std::atomic<uint64_t> m_cycles{0};       // periods processed
    int m_nextPortNumber = 0;                // m_lock
    InSlot m_in[kPorts];
    OutSlot m_out[kPorts];
    CMidiRing<InRecord> m_inQueue;           // process thread -> MIDI thread
    CMidiRing<DoneRecord> m_doneQueue;       // process thread -> MIDI thread
    bool m_bWoke = false;                    // process thread only
    static CJackMidiBackend* s_pAtExit;      // the backend whose client the process closes at exit
};
