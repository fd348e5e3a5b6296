// The host layer of ASIO (Asio.h, AsioDrivers.h): the driver list, the loaded driver, and the
// ASIO* calls that reach it.

#include "AsioDrivers.h"

#include "CAsioVirtualDriver.h"

#include "WinReg.h"

#include <atomic>
#include <cstring>
#include <strings.h>
#include <mutex>

namespace
{
    constexpr char16_t kAsioKey[] = u"software\\asio";

    std::mutex g_lock;                         // guards loading and removing
    // Written only under g_lock; atomic so that ASIOOutputReady can read it without the lock.
    std::atomic<IASIO*> g_driver{nullptr};     // the loaded driver (one reference held)

    // The loaded driver's name; guarded by g_lock.
    std::string& DriverName()
    {
        static std::string* name = new std::string;  // never destroyed: drivers may outlive statics
        return *name;
    }

    // Converts in two passes: the first asks for the length, the second fills the buffer. The -1
    // counts the terminator in, so "JACK" measures 5 and the final resize leaves 4 characters. If
    // measuring fails, the one-character buffer shrinks to an empty string.
    std::string Narrow(const std::u16string& text)
    {
        const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string narrow(static_cast<size_t>(length > 0 ? length : 1), '\0');
        if (length > 0)
            WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), length, nullptr, nullptr);
        narrow.resize(narrow.size() - 1);
        return narrow;
    }

    // The reverse of Narrow, with the same terminator handling. LoadDriver takes an empty result
    // as an unknown name.
    std::u16string Wide(const char* text)
    {
        const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        std::u16string wide(static_cast<size_t>(length > 0 ? length : 1), u'\0');
        if (length > 0)
            MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
        wide.resize(wide.size() - 1);
        return wide;
    }

    // The class id a driver's key holds.
    HRESULT ClassOf(const std::u16string& keyName, CLSID* clsid)
    {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, (std::u16string(kAsioKey) + u"\\" + keyName).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return REGDB_E_CLASSNOTREG;
        WCHAR text[64] = {};
        DWORD type = 0;
        // Offers one character less than the buffer holds, so a value stored without a terminator
        // still ends in the zero the buffer started with. A class id in braces takes 38 characters
        // and fits in the 63 offered.
        DWORD cb = sizeof(text) - sizeof(WCHAR);
        const LSTATUS status = RegQueryValueEx(key, u"CLSID", nullptr, &type, reinterpret_cast<BYTE*>(text), &cb);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_SZ)
            return REGDB_E_CLASSNOTREG;
        return SUCCEEDED(CLSIDFromString(text, clsid)) ? S_OK : REGDB_E_CLASSNOTREG;
    }

    // The loaded driver with one more reference, or nullptr.
    IASIO* Driver()
    {
        // The load and the AddRef share the lock, so RemoveCurrentDriver cannot drop the host's
        // reference between them and leave a dead pointer.
        std::lock_guard<std::mutex> guard(g_lock);
        IASIO* driver = g_driver.load();
        if (driver)
            driver->AddRef();
        return driver;
    }

    // Runs one call on the loaded driver. The extra reference keeps the driver alive if another
    // thread removes it meanwhile, in which case the last Release may happen here. g_lock is not
    // held during the call, so a call that blocks does not hold up loading or removing.
    template <typename TCall>
    ASIOError OnDriver(TCall call)
    {
        IASIO* driver = Driver();
        if (!driver)
            return ASE_NotPresent;
        const ASIOError result = call(driver);
        driver->Release();
        return result;
    }
}

std::vector<std::string> CAsioDriverList::GetDriverNames()
{
    std::vector<std::string> names;
    if (CAsioVirtualDriver::GetDriverNames(&names))
        return names;  // the virtual card is the machine's ASIO hardware while it is installed
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAsioKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i)
    {
        WCHAR name[256];
        // Set again on each pass, because the call overwrites it with the length of the name it
        // returned.
        DWORD cch = 256;
        if (RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(Narrow(name));
    }
    RegCloseKey(key);
    return names;
}

// Holds g_lock throughout, so two threads cannot both find the slot empty and load. With the
// virtual card installed, only that card is asked and the registry is not searched. A failure on
// either path leaves g_driver and the stored name as they were.
HRESULT CAsioDriverList::LoadDriver(const char* name)
{
    if (!name)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_driver.load())
        return E_UNEXPECTED;
    std::vector<std::string> virtualNames;
    if (CAsioVirtualDriver::GetDriverNames(&virtualNames))
    {
        IASIO* driver = nullptr;
        const HRESULT hr = CAsioVirtualDriver::Create(name, &driver);
        if (FAILED(hr))
            return hr;
        DriverName() = name;
        g_driver.store(driver);
        return S_OK;
    }
    std::u16string keyName;
    // GetDriverNames takes no lock itself, so it can be called with g_lock held.
    for (const std::string& candidate : GetDriverNames())
    {
        if (strcasecmp(candidate.c_str(), name) == 0)
            keyName = Wide(candidate.c_str());
    }
    if (keyName.empty())
        return REGDB_E_CLASSNOTREG;
    CLSID clsid;
    HRESULT hr = ClassOf(keyName, &clsid);
    if (FAILED(hr))
        return hr;
    IASIO* driver = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IASIO, reinterpret_cast<void**>(&driver));
    if (FAILED(hr))
        return hr;
    // Keeps the registry's spelling, not the caller's: loading "jack" makes GetCurrentDriverName
    // answer "JACK".
    DriverName() = Narrow(keyName);
    g_driver.store(driver);
    return S_OK;
}

