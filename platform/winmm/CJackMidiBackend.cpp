/*
 * Presents the MIDI ports of other JACK clients as inputs and outputs, through one client of our
 * own. Opens and closes work under m_lock and hand slots to the process thread through their
 * atomic state. Input goes from Process through the slot's parser into m_inQueue and is delivered
 * by Drain; output is cut into records by Queue, written into JACK's buffer by ProcessOutput and,
 * for long messages, reported through m_doneQueue. A closing slot passes through Retired, an
 * output first through Closing, back to Free, or becomes Leaked when JACK stalls. m_bDead marks a
 * lost server, after which EnsureClient makes a new client once no slot is Active.
 */
#include "CJackMidiBackend.h"

#include "CMidiHandleTable.h"
#include "MidiStats.h"
#include "TextApi.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>
#include <thread>

namespace
{
    const char* const kClientName = "Morvane";
    // Room for input between two runs of Drain; when it is full, PushIn drops the record and
    // counts it.
    const size_t kInQueueRecords = 8192;
    // One record for each finished long message, however many pieces it had.
    const size_t kDoneQueueRecords = 1024;
    const size_t kOutQueueRecords = 2048;  // 80 KB of long message, above the 64 KB a header holds

    // JACK's own messages (a failed connection when no server runs) are not the program's.
    void QuietJack(const char*)
    {
    }

    void ShutdownEntry(jack_status_t, const char*, void* pArg)
    {
        static_cast<CJackMidiBackend*>(pArg)->OnShutdown();
    }

    // Prefers the pretty name from the port's metadata and falls back to the full port name when
    // there is none or it is empty. Both strings from jack_get_property belong to the caller, so
    // each is freed if set.
    std::u16string PortName(jack_client_t* pClient, jack_port_t* pPort)
    {
        (void)pClient;
        char* pszValue = nullptr;
        char* pszType = nullptr;
        std::u16string name;
        if (jack_get_property(jack_port_uuid(pPort), JACK_METADATA_PRETTY_NAME, &pszValue, &pszType) == 0 && pszValue)
            name = FromUtf8(pszValue);
        if (pszValue)
            jack_free(pszValue);
        if (pszType)
            jack_free(pszType);
        if (name.empty())
            name = FromUtf8(jack_port_name(pPort));
        return name;
    }
}

// The backend's side of one open input.
class CJackMidiBackend::CInPort : public IMidiInPort
{
public:
    CInPort(CJackMidiBackend* pOwner, InSlot* pSlot) : m_pOwner(pOwner), m_pSlot(pSlot) {}
    ~CInPort() override { m_pOwner->CloseInSlot(*m_pSlot); }

    MMRESULT Start() override
    {
        // Keeps EnsureClient and CloseAtExit from closing the client while its clock is read.
        std::lock_guard<std::mutex> guard(m_pOwner->m_lock);
        if (m_pOwner->IsDead() || !m_pOwner->m_pClient)
            return MMSYSERR_NODRIVER;
        m_pSlot->startFrame.store(jack_frame_time(m_pOwner->m_pClient));
        // Tells the process thread to reset the parser itself. A reset from here could run in the
        // middle of a Feed.
        m_pSlot->startSerial.fetch_add(1);
        // Set last with release, so a cycle that sees it also sees the new startFrame and serial.
        m_pSlot->bStarted.store(true, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }
    // Neither locks nor waits: a cycle already past its check can still queue the events of that
    // period.
    void Stop() override { m_pSlot->bStarted.store(false, std::memory_order_release); }

private:
    CJackMidiBackend* m_pOwner;
    InSlot* m_pSlot;
};

// The backend's side of one open output.
class CJackMidiBackend::COutPort : public IMidiOutPort
{
public:
    COutPort(CJackMidiBackend* pOwner, OutSlot* pSlot) : m_pOwner(pOwner), m_pSlot(pSlot) {}
    ~COutPort() override { m_pOwner->CloseOutSlot(*m_pSlot); }

    // The null header marks a short message, for which no completion is reported.
    MMRESULT Send(const BYTE* pBytes, UINT cb) override { return Queue(pBytes, cb, nullptr); }
    MMRESULT SendLong(MIDIHDR* pHeader) override
    {
        return Queue(reinterpret_cast<const BYTE*>(pHeader->lpData), pHeader->dwBufferLength, pHeader);
    }

