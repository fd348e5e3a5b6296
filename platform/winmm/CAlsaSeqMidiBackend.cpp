/*
 * Presents the sequencer ports of other ALSA clients as MIDI inputs and outputs, through one
 * client opened on first use. An open picks a slot, makes a port of our own and subscribes it to
 * the peer; the returned port object closes the slot when it is destroyed. Input runs from the
 * detached reader through the slot's decoder and parser into a ring, and Drain hands it to the
 * device table on the MIDI thread. Output is encoded and sent on the caller's thread; just the
 * completion of long messages waits for Drain. Where two locks are held, m_lock is taken first.
 */
#include "CAlsaSeqMidiBackend.h"

#include "CMidiHandleTable.h"
#include "MidiBackends.h"
#include "MidiStats.h"
#include "TextApi.h"

#include <alsa/asoundlib.h>
#include <cstring>
#include <poll.h>

namespace
{
    // A record holds up to 18 data bytes, so a 64 KB SysEx alone needs at least 3641 of these.
    const size_t kAlsaInQueueRecords = 8192;
    // Also bounds the reader's stack buffer, and with it the SysEx bytes taken from one event.
    const size_t kCoderBytes = 65536 + 16;  // a whole long message of a header

    // ALSA's own complaints (no sequencer device) are not the program's.
    void QuietAlsa(const char*, int, const char*, int, const char*, ...)
    {
    }
}

// Handle to one input slot. The slot holds the port, queue and decoder; destroying this object
// releases them through CloseIn.
class CAlsaSeqMidiBackend::CInPort : public IMidiInPort
{
public:
    CInPort(CAlsaSeqMidiBackend* pOwner, InSlot* pSlot) : m_pOwner(pOwner), m_pSlot(pSlot) {}
    ~CInPort() override { m_pOwner->CloseIn(*m_pSlot); }

    // Restarts the slot's queue from zero and then lets the reader pass events. When the start
    // event cannot be queued, bStarted stays as it was.
    MMRESULT Start() override
    {
        std::lock_guard<std::mutex> guard(m_pOwner->m_lock);
        // Stamps count from here: a started queue begins again at 0.
        snd_seq_stop_queue(m_pOwner->m_pSeq, m_pSlot->nQueue, nullptr);
        if (snd_seq_control_queue(m_pOwner->m_pSeq, m_pSlot->nQueue, SND_SEQ_EVENT_START, 0, nullptr) < 0)
            return MMSYSERR_ERROR;
        // The stop and start events wait in the client's output buffer until drained; without this
        // the queue would not run and the stamps would not advance.
        snd_seq_drain_output(m_pOwner->m_pSeq);
        // Pairs with the acquire load in ReadEvents, which drops a slot's events while this is
        // false.
        m_pSlot->bStarted.store(true, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }
    void Stop() override
    {
        // Cleared before m_lock is taken, so the reader begins dropping events even while another
        // call holds the lock. An event already past the reader's check can still be queued.
        m_pSlot->bStarted.store(false, std::memory_order_release);
        std::lock_guard<std::mutex> guard(m_pOwner->m_lock);
        snd_seq_stop_queue(m_pOwner->m_pSeq, m_pSlot->nQueue, nullptr);
        snd_seq_drain_output(m_pOwner->m_pSeq);
    }

private:
    CAlsaSeqMidiBackend* m_pOwner;
    InSlot* m_pSlot;
};

class CAlsaSeqMidiBackend::COutPort : public IMidiOutPort
{
public:
    COutPort(CAlsaSeqMidiBackend* pOwner, OutSlot* pSlot) : m_pOwner(pOwner), m_pSlot(pSlot) {}
    ~COutPort() override { m_pOwner->CloseOut(*m_pSlot); }

