/*
 * Binds one wrapper instance to a ReWire device and carries it through opening, pin creation,
 * panel control and closing. InitReWire joins the shared system, SelectDevice binds a device from
 * its table, and OpenDevice opens it and makes the output pins, whose map the format checks then
 * consult. The device handle and its count of openers live in the system and are shared by the
 * instances bound to that device, so the first opener opens it and the last closer closes it.
 * Where both locks are needed, the filter lock comes before the global lock.
 */
#include "CTethraDevice.h"

#include "AfxModuleState.h"
#include "CReWireSystem.h"
#include "CTethraOutputPin.h"
#include "TethraOrbiSynthContext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace Tethra
{
namespace
{
// The polls of CloseDevice and QuitPanelApp.
constexpr unsigned int kPollMs = 50;
// What a device may ask for at most.
constexpr LONG kMaxOutputEvents = 65536;

// The persisted record behind the stream's version text.
#pragma pack(push, 4)
struct PersistRecord
{
    char szDeviceName[CTethraDevice::kNameLength];
    LONG lDeviceIndex;
    LONG lPanelLaunchPending;
};
#pragma pack(pop)
static_assert(sizeof(PersistRecord) == CTethraDevice::kPersistSize);

// Cuts the source at kNameLength - 1 characters and fills the rest of the field with zeros. The
// result always has its terminator, and a saved record carries no leftover bytes after the name.
void CopyName(char* pDest, const char* pSource)
{
    const size_t n = strnlen(pSource, CTethraDevice::kNameLength - 1);
    std::memcpy(pDest, pSource, n);
    std::memset(pDest + n, 0, CTethraDevice::kNameLength - n);
}

// The filter lock for a scope that releases it between polls.
class CPollingLock
{
public:
    explicit CPollingLock(CCritSec* pLock) : m_pLock(pLock) { m_pLock->Lock(); }
    ~CPollingLock()
    {
        if (m_bHeld)
            m_pLock->Unlock();
    }
    CPollingLock(const CPollingLock&) = delete;
    CPollingLock& operator=(const CPollingLock&) = delete;

    // Waits ms with the lock released.
    void SleepUnlocked(DWORD ms)
    {
        // Whatever the lock guards may change during the sleep, so callers must look at the device
        // state again afterwards. m_bHeld tells the destructor whether there is still a lock to
        // release.
        m_pLock->Unlock();
        m_bHeld = FALSE;
        Sleep(ms);
        m_pLock->Lock();
        m_bHeld = TRUE;
    }

private:
    CCritSec* m_pLock;
    BOOL m_bHeld = TRUE;
};
} // namespace

CTethraDevice::CTethraDevice() : m_system(CReWireSystem::Instance())
{
}

CTethraDevice::~CTethraDevice()
{
    ReleaseReWire();
}

HRESULT CTethraDevice::InitReWire()
{
    // Joins the set before opening, so that a CloseWhenUnused running for another instance can
    // find this one in its last check and leave the system open.
    m_system.AddInstance(this);
    CAutoLock lock(this);
    HRESULT hr = m_system.Open();
    if (FAILED(hr))
        return hr;
    Bind(-1, "");
    m_bPanelLaunchPending = FALSE;
    return S_OK;
}

BOOL CTethraDevice::DetachInstance()
{
    return m_system.RemoveInstance(this);
}

void CTethraDevice::ReleaseReWire()
{
    // The instance must leave the set first, since CloseWhenUnused turns back while the set has a
    // member. The steps can be repeated, so the destructor may follow an earlier release.
    DetachInstance();
    m_pOutputEvents.reset();
    m_cOutputCapacity = 0;
    m_pScratch.reset();
    m_cbScratch = 0;
    // The last instance closes the system (it checks that none is left).
    m_system.CloseWhenUnused();
    m_cPins = 0;
}

// Writes the binding twice. m_iDevice and m_szDeviceName serve this instance under its filter
// lock; the bound pair is for the system, which asks instances for their index and name while
// holding the global lock. Both pairs must change together.
void CTethraDevice::Bind(int index, const char* pszName)
{
    CAutoLock global(m_system.GlobalLock());
    m_iDevice = index;
    CopyName(m_szDeviceName, pszName);
    m_iBoundIndex = index;
    CopyName(m_szBoundName, pszName);
}

BOOL CTethraDevice::IsDeviceOpenLocked() const
{
    return DeviceHandleLocked() != 0;
}

// 0 covers both an unbound instance, whose index -1 yields no state, and a device that is closed.
RWM2DeviceHandle CTethraDevice::DeviceHandleLocked() const
{
    const DeviceOpenState* pState = m_system.GetOpenState(m_iDevice);
    return pState != nullptr ? pState->handle.load() : 0;
}

int CTethraDevice::FirstChannelOfPin(int pinId) const
{
    for (int i = 0; i < m_cPins; ++i)
    {
        if (m_aPins[i].pinId == pinId)
            return m_aPins[i].firstChannel;
    }
    return -1;
}

// A pair starts on an even channel whose neighbour exists and whose bit is set in adwPairMask, one
// bit per pair. Channel 70 is pair 35, so bit 3 of word 1 decides; with only 71 channels the
// answer is FALSE, because channel 71 would be missing.
BOOL CTethraDevice::StartsPair(int channel) const
{
    const RWM2DeviceInfo* pInfo = m_system.GetDeviceInfo(m_iDevice);
    if (pInfo == nullptr || channel < 0 || channel % 2 != 0 || channel + 1 >= pInfo->lChannelCount)
        return FALSE;
    const int pair = channel / 2;
    return (pInfo->adwPairMask[pair / 32] >> (pair % 32)) & 1u ? TRUE : FALSE;
}

HRESULT CTethraDevice::GetDeviceCount(int* pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CAutoLock lock(this);
    *pCount = m_system.GetDeviceCount();
    return S_OK;
}

HRESULT CTethraDevice::GetDeviceName(int index, char* buffer, int length)
{
    if (buffer == nullptr)
        return E_POINTER;
    const RWM2DeviceInfo* pInfo = m_system.GetDeviceInfo(index);
    if (length <= 0 || pInfo == nullptr)
        return E_INVALIDARG;
    // A name that does not fit is cut and still terminated. For the name Synth, length 4 copies
    // Synt and then ends it at Syn, while length 8 copies five characters and puts the zero at
    // index 5.
    const size_t n = std::min(strnlen(pInfo->szName, RWM2_NAME_LENGTH), static_cast<size_t>(length));
    std::memcpy(buffer, pInfo->szName, n);
    buffer[length - 1] = 0;
    if (n < static_cast<size_t>(length))
        buffer[n] = 0;
    return S_OK;
}

HRESULT CTethraDevice::SelectDevice(const char* pszName)
{
    if (pszName == nullptr)
        return E_POINTER;
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CAutoLock lock(this);
    const int count = m_system.GetDeviceCount();
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
    {
        if (std::strcmp(m_system.GetDeviceInfo(i)->szName, pszName) == 0)
            found = i;
    }
    if (found < 0)
        return E_INVALIDARG;
    // Selecting the bound device again is allowed, but moving to another one is not: an instance
    // bound to 2 accepts 2 and refuses 3.
    if (m_iDevice >= 0 && m_iDevice != found)
        return E_UNEXPECTED;
    Bind(found, pszName);
    return S_OK;
}

HRESULT CTethraDevice::OpenDevice()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CAutoLock lock(this);
    if (m_iDevice < 0)
        return E_FAIL;
    if (FAILED(m_system.StartIdleThread()))
        return E_FAIL;
    DeviceOpenState* pState = m_system.GetOpenState(m_iDevice);
    const RWM2DeviceInfo* pInfo = m_system.GetDeviceInfo(m_iDevice);
    if (pState == nullptr || pInfo == nullptr)
        return E_FAIL;
    // The library's record is outside input: a device it cannot describe is refused.
    if (pInfo->lChannelCount < 0 || pInfo->lChannelCount > RWM2_MAX_CHANNELS || pInfo->lOutputEventCapacity < 0 ||
        pInfo->lOutputEventCapacity > kMaxOutputEvents)
        return E_FAIL;
    {
        CAutoLock global(m_system.GlobalLock());
        // Only the first opener calls the library; later ones find the handle set and just add to
        // the count. The handle can also be set with a count of 0, after a CloseDevice that timed
        // out or was refused, and this opening then takes it over.
        if (pState->handle.load() == 0)
        {
            RWM2DeviceHandle hDevice = 0;
            if (m_system.Library().RWM2OpenDeviceImp(m_iDevice, &hDevice) != RWM2_OK || hDevice == 0)
                return E_FAIL;
            pState->handle.store(hDevice);
        }
        pState->openCount.fetch_add(1);
    }
    HRESULT hr = ReadEventInfo();
    if (FAILED(hr))
        return hr;
    if (m_pContext->GetOutputPinCount() == 0 && pInfo->lChannelCount > 0)
    {
        hr = MakeOutputPins();
        if (FAILED(hr))
            return hr;
    }
    const LONG capacity = pInfo->lOutputEventCapacity;
    std::unique_ptr<RWM2Event[]> pEvents;
    if (capacity > 0)
    {
        // Allocated into a local first, so a failure leaves the old buffer and its capacity
        // matching each other. Capacity 0 gives a null buffer.
        pEvents.reset(new (std::nothrow) RWM2Event[static_cast<size_t>(capacity)]);
        if (pEvents == nullptr)
            return E_OUTOFMEMORY;
    }
    m_pOutputEvents = std::move(pEvents);
    m_cOutputCapacity = capacity;
    m_driveIn = RWM2DriveInput{};
    m_driveOut = RWM2DriveOutput{};
    PrepareDriveInput(RWM2_MODE_STOPPED, 0, 0);
    return S_OK;
}