    void Flush() override
    {
        // Queue takes the same mutex, so no new message slips in while the flush is waiting.
        std::lock_guard<std::mutex> guard(m_pSlot->producer);
        // fetch_add returns the old value, so the added 1 gives this request's own number: from 4
        // the counter goes to 5, and flushDone must reach 5.
        const uint32_t request = m_pSlot->flushRequest.fetch_add(1) + 1;
        // The process thread empties the queue at its next period; without a server nobody
        // reads it any more, so it may be emptied here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (m_pSlot->flushDone.load() != request && !m_pOwner->IsDead() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

private:
    // Cuts a message into consecutive records and publishes them together. At 40 data bytes a
    // record (80 KB over 2048 records), 100 bytes make (100 + 39) / 40 = 3 pieces of 40, 40 and
    // 20.
    MMRESULT Queue(const BYTE* pBytes, UINT cb, MIDIHDR* pHeader)
    {
        if (m_pOwner->IsDead())
            return MMSYSERR_NOERROR;  // the port went: the handle goes quiet
        // The time of the call, from which ProcessOutput later works out the place in the period.
        const uint32_t frame = jack_frame_time(m_pOwner->m_pClient);
        const size_t pieces = (cb + sizeof(OutRecord::data) - 1) / sizeof(OutRecord::data);
        std::lock_guard<std::mutex> guard(m_pSlot->producer);
        CMidiRing<OutRecord>& ring = m_pSlot->ring;
        // All or nothing: a message that does not fit is refused with none of it queued. An empty
        // one has 0 pieces and is refused too.
        if (pieces == 0 || ring.Free() < pieces)
            return MIDIERR_NOTREADY;
        for (size_t i = 0; i < pieces; ++i)
        {
            OutRecord& record = ring.Next(i);
            const size_t offset = i * sizeof(OutRecord::data);
            const size_t n = cb - offset < sizeof(OutRecord::data) ? cb - offset : sizeof(OutRecord::data);
            record.frame = frame;
            record.count = static_cast<uint16_t>(n);
            // The first record alone carries the piece count and total, the last alone the header;
            // a message of one piece has all three in one record.
            record.pieces = i == 0 ? static_cast<uint16_t>(pieces) : 0;
            record.total = i == 0 ? cb : 0;
            record.pHeader = i + 1 == pieces ? pHeader : nullptr;
            std::memcpy(record.data, pBytes + offset, n);
        }
        // Makes all pieces visible in one step, since ProcessOutput counts on finding a message
        // whole.
        ring.Publish(pieces);
        return MMSYSERR_NOERROR;
    }

    CJackMidiBackend* m_pOwner;
    OutSlot* m_pSlot;
};

CJackMidiBackend* CJackMidiBackend::s_pAtExit = nullptr;

// A failed Init is not reported here; EnsureClient tests both rings before it opens a client.
CJackMidiBackend::CJackMidiBackend()
{
    m_inQueue.Init(kInQueueRecords);
    m_doneQueue.Init(kDoneQueueRecords);
}

CJackMidiBackend::~CJackMidiBackend()
{
    // The backend lives as long as the process; its client is closed at exit (CloseAtExit).
}

// Leaves a usable client in m_pClient or returns false. Runs with m_lock held. A missing server is
// not remembered, so each list or open tries again.
bool CJackMidiBackend::EnsureClient()
{
    if (m_pClient && m_bDead.load())
    {
        // The server went: a new client once no port of the old one is in use.
        for (int i = 0; i < kPorts; ++i)
        {
            // Open handles must be closed before the client can be replaced. A Leaked slot does
            // not hold it up, because its port goes with the old client.
            if (m_in[i].state.load() == Active || m_out[i].state.load() == Active)
                return false;
        }
        jack_client_close(m_pClient);
        m_pClient = nullptr;
        m_bActive = false;
        for (int i = 0; i < kPorts; ++i)
        {
            // Leaked slots come back into use here: with the old client closed, no process cycle
            // can still hold them.
            m_in[i].state.store(Free);
            m_out[i].state.store(Free);
        }
    }
    if (m_pClient)
        return true;
    if (!m_inQueue.IsReady() || !m_doneQueue.IsReady())
        return false;
    // Set before the open, the call that would otherwise print when no server runs.
    jack_set_error_function(QuietJack);
    jack_set_info_function(QuietJack);
    jack_status_t status{};
    // With this option, looking for ports does not launch a server.
    jack_client_t* pClient = jack_client_open(kClientName, JackNoStartServer, &status);
    if (!pClient)
        return false;
    m_bDead.store(false);
    m_uRate = jack_get_sample_rate(pClient);
    // ProcessInput divides by the rate, so it must not be 0.
    if (m_uRate == 0)
        m_uRate = 48000;
    m_pClient = pClient;
    // Both callbacks have to be in place before jack_activate, which comes later in Activate.
    jack_set_process_callback(pClient, ProcessEntry, this);
    jack_on_info_shutdown(pClient, ShutdownEntry, this);
    // exchange returns the old value, so this runs for the first client and not for its
    // replacements.
    if (!m_bRegistered.exchange(true))
    {
        CMidiCallbackThread::Instance().Register(this);
        // The client leaves the server when the process ends, so JACK's threads end with it.
        s_pAtExit = this;
        std::atexit(&CJackMidiBackend::CloseAtExit);
    }
    return true;
}

// Starts the process callback, at the first open rather than with the client, so listing alone
// runs no cycles. JACK needs an active client before it connects ports.
bool CJackMidiBackend::Activate()
{
    if (m_bActive)
        return true;
    if (jack_activate(m_pClient) != 0)
    {
        // No port is in use: the next list or open makes a new client.
        m_bDead.store(true);
        return false;
    }
    m_bActive = true;
    return true;
}

// Stops the process callback when all slots are Free. It runs under m_lock, so no open can add a
// port between the test and the deactivation.
void CJackMidiBackend::DeactivateWhenIdle()
{
    if (!m_bActive || m_bDead.load())
        return;
    for (int i = 0; i < kPorts; ++i)
    {
        // A leaked port may still be in the process thread's hands: the client stays active.
        if (m_in[i].state.load() != Free || m_out[i].state.load() != Free)
            return;
    }
    jack_deactivate(m_pClient);
    m_bActive = false;
}

// atexit passes no argument, so the backend is found through s_pAtExit.
void CJackMidiBackend::CloseAtExit()
{
    CJackMidiBackend* pBackend = s_pAtExit;
    if (!pBackend)
        return;
    std::lock_guard<std::mutex> guard(pBackend->m_lock);
    // Handles still open go quiet, as when the server goes.
    pBackend->m_bDead.store(true);
    if (pBackend->m_pClient)
    {
        // Deactivated first, so no cycle is running when the client is closed and the pointer
        // cleared.
        if (pBackend->m_bActive)
            jack_deactivate(pBackend->m_pClient);
        jack_client_close(pBackend->m_pClient);
        pBackend->m_pClient = nullptr;
        pBackend->m_bActive = false;
    }
}

// The key is the full JACK port name, which an open later looks up again. Both lists are appended
// to, and stay as they are without a server.
void CJackMidiBackend::ListPorts(std::vector<MidiPortDesc>& inputs, std::vector<MidiPortDesc>& outputs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!EnsureClient() || m_bDead.load())
        return;
    const char** ppNames = jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
    if (!ppNames)
        return;
    for (const char** pp = ppNames; *pp; ++pp)
    {
        jack_port_t* pPort = jack_port_by_name(m_pClient, *pp);
        // A port can vanish between the listing and the lookup, which then gives null.
        if (!pPort || jack_port_is_mine(m_pClient, pPort))
            continue;
        const int flags = jack_port_flags(pPort);
        MidiPortDesc desc;
        desc.key = *pp;
        desc.name = PortName(m_pClient, pPort);
        desc.bHardware = (flags & JackPortIsPhysical) != 0;
        // A port the peer writes is an input here, one it reads an output.
        if (flags & JackPortIsOutput)
            inputs.push_back(desc);
        else if (flags & JackPortIsInput)
            outputs.push_back(desc);
    }
    // Frees the array of names; the keys were copied into strings before.
    jack_free(ppNames);
}

// ulFlag is the direction seen from the peer: an input here needs a peer with JackPortIsOutput. It
// also brings up the client, so the opens call this first.
bool CJackMidiBackend::HasPeerPort(const std::string& key, unsigned long ulFlag)
{
    if (!EnsureClient() || m_bDead.load())
        return false;
    jack_port_t* pPeer = jack_port_by_name(m_pClient, key.c_str());
    return pPeer && (jack_port_flags(pPeer) & ulFlag);
}

// Activates the client, registers a port and connects it to key. A failure undoes the steps taken,
// sets *pmr and returns null; on success *pmr is left alone.
jack_port_t* CJackMidiBackend::ConnectOwnPort(const std::string& key, bool bInput, MMRESULT* pmr)
{
    if (!Activate())
    {
        *pmr = MMSYSERR_NODRIVER;
        return nullptr;
    }
    // Each port gets a fresh number, so its name cannot clash with that of a leaked port still
    // registered.
    const std::string name = (bInput ? "in_" : "out_") + std::to_string(++m_nextPortNumber);
    jack_port_t* pOwn = jack_port_register(m_pClient, name.c_str(), JACK_DEFAULT_MIDI_TYPE, bInput ? JackPortIsInput : JackPortIsOutput, 0);
    if (!pOwn)
    {
        DeactivateWhenIdle();
        *pmr = MMSYSERR_NOMEM;
        return nullptr;
    }
    // jack_connect takes the source first: the peer for an input, our own port for an output.
    const int nResult = bInput ? jack_connect(m_pClient, key.c_str(), jack_port_name(pOwn))
                               : jack_connect(m_pClient, jack_port_name(pOwn), key.c_str());
    if (nResult != 0)
    {
        jack_port_unregister(m_pClient, pOwn);
        DeactivateWhenIdle();
        *pmr = MMSYSERR_NODRIVER;
        return nullptr;
    }
    return pOwn;
}

// Everything that can fail comes before the slot is touched, so an error leaves it Free.
MMRESULT CJackMidiBackend::OpenInput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiInPort** ppPort)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!HasPeerPort(key, JackPortIsOutput))
        return MMSYSERR_NODRIVER;
    InSlot* pSlot = nullptr;
    const MMRESULT mrSlot = MidiChooseSlot(
        m_in, key, [](const InSlot& slot) { return slot.state.load() == Active; },
        [](const InSlot& slot) { return slot.state.load() == Free; }, &pSlot);
    // A key already open gets its own code; otherwise a missing slot shows as a null pSlot.
    if (mrSlot == MMSYSERR_ALLOCATED)
        return mrSlot;
    if (!pSlot)
        return MMSYSERR_NOMEM;
    MMRESULT mr = MMSYSERR_NOERROR;
    jack_port_t* pOwn = ConnectOwnPort(key, true, &mr);
    if (!pOwn)
        return mr;
    CInPort* pPort = new (std::nothrow) CInPort(this, pSlot);
    if (!pPort)
    {
        jack_port_unregister(m_pClient, pOwn);
        DeactivateWhenIdle();
        return MMSYSERR_NOMEM;
    }
    pSlot->pPort = pOwn;
    pSlot->key = key;
    pSlot->handleSlot = static_cast<uint16_t>(uSlot);
    pSlot->generation = static_cast<uint16_t>(uGeneration);
    pSlot->bStarted.store(false);
    // Must come last: the release lets a cycle that reads Active see the port, handle and
    // generation stored above.
    pSlot->state.store(Active, std::memory_order_release);
    *ppPort = pPort;
    return MMSYSERR_NOERROR;
}

