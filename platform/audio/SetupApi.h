#pragma once

// Device-interface enumeration ("setupapi.dll", libsetupapi.so here): the calls the
// kernel-streaming layer binds at run time, by these names, through GetProcAddress. Our own
// declarations.
// The devices are the ALSA PCMs (AlsaPcmList.h): each is one device with one interface per
// category it belongs to: KSCATEGORY_AUDIO for all, KSCATEGORY_RENDER for those that play,
// KSCATEGORY_CAPTURE for those that record. An interface's path opens the PCM's filter with
// CreateFile; its alias in another category of the same device has the same path. The
// interface key (SetupDiOpenDeviceInterfaceRegKey) holds "FriendlyName" and "CLSID", and the
// driver key (SPDRP_DRIVER under HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Control\Class")
// holds "Driver", the ALSA plug-in type; the layer keeps them up to date in the registry.
// Threads: [any] may block (the PCMs are opened to learn what they offer, the registry is
// written); never on the render path.

#include "Win32.h"
#include "WinReg.h"

#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif
#define ERROR_NO_SUCH_DEVICE_INTERFACE 0xE000020BL
#define ERROR_INVALID_HANDLE_STATE 1609L

typedef void* HDEVINFO;
typedef void* HWND_SETUP;  // the parent window, unused

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010

#define SPINT_ACTIVE 0x00000001
#define SPINT_DEFAULT 0x00000002
#define SPINT_REMOVED 0x00000004

#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_HARDWAREID 0x00000001
#define SPDRP_SERVICE 0x00000004
#define SPDRP_DRIVER 0x00000009
#define SPDRP_FRIENDLYNAME 0x0000000C

struct SP_DEVINFO_DATA
{
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
typedef SP_DEVINFO_DATA* PSP_DEVINFO_DATA;

struct SP_DEVICE_INTERFACE_DATA
{
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
typedef SP_DEVICE_INTERFACE_DATA* PSP_DEVICE_INTERFACE_DATA;

// cbSize is the size of the header: 6 (a DWORD and one character, as a 32-bit build packs it)
// or sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W); both are taken.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W
{
    DWORD cbSize;
    WCHAR DevicePath[1];
};
typedef SP_DEVICE_INTERFACE_DETAIL_DATA_W* PSP_DEVICE_INTERFACE_DETAIL_DATA_W;

// The device class of the sound devices (SP_DEVINFO_DATA::ClassGuid).
DEFINE_GUID(GUID_DEVCLASS_MEDIA, 0x4D36E96C, 0xE325, 0x11CE, 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18);

// The functions, as the module exports them, and their pointer types for binding.
extern "C" {
HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, LPCWSTR Enumerator, HWND_SETUP hwndParent, DWORD Flags);
BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, const GUID* InterfaceClassGuid,
                                        DWORD MemberIndex, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                             DWORD DeviceInterfaceDetailDataSize, LPDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData);
BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              LPDWORD PropertyRegDataType, LPBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                              LPDWORD RequiredSize);
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData);
HKEY WINAPI SetupDiOpenDeviceInterfaceRegKey(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             DWORD Reserved, REGSAM samDesired);
BOOL WINAPI SetupDiGetDeviceInterfaceAlias(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                           const GUID* AliasInterfaceClassGuid,
                                           PSP_DEVICE_INTERFACE_DATA AliasDeviceInterfaceData);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
}

typedef decltype(&SetupDiGetClassDevsW) PFN_SetupDiGetClassDevsW;
typedef decltype(&SetupDiEnumDeviceInterfaces) PFN_SetupDiEnumDeviceInterfaces;
typedef decltype(&SetupDiGetDeviceInterfaceDetailW) PFN_SetupDiGetDeviceInterfaceDetailW;
typedef decltype(&SetupDiGetDeviceRegistryPropertyW) PFN_SetupDiGetDeviceRegistryPropertyW;
typedef decltype(&SetupDiEnumDeviceInfo) PFN_SetupDiEnumDeviceInfo;
typedef decltype(&SetupDiOpenDeviceInterfaceRegKey) PFN_SetupDiOpenDeviceInterfaceRegKey;
typedef decltype(&SetupDiGetDeviceInterfaceAlias) PFN_SetupDiGetDeviceInterfaceAlias;
typedef decltype(&SetupDiDestroyDeviceInfoList) PFN_SetupDiDestroyDeviceInfoList;