// Makes one pin per pair or single channel, in channel order, and records the channel each pin
// starts at. With four channels and only the first pair marked, the pins start at channels 0, 2
// and 3.
HRESULT CTethraDevice::MakeOutputPins()
{
    const RWM2DeviceInfo* pInfo = m_system.GetDeviceInfo(m_iDevice);
    const int channels = pInfo->lChannelCount;
    for (int c = 0; c < channels;)
    {
        char name[2 * RWM2_NAME_LENGTH + 8];
        int step = 1;
        if (StartsPair(c))
        {
            std::snprintf(name, sizeof(name), "%s / %s", pInfo->aszChannelNames[c], pInfo->aszChannelNames[c + 1]);
            step = 2;
        }
        else
        {
            std::snprintf(name, sizeof(name), "%s", pInfo->aszChannelNames[c]);
        }
        int pinId = -1;
        HRESULT hr = m_pContext->AddOutputPin(name, &pinId);
        if (FAILED(hr))
            return hr;
        m_aPins[m_cPins++] = PinChannel{pinId, c};
        c += step;
    }
    return S_OK;
}

HRESULT CTethraDevice::RemovePins()
{
    HRESULT hr = m_pContext->RemoveAllOutputPins();
    // The map keeps the pins that are still there (a connected one stops the removal).
    int kept = 0;
    for (int i = 0; i < m_cPins; ++i)
    {
        // Moves the remaining entries forward in place; kept never passes i, so no unread entry is
        // overwritten. Pins 5, 6 and 7 with only 6 still there leave 6 in slot 0 and m_cPins at 1.
        if (m_pContext->FindOutputPin(m_aPins[i].pinId) != nullptr)
            m_aPins[kept++] = m_aPins[i];
    }
    m_cPins = kept;
    return hr;
}

