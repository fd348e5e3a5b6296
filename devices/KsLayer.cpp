/*
 * Loads the Windows setup and kernel-streaming libraries at run time, lists the audio filters for
 * playback and capture, and sends synchronous device requests. The state sits in one SLayer.
 * KsInitialize has to succeed first: it binds the entry points and builds the event pool from
 * which KsSyncIoctl borrows. KsEnumerateAudioDevices then fills two lists and keeps them for later
 * calls. KsShutdown frees the lists, the libraries and the pool, after which KsInitialize can
 * start the layer again.
 */
#include "KsLayer.h"

#include "CPCMAudioFilter.h"
#include "WinReg.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
    // This also caps how many KsSyncIoctl calls can run at once, since each holds one event for
    // its whole duration.
    constexpr int kPoolSize = 16;

    // An event of the pool on its free list.
    struct SPoolEvent
    {
        HANDLE event;
        // Meaningful while the entry is on the free list; a taken entry keeps a stale link until
        // it is returned.
        SPoolEvent* pNext;
    };

    // The layer (one per program): guarded by the engine's threads calling it in turn, except
    // the pool, which has its own critical section.
    struct SLayer
    {
        // Set once every entry point is bound and the pool exists; enumeration refuses to run
        // without it.
        BOOL bStarted = FALSE;
        // Both module handles survive a failed KsInitialize, so a retry reuses them instead of
        // loading the libraries again.
        HMODULE hSetupApi = nullptr;
        HMODULE hKsUser = nullptr;
        PFN_SetupDiGetClassDevsW getClassDevs = nullptr;
        PFN_SetupDiGetDeviceInterfaceDetailW getInterfaceDetail = nullptr;
        PFN_SetupDiGetDeviceRegistryPropertyW getRegistryProperty = nullptr;
        PFN_SetupDiEnumDeviceInterfaces enumInterfaces = nullptr;
        PFN_SetupDiEnumDeviceInfo enumDeviceInfo = nullptr;
        PFN_SetupDiOpenDeviceInterfaceRegKey openInterfaceKey = nullptr;
        PFN_SetupDiGetDeviceInterfaceAlias getInterfaceAlias = nullptr;
        PFN_SetupDiDestroyDeviceInfoList destroyInfoList = nullptr;
        PFN_KSCREATEPIN createPin = nullptr;

        BOOL bPoolCreated = FALSE;
        CRITICAL_SECTION poolLock;
        SPoolEvent poolEvents[kPoolSize] = {};
        SPoolEvent* pFree = nullptr;  // guarded by poolLock

        // Both lists are owned here and lent to callers, who must not delete them or use them
        // after KsShutdown.
        CKsFilterList* pRender = nullptr;
        CKsFilterList* pCapture = nullptr;
    };

    SLayer& Layer()
    {
        static SLayer* layer = new SLayer;  // never destroyed: the layer lives for the run
        return *layer;
    }

    // A missing export leaves the pointer null and gives false, which stops the chain of bindings
    // in KsInitialize.
    template <typename TFunction>
    bool Bind(TFunction& function, HMODULE module, const char* name)
    {
        function = reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        return function != nullptr;
    }

    // Windows versions without WDM audio: 9x before 98 SE's build 2222, NT before 2000.
    bool HasWdmAudio()
    {
        OSVERSIONINFOW version{};
        version.dwOSVersionInfoSize = sizeof(version);
        if (!GetVersionEx(&version))
            return false;
        if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        {
            // Windows 95 reports 4.0 and is refused here.
            if (version.dwMajorVersion < 4 || version.dwMinorVersion == 0)
                return false;
            // On 9x the high word of the build number repeats the version, so only the low word is
            // compared. Windows 98 (4.10, build 1998) fails, 98 SE (build 2222) passes, and Me
            // (4.90) skips this test and passes.
            if (version.dwMajorVersion == 4 && version.dwMinorVersion == 10 && (version.dwBuildNumber & 0xFFFF) < 2222)
                return false;
            return true;
        }
        // NT 4 reports major version 4 and fails; Windows 2000 reports 5 and passes.
        return version.dwMajorVersion >= 5;
    }

    bool CreatePool(SLayer& layer)
    {
        InitializeCriticalSection(&layer.poolLock);
        layer.pFree = nullptr;
        for (int i = 0; i < kPoolSize; ++i)
        {
            // Auto-reset and initially unsignaled: the wait in KsSyncIoctl clears the event, so
            // the next borrower does not see an old completion.
            layer.poolEvents[i].event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
            if (!layer.poolEvents[i].event)
                return false;
            // Entries are pushed at the head, so entry 15 ends up first on the list and is handed
            // out first.
            layer.poolEvents[i].pNext = layer.pFree;
            layer.pFree = &layer.poolEvents[i];
        }
        layer.bPoolCreated = TRUE;
        return true;
    }

    // No thread may still hold a pool event or be inside poolLock here, as the handles are closed
    // and the lock is deleted.
    void DestroyPool(SLayer& layer)
    {
        if (!layer.bPoolCreated)
            return;
        for (SPoolEvent& entry : layer.poolEvents)
        {
            if (entry.event)
                CloseHandle(entry.event);
            entry = SPoolEvent{};
        }
        layer.pFree = nullptr;
        DeleteCriticalSection(&layer.poolLock);
        layer.bPoolCreated = FALSE;
    }

    // A registry text of a key (empty when absent).
    std::u16string RegistryText(HKEY key, LPCWSTR name)
    {
        WCHAR text[KS_TECHNOLOGY_TEXT] = {};
        DWORD type = 0;
        // One character is held back so that the zeroed buffer still ends the text when the stored
        // value has no terminator. A longer value makes the query fail and reads as empty, as does
        // a type other than REG_SZ.
        DWORD cb = sizeof(text) - sizeof(WCHAR);
        if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &cb) != ERROR_SUCCESS || type != REG_SZ)
            return std::u16string();
        return text;
    }

    // A device's registry property as text (the first string of a list; empty when absent).
    std::u16string DeviceText(SLayer& layer, HDEVINFO set, SP_DEVINFO_DATA* info, DWORD property)
    {
        WCHAR text[KS_TECHNOLOGY_TEXT] = {};
        DWORD type = 0;
        if (!layer.getRegistryProperty(set, info, property, &type, reinterpret_cast<BYTE*>(text), sizeof(text) - sizeof(WCHAR), nullptr))
            return std::u16string();
        return text;
    }

    // The search is case-sensitive.
    bool Contains(const std::u16string& text, const char16_t* part)
    {
        return text.find(part) != std::u16string::npos;
    }

    // The filters present in both categories, of the asked kind; E_OUTOFMEMORY when the
    // enumeration fails.
    HRESULT EnumerateFilters(SLayer& layer, const GUID& c0, const GUID& c1, int kind, CKsFilterList* list)
    {
        HDEVINFO set = layer.getClassDevs(&c0, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (!set || set == INVALID_HANDLE_VALUE)
            return E_OUTOFMEMORY;
        for (DWORD index = 0;; ++index)
        {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof(data);
            // The first failure ends the scan, whether the interfaces ran out or something else
            // went wrong.
            if (!layer.enumInterfaces(set, nullptr, &c0, index, &data))
                break;
            // The detail: a zeroed buffer of 526 bytes, its header 6 bytes as the record's
            // 32-bit form gives it.
            alignas(8) BYTE detailBuffer[526] = {};
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBuffer);
            detail->cbSize = 6;
            SP_DEVINFO_DATA info{};
            info.cbSize = sizeof(info);
            // DevicePath begins after the 4-byte cbSize, which leaves 522 bytes, or 261 characters
            // with the terminator. A longer path fails the call and the interface is skipped.
            if (!layer.getInterfaceDetail(set, &data, detail, sizeof(detailBuffer), nullptr, &info))
                continue;
            const std::u16string path = detail->DevicePath;

            std::u16string friendlyName;
            std::u16string classId;
            HKEY key = layer.openInterfaceKey(set, &data, 0, KEY_READ);
            // The setup API reports failure as INVALID_HANDLE_VALUE, not null. Without a key both
            // texts stay empty and the device is still considered.
            if (key && key != reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE))
            {
                friendlyName = RegistryText(key, u"FriendlyName");
                classId = RegistryText(key, u"CLSID");
                RegCloseKey(key);
            }
            const std::u16string service = DeviceText(layer, set, &info, SPDRP_SERVICE);
            const std::u16string driverKey = DeviceText(layer, set, &info, SPDRP_DRIVER);
            const std::u16string description = DeviceText(layer, set, &info, SPDRP_DEVICEDESC);
            const std::u16string hardwareId = DeviceText(layer, set, &info, SPDRP_HARDWAREID);

            // The driver file: the Windows folder's drivers + the driver key's "Driver".
            std::u16string driverPath;
            OSVERSIONINFOW version{};
            version.dwOSVersionInfoSize = sizeof(version);
            GetVersionEx(&version);
            // The class keys live under Services on 9x and under Control on NT, so the wrong root
            // would leave driverPath empty.
            const bool nineX = version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && version.dwMinorVersion > 0;
            const std::u16string classRoot = nineX ? u"SYSTEM\\CurrentControlSet\\Services\\Class\\" : u"SYSTEM\\CurrentControlSet\\Control\\Class\\";
            HKEY driver = nullptr;
            if (!driverKey.empty() && RegOpenKeyEx(HKEY_LOCAL_MACHINE, (classRoot + driverKey).c_str(), 0, KEY_READ, &driver) == ERROR_SUCCESS)
            {
                WCHAR windows[KS_TECHNOLOGY_TEXT] = {};
                GetWindowsDirectory(windows, KS_TECHNOLOGY_TEXT);
                driverPath = std::u16string(windows) + u"\\system32\\drivers\\" + RegistryText(driver, u"Driver");
                RegCloseKey(driver);
            }

            // Registered in the second category too, and not removed.
            SP_DEVICE_INTERFACE_DATA alias{};
            alias.cbSize = sizeof(alias);
            // For playback c1 is KSCATEGORY_RENDER, so a capture-only device has no alias there
            // and drops out. Zero flags mean the alias is not active.
            if (!layer.getInterfaceAlias(set, &data, &c1, &alias) || alias.Flags == 0 || (alias.Flags & SPINT_REMOVED))
                continue;
            // Both substrings must occur in the name; one alone does not exclude the device.
            if (kind == CKsFilter::kPcmAudio && Contains(friendlyName, u"ATI ") && Contains(friendlyName, u"Rage"))
                continue;

            // The unique_ptr deletes a filter that is rejected below. Deletion goes through
            // CKsFilter, so that class needs a virtual destructor.
            std::unique_ptr<CKsFilter> filter;
            if (kind == CKsFilter::kPcmAudio)
                filter = std::make_unique<CPCMAudioFilter>(path.c_str(), friendlyName.c_str(), classId.c_str(), service.c_str(),
                                                           driverPath.c_str(), description.c_str(), hardwareId.c_str());
            else
                filter = std::make_unique<CKsFilter>(path.c_str(), friendlyName.c_str(), classId.c_str(), service.c_str(),
                                                     driverPath.c_str(), description.c_str(), hardwareId.c_str(), kind);
            if (!filter->Instantiate() || !filter->EnumeratePins())
                continue;
            // Ownership passes to the list, and DestroyList deletes the filter later.
            list->push_back(filter.release());
        }
        layer.destroyInfoList(set);
        // Finding no filter still counts as success, so the caller has to test for an empty list.
        return S_OK;
    }

    // Takes the pointer by reference to null the cached field, which makes the next enumeration
    // scan again.
    void DestroyList(CKsFilterList*& list)
    {
        if (!list)
            return;
        for (CKsFilter* filter : *list)
            delete filter;
        delete list;
        list = nullptr;
    }
}

