#pragma once

// CFactoryTemplate: one class that a module serves (name, class id, creation function), and
// CClassFactory, the class object built from it. A module keeps a table of templates and
// answers DllGetClassObject through AMovieGetClassObject (or its CKitServer); registration
// writes the class keys under HKEY_CLASSES_ROOT\CLSID through the registry layer and the
// setup data of each template to the filter mapper.
// Threads: [any]; creation and registration may block. Factories are COM-counted.

#include "CUnknown.h"

#include <atomic>

class CKitServer;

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
    // With a server, the class object counts as one of its objects and its locks are the
    // server's; without one, locks count in the kit's process-wide count.
    explicit CClassFactory(const CFactoryTemplate* pTemplate, CKitServer* pServer = nullptr);
    ~CClassFactory() override;

    // A new object of the template's class, asked for riid. CLASS_E_NOAGGREGATION when an
    // outer object asks for anything but IUnknown; E_OUTOFMEMORY.
    HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL fLock) override;

    // Objects and locks alive in the module, for DllCanUnloadNow.
    static BOOL IsLocked();

protected:
    // The object CreateInstance hands out (no reference counted yet), or null; *phr says why
    // (a failure with an object made: the object is deleted). The template's creation function;
    // a class object that makes its objects from more than the template overrides it.
    virtual CUnknown* NewObject(LPUNKNOWN pUnkOuter, HRESULT* phr);

private:
    const CFactoryTemplate* m_pTemplate;
    CKitServer* m_pServer;
};

// DllGetClassObject over a template table: CLASS_E_CLASSNOTAVAILABLE for an unknown class.
HRESULT AMovieGetClassObject(const CFactoryTemplate* pTemplates, int cTemplates, REFCLSID rclsid, REFIID riid, void** ppv,
                             CKitServer* pServer = nullptr);
// Writes (bRegister) or deletes the keys HKEY_CLASSES_ROOT\CLSID\{clsid} (default value: the
// name) and its InprocServer32 (default value: the module path, ThreadingModel "Both") of every
// template, and registers or removes the setup data (an AMOVIESETUP_FILTER) of every template
// that has some with the filter mapper (AMovieSetup.h): on registration the keys first, then
// the mapper; on removal the mapper first. The first failure is returned.
HRESULT AMovieDllRegisterServer2(BOOL bRegister, const CFactoryTemplate* pTemplates, int cTemplates, LPCWSTR pszModulePath);
