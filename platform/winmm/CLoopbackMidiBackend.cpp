/*
 * Keeps a list of in-process MIDI ports that stand in for devices: bytes fed to an input are
 * parsed and delivered to the handle bound to it, and bytes sent to an output are logged until a
 * test takes them. Opening binds a port to a handle slot and generation, and destroying the
 * returned port object unbinds it. Long messages complete at once or are held until asked for.
 * Calls into the handle table are made with m_lock released, because port methods take that lock
 * while their caller may hold a handle's lock. The MidiLoopback functions at the end forward to
 * the single instance.
 */
#include "CLoopbackMidiBackend.h"

#include "CMidiDeviceTable.h"
#include "CMidiHandleTable.h"
#include "MidiBackends.h"
#include "MidiLoopback.h"

// Handle side of an open input. It only flips flags on the shared Port; the delivery itself
// happens in Feed, which reads those flags under the same lock.
class CLoopbackMidiBackend::CInPort : public IMidiInPort
{
public:
    CInPort(CLoopbackMidiBackend* pOwner, Port* pPort) : m_pOwner(pOwner), m_pPort(pPort) {}
    ~CInPort() override
    {
        // The Port outlives this object, so closing just clears the flags: the next OpenInput can
        // then bind it, and a Feed that starts later drops its bytes.
        std::lock_guard<std::mutex> guard(m_pOwner->m_lock);
        m_pPort->bOpen = false;
        m_pPort->bStarted = false;
    }
    MMRESULT Start() override
    {
        std::lock_guard<std::mutex> guard(m_pOwner->m_lock);
        m_pPort->bStarted = true;
        return MMSYSERR_NOERROR;
    }
    void Stop() override
    {
        std::lock_guard<std::mutex> guard(m_pOwner->m_lock);
        m_pPort->bStarted = false;
    }

private:
    CLoopbackMidiBackend* m_pOwner;
    Port* m_pPort;
};

// Handle side of an open output: it writes to the Port's log and held list, which TakeSent and
// CompleteLong empty from the test's side.
class CLoopbackMidiBackend::COutPort : public IMidiOutPort
{
public:
    COutPort(CLoopbackMidiBackend* pOwner, Port* pPort) : m_pOwner(pOwner), m_pPort(pPort) {}
    ~COutPort() override
    {
        std::lock_guard<std::mutex> guard(m_pOwner->m_lock);
        m_pPort->bOpen = false;
        // Headers still held are forgotten without being completed, so a later CompleteLong cannot
        // hand them to whichever handle opens the port next.
        m_pPort->held.clear();
    }
    MMRESULT Send(const BYTE* pBytes, UINT cb) override
    {
        std::lock_guard<std::mutex> guard(m_pOwner->m_lock);
        // A removed port swallows the bytes and the call still succeeds.
        if (m_pPort->bPresent)
            m_pPort->sent.insert(m_pPort->sent.end(), pBytes, pBytes + cb);
        return MMSYSERR_NOERROR;
    }
    // Logs the whole buffer, dwBufferLength bytes, then either parks the header for CompleteLong
    // or completes it before returning.
    MMRESULT SendLong(MIDIHDR* pHeader) override
    {
        UINT uSlot = 0;
        UINT uGeneration = 0;
        {
            std::lock_guard<std::mutex> guard(m_pOwner->m_lock);
            if (m_pPort->bPresent)
            {
                const BYTE* pBytes = reinterpret_cast<const BYTE*>(pHeader->lpData);
                m_pPort->sent.insert(m_pPort->sent.end(), pBytes, pBytes + pHeader->dwBufferLength);
            }
            if (m_pPort->bHoldLong)
            {
                m_pPort->held.push_back(pHeader);
                return MMSYSERR_NOERROR;
            }
            // The binding is copied under the lock so that the completion below can run without
            // it.
            uSlot = m_pPort->uSlot;
            uGeneration = m_pPort->uGeneration;
        }
        // Done at once: the caller holds the handle's lock, which is re-entrant.
        CMidiHandleTable::Instance().CompleteOutLong(uSlot, uGeneration, pHeader);
        return MMSYSERR_NOERROR;
    }
    // Empties the held list without completing anything; a CompleteLong right after it returns 0.
    void Flush() override
    {
        std::lock_guard<std::mutex> guard(m_pOwner->m_lock);
        m_pPort->held.clear();
    }

private:
    CLoopbackMidiBackend* m_pOwner;
    Port* m_pPort;
};

CLoopbackMidiBackend& CLoopbackMidiBackend::Instance()
{
    static CLoopbackMidiBackend* s_pBackend = new CLoopbackMidiBackend;  // lives as long as the process
    return *s_pBackend;
}

