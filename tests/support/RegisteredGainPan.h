#pragma once

// The gain/pan filter served as the program gets it: from libPanmix.so, registered through its
// DllRegisterServer (as regsvr registers it) and loaded by CoCreateInstance from the registry.
// A test program of the engine serves the class in process (GainPanClass.cpp); while an object
// of this class lives, that class object is taken out of the class table, so that every
// gain/pan the engine makes comes from the module. The destructor unregisters the module and
// puts the class object back.
// Ownership: the test owns it; it keeps the module loaded for its own life.
// Threads: [ui] (the test's thread).

#include "ComApi.h"
#include "GainPanFilter.h"
#include "ModuleApi.h"

class CRegisteredGainPan
{
public:
    CRegisteredGainPan()
    {
        if (SUCCEEDED(CoGetClassObject(CLSID_GainPanFilter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                       reinterpret_cast<void**>(&m_pInProcess))))
        {
            // A class object registered in the table answers before the registry: take it away.
            if (MorvaneRevokeBuiltInClass(CLSID_GainPanFilter) != S_OK)
            {
                m_pInProcess->Release();
                m_pInProcess = nullptr;
            }
        }
        m_hModule = LoadLibrary(u"Panmix");
        if (m_hModule == nullptr)
            return;
        auto pfnRegister = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllRegisterServer")));
        m_hrRegister = pfnRegister ? pfnRegister() : E_NOINTERFACE;
    }

    ~CRegisteredGainPan()
    {
        if (m_hModule != nullptr)
        {
            auto pfnUnregister = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllUnregisterServer")));
            if (pfnUnregister && SUCCEEDED(m_hrRegister))
                pfnUnregister();
            FreeLibrary(m_hModule);
        }
        if (m_pInProcess != nullptr)
        {
            DWORD dwCookie = 0;
            CoRegisterClassObject(CLSID_GainPanFilter, m_pInProcess, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &dwCookie);
            m_pInProcess->Release();
        }
    }

    CRegisteredGainPan(const CRegisteredGainPan&) = delete;
    CRegisteredGainPan& operator=(const CRegisteredGainPan&) = delete;

    // S_OK once the module is loaded and registered.
    HRESULT GetResult() const { return m_hModule == nullptr ? HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) : m_hrRegister; }

    // Whether a gain/pan made by class id now comes from the module: its class object is not
    // the one the test program serves.
    bool ServedByModule() const
    {
        IClassFactory* pFactory = nullptr;
        if (FAILED(CoGetClassObject(CLSID_GainPanFilter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                    reinterpret_cast<void**>(&pFactory))))
            return false;
        const bool bModule = pFactory != m_pInProcess;
        pFactory->Release();
        return bModule;
    }

private:
    IClassFactory* m_pInProcess = nullptr; // the test program's class object, held while revoked
    HMODULE m_hModule = nullptr;
    HRESULT m_hrRegister = E_FAIL;
};