HRESULT CTethraDevice::GetDeviceOpenCount(const char* pszName, int* pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CAutoLock lock(this);
    CAutoLock global(m_system.GlobalLock());
    // Without a name the instance asks about its own device. A name is looked up among the live
    // instances, not in the device table, so a device that nobody has bound gives E_FAIL.
    const CTethraDevice* pInstance = pszName != nullptr ? m_system.FindInstanceByNameLocked(pszName) : this;
    if (pInstance == nullptr)
        return E_FAIL;
    const DeviceOpenState* pState = m_system.GetOpenState(pInstance->BoundIndexLocked());
    *pCount = pState != nullptr ? static_cast<int>(pState->openCount.load()) : 0;
    return S_OK;
}

// Gives up one opening and closes the device when it was the last. S_FALSE means the time ran out;
// unless someone reopened the device, its handle stays set with a count of 0 and a later call
// resumes the close. With timeoutMs 120 the waits add up to 50, 100 and 150 ms, and it gives up
// after the third.
HRESULT CTethraDevice::CloseDevice(unsigned int timeoutMs)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CPollingLock lock(this);
    // CloseWhenUnused keeps the state table while this instance is in the set, so pState stays
    // usable across the unlocked waits.
    DeviceOpenState* pState = m_system.GetOpenState(m_iDevice);
    const RWM2DeviceHandle hDevice = pState != nullptr ? pState->handle.load() : 0;
    if (hDevice == 0)
        return RemovePins();
    {
        CAutoLock global(m_system.GlobalLock());
        LONG count = pState->openCount.load();
        if (count > 0)
            pState->openCount.store(--count);
        if (count > 0)
            return S_OK; // other instances keep it open
    }
    // The last opener: not while the panel program runs.
    BYTE bLaunched = 0;
    if (m_system.CallForOpenDevice(hDevice, [&](const CReWireLibrary& library) {
            return library.RWM2IsPanelAppLaunchedImp(hDevice, &bLaunched);
        }) != RWM2_OK ||
        bLaunched)
        return E_FAIL;
    unsigned int waited = 0;
    for (;;)
    {
        BYTE bCloseOK = 0;
        if (m_system.CallForOpenDevice(hDevice, [&](const CReWireLibrary& library) {
                return library.RWM2IsCloseDeviceOKImp(hDevice, &bCloseOK);
            }) != RWM2_OK)
            return E_FAIL;
        if (bCloseOK)
            break;
        lock.SleepUnlocked(kPollMs);
        waited += kPollMs;
        if (waited >= timeoutMs)
            return S_FALSE;
        if (pState->openCount.load() > 0)
            return S_OK; // opened again meanwhile: it is not this instance's to close
        if (pState->handle.load() != hDevice)
            return RemovePins(); // closed meanwhile
    }
    {
        CAutoLock global(m_system.GlobalLock());
        // Checked again under the global lock, where OpenDevice raises the count: another instance
        // may have opened the device after the library agreed to the close.
        if (pState->openCount.load() == 0 && pState->handle.load() == hDevice)
        {
            m_system.Library().RWM2CloseDeviceImp(hDevice);
            pState->handle.store(0);
        }
    }
    return RemovePins();
}