// Inputs and outputs share one numbering: with an input added first and an output second, the
// output is port 1 and Find(true, 1) gives null. Removed ports are still found, so callers that
// care check bPresent. Needs m_lock.
CLoopbackMidiBackend::Port* CLoopbackMidiBackend::Find(bool bInput, UINT uPort)
{
    if (uPort >= m_ports.size() || m_ports[uPort]->bInput != bInput)
        return nullptr;
    return m_ports[uPort].get();
}

// Also returns removed ports, which is why both open methods test bPresent. Needs m_lock.
CLoopbackMidiBackend::Port* CLoopbackMidiBackend::FindKey(bool bInput, const std::string& key)
{
    for (auto& pPort : m_ports)
    {
        if (pPort->bInput == bInput && pPort->key == key)
            return pPort.get();
    }
    return nullptr;
}

void CLoopbackMidiBackend::ListPorts(std::vector<MidiPortDesc>& inputs, std::vector<MidiPortDesc>& outputs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& pPort : m_ports)
    {
        if (!pPort->bPresent)
            continue;
        MidiPortDesc desc;
        desc.key = pPort->key;
        desc.name = pPort->name;
        desc.bHardware = pPort->bHardware;
        (pPort->bInput ? inputs : outputs).push_back(desc);
    }
}

// Binds the port to one handle at a time. An unknown or removed port gives MMSYSERR_NODRIVER, one
// already open MMSYSERR_ALLOCATED, and *ppPort is written only on success.
MMRESULT CLoopbackMidiBackend::OpenInput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiInPort** ppPort)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Port* pPort = FindKey(true, key);
    if (!pPort || !pPort->bPresent)
        return MMSYSERR_NODRIVER;
    if (pPort->bOpen)
        return MMSYSERR_ALLOCATED;
    pPort->bOpen = true;
    // Nothing is delivered until Start, even if the port was started under an earlier handle.
    pPort->bStarted = false;
    pPort->uSlot = uSlot;
    pPort->uGeneration = uGeneration;
    *ppPort = new CInPort(this, pPort);
    return MMSYSERR_NOERROR;
}

MMRESULT CLoopbackMidiBackend::OpenOutput(const std::string& key, UINT uSlot, UINT uGeneration, IMidiOutPort** ppPort)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Port* pPort = FindKey(false, key);
    if (!pPort || !pPort->bPresent)
        return MMSYSERR_NODRIVER;
    if (pPort->bOpen)
        return MMSYSERR_ALLOCATED;
    pPort->bOpen = true;
    pPort->uSlot = uSlot;
    pPort->uGeneration = uGeneration;
    *ppPort = new COutPort(this, pPort);
    return MMSYSERR_NOERROR;
}

// Returns the port's index, which the other calls take. Adding input "A" to an empty list gives 0;
// after RemovePort, adding input "A" again gives 0 with the same key. While the first "A" is
// present, a second one becomes a new port with its own key.
UINT CLoopbackMidiBackend::AddPort(bool bInput, LPCWSTR pszName, BOOL bHardware)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const std::u16string name = pszName ? pszName : u"";
    // A port added again under its old name comes back as the same device.
    for (size_t i = 0; i < m_ports.size(); ++i)
    {
        Port& port = *m_ports[i];
        if (port.bInput == bInput && !port.bPresent && port.name == name)
        {
            port.bPresent = true;
            port.bHardware = bHardware != FALSE;
            return static_cast<UINT>(i);
        }
    }
    std::unique_ptr<Port> pPort(new Port);
    pPort->bInput = bInput;
    pPort->name = name;
    pPort->key = "loopback:" + std::to_string(m_uNextKey++);
    pPort->bHardware = bHardware != FALSE;
    m_ports.push_back(std::move(pPort));
    return static_cast<UINT>(m_ports.size() - 1);
}

// The entry stays in the list, so the indexes of the other ports do not shift and open port
// objects keep a valid pointer.
void CLoopbackMidiBackend::RemovePort(bool bInput, UINT uPort)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (Port* pPort = Find(bInput, uPort))
    {
        pPort->bPresent = false;
        pPort->held.clear();
    }
}

void CLoopbackMidiBackend::Clear()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& pPort : m_ports)
        {
            pPort->bPresent = false;
            // Moving the pointer keeps the Port at its address for port objects and feeders that
            // still use it. m_uNextKey is not reset, so new ports never share a key with retired
            // ones.
            m_retired.push_back(std::move(pPort));
        }
        m_ports.clear();
    }
    // Device ids start again (when no handle is open).
    CMidiDeviceTable& devices = CMidiDeviceTable::Instance();
    // Called after m_lock is released: it is not recursive, and ListPorts takes it.
    devices.SetBackends(devices.GetBackends());
}

