#pragma once

#include "CString.h"
#include "DeviceProfile.h"
#include "Guid.h"
#include "Win32.h"

#include <vector>

// The audio options list a card's selectable devices (one per stereo pair for WDM and ASIO, one
// per endpoint for DirectSound) as drivers: a named group of consecutive outputs and
// consecutive inputs of one card, shown as "%s (%d in, %d out)". WDM and ASIO group entries on
// equal driver texts (the hardware id, the ASIO driver name); DirectSound on similar ones (the
// driver modules), compared word by word and number by number. A driver of an output and an
// input is named by the words their names share, or by the output's name when they share none.

// One selectable device as enumeration reported it (IEnumAudioDeviceCallback::AddDevice).
struct AudioDeviceRecord
{
    GUID id = {};
    CString name;
    CString driverText;
    unsigned caps = 0;
    int driverModel = 0;
    BOOL hasProfile = FALSE;
    DeviceProfile profile = {};
};

// The record of one IEnumAudioDeviceCallback::AddDevice call (null texts empty, a null id zero,
// no profile without one) for a device of the driver model.
AudioDeviceRecord MakeAudioDeviceRecord(int driverModel, const GUID* pId, LPCWSTR pszName, unsigned uCaps,
                                        LPCWSTR pszDriverText, const DeviceProfile* pProfile);

// One driver of the list: its display text and copies of the records it covers.
struct AudioDriverEntry
{
    CString text;
    std::vector<AudioDeviceRecord> outputs;
    std::vector<AudioDeviceRecord> inputs;
};

// At most this many drivers are listed; further groups are left out.
constexpr int kMaxAudioDrivers = 129;

// [ui] never blocks. Groups the outputs and the inputs of the driver model (0 WDM, 1 DirectSound, 2 ASIO) into
// drivers, replacing the result's contents. A text of more than 63 words and numbers is
// compared on its first 63. S_OK.
HRESULT BuildDriverChannelNames(int driverModel, const std::vector<AudioDeviceRecord>& outputs,
                                const std::vector<AudioDeviceRecord>& inputs, std::vector<AudioDriverEntry>& result);
