/*
 * Keeps the numbered lists of input and output ports that the chosen backends report; a device id
 * is an index into its list. A refresh merges the backends' current ports in, so entries are
 * updated or appended but not moved or erased. Changing the backend choice empties both lists, and
 * the next Get or Refresh numbers the ports afresh. The functions ending in Locked expect the
 * caller to hold m_lock, which is not recursive.
 */
#include "CMidiDeviceTable.h"

#include "CAlsaSeqMidiBackend.h"
#include "CJackMidiBackend.h"
#include "CLoopbackMidiBackend.h"
#include "CMidiHandleTable.h"
#include "MidiBackends.h"

#include <algorithm>

namespace
{
    const size_t kNameChars = MAXPNAMELEN - 1;

    bool NameTaken(const std::vector<CMidiDeviceTable::Device>& devices, const std::u16string& name)
    {
        for (const CMidiDeviceTable::Device& device : devices)
        {
            if (device.name == name)
                return true;
        }
        return false;
    }

    // The number goes in front, so cutting a long name to kNameChars cannot remove what makes it
    // unique. With "Synth" taken, the next one becomes "2- Synth", then "3- Synth". Names of
    // absent ports count as taken too.
    std::u16string UniqueName(const std::vector<CMidiDeviceTable::Device>& devices, const std::u16string& name)
    {
        std::u16string shown = name.substr(0, kNameChars);
        for (int n = 2; NameTaken(devices, shown); ++n)
        {
            std::string prefix = std::to_string(n) + "- ";
            shown = (std::u16string(prefix.begin(), prefix.end()) + name).substr(0, kNameChars);
        }
        return shown;
    }
}

CMidiDeviceTable& CMidiDeviceTable::Instance()
{
    // Lives as long as the process: backends may have threads that outlive static destruction.
    static CMidiDeviceTable* s_pTable = new CMidiDeviceTable;
    return *s_pTable;
}

// dwBackend must be a single flag: a combination that passes the mask test ends in the default
// case and gives null. A backend deselected later keeps its object, so pointers handed out earlier
// stay valid.
IMidiBackend* CMidiDeviceTable::BackendLocked(DWORD dwBackend)
{
    if (!(m_dwBackends & dwBackend))
        return nullptr;
    switch (dwBackend)
    {
    case MIDI_BACKEND_ALSA:
        if (!m_pAlsa)
            m_pAlsa.reset(new CAlsaSeqMidiBackend);
        return m_pAlsa.get();
    case MIDI_BACKEND_JACK:
        if (!m_pJack)
            m_pJack.reset(new CJackMidiBackend);
        return m_pJack.get();
    case MIDI_BACKEND_LOOPBACK:
        return &CLoopbackMidiBackend::Instance();
    default:
        return nullptr;
    }
}

IMidiBackend* CMidiDeviceTable::GetBackend(DWORD dwBackend)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return BackendLocked(dwBackend);
}

void CMidiDeviceTable::Merge(std::vector<Device>& devices, DWORD dwBackend, std::vector<MidiPortDesc>& ports,
                             std::vector<bool>& seen)
{
    // New ports get their ids in this order, so it must not depend on how the backend lists them;
    // the key decides between equal names.
    std::sort(ports.begin(), ports.end(), [](const MidiPortDesc& a, const MidiPortDesc& b) {
        return a.name != b.name ? a.name < b.name : a.key < b.key;
    });
    for (MidiPortDesc& port : ports)
    {
        bool bKnown = false;
        for (size_t i = 0; i < devices.size(); ++i)
        {
            // Identity is backend plus key. A known port keeps the name it was first given, even
            // when the backend now reports another.
            if (devices[i].dwBackend == dwBackend && devices[i].key == port.key)
            {
                seen[i] = true;
                devices[i].bHardware = port.bHardware;
                bKnown = true;
                break;
            }
        }
        if (bKnown)
            continue;
        Device device;
        device.dwBackend = dwBackend;
        device.key = port.key;
        device.name = UniqueName(devices, port.name);
        device.bHardware = port.bHardware;
        devices.push_back(device);
        // seen runs parallel to devices and must grow with it, since RefreshLocked indexes it by
        // device id.
        seen.push_back(true);
    }
}

void CMidiDeviceTable::RefreshLocked()
{
    std::vector<bool> seenIn(m_inputs.size(), false);
    std::vector<bool> seenOut(m_outputs.size(), false);
    for (DWORD dwBackend : {DWORD(MIDI_BACKEND_ALSA), DWORD(MIDI_BACKEND_JACK), DWORD(MIDI_BACKEND_LOOPBACK)})
    {
        IMidiBackend* pBackend = BackendLocked(dwBackend);
        if (!pBackend)
            continue;
        std::vector<MidiPortDesc> inputs;
        std::vector<MidiPortDesc> outputs;
        pBackend->ListPorts(inputs, outputs);
        Merge(m_inputs, dwBackend, inputs, seenIn);
        Merge(m_outputs, dwBackend, outputs, seenOut);
    }
    for (size_t i = 0; i < m_inputs.size(); ++i)
        m_inputs[i].bPresent = seenIn[i];
    for (size_t i = 0; i < m_outputs.size(); ++i)
        m_outputs[i].bPresent = seenOut[i];
    m_bRead = true;
}

UINT CMidiDeviceTable::Refresh(bool bInput)
{
    std::lock_guard<std::mutex> guard(m_lock);
    RefreshLocked();
    return static_cast<UINT>(bInput ? m_inputs.size() : m_outputs.size());
}

// An absent port is still found, so the caller has to look at bPresent.
bool CMidiDeviceTable::Get(bool bInput, UINT uId, Device* pDevice)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bRead)
        RefreshLocked();
    const std::vector<Device>& devices = bInput ? m_inputs : m_outputs;
    if (uId >= devices.size())
        return false;
    *pDevice = devices[uId];
    return true;
}

MMRESULT CMidiDeviceTable::SetBackends(DWORD dwBackends)
{
    if (dwBackends == 0 || (dwBackends & ~DWORD(MIDI_BACKEND_ALSA | MIDI_BACKEND_JACK | MIDI_BACKEND_LOOPBACK)))
        return MMSYSERR_INVALFLAG;
    // Ids change their meaning below, hence the refusal while a handle slot is reserved. AnyOpen
    // releases the handle table's lock before m_lock is taken, so the two are not held together
    // here.
    if (CMidiHandleTable::Instance().AnyOpen())
        return MMSYSERR_ALLOCATED;
    std::lock_guard<std::mutex> guard(m_lock);
    m_dwBackends = dwBackends;
    m_inputs.clear();
    m_outputs.clear();
    m_bRead = false;
    return MMSYSERR_NOERROR;
}

DWORD CMidiDeviceTable::GetBackends()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dwBackends;
}

MMRESULT MidiSetBackends(DWORD dwBackends)
{
    return CMidiDeviceTable::Instance().SetBackends(dwBackends);
}

DWORD MidiGetBackends()
{
    return CMidiDeviceTable::Instance().GetBackends();
}