    MMRESULT Send(const BYTE* pBytes, UINT cb) override { return m_pOwner->SendBytes(*m_pSlot, pBytes, cb); }
    // Sends the whole buffer on the calling thread. The header is queued for completion after a
    // successful send; on an error the caller gets the code and the header is not queued.
    MMRESULT SendLong(MIDIHDR* pHeader) override
    {
        MMRESULT mr = m_pOwner->SendBytes(*m_pSlot, reinterpret_cast<const BYTE*>(pHeader->lpData), pHeader->dwBufferLength);
        if (mr != MMSYSERR_NOERROR)
            return mr;
        // Sent at once; MOM_DONE comes from the MIDI thread, as for every backend.
        {
            // Slot number and generation travel with the header, since Drain runs later on another
            // thread and has no port object to ask.
            std::lock_guard<std::mutex> guard(m_pOwner->m_doneLock);
            m_pOwner->m_done.push_back({{m_pSlot->handleSlot, m_pSlot->generation}, pHeader});
        }
        // Done after m_doneLock is released, because Drain takes that lock and would otherwise
        // wake just to wait.
        CMidiCallbackThread::Instance().Wake();
        return MMSYSERR_NOERROR;
    }
    // No bytes are held back for later: SendBytes hands over each finished event before it
    // returns.
    void Flush() override {}

private:
    CAlsaSeqMidiBackend* m_pOwner;
    OutSlot* m_pSlot;
};

// Probes with a throwaway client, so neither the shared client nor m_bTried is touched. pWhy may
// be null and is written on failure alone.
bool CAlsaSeqMidiBackend::Available(std::string* pWhy)
{
    snd_lib_error_set_handler(QuietAlsa);
    snd_seq_t* pSeq = nullptr;
    const int err = snd_seq_open(&pSeq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (err < 0)
    {
        if (pWhy)
            *pWhy = snd_strerror(err);
        return false;
    }
    snd_seq_close(pSeq);
    return true;
}

// Gives the answer through a plain char buffer. On success the buffer becomes an empty string; a
// null buffer or a size of 0 skips the text.
BOOL MidiAlsaSequencerAvailable(char* pszWhy, UINT cchWhy)
{
    std::string why;
    const bool bAvailable = CAlsaSeqMidiBackend::Available(&why);
    if (pszWhy && cchWhy > 0)
    {
        // strncpy adds no terminator when the text is too long: with cchWhy 8 it copies 7
        // characters and the next line ends the string at index 7.
        std::strncpy(pszWhy, why.c_str(), cchWhy - 1);
        pszWhy[cchWhy - 1] = 0;
    }
    return bAvailable ? TRUE : FALSE;
}

// The order of the steps matters: the ring must be ready before the reader can push to it, and
// m_pSeq must be set before the thread starts, because ReadEvents uses it without m_lock.
bool CAlsaSeqMidiBackend::EnsureClient()
{
    if (m_pSeq)
        return true;
    if (m_bTried)
        return false;  // no sequencer here: not asked again in this run
    m_bTried = true;
    snd_lib_error_set_handler(QuietAlsa);
    if (!m_inQueue.Init(kAlsaInQueueRecords))
        return false;
    snd_seq_t* pSeq = nullptr;
    // Non-blocking mode makes snd_seq_event_input return an error when no event is pending, which
    // is what ends the reader's inner loop.
    if (snd_seq_open(&pSeq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return false;
    snd_seq_set_client_name(pSeq, "Morvane");
    // Kept so that ListPorts can skip our own ports and OpenInput can name this client as the
    // destination.
    m_nClient = snd_seq_client_id(pSeq);
    m_pSeq = pSeq;
    CMidiCallbackThread::Instance().Register(this);
    m_reader = std::thread([this] { ReadEvents(); });
    m_reader.detach();  // reads as long as the process lives
    return true;
}

// Writes the results when both numbers parse and leaves them alone otherwise:
// "alsa:20:0:Synth:Port" gives client 20 and port 0, while "alsa:20" gives false.
bool CAlsaSeqMidiBackend::ParseKey(const std::string& key, int* pnClient, int* pnPort)
{
    // "alsa:<client>:<port>:<client name>:<port name>"; the names make a key survive renumbering
    // within a run, the numbers find the port.
    int nClient = -1;
    int nPort = -1;
    if (std::sscanf(key.c_str(), "alsa:%d:%d:", &nClient, &nPort) != 2)
        return false;
    *pnClient = nClient;
    *pnPort = nPort;
    return true;
}

// Appends to both lists and clears neither; without a client they stay untouched. A port that
// works both ways lands in both lists under the same key.
void CAlsaSeqMidiBackend::ListPorts(std::vector<MidiPortDesc>& inputs, std::vector<MidiPortDesc>& outputs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!EnsureClient())
        return;
    snd_seq_client_info_t* pClient = nullptr;
    snd_seq_port_info_t* pPort = nullptr;
    snd_seq_client_info_alloca(&pClient);
    snd_seq_port_info_alloca(&pPort);
    // -1 places the cursor before the first client; each query then moves the same info object on
    // to the next one.
    snd_seq_client_info_set_client(pClient, -1);
    while (snd_seq_query_next_client(m_pSeq, pClient) >= 0)
    {
        const int nClient = snd_seq_client_info_get_client(pClient);
        if (nClient == m_nClient || nClient == SND_SEQ_CLIENT_SYSTEM)
            continue;
        snd_seq_port_info_set_client(pPort, nClient);
        // The port cursor starts over for each client in the same way.
        snd_seq_port_info_set_port(pPort, -1);
        while (snd_seq_query_next_port(m_pSeq, pPort) >= 0)
        {
            const unsigned caps = snd_seq_port_info_get_capability(pPort);
            if (caps & SND_SEQ_PORT_CAP_NO_EXPORT)
                continue;
            MidiPortDesc desc;
            const char* pszName = snd_seq_port_info_get_name(pPort);
            desc.name = FromUtf8(pszName ? pszName : "");
            desc.key = "alsa:" + std::to_string(nClient) + ":" + std::to_string(snd_seq_port_info_get_port(pPort)) + ":" +
                       snd_seq_client_info_get_name(pClient) + ":" + (pszName ? pszName : "");
            desc.bHardware = (snd_seq_port_info_get_type(pPort) & SND_SEQ_PORT_TYPE_HARDWARE) != 0;
            // Both bits are needed: READ allows access, but the opens work by subscription, which
            // SUBS_READ permits. The same holds for the WRITE pair below.
            if ((caps & SND_SEQ_PORT_CAP_READ) && (caps & SND_SEQ_PORT_CAP_SUBS_READ))
                inputs.push_back(desc);
            if ((caps & SND_SEQ_PORT_CAP_WRITE) && (caps & SND_SEQ_PORT_CAP_SUBS_WRITE))
                outputs.push_back(desc);
        }
    }
}

// Makes the queue, port, decoder and subscription first and fills the slot last, so a failure
// undoes what was made so far and leaves the slot free.
MMRESULT CAlsaSeqMidiBackend::OpenInput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiInPort** ppPort)
{
    std::lock_guard<std::mutex> guard(m_lock);
    int nClient = -1;
    int nPeerPort = -1;
    if (!EnsureClient() || !ParseKey(key, &nClient, &nPeerPort))
        return MMSYSERR_NODRIVER;
    InSlot* pSlot = nullptr;
    // The first test tells which slots are in use, the second which may be taken. m_lock keeps the
    // choice valid until bUsed is set.
    const MMRESULT mrSlot = MidiChooseSlot(
        m_in, key, [](const InSlot& slot) { return slot.bUsed; }, [](const InSlot& slot) { return !slot.bUsed; }, &pSlot);
    if (mrSlot != MMSYSERR_NOERROR)
        return mrSlot;
    const int nQueue = snd_seq_alloc_queue(m_pSeq);
    if (nQueue < 0)
        return MMSYSERR_NOMEM;
    // The capabilities are WRITE ones because the peer writes into this port.
    const int nPort = snd_seq_create_simple_port(m_pSeq, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_midi_event_t* pDecoder = nullptr;
    // A failed port is tested first, so no decoder is made for it and the branch frees just what
    // exists.
    if (nPort < 0 || snd_midi_event_new(kCoderBytes, &pDecoder) < 0)
    {
        if (nPort >= 0)
            snd_seq_delete_simple_port(m_pSeq, nPort);
        snd_seq_free_queue(m_pSeq, nQueue);
        return MMSYSERR_NOMEM;
    }
    snd_midi_event_no_status(pDecoder, 1);  // whole messages, without running status
    snd_seq_port_subscribe_t* pSubscription = nullptr;
    snd_seq_port_subscribe_alloca(&pSubscription);
    // An ALSA address holds client and port in one byte each, hence the explicit narrowing.
    snd_seq_addr_t sender{static_cast<unsigned char>(nClient), static_cast<unsigned char>(nPeerPort)};
    snd_seq_addr_t dest{static_cast<unsigned char>(m_nClient), static_cast<unsigned char>(nPort)};
    snd_seq_port_subscribe_set_sender(pSubscription, &sender);
    snd_seq_port_subscribe_set_dest(pSubscription, &dest);
    // These three settings make the sequencer stamp delivered events with this queue's time, in
    // seconds and nanoseconds rather than ticks, the form ReadEvents converts.
    snd_seq_port_subscribe_set_queue(pSubscription, nQueue);
    snd_seq_port_subscribe_set_time_update(pSubscription, 1);
    snd_seq_port_subscribe_set_time_real(pSubscription, 1);
    if (snd_seq_subscribe_port(m_pSeq, pSubscription) < 0)
    {
        snd_midi_event_free(pDecoder);
        snd_seq_delete_simple_port(m_pSeq, nPort);
        snd_seq_free_queue(m_pSeq, nQueue);
        return MMSYSERR_NODRIVER;
    }
    // The reader searches m_in under this lock, so it finds the slot either free or completely
    // filled. The subscription is already live; events read before this point match no slot and
    // are dropped.
    std::lock_guard<std::mutex> reading(m_readLock);
    pSlot->bUsed = true;
    pSlot->key = key;
    pSlot->nPort = nPort;
    pSlot->nQueue = nQueue;
    pSlot->handleSlot = static_cast<uint16_t>(uSlot);
    pSlot->generation = static_cast<uint16_t>(uGeneration);
    pSlot->bStarted.store(false);
    pSlot->pDecoder = pDecoder;
    // An earlier user of the slot may have stopped in mid-message, and its rest must not run into
    // the new stream.
    pSlot->parser.Reset();
    *ppPort = new CInPort(this, pSlot);
    return MMSYSERR_NOERROR;
}

// Follows the order of OpenInput, but needs no queue, since events go out directly, and no
// m_readLock, since the reader does not look at m_out.
MMRESULT CAlsaSeqMidiBackend::OpenOutput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiOutPort** ppPort)
{
    std::lock_guard<std::mutex> guard(m_lock);
    int nClient = -1;
    int nPeerPort = -1;
    if (!EnsureClient() || !ParseKey(key, &nClient, &nPeerPort))
        return MMSYSERR_NODRIVER;
    OutSlot* pSlot = nullptr;
    const MMRESULT mrSlot = MidiChooseSlot(
        m_out, key, [](const OutSlot& slot) { return slot.bUsed; }, [](const OutSlot& slot) { return !slot.bUsed; }, &pSlot);
    if (mrSlot != MMSYSERR_NOERROR)
        return mrSlot;
    const int nPort = snd_seq_create_simple_port(m_pSeq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_midi_event_t* pEncoder = nullptr;
    if (nPort < 0 || snd_midi_event_new(kCoderBytes, &pEncoder) < 0)
    {
        if (nPort >= 0)
            snd_seq_delete_simple_port(m_pSeq, nPort);
        return MMSYSERR_NOMEM;
    }
    // Subscribes the peer to our port; SendBytes addresses its events to subscribers, so this link
    // is what carries them there.
    if (snd_seq_connect_to(m_pSeq, nPort, nClient, nPeerPort) < 0)
    {
        snd_midi_event_free(pEncoder);
        snd_seq_delete_simple_port(m_pSeq, nPort);
        return MMSYSERR_NODRIVER;
    }
    pSlot->bUsed = true;
    pSlot->key = key;
    pSlot->nPort = nPort;
    pSlot->handleSlot = static_cast<uint16_t>(uSlot);
    pSlot->generation = static_cast<uint16_t>(uGeneration);
    pSlot->pEncoder = pEncoder;
    *ppPort = new COutPort(this, pSlot);
    return MMSYSERR_NOERROR;
}

// Runs from the port object's destructor. With m_readLock held the reader is outside its event
// loop, so the decoder can be freed at once.
void CAlsaSeqMidiBackend::CloseIn(InSlot& slot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::lock_guard<std::mutex> reading(m_readLock);
    slot.bStarted.store(false);
    snd_seq_delete_simple_port(m_pSeq, slot.nPort);
    snd_seq_free_queue(m_pSeq, slot.nQueue);
    snd_midi_event_free(slot.pDecoder);
    slot.pDecoder = nullptr;
    slot.bUsed = false;
    slot.key.clear();
}

// Taking the slot's lock waits for a SendBytes in progress before its encoder is freed.
void CAlsaSeqMidiBackend::CloseOut(OutSlot& slot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::lock_guard<std::mutex> sending(slot.lock);
    snd_seq_delete_simple_port(m_pSeq, slot.nPort);
    snd_midi_event_free(slot.pEncoder);
    slot.pEncoder = nullptr;
    slot.bUsed = false;
    slot.key.clear();
}

// The encoder consumes bytes up to the end of one event, which is sent before the next is begun.
// 90 3C 40 80 3C 40 takes two rounds, cb going 6, 3, 0, and sends two events.
MMRESULT CAlsaSeqMidiBackend::SendBytes(OutSlot& slot, const BYTE* pBytes, UINT cb)
{
    std::lock_guard<std::mutex> guard(slot.lock);
    // Running status or a half-built message from an earlier call must not reach into this one.
    snd_midi_event_reset_encode(slot.pEncoder);
    while (cb > 0)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        const long used = snd_midi_event_encode(slot.pEncoder, pBytes, cb, &event);
        // Without progress cb would never fall and the loop would not end.
        if (used <= 0)
            return MMSYSERR_INVALPARAM;
        pBytes += used;
        cb -= static_cast<UINT>(used);
        if (event.type == SND_SEQ_EVENT_NONE)
            continue;  // more bytes needed
        // Source is our port, destination whoever subscribes to it, and direct means no queue:
        // delivery is immediate.
        snd_seq_ev_set_source(&event, slot.nPort);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        // Bypasses the client's output buffer, so no drain is needed. Events sent before a failure
        // stay sent.
        if (snd_seq_event_output_direct(m_pSeq, &event) < 0)
            return MIDIERR_NOTREADY;
    }
    return MMSYSERR_NOERROR;
}

// Body of the reader thread; it does not return. It waits without a lock, then takes m_readLock
// and works through what is pending.
void CAlsaSeqMidiBackend::ReadEvents()
{
    const int nDescriptors = snd_seq_poll_descriptors_count(m_pSeq, POLLIN);
    std::vector<pollfd> descriptors(nDescriptors > 0 ? nDescriptors : 1);
    snd_seq_poll_descriptors(m_pSeq, descriptors.data(), static_cast<unsigned>(descriptors.size()), POLLIN);
    unsigned char bytes[kCoderBytes];
    for (;;)
    {
        // Waiting comes before the lock, so opens and closes get their turn while no input
        // arrives.
        poll(descriptors.data(), descriptors.size(), 200);
        bool bQueued = false;
        std::lock_guard<std::mutex> reading(m_readLock);
        snd_seq_event_t* pEvent = nullptr;
        while (snd_seq_event_input(m_pSeq, &pEvent) >= 0 && pEvent)
        {
            InSlot* pSlot = nullptr;
            for (InSlot& slot : m_in)
            {
                // bUsed is tested as well, because a closed slot keeps its old nPort.
                if (slot.bUsed && slot.nPort == pEvent->dest.port)
                {
                    pSlot = &slot;
                    break;
                }
            }
            // Events for a stopped or closed input are still read and then dropped, so they do not
            // pile up in front of later ones.
            if (!pSlot || !pSlot->bStarted.load(std::memory_order_acquire))
                continue;
            // Milliseconds since Start: 2 s and 345678901 ns give 2000 + 345 = 2345. The sum wraps
            // after about 49.7 days.
            const uint32_t stamp = pEvent->time.time.tv_sec * 1000u + pEvent->time.time.tv_nsec / 1000000u;
            long cb = 0;
            if (pEvent->type == SND_SEQ_EVENT_SYSEX)
            {
                // SysEx skips the decoder and is copied as it is. One long message can arrive as
                // several events, which the slot's parser sees as one stream of bytes.
                cb = static_cast<long>(pEvent->data.ext.len < sizeof(bytes) ? pEvent->data.ext.len : sizeof(bytes));
                std::memcpy(bytes, pEvent->data.ext.ptr, static_cast<size_t>(cb));
            }
            else
            {
                cb = snd_midi_event_decode(pSlot->pDecoder, bytes, sizeof(bytes), pEvent);
            }
            // Events with no MIDI bytes, such as a subscription notice, end here.
            if (cb <= 0)
                continue;
            // Captures locals by reference, so it relies on Feed making its calls before it
            // returns.
            pSlot->parser.Feed(bytes, static_cast<size_t>(cb), [&](BYTE kind, DWORD dwMessage, const BYTE* pData, UINT cbData) {
                InRecord record{};
                record.stamp = stamp;
                record.message = dwMessage;
                record.handleSlot = pSlot->handleSlot;
                record.generation = pSlot->generation;
                record.kind = kind;
                // A do loop, so a message with no data still gives one record with count 0. A
                // piece of 40 bytes gives three, with 18, 18 and 4.
                do
                {
                    const UINT n = cbData < sizeof(record.data) ? cbData : static_cast<UINT>(sizeof(record.data));
                    record.count = static_cast<uint8_t>(n);
                    if (n)
                        std::memcpy(record.data, pData, n);
                    // The reader does not wait for room: when the ring is full, the rest of this
                    // piece is dropped and counted.
                    if (!m_inQueue.TryPush(record))
                    {
                        MidiStats::CountQueueDrop();
                        return;
                    }
                    bQueued = true;
                    pData += n;
                    cbData -= n;
                } while (cbData > 0);
            });
        }
        // One wake for the whole batch, after the records are in the ring.
        if (bQueued)
            CMidiCallbackThread::Instance().Wake();
    }
}

// Takes the number of waiting records once and delivers that many; those pushed meanwhile are left
// for the next run.
void CAlsaSeqMidiBackend::Drain()
{
    CMidiHandleTable& table = CMidiHandleTable::Instance();
    const size_t n = m_inQueue.IsReady() ? m_inQueue.Available() : 0;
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
    // Must follow the loop: event.pData pointed straight into these records, which the reader may
    // now overwrite.
    if (n)
        m_inQueue.Release(n);
    std::vector<std::pair<std::pair<UINT, UINT>, MIDIHDR*>> done;
    {
        std::lock_guard<std::mutex> guard(m_doneLock);
        // Swapped out so that CompleteOutLong runs without m_doneLock and a SendLong made
        // meanwhile can still add its header.
        done.swap(m_done);
    }
    for (auto& entry : done)
        table.CompleteOutLong(entry.first.first, entry.first.second, entry.second);
}