// Clears the pointer and the name together under the lock, but releases after giving it up, so the
// driver's teardown does not run with g_lock held. A call already inside OnDriver has its own
// reference and can finish.
void CAsioDriverList::RemoveCurrentDriver()
{
    IASIO* driver = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        driver = g_driver.exchange(nullptr);
        DriverName().clear();
    }
    if (driver)
        driver->Release();
}

std::string CAsioDriverList::GetCurrentDriverName()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return DriverName();
}

// Fills in the name and version before trying init, so the caller has them even when init fails. A
// failed init leaves the driver loaded: LoadDriver answers E_UNEXPECTED until ASIOExit or
// RemoveCurrentDriver lets it go.
ASIOError ASIOInit(ASIODriverInfo* info)
{
    if (!info)
        return ASE_InvalidParameter;
    return OnDriver([&](IASIO* driver) -> ASIOError {
        std::memset(info->name, 0, sizeof(info->name));
        std::memset(info->errorMessage, 0, sizeof(info->errorMessage));
        driver->getDriverName(info->name);
        // Ends the name at 31 characters even if the driver filled all 32.
        info->name[sizeof(info->name) - 1] = 0;
        info->driverVersion = driver->getDriverVersion();
        if (!driver->init(info->sysRef))
        {
            driver->getErrorMessage(info->errorMessage);
            info->errorMessage[sizeof(info->errorMessage) - 1] = 0;
            return ASE_NotPresent;
        }
        return ASE_OK;
    });
}

// Answers ASE_OK even when no driver was loaded. A running driver is stopped first, since
// ASIOOutputReady relies on that order.
ASIOError ASIOExit()
{
    CAsioDriverList::RemoveCurrentDriver();
    return ASE_OK;
}

ASIOError ASIOStart()
{
    return OnDriver([](IASIO* driver) { return driver->start(); });
}

ASIOError ASIOStop()
{
    return OnDriver([](IASIO* driver) { return driver->stop(); });
}

ASIOError ASIOGetChannels(LONG* numInputChannels, LONG* numOutputChannels)
{
    return OnDriver([&](IASIO* driver) { return driver->getChannels(numInputChannels, numOutputChannels); });
}

ASIOError ASIOGetLatencies(LONG* inputLatency, LONG* outputLatency)
{
    return OnDriver([&](IASIO* driver) { return driver->getLatencies(inputLatency, outputLatency); });
}

ASIOError ASIOGetBufferSize(LONG* minSize, LONG* maxSize, LONG* preferredSize, LONG* granularity)
{
    return OnDriver([&](IASIO* driver) { return driver->getBufferSize(minSize, maxSize, preferredSize, granularity); });
}

ASIOError ASIOCanSampleRate(ASIOSampleRate sampleRate)
{
    return OnDriver([&](IASIO* driver) { return driver->canSampleRate(sampleRate); });
}

ASIOError ASIOGetSampleRate(ASIOSampleRate* currentRate)
{
    return OnDriver([&](IASIO* driver) { return driver->getSampleRate(currentRate); });
}

ASIOError ASIOSetSampleRate(ASIOSampleRate sampleRate)
{
    return OnDriver([&](IASIO* driver) { return driver->setSampleRate(sampleRate); });
}

ASIOError ASIOGetClockSources(ASIOClockSource* clocks, LONG* numSources)
{
    return OnDriver([&](IASIO* driver) { return driver->getClockSources(clocks, numSources); });
}

ASIOError ASIOSetClockSource(LONG reference)
{
    return OnDriver([&](IASIO* driver) { return driver->setClockSource(reference); });
}

ASIOError ASIOGetSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp)
{
    return OnDriver([&](IASIO* driver) { return driver->getSamplePosition(sPos, tStamp); });
}

ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info)
{
    return OnDriver([&](IASIO* driver) { return driver->getChannelInfo(info); });
}

ASIOError ASIOCreateBuffers(ASIOBufferInfo* bufferInfos, LONG numChannels, LONG bufferSize, ASIOCallbacks* callbacks)
{
    return OnDriver([&](IASIO* driver) { return driver->createBuffers(bufferInfos, numChannels, bufferSize, callbacks); });
}

ASIOError ASIODisposeBuffers()
{
    return OnDriver([](IASIO* driver) { return driver->disposeBuffers(); });
}

ASIOError ASIOControlPanel()
{
    return OnDriver([](IASIO* driver) { return driver->controlPanel(); });
}

ASIOError ASIOFuture(LONG selector, void* params)
{
    return OnDriver([&](IASIO* driver) { return driver->future(selector, params); });
}

ASIOError ASIOOutputReady()
{
    // From the driver's real-time thread: no lock; the driver is not removed while it runs
    // its buffer switch (stopping it comes first).
    IASIO* driver = g_driver.load(std::memory_order_acquire);
    // The acquire load pairs with the store in LoadDriver, so a driver seen here is completely
    // created.
    return driver ? driver->outputReady() : ASE_NotPresent;
}
