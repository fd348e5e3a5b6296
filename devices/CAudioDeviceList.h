#pragma once

#include "AudioDriverGroups.h"
#include "IAudioDevice.h"

// CAudioDeviceList: collects what a device's EnumDevices reports, one record per call, tagged
// with the driver model, for BuildDriverChannelNames.
// Ownership: the caller's. Threads: [ui], the thread that enumerates.
class CAudioDeviceList : public IEnumAudioDeviceCallback
{
public:
    explicit CAudioDeviceList(int driverModel) : m_driverModel(driverModel) {}
    virtual ~CAudioDeviceList() = default;

    void AddDevice(const GUID* pId, LPCWSTR pszName, unsigned uCaps, LPCWSTR pszDriverText,
                   const DeviceProfile* pProfile) override;

    const std::vector<AudioDeviceRecord>& Records() const { return m_records; }

private:
    int m_driverModel;
    std::vector<AudioDeviceRecord> m_records;
};