// Calling this again after success costs nothing, and after a failure it tries every binding anew.
BOOL KsInitialize()
{
    SLayer& layer = Layer();
    if (layer.bStarted)
        return TRUE;
    if (!HasWdmAudio())
        return FALSE;
    if (!layer.hSetupApi)
        layer.hSetupApi = LoadLibrary(u"setupapi.dll");
    if (!layer.hKsUser)
        layer.hKsUser = LoadLibrary(u"ksuser.dll");
    bool bound = layer.hSetupApi && layer.hKsUser;
    bound = bound && Bind(layer.getClassDevs, layer.hSetupApi, "SetupDiGetClassDevsW");
    bound = bound && Bind(layer.getInterfaceDetail, layer.hSetupApi, "SetupDiGetDeviceInterfaceDetailW");
    bound = bound && Bind(layer.getRegistryProperty, layer.hSetupApi, "SetupDiGetDeviceRegistryPropertyW");
    bound = bound && Bind(layer.enumInterfaces, layer.hSetupApi, "SetupDiEnumDeviceInterfaces");
    bound = bound && Bind(layer.enumDeviceInfo, layer.hSetupApi, "SetupDiEnumDeviceInfo");
    bound = bound && Bind(layer.openInterfaceKey, layer.hSetupApi, "SetupDiOpenDeviceInterfaceRegKey");
    bound = bound && Bind(layer.getInterfaceAlias, layer.hSetupApi, "SetupDiGetDeviceInterfaceAlias");
    bound = bound && Bind(layer.destroyInfoList, layer.hSetupApi, "SetupDiDestroyDeviceInfoList");
    bound = bound && Bind(layer.createPin, layer.hKsUser, "KsCreatePin");
    if (bound && !layer.bPoolCreated && !CreatePool(layer))
    {
        DestroyPool(layer);
        bound = false;
    }
    layer.bStarted = bound && layer.bPoolCreated;
    return layer.bStarted;
}

