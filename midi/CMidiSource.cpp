/*
 * Opens the MIDI input ports named in the settings and passes their short messages to registered
 * receivers. A message travels from the system callback through the port record to Dispatch, which
 * offers it to the sinks and, if none consumes it, to the listeners. The callback holds a raw
 * pointer to the port record, so a record must outlive its open handle. In ReWire panel mode a
 * virtual port without a handle follows the hardware ports, and several methods rely on it being
 * last. Port changes run under m_portLock, while dispatch reads a published copy of the receiver
 * sets.
 */
#include "CMidiSource.h"

#include "CAppConfig.h"
#include "CCritSecLock.h"
#include "MidiHooks.h"
#include "ProfileApi.h"
#include "ResStrings.h"
#include "resource.h"

#include <algorithm>
#include <new>
#include <string>

// Shared by all sources; constructing a source switches input on again.
std::atomic<LONG> CMidiSource::s_lInputEnabled{1};

namespace
{
    const WCHAR kOptions[] = u"Options";
    const DWORD kActiveSensing = 0xFE;

    CString DecimalKey(int n)
    {
        const std::string digits = std::to_string(n);
        return CString(std::u16string(digits.begin(), digits.end()).c_str());
    }
}

CMidiSource::CMidiSource()
{
    m_portLock.Create();
    m_ports.reserve(kMaxPorts);  // appending never allocates
    s_lInputEnabled.store(1);
}

CMidiSource::~CMidiSource()
{
    // Saving reads the open port list, so it must come before closing, or a count of 0 would be
    // stored. Closing still needs the lock destroyed last.
    SavePortSettings();
    CloseAllPorts();
    m_portLock.Destroy();
}

BOOL CMidiSource::IsReWirePanelMode()
{
    CAppConfig* pConfig = GetAppConfig();
    return pConfig && pConfig->IsReWirePanelMode();
}

HRESULT CMidiSource::ChangeReceivers(CMidiSink* pReceiver, bool bSinks, bool bAdd)
{
    {
        // The copy is made and swapped under one lock, so two changes at once cannot start from
        // the same set and lose one of them.
        std::lock_guard<std::mutex> guard(m_receiversLock);
        const Receivers& current = m_receivers.Current();
        auto contains = [pReceiver](const std::vector<CMidiSink*>& set) {
            return std::binary_search(set.begin(), set.end(), pReceiver);
        };
        // Adding fails if the receiver is in either set; in both, it would get an unconsumed
        // message twice. Removing looks only in the set named.
        if (bAdd ? (contains(current.sinks) || contains(current.listeners)) : !contains(bSinks ? current.sinks : current.listeners))
            return E_FAIL;
        std::unique_ptr<Receivers> pNext(new (std::nothrow) Receivers(current));
        if (!pNext)
            return E_FAIL;
        std::vector<CMidiSink*>& set = bSinks ? pNext->sinks : pNext->listeners;
        // Inserting at the lower bound keeps the order by pointer that binary_search depends on.
        if (bAdd)
            set.insert(std::lower_bound(set.begin(), set.end(), pReceiver), pReceiver);
        else
            set.erase(std::lower_bound(set.begin(), set.end(), pReceiver));
        m_receivers.Swap(std::move(pNext));
    }
    // Without the lock: a receiver may change the sets from its own call meanwhile.
    m_receivers.Synchronize();
    return S_OK;
}

HRESULT CMidiSource::AddSink(CMidiSink* pSink)
{
    return ChangeReceivers(pSink, true, true);
}

HRESULT CMidiSource::AddListener(CMidiSink* pListener)
{
    return ChangeReceivers(pListener, false, true);
}

HRESULT CMidiSource::RemoveSink(CMidiSink* pSink)
{
    return ChangeReceivers(pSink, true, false);
}

HRESULT CMidiSource::RemoveListener(CMidiSink* pListener)
{
    return ChangeReceivers(pListener, false, false);
}

HRESULT CMidiSource::Initialize()
{
    // The result is not passed on, so an absent saved device does not fail the start. The virtual
    // port is appended afterwards because it has to be last.
    OpenConfiguredPorts();
    if (IsReWirePanelMode())
        return AppendVirtualPort();
    return S_OK;
}