// Works like OpenInput, with a ring to prepare as well.
MMRESULT CJackMidiBackend::OpenOutput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiOutPort** ppPort)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!HasPeerPort(key, JackPortIsInput))
        return MMSYSERR_NODRIVER;
    OutSlot* pSlot = nullptr;
    const MMRESULT mrSlot = MidiChooseSlot(
        m_out, key, [](const OutSlot& slot) { return slot.state.load() == Active; },
        [](const OutSlot& slot) { return slot.state.load() == Free; }, &pSlot);
    if (mrSlot == MMSYSERR_ALLOCATED)
        return mrSlot;
    // A slot's ring is allocated at its first use and kept for later ones. A failure here returns
    // before any JACK port exists.
    if (!pSlot || (!pSlot->ring.IsReady() && !pSlot->ring.Init(kOutQueueRecords)))
        return MMSYSERR_NOMEM;
    MMRESULT mr = MMSYSERR_NOERROR;
    jack_port_t* pOwn = ConnectOwnPort(key, false, &mr);
    if (!pOwn)
        return mr;
    COutPort* pPort = new (std::nothrow) COutPort(this, pSlot);
    if (!pPort)
    {
        jack_port_unregister(m_pClient, pOwn);
        DeactivateWhenIdle();
        return MMSYSERR_NOMEM;
    }
    // Whatever an earlier user left in the queue is dropped.
    while (pSlot->ring.Available())
        pSlot->ring.Release(pSlot->ring.Available());
    pSlot->pPort = pOwn;
    pSlot->key = key;
    pSlot->handleSlot = static_cast<uint16_t>(uSlot);
    pSlot->generation = static_cast<uint16_t>(uGeneration);
    // From here the process thread reads the ring. Until now it left the slot alone, which is why
    // the old records could be released on this thread.
    pSlot->state.store(Active, std::memory_order_release);
    *ppPort = pPort;
    return MMSYSERR_NOERROR;
}