// Needs at least one filter in both directions: with playback devices but no capture device the
// result is E_FAIL, though the playback list stays cached. The out pointers may be null and are
// written on success alone. An empty list is dropped, so a device plugged in later can be found by
// the next call.
HRESULT KsEnumerateAudioDevices(CKsFilterList** ppRender, CKsFilterList** ppCapture)
{
    SLayer& layer = Layer();
    if (!layer.bStarted)
        return E_UNEXPECTED;
    if (!layer.pRender)
    {
        layer.pRender = new CKsFilterList;
        if (FAILED(EnumerateFilters(layer, KSCATEGORY_AUDIO, KSCATEGORY_RENDER, CKsFilter::kPcmAudio, layer.pRender)))
        {
            DestroyList(layer.pRender);
            return E_OUTOFMEMORY;
        }
    }
    if (layer.pRender->empty())
    {
        DestroyList(layer.pRender);
        return E_FAIL;
    }
    if (!layer.pCapture)
    {
        layer.pCapture = new CKsFilterList;
        if (FAILED(EnumerateFilters(layer, KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE, CKsFilter::kPcmAudio, layer.pCapture)))
        {
            DestroyList(layer.pCapture);
            return E_OUTOFMEMORY;
        }
    }
    if (layer.pCapture->empty())
    {
        DestroyList(layer.pCapture);
        return E_FAIL;
    }
    if (ppRender)
        *ppRender = layer.pRender;
    if (ppCapture)
        *ppCapture = layer.pCapture;
    return S_OK;
}