HRESULT CTethraDevice::LaunchPanelApp()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CAutoLock lock(this);
    const RWM2DeviceHandle hDevice = DeviceHandleLocked();
    if (hDevice == 0)
        return E_UNEXPECTED;
    const RWM2DeviceInfo* pInfo = m_system.GetDeviceInfo(m_iDevice);
    if (pInfo->lKind == RWM2_DEVICE_KIND_REGISTERED_PANEL)
    {
        LaunchRegisteredPanel(pInfo->szName);
        return S_OK;
    }
    return m_system.CallForOpenDevice(hDevice, [&](const CReWireLibrary& library) {
               return library.RWM2LaunchPanelAppImp(hDevice);
           }) == RWM2_OK
               ? S_OK
               : E_FAIL;
}

// S_FALSE also covers a closed device and a failed question. It is a success code, so callers must
// compare with S_OK instead of using SUCCEEDED.
HRESULT CTethraDevice::IsPanelAppLaunched()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CAutoLock lock(this);
    const RWM2DeviceHandle hDevice = DeviceHandleLocked();
    BYTE bLaunched = 0;
    if (hDevice == 0 || m_system.CallForOpenDevice(hDevice, [&](const CReWireLibrary& library) {
                            return library.RWM2IsPanelAppLaunchedImp(hDevice, &bLaunched);
                        }) != RWM2_OK)
        return S_FALSE;
    return bLaunched ? S_OK : S_FALSE;
}

HRESULT CTethraDevice::QuitPanelApp(unsigned int timeoutMs)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CPollingLock lock(this);
    const RWM2DeviceHandle hDevice = DeviceHandleLocked();
    if (hDevice == 0)
        return E_UNEXPECTED;
    BYTE bLaunched = 0;
    auto askLaunched = [&](const CReWireLibrary& library) { return library.RWM2IsPanelAppLaunchedImp(hDevice, &bLaunched); };
    if (m_system.CallForOpenDevice(hDevice, askLaunched) != RWM2_OK)
        return S_OK;
    if (m_system.CallForOpenDevice(hDevice, [&](const CReWireLibrary& library) { return library.RWM2QuitPanelAppImp(hDevice); }) !=
        RWM2_OK)
        return E_FAIL;
    unsigned int waited = 0;
    for (;;)
    {
        // bLaunched is read before the wait and tested after it, so even a panel that has already
        // gone costs one poll of 50 ms, and a timeout of 0 still allows that one poll.
        if (m_system.CallForOpenDevice(hDevice, askLaunched) != RWM2_OK)
            return E_FAIL;
        // The device is serviced while it quits; its requests are the idle thread's.
        IdleDrive();
        lock.SleepUnlocked(kPollMs);
        if (!bLaunched)
            return S_OK;
        waited += kPollMs;
        if (waited >= timeoutMs)
            return S_FALSE;
        if (DeviceHandleLocked() != hDevice)
            return E_UNEXPECTED; // closed meanwhile
    }
}

HRESULT CTethraDevice::SetPanelLaunchPending(BOOL bPending)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CAutoLock lock(this);
    m_bPanelLaunchPending = bPending;
    return S_OK;
}

HRESULT CTethraDevice::IsPanelLaunchPending()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CAutoLock lock(this);
    return m_bPanelLaunchPending ? S_OK : S_FALSE;
}

