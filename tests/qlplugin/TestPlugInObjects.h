#pragma once

// Inside the test plug-in library: the control record, the objects' common IUnknown and the
// page factories' registration.

#include "TestPlugIn.h"

#include <atomic>
#include <type_traits>

QlTestControl& Control();

// A one-element page list in task memory.
HRESULT OnePage(const CLSID& clsid, CAUUID* pPages);

// Hands the two page factories to QlPlugIn; hInstance holds their dialog templates.
void AddPageFactories(HINSTANCE hInstance);

// IUnknown of a test object serving TInterface (and what it derives from, through
// IPlugInObject or the page interfaces), with a name for the call log and defaults for what
// most objects do not use. Counted in the control record while alive.
template <class TInterface>
class CTestObject : public TInterface
{
public:
    explicit CTestObject(const char* pszName) : m_pszName(pszName) { ++Control().nObjects; }
    virtual ~CTestObject() { --Control().nObjects; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown)
            return Hand(ppv);
        if constexpr (std::is_base_of_v<IPlugInObject, TInterface>)
            if (riid == IID_IPlugInObject)
                return Hand(ppv);
        if constexpr (std::is_base_of_v<IPlugInPage, TInterface>)
            if (riid == IID_IPlugInPage)
                return Hand(ppv);
        if constexpr (std::is_base_of_v<IPlugInPage2, TInterface>)
            if (riid == IID_IPlugInPage2)
                return Hand(ppv);
        if constexpr (std::is_base_of_v<IPlugInPageWindow, TInterface>)
            if (riid == IID_IPlugInPageWindow)
                return Hand(ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override
    {
        LONG cRef = --m_cRef;
        if (cRef == 0)
            delete this;
        return static_cast<ULONG>(cRef);
    }

    // The IPlugInObject defaults (they take the interface's slots where it has them).
    BOOL Reserved1() { return FALSE; }
    BOOL Reserved2() { return FALSE; }
    int GetStateSize() { return 0; }
    BOOL SaveState(BYTE*, int) { return TRUE; }
    BOOL LoadState(BYTE*, int) { return TRUE; }
    BOOL SetInputFormat(const WAVEFORMATEX*)
    {
        Log("SetInputFormat");
        return TRUE;
    }
    BOOL Stop()
    {
        Log("Stop");
        return TRUE;
    }
    BOOL SetOutputFormat(const WAVEFORMATEX*)
    {
        Log("SetOutputFormat");
        return TRUE;
    }
    // As many output frames as input frames.
    BOOL GetOutputFrames(int nInputFrames, int* pnOutputFrames)
    {
        *pnOutputFrames = nInputFrames;
        return TRUE;
    }

protected:
    HRESULT Hand(void** ppv)
    {
        *ppv = static_cast<TInterface*>(this);
        AddRef();
        return S_OK;
    }
    void Log(const char* pszCall) { Control().calls.push_back(std::string(m_pszName) + "." + pszCall); }

private:
    const char* m_pszName;
    std::atomic<LONG> m_cRef{0};
};