MMRESULT CLoopbackMidiBackend::Feed(UINT uPort, const BYTE* pBytes, UINT cb, DWORD dwStamp)
{
    Port* pPort = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        pPort = Find(true, uPort);
    }
    if (!pPort)
        return MMSYSERR_BADDEVICEID;
    // Keeps two feeders from mixing their bytes in one parser. m_lock is taken inside it, so code
    // holding m_lock must not take a feed lock.
    std::lock_guard<std::recursive_mutex> feed(pPort->feedLock);
    UINT uSlot = 0;
    UINT uGeneration = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!pPort->bPresent || !pPort->bOpen || !pPort->bStarted)
            return MMSYSERR_NOERROR;  // nobody listens: dropped
        // Read once per call: every message parsed from these bytes goes to the handle bound at
        // this moment.
        uSlot = pPort->uSlot;
        uGeneration = pPort->uGeneration;
    }
    CMidiHandleTable& table = CMidiHandleTable::Instance();
    pPort->parser.Feed(pBytes, cb, [&](BYTE kind, DWORD dwMessage, const BYTE* pData, UINT cbData) {
        MidiInEvent event;
        event.kind = kind;
        event.dwStamp = dwStamp;
        event.dwMessage = dwMessage;
        event.pData = pData;
        event.cb = cbData;
        table.DeliverIn(uSlot, uGeneration, event);
    });
    return MMSYSERR_NOERROR;
}

// Swapping empties the log, so each byte is returned once. An unknown index or an input gives an
// empty vector.
std::vector<BYTE> CLoopbackMidiBackend::TakeSent(UINT uPort)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<BYTE> bytes;
    if (Port* pPort = Find(false, uPort))
        bytes.swap(pPort->sent);
    return bytes;
}

// Affects later SendLong calls only; switching it off leaves headers already held waiting.
void CLoopbackMidiBackend::SetHoldLong(UINT uPort, BOOL bHold)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (Port* pPort = Find(false, uPort))
        pPort->bHoldLong = bHold != FALSE;
}

// Completes the held headers in the order they were sent and returns how many there were.
UINT CLoopbackMidiBackend::CompleteLong(UINT uPort)
{
    std::vector<MIDIHDR*> held;
    UINT uSlot = 0;
    UINT uGeneration = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Port* pPort = Find(false, uPort);
        if (!pPort)
            return 0;
        // Taking the whole list under the lock means two concurrent calls cannot complete the same
        // header twice.
        held.swap(pPort->held);
        uSlot = pPort->uSlot;
        uGeneration = pPort->uGeneration;
    }
    for (MIDIHDR* pHeader : held)
        CMidiHandleTable::Instance().CompleteOutLong(uSlot, uGeneration, pHeader);
    return static_cast<UINT>(held.size());
}

UINT MidiLoopback::AddInput(LPCWSTR pszName, BOOL bHardware)
{
    return CLoopbackMidiBackend::Instance().AddPort(true, pszName, bHardware);
}

UINT MidiLoopback::AddOutput(LPCWSTR pszName, BOOL bHardware)
{
    return CLoopbackMidiBackend::Instance().AddPort(false, pszName, bHardware);
}

void MidiLoopback::RemoveInput(UINT uPort)
{
    CLoopbackMidiBackend::Instance().RemovePort(true, uPort);
}

void MidiLoopback::RemoveOutput(UINT uPort)
{
    CLoopbackMidiBackend::Instance().RemovePort(false, uPort);
}

void MidiLoopback::Clear()
{
    CLoopbackMidiBackend::Instance().Clear();
}

MMRESULT MidiLoopback::Feed(UINT uPort, const BYTE* pBytes, UINT cb, DWORD dwStamp)
{
    return CLoopbackMidiBackend::Instance().Feed(uPort, pBytes, cb, dwStamp);
}

MMRESULT MidiLoopback::FeedShort(UINT uPort, DWORD dwMessage, DWORD dwStamp)
{
    // The message's own length from its status; without a status, its first byte alone.
    BYTE bytes[3] = {static_cast<BYTE>(dwMessage), static_cast<BYTE>(dwMessage >> 8), static_cast<BYTE>(dwMessage >> 16)};
    // For 0x007F3C90 the bytes are 90 3C 7F; a count of 2 data bytes feeds all three, and a
    // negative count feeds only the first.
    const int n = CMidiByteParser::DataBytesOf(bytes[0]);
    return Feed(uPort, bytes, n < 0 ? 1u : static_cast<UINT>(1 + n), dwStamp);
}

std::vector<BYTE> MidiLoopback::TakeSent(UINT uPort)
{
    return CLoopbackMidiBackend::Instance().TakeSent(uPort);
}

void MidiLoopback::SetHoldLong(UINT uPort, BOOL bHold)
{
    CLoopbackMidiBackend::Instance().SetHoldLong(uPort, bHold);
}

UINT MidiLoopback::CompleteLong(UINT uPort)
{
    return CLoopbackMidiBackend::Instance().CompleteLong(uPort);
}