// Waits until n more cycles have ended. Returns false after one second without them, which tells
// the caller that the process thread may still be using the slot.
bool CJackMidiBackend::WaitPeriods(int n)
{
    const uint64_t target = m_cycles.load() + static_cast<uint64_t>(n);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (m_cycles.load() < target)
    {
        if (m_bDead.load())
            return true;  // no period will run again
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

// Takes the slot from the process thread before its port goes. With m_cycles at 10 the wait ends
// at 12: the cycle ending at 11 may have begun with the old state, the one after it has seen
// Retired.
void CJackMidiBackend::CloseInSlot(InSlot& slot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    slot.bStarted.store(false);
    slot.state.store(Retired, std::memory_order_release);
    if (!WaitPeriods(2))
    {
        slot.state.store(Leaked);  // JACK stalls: the port stays, unused
        return;
    }
    // After a shutdown the port is left to jack_client_close, and after CloseAtExit there is no
    // client to ask.
    if (!m_bDead.load() && m_pClient)
        jack_port_unregister(m_pClient, slot.pPort);
    slot.pPort = nullptr;
    slot.key.clear();
    // Comes before DeactivateWhenIdle, which would otherwise still count this slot as busy.
    slot.state.store(Free);
    DeactivateWhenIdle();
}

void CJackMidiBackend::CloseOutSlot(OutSlot& slot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // First periods that clear the port's buffer and write nothing, so what was written last
    // is not read again; then periods that leave the port alone.
    slot.state.store(Closing, std::memory_order_release);
    bool bDone = WaitPeriods(2);
    slot.state.store(Retired, std::memory_order_release);
    // Either wait failing makes the slot Leaked. No open picks it again until EnsureClient
    // replaces the client.
    if (!bDone || !WaitPeriods(2))
    {
        slot.state.store(Leaked);
        return;
    }
    if (!m_bDead.load() && m_pClient)
        jack_port_unregister(m_pClient, slot.pPort);
    slot.pPort = nullptr;
    slot.key.clear();
    slot.state.store(Free);
    DeactivateWhenIdle();
}

int CJackMidiBackend::ProcessEntry(jack_nframes_t nframes, void* pArg)
{
    return static_cast<CJackMidiBackend*>(pArg)->Process(nframes);
}

// Closing the client is no work for a shutdown callback, so this marks the loss and wakes the MIDI
// thread; EnsureClient closes the client later.
void CJackMidiBackend::OnShutdown()
{
    m_bDead.store(true);
    CMidiCallbackThread::Instance().Wake();
}

// Runs on the process thread and does not wait for room. m_bWoke collects the need to wake, so
// Process does it once a period instead of once a record.
bool CJackMidiBackend::PushIn(const InRecord& record)
{
    if (!m_inQueue.TryPush(record))
    {
        MidiStats::CountQueueDrop();
        return false;
    }
    m_bWoke = true;
    return true;
}

// Runs once a period on JACK's process thread. It takes no m_lock, since a close holds that lock
// while it waits for cycles to end.
int CJackMidiBackend::Process(jack_nframes_t nframes)
{
    jack_client_t* pClient = m_pClient;
    const jack_nframes_t cycleStart = jack_last_frame_time(pClient);
    m_bWoke = false;
    for (InSlot& slot : m_in)
    {
        // Pairs with the release store in OpenInput, so the slot's fields are complete when Active
        // is seen.
        if (slot.state.load(std::memory_order_acquire) == Active)
            ProcessInput(slot, nframes, cycleStart);
    }
    for (OutSlot& slot : m_out)
    {
        const int state = slot.state.load(std::memory_order_acquire);
        if (state == Active || state == Closing)
        {
            void* pBuffer = jack_port_get_buffer(slot.pPort, nframes);
            // JACK does not empty an output buffer by itself; what was written last period would
            // go out again. A Closing slot needs just this step.
            jack_midi_clear_buffer(pBuffer);
            if (state == Active)
                ProcessOutput(slot, nframes, cycleStart);
        }
    }
    // Counted after the slots are done with, since WaitPeriods takes a higher count as proof that
    // this cycle has let go of them.
    m_cycles.fetch_add(1, std::memory_order_release);
    if (m_bWoke)
        CMidiCallbackThread::Instance().Wake();
    return 0;
}

void CJackMidiBackend::ProcessInput(InSlot& slot, jack_nframes_t nframes, jack_nframes_t cycleStart)
{
    void* pBuffer = jack_port_get_buffer(slot.pPort, nframes);
    const uint32_t serial = slot.startSerial.load(std::memory_order_acquire);
    // There was a Start since the last cycle: half a message from before it must not join the new
    // stream. The parser is touched on this thread alone.
    if (serial != slot.seenSerial)
    {
        slot.seenSerial = serial;
        slot.parser.Reset();
        slot.bSysExBroken = false;
    }
    if (!slot.bStarted.load(std::memory_order_acquire))
        return;
    const uint32_t startFrame = slot.startFrame.load(std::memory_order_relaxed);
    const jack_nframes_t events = jack_midi_get_event_count(pBuffer);
    for (jack_nframes_t e = 0; e < events; ++e)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, pBuffer, e) != 0)
            continue;
        const uint32_t frame = cycleStart + event.time;
        // The unsigned difference read as signed survives a wrap of the frame counter: frame 5
        // with a start at 4294967291 gives 10.
        const int32_t sinceStart = static_cast<int32_t>(frame - startFrame);
        // Frames to milliseconds: 24000 frames at 48000 Hz give 500. The product needs 64 bits, as
        // 32 would overflow after about 89 seconds at that rate. An event from before the start
        // gets stamp 0.
        const uint32_t stamp = sinceStart <= 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(sinceStart) * 1000u / m_uRate);
        slot.parser.Feed(event.buffer, event.size, [&](BYTE kind, DWORD dwMessage, const BYTE* pData, UINT cb) {
            InRecord record{};
            record.stamp = stamp;
            record.message = dwMessage;
            record.handleSlot = slot.handleSlot;
            record.generation = slot.generation;
            record.kind = kind;
            if (kind == CMidiByteParser::SysExData)
            {
                // Once a piece was lost, the rest of the message is dropped too, so no data
                // arrives with a gap in it.
                if (slot.bSysExBroken)
                    return;
                while (cb > 0)
                {
                    const UINT n = cb < sizeof(record.data) ? cb : static_cast<UINT>(sizeof(record.data));
                    record.count = static_cast<uint8_t>(n);
                    std::memcpy(record.data, pData, n);
                    if (!PushIn(record))
                    {
                        slot.bSysExBroken = true;  // the message ends as cut
                        return;
                    }
                    pData += n;
                    cb -= n;
                }
                return;
            }
            if (kind == CMidiByteParser::SysExEnd || kind == CMidiByteParser::SysExCut)
            {
                // A message that lost data is reported as cut even if its end arrived. The flag is
                // then cleared for the next message.
                if (slot.bSysExBroken)
                    record.kind = CMidiByteParser::SysExCut;
                slot.bSysExBroken = false;
            }
            PushIn(record);
        });
    }
}

