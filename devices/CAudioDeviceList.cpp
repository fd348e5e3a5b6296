/*
 * Turns each reported device into a record stamped with the list's driver model, in arrival order.
 */
#include "CAudioDeviceList.h"

void CAudioDeviceList::AddDevice(const GUID* pId, LPCWSTR pszName, unsigned uCaps, LPCWSTR pszDriverText,
                                 const DeviceProfile* pProfile)
{
    m_records.push_back(MakeAudioDeviceRecord(m_driverModel, pId, pszName, uCaps, pszDriverText, pProfile));
}
