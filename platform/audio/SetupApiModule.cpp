// libsetupapi.so: device-interface enumeration over the ALSA PCMs (SetupApi.h).

#include "SetupApi.h"

#include "Ks.h"
#include "KsAlsaDevices.h"
#include "KsVirtualDevices.h"
#include "Com.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Implements the device-information calls over snapshots of the PCM list. SetupDiGetClassDevsW
// builds a set of the devices in one category and registers it; its address is the handle, which
// the other calls check before use and SetupDiDestroyDeviceInfoList ends. The enumeration calls
// fill records whose Reserved field is the device's position plus one, and the detail, property,
// registry and alias calls use that number to find the device again. A record therefore belongs
// with the set it came from. Failures are reported through the last error.
#define SETUPAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
    // One device information set: the PCMs of one interface category, in list order.
    struct SDeviceSet
    {
        GUID category;
        // Filled once when the set is created, so the positions held in records stay valid until
        // it is destroyed, even if the PCM list is refreshed meanwhile.
        std::vector<CAlsaPcm> devices;
    };

    std::mutex g_lock;
    // Lets a handle be checked by its address alone, without reading the memory it points to.
    std::set<SDeviceSet*> g_sets;  // guarded by g_lock; the sets still alive

    bool InCategory(const CAlsaPcm& pcm, const GUID& category)
    {
        if (category == KSCATEGORY_AUDIO)
            return true;
        if (category == KSCATEGORY_RENDER)
            return pcm.render.present;
        if (category == KSCATEGORY_CAPTURE)
            return pcm.capture.present;
        // An unknown category matches nothing, so its set is created but empty.
        return false;
    }

    // Returns FALSE so that a caller can set the error and leave in one statement.
    BOOL Fail(DWORD error)
    {
        SetLastError(error);
        return FALSE;
    }

    // The set behind a handle, or nullptr (ERROR_INVALID_HANDLE).
    SDeviceSet* SetOf(HDEVINFO handle)
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto* set = static_cast<SDeviceSet*>(handle);
        // INVALID_HANDLE_VALUE from a failed SetupDiGetClassDevsW ends here as well, as does a set
        // already destroyed.
        if (g_sets.count(set))
            return set;
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }

    // The device a record names (1-based in Reserved), or nullptr (ERROR_INVALID_PARAMETER).
    const CAlsaPcm* DeviceOf(const SDeviceSet* set, ULONG_PTR reserved)
    {
        // In a set of three devices 1 to 3 are accepted; 0, as in a zeroed record, and 4 are
        // refused.
        if (reserved == 0 || reserved > set->devices.size())
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return &set->devices[reserved - 1];
    }

    std::u16string GuidText(const GUID& guid)
    {
        // The braced text is 38 characters and a terminator, which fits in 40.
        WCHAR text[40];
        StringFromGUID2(guid, text, 40);
        return text;
    }

    // A registry key name made of a text: backslashes become '#'.
    std::u16string KeyNameOf(std::u16string text)
    {
        // A backslash would split the name into nested keys; with '#' the path \\.\AlsaKs\hw:0,0
        // becomes the single key name ##.#AlsaKs#hw:0,0.
        for (char16_t& c : text)
        {
            if (c == u'\\')
                c = u'#';
        }
        return text;
    }

    // The result is relative to the Class key, the form SPDRP_DRIVER answers; the caller that
    // writes the registry puts the full path in front.
    std::u16string DriverKeyOf(const CAlsaPcm& pcm)
    {
        return GuidText(GUID_DEVCLASS_MEDIA) + u"\\" + KeyNameOf(u"ALSA " + Utf16FromUtf8(pcm.name));
    }

    // The category is part of the path, so one PCM has a separate key for each category it is
    // opened through.
    std::u16string InterfaceKeyOf(const GUID& category, const CAlsaPcm& pcm)
    {
        return u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + GuidText(category) + u"\\" +
               KeyNameOf(KsAlsaInterfacePath(pcm.name)) + u"\\Device Parameters";
    }

    // Writes a text value under HKEY_LOCAL_MACHINE when it is not there already.
    bool KeepValue(const std::u16string& keyPath, const char16_t* name, const std::u16string& value)
    {
        HKEY key = nullptr;
        // Creates the key, parents included, or opens it if it exists.
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return false;
        // The size is in bytes and includes the terminator: "jack" takes (4 + 1) * 2 = 10.
        const DWORD cbValue = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
        std::vector<BYTE> current(cbValue + 2);
        DWORD type = 0;
        DWORD cbCurrent = static_cast<DWORD>(current.size());
        // A stored value too long for the buffer makes the query fail, which counts as different
        // and leads to a rewrite; an equal value is left untouched.
        const bool same = RegQueryValueEx(key, name, nullptr, &type, current.data(), &cbCurrent) == ERROR_SUCCESS &&
                          type == REG_SZ && cbCurrent == cbValue && std::memcmp(current.data(), value.c_str(), cbValue) == 0;
        bool ok = same || RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), cbValue) ==
                              ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }

    // Hands out a property: bytes into the buffer, or the size needed.
    BOOL Answer(DWORD type, const void* data, DWORD cbData, LPDWORD lpType, LPBYTE lpBuffer, DWORD cbBuffer, LPDWORD lpRequired)
    {
        // Type and size are handed out before the buffer is checked, so a first call without a
        // buffer fails with ERROR_INSUFFICIENT_BUFFER but still learns how much to allocate.
        if (lpType)
            *lpType = type;
        if (lpRequired)
            *lpRequired = cbData;
        if (!lpBuffer || cbBuffer < cbData)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(lpBuffer, data, cbData);
        return TRUE;
    }

    BOOL AnswerText(const std::u16string& text, bool multi, LPDWORD lpType, LPBYTE lpBuffer, DWORD cbBuffer, LPDWORD lpRequired)
    {
        std::u16string value = text;
        value.push_back(u'\0');
        // A REG_MULTI_SZ list ends with an empty string, hence the second zero: "abc" takes 8
        // bytes as REG_SZ and 10 as a list.
        if (multi)
            value.push_back(u'\0');
        return Answer(multi ? REG_MULTI_SZ : REG_SZ, value.data(), static_cast<DWORD>(value.size() * sizeof(char16_t)), lpType,
                      lpBuffer, cbBuffer, lpRequired);
    }
}

