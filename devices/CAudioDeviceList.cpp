#include "CAudioDeviceList.h"

void CAudioDeviceList::AddDevice(const GUID* pId, LPCWSTR pszName, unsigned uCaps, LPCWSTR pszDriverText,
                                 const DeviceProfile* pProfile)
{
    AudioDeviceRecord record;
    if (pId)
        record.id = *pId;
    record.name = pszName ? pszName : u"";
    record.driverText = pszDriverText ? pszDriverText : u"";
    record.caps = uCaps;
    record.driverModel = m_driverModel;
    if (pProfile)
    {
        record.hasProfile = TRUE;
        record.profile = *pProfile;
    }
    m_records.push_back(record);
}