void KsShutdown()
{
    SLayer& layer = Layer();
    DestroyList(layer.pRender);
    DestroyList(layer.pCapture);
    if (layer.hSetupApi)
        FreeLibrary(layer.hSetupApi);
    if (layer.hKsUser)
        FreeLibrary(layer.hKsUser);
    layer.hSetupApi = nullptr;
    layer.hKsUser = nullptr;
    // KsGetCreatePin does not check bStarted, so this pointer must not outlive its library. The
    // other entry points keep old values, but enumeration stays blocked until KsInitialize has
    // bound them again.
    layer.createPin = nullptr;
    DestroyPool(layer);
    layer.bStarted = FALSE;
}

// Null until KsInitialize binds it and again after KsShutdown; a copy kept by a caller is invalid
// once the library is unloaded.
PFN_KSCREATEPIN KsGetCreatePin()
{
    return Layer().createPin;
}

// Does not wait for an event to come free: an empty pool gives null at once.
HANDLE KsTakePoolEvent()
{
    SLayer& layer = Layer();
    if (!layer.bPoolCreated)
        return nullptr;
    EnterCriticalSection(&layer.poolLock);
    SPoolEvent* entry = layer.pFree;
    if (entry)
        layer.pFree = entry->pNext;
    LeaveCriticalSection(&layer.poolLock);
    return entry ? entry->event : nullptr;
}

// A handle that is not from the pool is ignored. Return an event exactly once: a second return
// while it heads the list would link the entry to itself, and the same event would then go to
// several requests.
void KsReturnPoolEvent(HANDLE event)
{
    SLayer& layer = Layer();
    if (!event || !layer.bPoolCreated)
        return;
    EnterCriticalSection(&layer.poolLock);
    for (SPoolEvent& entry : layer.poolEvents)
    {
        if (entry.event == event)
        {
            entry.pNext = layer.pFree;
            layer.pFree = &entry;
            break;
        }
    }
    LeaveCriticalSection(&layer.poolLock);
}

BOOL KsSyncIoctl(HANDLE handle, DWORD code, LPVOID in, ULONG inSize, LPVOID out, ULONG outSize, ULONG* bytesReturned)
{
    // Cleared first so that the early exits below report zero bytes.
    if (bytesReturned)
        *bytesReturned = 0;
    if (!CKsIrpTarget::IsValidHandle(handle))
        return FALSE;
    HANDLE event = KsTakePoolEvent();
    if (!event)
        return FALSE;  // sixteen requests are in flight: this one fails at once
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD returned = 0;
    BOOL result = DeviceIoControl(handle, code, in, inSize, out, outSize, &returned, &overlapped);
    if (!result)
    {
        const DWORD error = GetLastError();
        // The wait has no timeout because the driver uses overlapped and the caller's buffers
        // until the request completes. For a size query, an outSize of 0 with 24 bytes needed
        // gives TRUE and a count of 24; the same error with an outSize of 8 is a failure with a
        // count of 0.
        if (error == ERROR_IO_PENDING)
            result = WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0;
        else if (code == IOCTL_KS_PROPERTY && outSize == 0 && (error == ERROR_INSUFFICIENT_BUFFER || error == ERROR_MORE_DATA))
            result = TRUE;  // a size query: the byte count holds the size needed
        else
            returned = 0;
    }
    // The event goes back after the wait, so another thread cannot borrow it while this request
    // may still signal it.
    KsReturnPoolEvent(event);
    if (bytesReturned)
        *bytesReturned = returned;
    return result;
}