HRESULT CTethraDevice::SetHostPlayState(int hold)
{
    m_nHoldValue.store(hold, std::memory_order_relaxed);
    return S_OK;
}

HRESULT CTethraDevice::SetIdleDrive(BOOL bDrive)
{
    m_bIdleDrive.store(bDrive, std::memory_order_relaxed);
    return S_OK;
}

HRESULT CTethraDevice::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    if (pwfx == nullptr)
        return E_POINTER;
    // Only the plain float tag passes; a WAVE_FORMAT_EXTENSIBLE header is refused even when its
    // samples are 32-bit floats.
    return pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

WORD CTethraDevice::ChannelsOfPin(int pinId) const
{
    const int channel = FirstChannelOfPin(pinId);
    if (channel < 0)
        return 0;
    return StartsPair(channel) ? 2 : 1;
}

HRESULT CTethraDevice::CheckOutputFormat(int pinId, const WAVEFORMATEX* pwfx)
{
    if (pwfx == nullptr)
        return E_POINTER;
    const WORD channels = ChannelsOfPin(pinId);
    if (channels == 0)
        return E_INVALIDARG;
    if (CheckInputFormat(pwfx) != S_OK || pwfx->nChannels != channels)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CTethraDevice::CheckFormatPair(int pinId, const WAVEFORMATEX* pwfxIn, const WAVEFORMATEX* pwfxOut)
{
    // The input may have any number of channels, while the output must have exactly those of its
    // pin. The two sample rates must agree.
    HRESULT hr = CheckInputFormat(pwfxIn);
    if (hr != S_OK)
        return hr;
    hr = CheckOutputFormat(pinId, pwfxOut);
    if (hr != S_OK)
        return hr;
    return pwfxIn->nSamplesPerSec == pwfxOut->nSamplesPerSec ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTethraDevice::SuggestOutputFormat(int pinId, WAVEFORMATEX* pwfx)
{
    if (pwfx == nullptr)
        return E_POINTER;
    const WORD channels = ChannelsOfPin(pinId);
    if (channels == 0)
        return E_INVALIDARG;
    // Scales the block to the pin's channels: 8 bytes for 2 channels become 4 for a single-channel
    // pin, and at 44100 Hz the byte rate is then 176400. The test for 0 channels avoids a division
    // by zero and leaves the block size as it was.
    if (pwfx->nChannels != 0)
        pwfx->nBlockAlign = static_cast<WORD>(pwfx->nBlockAlign / pwfx->nChannels * channels);
    pwfx->nChannels = channels;
    pwfx->nAvgBytesPerSec = pwfx->nSamplesPerSec * pwfx->nBlockAlign;
    return S_OK;
}

BOOL CTethraDevice::AcceptEvent(const NivoEvent& event)
{
    const LONG kind = event.lKind;
    return kind >= NIVO_NOTE && kind <= NIVO_WHEEL ? TRUE : FALSE;
}

LONG CTethraDevice::OnNote(QueuedEvent*)
{
    return 0;
}

LONG CTethraDevice::OnRenderedNote(QueuedEvent* pEvent, BOOL bKeep)
{
    if (!bKeep)
        return 1;
    pEvent->event.note.dwDuration = 0;
    return 0;
}

HRESULT CTethraDevice::PersistSave(IStream* pStream)
{
    if (pStream == nullptr)
        return E_POINTER;
    PersistRecord record{};
    CopyName(record.szDeviceName, m_szDeviceName);
    record.lDeviceIndex = m_iDevice;
    record.lPanelLaunchPending = m_bPanelLaunchPending;
    ULONG written = 0;
    HRESULT hr = pStream->Write(&record, sizeof(record), &written);
    if (FAILED(hr))
        return hr;
    // A short write can come back with a success code, so the byte count is checked as well.
    return written == sizeof(record) ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CTethraDevice::PersistLoad(IStream* pStream)
{
    if (pStream == nullptr)
        return E_POINTER;
    PersistRecord record{};
    ULONG read = 0;
    HRESULT hr = pStream->Read(&record, sizeof(record), &read);
    if (FAILED(hr))
        return hr;
    // A short record is refused before any member changes.
    if (read != sizeof(record))
        return VFW_E_INVALID_FILE_FORMAT;
    // The binding is the host's to make again (SelectDevice): only the pending launch returns.
    m_bPanelLaunchPending = record.lPanelLaunchPending != 0 ? TRUE : FALSE;
    return S_OK;
}
} // namespace Tethra