HRESULT CMidiSource::AppendVirtualPort()
{
    std::unique_ptr<MidiInPort> pPort(new (std::nothrow) MidiInPort);
    if (!pPort)
        return E_FAIL;
    // One past the last hardware id: with three devices, ids 0 to 2 are real and 3 is the virtual
    // port. Its empty Handle marks the record as virtual.
    pPort->DeviceId = midiInGetNumDevs();
    pPort->Source = this;
    pPort->Name = LoadResString(IDS_REWIRE_MIDI_INPUT);
    CCritSecLock lock(m_portLock);
    if (m_ports.size() >= static_cast<size_t>(kMaxPorts))
        return E_FAIL;
    pPort->Index = static_cast<int>(m_ports.size());
    m_ports.push_back(std::move(pPort));
    PublishReWirePort();
    return S_OK;
}

// Called with m_portLock held after the list grows. GetReWirePort reads the atomic pointer without
// that lock.
void CMidiSource::PublishReWirePort()
{
    MidiInPort* pLast = m_ports.empty() ? nullptr : m_ports.back().get();
    m_pReWirePort.store(pLast && !pLast->Handle && IsReWirePanelMode() ? pLast : nullptr);
}

HRESULT CMidiSource::OpenConfiguredPorts()
{
    HRESULT hr = CloseAllPorts();
    if (FAILED(hr))
        return hr;
    CAppConfig* pConfig = GetAppConfig();
    if (!pConfig)
        return E_UNEXPECTED;
    const CString strIni = pConfig->GetIniFile();
    const LONG nSaved = std::min<LONG>(static_cast<IMidiConfig*>(pConfig)->GetMidiInPortCount(), kMaxPorts);
    const UINT uDevices = midiInGetNumDevs();
    HRESULT hrResult = S_OK;
    // Ports are saved by name and looked up again, since device ids can change between runs. An
    // absent device is skipped and turns the final result into E_UNEXPECTED; a device that fails
    // to open ends the loop at once, leaving the earlier ports open.
    for (LONG k = 0; k < nSaved; ++k)
    {
        WCHAR szName[MAXPNAMELEN * 4] = {};
        GetPrivateProfileString(kOptions, DecimalKey(k), u"", szName, MAXPNAMELEN * 4, strIni);
        if (!szName[0])
            continue;
        bool bFound = false;
        for (UINT uId = 0; uId < uDevices; ++uId)
        {
            CString strName;
            if (FAILED(GetDeviceName(uId, &strName)) || strName != szName)
                continue;
            hr = OpenPort(uId);
            if (FAILED(hr))
                return hr;
            bFound = true;
            break;
        }
        if (!bFound)
            hrResult = E_UNEXPECTED;
    }
    return hrResult;
}