// Writes the waiting messages in the order of the calls and stops at the first that belongs to a
// later period. Process has already cleared the buffer.
void CJackMidiBackend::ProcessOutput(OutSlot& slot, jack_nframes_t nframes, jack_nframes_t cycleStart)
{
    CMidiRing<OutRecord>& ring = slot.ring;
    const uint32_t request = slot.flushRequest.load(std::memory_order_acquire);
    if (request != slot.flushDone.load(std::memory_order_relaxed))
    {
        // Dropped: the handle hands the long messages back itself.
        ring.Release(ring.Available());
        // Stored after the release, so Flush returns once the ring has been emptied.
        slot.flushDone.store(request, std::memory_order_release);
        return;
    }
    void* pBuffer = jack_port_get_buffer(slot.pPort, nframes);
    uint32_t lastOffset = 0;
    for (;;)
    {
        const size_t available = ring.Available();
        if (available == 0)
            break;
        const OutRecord& first = ring.At(0);
        const size_t pieces = first.pieces ? first.pieces : 1;
        if (pieces > available)
            break;  // cannot happen: a message is published whole
        // Written one period after the call, at the call's offset.
        const int64_t due = static_cast<int64_t>(static_cast<int32_t>(first.frame + nframes - cycleStart));
        // With periods of 256 and a cycle start of 10000, a call at frame 9900 gives 9900 + 256 -
        // 10000 = 156 and is written there. One at 10050 gives 306 and waits; in the next cycle,
        // from 10256, it gives 50.
        if (due >= static_cast<int64_t>(nframes))
            break;
        // A negative value means the message missed its period: it goes out at offset 0 and is
        // counted as late.
        uint32_t offset = due < 0 ? 0 : static_cast<uint32_t>(due);
        if (due < 0)
            MidiStats::CountOutputLate();
        // JACK wants the events of a buffer in order of time, so after one at 100 an offset of 40
        // becomes 100.
        if (offset < lastOffset)
            offset = lastOffset;
        const size_t total = first.total ? first.total : first.count;
        jack_midi_data_t* pData = jack_midi_event_reserve(pBuffer, offset, total);
        if (!pData && total <= jack_midi_max_event_size(pBuffer))
            break;  // no room left in this period: the next one
        MIDIHDR* pHeader = nullptr;
        size_t written = 0;
        for (size_t i = 0; i < pieces; ++i)
        {
            const OutRecord& piece = ring.At(i);
            // pData can be null here; the pieces are then walked without copying, to find the
            // header.
            if (pData && written + piece.count <= total)
                std::memcpy(pData + written, piece.data, piece.count);
            written += piece.count;
            if (piece.pHeader)
                pHeader = piece.pHeader;
        }
        // Follows the copying, because first and piece refer to records inside the ring.
        ring.Release(pieces);
        lastOffset = offset;
        if (pHeader)
        {
            // The header is passed on untouched; the MIDI thread completes it in Drain, with the
            // slot and generation it came from.
            DoneRecord done{slot.handleSlot, slot.generation, pHeader};
            if (m_doneQueue.TryPush(done))
                m_bWoke = true;
        }
    }
    slot.lastOffset = lastOffset;
}

// Runs on the MIDI thread and delivers input first, then finished long messages.
void CJackMidiBackend::Drain()
{
    CMidiHandleTable& table = CMidiHandleTable::Instance();
    // Goes round again because the process thread can add records while earlier ones are being
    // delivered.
    for (;;)
    {
        size_t n = m_inQueue.Available();
        if (n == 0)
            break;
        for (size_t i = 0; i < n; ++i)
        {
            const InRecord& record = m_inQueue.At(i);
            MidiInEvent event;
            event.kind = record.kind;
            event.dwStamp = record.stamp;
            event.dwMessage = record.message;
            event.pData = record.data;
            event.cb = record.count;
            table.DeliverIn(record.handleSlot, record.generation, event);
        }
        // The events pointed into these records, so they are given back after the last delivery.
        m_inQueue.Release(n);
    }
    // Counted once: headers finished after this are left for the next run, for which ProcessOutput
    // sets m_bWoke.
    const size_t nDone = m_doneQueue.Available();
    for (size_t i = 0; i < nDone; ++i)
    {
        const DoneRecord& done = m_doneQueue.At(i);
        table.CompleteOutLong(done.handleSlot, done.generation, done.pHeader);
    }
    m_doneQueue.Release(nDone);
}
