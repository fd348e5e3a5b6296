#pragma once

// CFactoryTemplate: one class that a module serves (name, class id, creation function), and
// CClassFactory, the class object built from it. A module keeps a table of templates and
// answers DllGetClassObject through AMovieGetClassObject; registration writes the class keys
// under HKEY_CLASSES_ROOT\CLSID through the registry layer.
// Threads: [any]; creation and registration may block. Factories are COM-counted.

#include "CUnknown.h"

#include <atomic>

typedef CUnknown* (*LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void (*LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

class CFactoryTemplate
{
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const void* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

class CClassFactory : public CSimpleUnknown<IClassFactory>
{
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);
    virtual ~CClassFactory() = default;

    // A new object of the template's class, asked for riid. CLASS_E_NOAGGREGATION when an
    // outer object asks for anything but IUnknown; E_OUTOFMEMORY.
    HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL fLock) override;

    // Objects and locks alive in the module, for DllCanUnloadNow.
    static BOOL IsLocked();

private:
    const CFactoryTemplate* m_pTemplate;
};

// DllGetClassObject over a template table: CLASS_E_CLASSNOTAVAILABLE for an unknown class.
HRESULT AMovieGetClassObject(const CFactoryTemplate* pTemplates, int cTemplates, REFCLSID rclsid, REFIID riid, void** ppv);
// Writes (bRegister) or deletes the keys HKEY_CLASSES_ROOT\CLSID\{clsid} (default value: the
// name) and its InprocServer32 (default value: the module path, ThreadingModel "Both") of every
// template. The first failure is returned.
HRESULT AMovieDllRegisterServer2(BOOL bRegister, const CFactoryTemplate* pTemplates, int cTemplates, LPCWSTR pszModulePath);
