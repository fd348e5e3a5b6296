// CTethraDevice: the device's event information names the instruments of the channels of its
// first event bus and binds their note and controller lists to the device.

#include "CTethraDevice.h"

#include "CReWireSystem.h"
#include "CTethraInstrument.h"
#include "TethraOrbiSynthContext.h"

#include <cstring>
#include <string>

namespace Tethra
{
namespace
{
// Bits run on through an array of 32-bit words: bus 37 would be bit 5 of word 1. The caller keeps
// the index within the mask, since no range is checked here.
bool HasUsedBit(const DWORD* pMask, int bit)
{
    return (pMask[bit / 32] >> (bit % 32)) & 1u;
}
} // namespace

HRESULT CTethraDevice::ReadEventInfo()
{
    CAutoLock lock(this);
    const RWM2DeviceHandle hDevice = DeviceHandleLocked();
    if (hDevice == 0)
        return E_FAIL;
    RWM2EventInfo info{};
    info.dwSize = sizeof(info);
    if (m_system.CallForOpenDevice(hDevice, [&](const CReWireLibrary& library) { return library.RWM2GetEventInfoImp(hDevice, &info); }) !=
        RWM2_OK)
        return E_FAIL;
    int eventBus = -1;
    RWM2EventBusInfo busInfo{};
    for (int bus = 0; bus < RWM2_MAX_EVENT_BUSES - 1; ++bus)
    {
        // An unused bus is passed over. A used one is read even after the first has been found, so
        // a failed read on a later bus also fails the whole call.
        if (!HasUsedBit(info.adwUsedBusMask, bus))
            continue;
        RWM2EventBusInfo read{};
        read.dwSize = sizeof(read);
        if (m_system.CallForOpenDevice(hDevice, [&](const CReWireLibrary& library) {
                return library.RWM2GetEventBusInfoImp(hDevice, bus, &read);
            }) != RWM2_OK)
            return E_FAIL;
        // The lowest used bus wins, and its channel mask is kept for the naming loop below. With
        // buses 2 and 5 in use, eventBus stays 2.
        if (eventBus < 0)
        {
            eventBus = bus;
            busInfo = read;
        }
    }
    if (eventBus < 0)
        return S_OK; // the device takes no events
    m_bEventBus = static_cast<BYTE>(eventBus);
    for (int channel = 0; channel < 16; ++channel)
    {
        CTethraInstrument* pInstrument = m_pContext->GetInstrument(channel);
        // The lists must exist before the used test, because both outcomes work on them: an unused
        // channel empties them, a used one binds them.
        HRESULT hr = pInstrument->EnsureDeviceLists();
        if (FAILED(hr))
            return hr;
        if (!HasUsedBit(busInfo.adwUsedChannelMask, channel))
        {
            pInstrument->SetName("");
            pInstrument->EmptyDeviceLists();
            continue;
        }
        RWM2EventChannelInfo channelInfo{};
        channelInfo.dwSize = sizeof(channelInfo);
        const RWM2EventTarget target{static_cast<WORD>(eventBus), static_cast<WORD>(channel)};
        if (m_system.CallForOpenDevice(hDevice, [&](const CReWireLibrary& library) {
                return library.RWM2GetEventChannelInfoImp(hDevice, target, &channelInfo);
            }) != RWM2_OK)
            return E_FAIL;
        // The length is bounded by the field, so a name that fills szName without a terminating 0
        // is still read only within it.
        pInstrument->SetName(std::string(channelInfo.szName, strnlen(channelInfo.szName, sizeof(channelInfo.szName))).c_str());
        pInstrument->BindDeviceLists(hDevice, static_cast<BYTE>(eventBus), static_cast<WORD>(channel));
    }
    return S_OK;
}
} // namespace Tethra