HRESULT CMidiSource::OpenPort(UINT uDeviceId)
{
    std::unique_ptr<MidiInPort> pPort(new (std::nothrow) MidiInPort);
    if (!pPort)
        return E_FAIL;
    CCritSecLock lock(m_portLock);
    if (m_ports.size() >= static_cast<size_t>(kMaxPorts))
        return E_FAIL;
    // Source and Index must be set before the device starts, because the callback may then use
    // them at once.
    pPort->Source = this;
    pPort->Index = static_cast<int>(m_ports.size());
    pPort->DeviceId = uDeviceId;
    const bool bVirtual = IsVirtualDeviceId(uDeviceId);
    if (bVirtual)
        pPort->Name = LoadResString(IDS_REWIRE_MIDI_INPUT);
    else if (FAILED(GetDeviceName(uDeviceId, &pPort->Name)))
        return E_FAIL;
    if (!bVirtual)
    {
        HMIDIIN hIn = nullptr;
        if (midiInOpen(&hIn, uDeviceId, reinterpret_cast<DWORD_PTR>(&MidiInCallback), reinterpret_cast<DWORD_PTR>(pPort.get()),
                       CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
            return E_FAIL;
        pPort->Handle = hIn;
        if (midiInStart(hIn) != MMSYSERR_NOERROR)
        {
            // The handle goes first, since returning frees the record the driver was given.
            midiInClose(hIn);
            return E_FAIL;
        }
    }
    // The size check and the capacity reserved in the constructor keep this from allocating, so it
    // cannot throw and free the record of a running device.
    m_ports.push_back(std::move(pPort));
    PublishReWirePort();
    return S_OK;
}

HRESULT CMidiSource::CloseAllPorts()
{
    // The lock is held while midiInClose waits for a callback, so the dispatch path must not take
    // m_portLock or both would wait forever.
    CCritSecLock lock(m_portLock);
    m_pReWirePort.store(nullptr);
    for (std::unique_ptr<MidiInPort>& pPort : m_ports)
    {
        if (!pPort->Handle)
        {
            // The virtual port's record may still be in the ReWire device's hands
            // (GetReWirePort): it lives as long as the source.
            m_retiredVirtualPorts.push_back(std::move(pPort));
            continue;
        }
        midiInStop(pPort->Handle);
        midiInReset(pPort->Handle);
        // Waits for a callback of the port in flight: the record stays until then.
        midiInClose(pPort->Handle);
        pPort->Handle = nullptr;
    }
    m_ports.clear();
    return S_OK;
}

HRESULT CMidiSource::ReopenPorts()
{
    // The lock must be re-entrant, as CloseAllPorts and OpenPort take it again. Ids are gathered
    // before closing empties the list; the virtual port is left out and appended last with a new
    // id.
    CCritSecLock lock(m_portLock);
    std::vector<UINT> ids;
    for (const std::unique_ptr<MidiInPort>& pPort : m_ports)
    {
        if (pPort->Handle)
            ids.push_back(pPort->DeviceId);
    }
    if (FAILED(CloseAllPorts()))
        return E_FAIL;
    for (UINT uId : ids)
    {
        if (FAILED(OpenPort(uId)))
            return E_FAIL;
    }
    if (IsReWirePanelMode())
        return AppendVirtualPort();
    return S_OK;
}

HRESULT CMidiSource::SavePortSettings()
{
    CAppConfig* pConfig = GetAppConfig();
    if (!pConfig)
        return E_UNEXPECTED;
    const CString strIni = pConfig->GetIniFile();
    const int nPorts = GetPortCount();
    for (int k = 0; k < nPorts; ++k)
    {
        if (IsVirtualPortIndex(k))
            continue;
        CString strName;
        if (FAILED(GetDeviceName(m_ports[k]->DeviceId, &strName)))
            strName = m_ports[k]->Name;  // the device went: its name as it was opened
        WritePrivateProfileString(kOptions, DecimalKey(k), strName, strIni);
    }
    // The virtual port is not counted: two devices plus the virtual one give three ports, keys 0
    // and 1, and a saved count of 2.
    LONG nCount = nPorts;
    if (IsReWirePanelMode() && nPorts > 0)
        --nCount;
    static_cast<IMidiConfig*>(pConfig)->SetMidiInPortCount(nCount);
    return S_OK;
}

int CMidiSource::GetPortCount() const
{
    return static_cast<int>(m_ports.size());
}

UINT CMidiSource::GetPortDeviceId(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetPortCount())
        return 0x7FFFFFFF;
    return m_ports[nIndex]->DeviceId;
}

HRESULT CMidiSource::GetPortName(int nIndex, LPWSTR pszBuffer, int cchBuffer) const
{
    if (!pszBuffer || cchBuffer <= 0)
        return E_POINTER;
    CString strText;
    if (nIndex >= 0 && nIndex < GetPortCount() && IsVirtualPortIndex(nIndex))
        strText = LoadResString(IDS_REWIRE_MIDI_INPUT);
    else
    {
        // An index outside the list gets the "no device" text instead of an error. The number
        // shown starts at 1.
        CString strName = nIndex >= 0 && nIndex < GetPortCount() ? m_ports[nIndex]->Name : CString(LoadResString(IDS_MIDI_NO_DEVICE));
        strText.Format(LoadResString(IDS_MIDI_PORT_NAME), nIndex + 1, strName.GetString());
    }
    // Cuts long text to leave room for the terminator: a buffer of 8 takes 7 characters.
    const int n = std::min(strText.GetLength(), cchBuffer - 1);
    std::copy(strText.GetString(), strText.GetString() + n, pszBuffer);
    pszBuffer[n] = 0;
    return S_OK;
}

BOOL CMidiSource::IsPortOpen(UINT uDeviceId) const
{
    // The virtual device counts as open without a look at the list.
    if (IsVirtualDeviceId(uDeviceId))
        return TRUE;
    for (const std::unique_ptr<MidiInPort>& pPort : m_ports)
    {
        if (pPort->DeviceId == uDeviceId)
            return TRUE;
    }
    return FALSE;
}

MidiInPort* CMidiSource::GetReWirePort() const
{
    return IsReWirePanelMode() ? m_pReWirePort.load() : nullptr;
}

HRESULT CMidiSource::GetDeviceCount(UINT* puCount)
{
    if (!puCount)
        return E_POINTER;
    *puCount = midiInGetNumDevs() + (IsReWirePanelMode() ? 1 : 0);
    return S_OK;
}

HRESULT CMidiSource::GetDeviceName(UINT uDeviceId, CString* pstrName)
{
    if (!pstrName)
        return E_POINTER;
    // Must precede the range check, which would refuse the virtual id because it equals the device
    // count.
    if (IsVirtualDeviceId(uDeviceId))
    {
        *pstrName = LoadResString(IDS_REWIRE_MIDI_INPUT);
        return S_OK;
    }
    if (uDeviceId >= midiInGetNumDevs())
        return E_INVALIDARG;
    MIDIINCAPSW caps{};
    if (midiInGetDevCapsW(uDeviceId, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
        return E_UNEXPECTED;
    caps.szPname[MAXPNAMELEN - 1] = 0;
    *pstrName = caps.szPname;
    return S_OK;
}

BOOL CMidiSource::IsVirtualDeviceId(UINT uDeviceId)
{
    return IsReWirePanelMode() && uDeviceId == midiInGetNumDevs();
}

BOOL CMidiSource::IsVirtualPortIndex(int nIndex) const
{
    return IsReWirePanelMode() && nIndex == GetPortCount() - 1;
}

HRESULT CMidiSource::CheckPortsAtStartup()
{
    CAppConfig* pConfig = GetAppConfig();
    // In panel mode the virtual port counts too, so its presence alone prevents the warning.
    if (GetPortCount() == 0 && pConfig && static_cast<IMidiConfig*>(pConfig)->GetMidiNoDeviceWarn())
        MidiHooks::ShowPortWarning();
    return S_OK;
}

void CALLBACK CMidiSource::MidiInCallback(HMIDIIN, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2)
{
    // Runs on a system thread. Only short messages pass; active sensing is dropped here because
    // devices repeat it several times a second.
    if (wMsg != MIM_DATA || !IsInputEnabled() || static_cast<DWORD>(dwParam1) == kActiveSensing)
        return;
    DispatchFromPort(reinterpret_cast<MidiInPort*>(dwInstance), static_cast<DWORD>(dwParam1), static_cast<DWORD>(dwParam2));
}

void CMidiSource::DispatchFromPort(MidiInPort* pPort, DWORD dwMessage, DWORD dwTime)
{
    // The input switch is tested in the callback, not here, so a direct caller is not held back by
    // it.
    if (pPort && pPort->Source)
        pPort->Source->Dispatch(dwMessage, dwTime, pPort->Index);
}

HRESULT CMidiSource::Dispatch(DWORD dwMessage, DWORD dwTime, int nPort)
{
    // The reader keeps one copy of both sets for the whole message, even if a receiver changes
    // them during its call.
    CPublished<Receivers>::CReader receivers(m_receivers);
    int nConsumed = 0;
    for (CMidiSink* pSink : receivers->sinks)
    {
        // The loop goes on after a sink consumes the message: the other sinks still see it, and
        // only the listeners are left out.
        if (pSink->OnShortMsg(dwMessage, dwTime, nPort))
            nConsumed = 1;
    }
    if (nConsumed)
        return S_OK;
    for (CMidiSink* pListener : receivers->listeners)
        pListener->OnShortMsg(dwMessage, dwTime, nPort);
    return S_OK;
}

HRESULT CMidiSource::EnableInput(BOOL bEnable)
{
    // Set before the calls, so a listener that asks for the state sees the new one. Sinks are not
    // told.
    s_lInputEnabled.store(bEnable);
    CPublished<Receivers>::CReader receivers(m_receivers);
    for (CMidiSink* pListener : receivers->listeners)
        pListener->OnInputEnableChanged();
    return S_OK;
}
