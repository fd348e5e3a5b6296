// A double of the ReWire device wrapper under its own class id: it lists ReWire devices by name
// (the program's own name among them, in another letter case) and can be told to fail the count
// or a name. Only the listing works; the other operations answer E_NOTIMPL.

#include "ITethraDevice.h"
#include "TestModuleSupport.h"
#include "TestPlugInIds.h"

#include <cstring>

namespace
{
// Every object answers from this one record. A test fetches its address through
// MvTestTethraControlRecord and edits it in place, and the listing calls read it afresh each time,
// so a change also shows in objects handed out earlier. Clients come in through DllGetClassObject,
// then ask for the count and for each name by index.
MvTestTethraControl g_control = {FALSE, -1, 4, {"Zeta Pad", "morvane VERSION 2", "Acme Drum Machine", "Acme Bass Station"}};

class CTethraDouble final : public ITethraDevice
{
public:
    // The three accepted ids share one pointer, so a caller asking for ITethraDevice2 works
    // through the ITethraDevice table.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITethraDevice || riid == IID_ITethraDevice2)
        {
            *ppv = static_cast<ITethraDevice*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override
    {
        // The new count goes into a local because m_cRef no longer exists once the object has
        // deleted itself.
        const LONG c = --m_cRef;
        if (c == 0)
            delete this;
        return static_cast<ULONG>(c);
    }
    HRESULT GetDeviceCount(int* pCount) override
    {
        if (pCount == nullptr)
            return E_POINTER;
        if (g_control.bFailCount)
            return E_FAIL;
        *pCount = g_control.nDevices;
        return S_OK;
    }
    HRESULT GetDeviceName(int index, char* buffer, int length) override
    {
        if (buffer == nullptr || length <= 0 || index < 0 || index >= g_control.nDevices)
            return E_INVALIDARG;
        // Failure starts at the set index and covers those after it: with 2 and four devices, 0
        // and 1 give names while 2 and 3 fail. A negative setting turns this off.
        if (g_control.nFailNameAt >= 0 && index >= g_control.nFailNameAt)
            return E_FAIL;
        std::strncpy(buffer, g_control.apszNames[index], static_cast<size_t>(length));
        // strncpy writes no terminator when the name fills the buffer; a length of 5 turns "Zeta
        // Pad" into "Zeta".
        buffer[length - 1] = 0;
        return S_OK;
    }
    HRESULT SelectDevice(const char*) override { return E_NOTIMPL; }
    HRESULT OpenDevice() override { return E_NOTIMPL; }
    HRESULT GetDeviceOpenCount(const char*, int*) override { return E_NOTIMPL; }
    HRESULT CloseDevice(unsigned int) override { return E_NOTIMPL; }
    HRESULT LaunchPanelApp() override { return E_NOTIMPL; }
    HRESULT IsPanelAppLaunched() override { return S_FALSE; }
    HRESULT QuitPanelApp(unsigned int) override { return E_NOTIMPL; }
    HRESULT SetPanelLaunchPending(BOOL) override { return E_NOTIMPL; }
    HRESULT IsPanelLaunchPending() override { return S_FALSE; }
    HRESULT SetHostPlayState(int) override { return E_NOTIMPL; }
    HRESULT SetIdleDrive(BOOL) override { return E_NOTIMPL; }

private:
    // Starts at one, the creator's own reference, so a Release without any AddRef deletes the
    // object.
    std::atomic<LONG> m_cRef{1};
};

mvtest::CObjectFactory<CTethraDouble> g_factory;
} // namespace

MVTEST_EXPORT MvTestTethraControl* MvTestTethraControlRecord()
{
    return &g_control;
}

MVTEST_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (rclsid == CLSID_Tethra)
        return g_factory.QueryInterface(riid, ppv);
    if (ppv != nullptr)
        *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Kept loaded: tests set its control record between enumerations.
MVTEST_EXPORT HRESULT DllCanUnloadNow()
{
    return S_FALSE;
}

MVTEST_EXPORT HRESULT DllRegisterServer()
{
    return mvtest::RegisterClass(CLSID_Tethra, MVTEST_TETHRA_NAME);
}

MVTEST_EXPORT HRESULT DllUnregisterServer()
{
    // The outcome of the deletion is not passed on: the answer is S_OK either way.
    mvtest::DeleteTree(HKEY_CLASSES_ROOT, u"CLSID\\" + mvtest::ClassKeyName(CLSID_Tethra));
    return S_OK;
}
