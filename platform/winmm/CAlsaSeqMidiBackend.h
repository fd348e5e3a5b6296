#pragma once

#include "CMidiByteParser.h"
#include "CMidiCallbackThread.h"
#include "CMidiRing.h"
#include "IMidiBackend.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;

// CAlsaSeqMidiBackend: the ALSA sequencer ports of other clients as MIDI devices (readable
// ports are inputs, writable ones outputs; our own client and the system client are left
// out), through one sequencer client of the process ("Morvane"), opened when the list is
// first read. Each open device gets a port of our own subscribed to the peer's. An input's
// events are stamped by a queue of its own started at midiInStart; a reader thread turns them
// back into bytes, parses them (one CMidiByteParser per port) and queues whole messages for
// the MIDI thread. Output is encoded and sent at once.
// Ownership: one for the process (the device table's); its slots own the ports, queues and
// coders.
// Threads: [api] for the list, open, close and output; [alsa] the reader; [midi] for Drain.
// Locks: m_lock guards the client and the slots' set-up; m_readLock is held by the reader
// while it handles events (a close takes it, so a slot is never torn down under the reader);
// an output slot's lock serialises its coder and sends; m_doneLock guards the finished long
// messages.
class CAlsaSeqMidiBackend : public IMidiBackend, public IMidiQueueDrain
{
public:
    CAlsaSeqMidiBackend() = default;
    ~CAlsaSeqMidiBackend() override = default;

    void ListPorts(std::vector<MidiPortDesc>& inputs, std::vector<MidiPortDesc>& outputs) override;
    MMRESULT OpenInput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiInPort** ppPort) override;
    MMRESULT OpenOutput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiOutPort** ppPort) override;
    void Drain() override;

    // [any] Whether the sequencer opens here; ALSA's message when not.
    static bool Available(std::string* pWhy);

    static constexpr int kPorts = 64;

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

private:
    struct InSlot
    {
        bool bUsed = false;                // m_lock (and m_readLock for clearing)
        std::string key;                   // m_lock
        int nPort = -1;                    // our port
        int nQueue = -1;                   // the stamping queue
        uint16_t handleSlot = 0;
        uint16_t generation = 0;
        std::atomic<bool> bStarted{false};
        snd_midi_event_t* pDecoder = nullptr;  // reader only
        CMidiByteParser parser;                // reader only
    };
    struct OutSlot
    {
        bool bUsed = false;                // m_lock
        std::string key;                   // m_lock
        int nPort = -1;
        uint16_t handleSlot = 0;
        uint16_t generation = 0;
        std::mutex lock;
        snd_midi_event_t* pEncoder = nullptr;  // lock
    };
    class CInPort;
    class COutPort;

    bool EnsureClient();                   // m_lock held
    bool ParseKey(const std::string& key, int* pnClient, int* pnPort);
    void ReadEvents();                     // [alsa]
    MMRESULT SendBytes(OutSlot& slot, const BYTE* pBytes, UINT cb);
    void CloseIn(InSlot& slot);
    void CloseOut(OutSlot& slot);

    std::mutex m_lock;
    snd_seq_t* m_pSeq = nullptr;           // m_lock for opening; used by the reader once open
    int m_nClient = -1;
    bool m_bTried = false;                 // m_lock: the client failed to open once
    std::thread m_reader;
    std::mutex m_readLock;
    InSlot m_in[kPorts];
    OutSlot m_out[kPorts];
    CMidiRing<InRecord> m_inQueue;         // reader -> MIDI thread
    std::mutex m_doneLock;
    std::vector<std::pair<std::pair<UINT, UINT>, MIDIHDR*>> m_done;  // m_doneLock
};