SETUPAPI_EXPORT HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, LPCWSTR, HWND_SETUP, DWORD Flags)
{
    // Only interface sets are supported, and the category may be left out only with
    // DIGCF_ALLCLASSES.
    if (!(Flags & DIGCF_DEVICEINTERFACE) || (!ClassGuid && !(Flags & DIGCF_ALLCLASSES)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (KsVirtualCardEnumerationFails())
    {
        SetLastError(ERROR_GEN_FAILURE);
        // Failure is INVALID_HANDLE_VALUE, not null, so callers must compare against that.
        return INVALID_HANDLE_VALUE;
    }
    // Without a category the set takes KSCATEGORY_AUDIO, which every device belongs to, and must
    // then be enumerated under that GUID.
    auto* set = new SDeviceSet{ClassGuid ? *ClassGuid : KSCATEGORY_AUDIO, {}};
    // The refresh returns a copy of the kept list, so moving records out of it leaves the list
    // CreateFile searches intact.
    for (CAlsaPcm& pcm : KsAlsaRefreshDevices())
    {
        if (InCategory(pcm, set->category))
            set->devices.push_back(std::move(pcm));
    }
    // The set is filled before it is registered, so no other call can reach it half built and the
    // lock is held only for the insertion.
    std::lock_guard<std::mutex> guard(g_lock);
    g_sets.insert(set);
    SetLastError(ERROR_SUCCESS);
    return set;
}

SETUPAPI_EXPORT BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto* set = static_cast<SDeviceSet*>(DeviceInfoSet);
    // The erase decides who deletes: a second destroy of the same handle finds nothing and fails
    // instead of freeing the set twice.
    if (!g_sets.erase(set))
        return Fail(ERROR_INVALID_HANDLE);
    delete set;
    return TRUE;
}

SETUPAPI_EXPORT BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA, const GUID* InterfaceClassGuid,
                                                        DWORD MemberIndex, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData)
{
    SDeviceSet* set = SetOf(DeviceInfoSet);
    if (!set)
        return FALSE;
    if (!InterfaceClassGuid || !DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    // A category other than the set's own ends the enumeration at once, just like an index past
    // the last device, so a caller's loop stops on ERROR_NO_MORE_ITEMS in both cases.
    if (*InterfaceClassGuid != set->category || MemberIndex >= set->devices.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    DeviceInterfaceData->InterfaceClassGuid = *InterfaceClassGuid;
    DeviceInterfaceData->Flags = SPINT_ACTIVE;
    // MemberIndex starts at 0 and Reserved at 1, which keeps 0 free to mean a record that was
    // never filled.
    DeviceInterfaceData->Reserved = MemberIndex + 1;
    return TRUE;
}

SETUPAPI_EXPORT BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData)
{
    SDeviceSet* set = SetOf(DeviceInfoSet);
    if (!set)
        return FALSE;
    if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    if (MemberIndex >= set->devices.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    DeviceInfoData->ClassGuid = GUID_DEVCLASS_MEDIA;
    DeviceInfoData->DevInst = MemberIndex + 1;
    // DeviceOf is given Reserved when the record comes back; DevInst carries the same number but
    // is not read here.
    DeviceInfoData->Reserved = MemberIndex + 1;
    return TRUE;
}

SETUPAPI_EXPORT BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W Detail, DWORD DetailSize,
                                                             LPDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData)
{
    SDeviceSet* set = SetOf(DeviceInfoSet);
    if (!set || !DeviceInterfaceData)
        return set ? Fail(ERROR_INVALID_PARAMETER) : FALSE;
    const CAlsaPcm* pcm = DeviceOf(set, DeviceInterfaceData->Reserved);
    if (!pcm)
        return FALSE;
    const std::u16string path = KsAlsaInterfacePath(pcm->name);
    // Counted from the offset of DevicePath, not from the struct's size, which already holds one
    // character and padding. For \\.\AlsaKs\hw:0,0, 17 characters, this is 4 + 18 * 2 = 40 bytes.
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(WCHAR));
    if (RequiredSize)
        *RequiredSize = needed;
    // The device record is filled before the buffer check, so a call that only asks for the size
    // gets it too.
    if (DeviceInfoData)
    {
        if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
            return Fail(ERROR_INVALID_USER_BUFFER);
        DeviceInfoData->ClassGuid = GUID_DEVCLASS_MEDIA;
        DeviceInfoData->DevInst = static_cast<DWORD>(DeviceInterfaceData->Reserved);
        DeviceInfoData->Reserved = DeviceInterfaceData->Reserved;
    }
    if (!Detail || DetailSize < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Checked after the size, because a sizing call may pass no detail buffer to look into.
    if (Detail->cbSize != 6 && Detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return Fail(ERROR_INVALID_USER_BUFFER);
    std::memcpy(Detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

SETUPAPI_EXPORT BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                                              LPDWORD PropertyRegDataType, LPBYTE PropertyBuffer,
                                                              DWORD PropertyBufferSize, LPDWORD RequiredSize)
{
    SDeviceSet* set = SetOf(DeviceInfoSet);
    if (!set)
        return FALSE;
    if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    // The record may come from SetupDiEnumDeviceInfo or from the detail call, as both store the
    // same position in Reserved.
    const CAlsaPcm* pcm = DeviceOf(set, DeviceInfoData->Reserved);
    if (!pcm)
        return FALSE;
    auto answer = [&](const std::u16string& text, bool multi) {
        return AnswerText(text, multi, PropertyRegDataType, PropertyBuffer, PropertyBufferSize, RequiredSize);
    };
    switch (Property)
    {
    case SPDRP_DEVICEDESC:
        return answer(Utf16FromUtf8(pcm->description), false);
    case SPDRP_FRIENDLYNAME:
        return answer(pcm->friendlyName, false);
    case SPDRP_HARDWAREID:
        // A hardware id is a list by type, so even a single id is answered as REG_MULTI_SZ.
        return answer(Utf16FromUtf8(pcm->hardwareId), true);
    case SPDRP_SERVICE:
        return answer(u"alsa", false);
    case SPDRP_DRIVER: {
        const std::u16string driverKey = DriverKeyOf(*pcm);
        // The "Driver" value is written when the key name is asked for, so that a caller can then
        // open the Class key and read it.
        KeepValue(u"SYSTEM\\CurrentControlSet\\Control\\Class\\" + driverKey, u"Driver", Utf16FromUtf8(pcm->typeName));
        return answer(driverKey, false);
    }
    default:
        return Fail(ERROR_INVALID_DATA);
    }
}

SETUPAPI_EXPORT HKEY WINAPI SetupDiOpenDeviceInterfaceRegKey(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                                             DWORD, REGSAM samDesired)
{
    // As with device sets, failure is INVALID_HANDLE_VALUE cast to a key, not null.
    auto failed = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    SDeviceSet* set = SetOf(DeviceInfoSet);
    if (!set || !DeviceInterfaceData)
        return failed;
    const CAlsaPcm* pcm = DeviceOf(set, DeviceInterfaceData->Reserved);
    if (!pcm)
        return failed;
    const std::u16string keyPath = InterfaceKeyOf(DeviceInterfaceData->InterfaceClassGuid, *pcm);
    // Both values are put in place before the key is opened with the caller's own access rights,
    // so a caller with read access only finds them there.
    if (!KeepValue(keyPath, u"FriendlyName", pcm->friendlyName) || !KeepValue(keyPath, u"CLSID", GuidText(GUID_NULL)))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return failed;
    }
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, samDesired, &key);
    if (status != ERROR_SUCCESS)
    {
        // Registry functions return their error instead of setting the last error, so it is copied
        // over for the caller.
        SetLastError(static_cast<DWORD>(status));
        return failed;
    }
    return key;
}

SETUPAPI_EXPORT BOOL WINAPI SetupDiGetDeviceInterfaceAlias(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                                           const GUID* AliasInterfaceClassGuid,
                                                           PSP_DEVICE_INTERFACE_DATA AliasDeviceInterfaceData)
{
    SDeviceSet* set = SetOf(DeviceInfoSet);
    if (!set)
        return FALSE;
    if (!DeviceInterfaceData || !AliasInterfaceClassGuid || !AliasDeviceInterfaceData ||
        AliasDeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    const CAlsaPcm* pcm = DeviceOf(set, DeviceInterfaceData->Reserved);
    if (!pcm)
        return FALSE;
    // A playback-only PCM has no alias in KSCATEGORY_CAPTURE, for example.
    if (!InCategory(*pcm, *AliasInterfaceClassGuid))
        return Fail(ERROR_NO_SUCH_DEVICE_INTERFACE);
    AliasDeviceInterfaceData->InterfaceClassGuid = *AliasInterfaceClassGuid;
    AliasDeviceInterfaceData->Flags = SPINT_ACTIVE;
    // Only the category changes. The position still refers to this set, so the alias works with
    // the detail and registry-key calls on the same handle, although enumerating the set under
    // that category would find nothing.
    AliasDeviceInterfaceData->Reserved = DeviceInterfaceData->Reserved;
    return TRUE;
}
