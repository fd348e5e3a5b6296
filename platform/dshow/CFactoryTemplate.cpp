/*
 * Serves COM classes from a table of templates and writes or removes their registry entries. A
 * class request finds the matching template and wraps it in a class factory, which later calls the
 * template's creation function for each new object. Registration walks the same table, handling
 * the class keys and the filter mapper data. Factories keep plain pointers to their template and
 * server, so both must outlive them.
 */
#include "CFactoryTemplate.h"

#include "AMovieSetup.h"
#include "CKitServer.h"

#include "WinReg.h"

#include <new>
#include <string>

namespace
{
std::atomic<LONG> g_cServerLocks{0};

std::u16string ClassKeyPath(REFCLSID clsid)
{
    // A GUID in braces takes 38 characters plus the terminator, which fits in 40.
    WCHAR text[40] = {};
    GuidToString(clsid, text, 40);
    return std::u16string(u"CLSID\\") + text;
}

DWORD ByteCount(LPCWSTR psz)
{
    DWORD n = 0;
    while (psz[n] != 0)
        ++n;
    // Registry strings are sized in bytes with the terminator included: "Both" gives (4 + 1) * 2 =
    // 10.
    return (n + 1) * sizeof(WCHAR);
}

HRESULT RegisterTemplate(const CFactoryTemplate& factory, LPCWSTR pszModulePath)
{
    std::u16string path = ClassKeyPath(*factory.m_ClsID);
    HKEY hClass = nullptr;
    LSTATUS status = RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hClass, nullptr);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    LPCWSTR pszName = factory.m_Name != nullptr ? factory.m_Name : u"";
    status = RegSetValueEx(hClass, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszName), ByteCount(pszName));
    HKEY hServer = nullptr;
    if (status == ERROR_SUCCESS)
        status = RegCreateKeyEx(hClass, u"InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hServer, nullptr);
    // Each step runs only if the one before it succeeded, and the first error is kept in status.
    // Keys already written are not rolled back.
    if (status == ERROR_SUCCESS)
    {
        LPCWSTR pszPath = pszModulePath != nullptr ? pszModulePath : u"";
        status = RegSetValueEx(hServer, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszPath), ByteCount(pszPath));
        if (status == ERROR_SUCCESS)
            status = RegSetValueEx(hServer, u"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"Both"), ByteCount(u"Both"));
        RegCloseKey(hServer);
    }
    RegCloseKey(hClass);
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}
} // namespace

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate, CKitServer* pServer)
    : CSimpleUnknown<IClassFactory>(0), m_pTemplate(pTemplate), m_pServer(pServer)
{
    // Paired with ObjectDestroyed in the destructor, so the server counts this factory for exactly
    // as long as it exists.
    if (m_pServer != nullptr)
        m_pServer->ObjectCreated();
}

CClassFactory::~CClassFactory()
{
    if (m_pServer != nullptr)
        m_pServer->ObjectDestroyed();
}

HRESULT CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // An outer object must receive the inner object's own IUnknown, as any other interface would
    // delegate its reference counting back to the outer.
    if (pUnkOuter != nullptr && riid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* pObject = NewObject(pUnkOuter, &hr);
    if (pObject == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        // No reference has been counted yet, so the object is deleted directly instead of being
        // released.
        delete pObject;
        return hr;
    }
    // This temporary reference keeps the object alive during the query. If the query succeeds, the
    // caller's reference remains after the release; if it fails, the release drops the last one
    // and destroys the object.
    pObject->NonDelegatingAddRef();
    hr = pObject->NonDelegatingQueryInterface(riid, ppv);
    pObject->NonDelegatingRelease();
    return hr;
}

CUnknown* CClassFactory::NewObject(LPUNKNOWN pUnkOuter, HRESULT* phr)
{
    return m_pTemplate->CreateInstance(pUnkOuter, phr);
}

HRESULT CClassFactory::LockServer(BOOL fLock)
{
    if (m_pServer != nullptr)
        m_pServer->LockServer(fLock);
    else if (fLock)
        ++g_cServerLocks;
    else
        --g_cServerLocks;
    return S_OK;
}

BOOL CClassFactory::IsLocked()
{
    return g_cServerLocks.load() > 0 ? TRUE : FALSE;
}

HRESULT AMovieGetClassObject(const CFactoryTemplate* pTemplates, int cTemplates, REFCLSID rclsid, REFIID riid, void** ppv,
                             CKitServer* pServer)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory)
        return E_NOINTERFACE;
    for (int i = 0; i < cTemplates; i++)
    {
        if (!pTemplates[i].IsClassID(rclsid))
            continue;
        auto* pFactory = new (std::nothrow) CClassFactory(&pTemplates[i], pServer);
        if (pFactory == nullptr)
            return E_OUTOFMEMORY;
        // The factory starts with a count of 0, so this gives the caller its single reference. One
        // pointer serves both accepted interface ids because IClassFactory derives from IUnknown.
        pFactory->AddRef();
        *ppv = static_cast<IClassFactory*>(pFactory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT AMovieDllRegisterServer2(BOOL bRegister, const CFactoryTemplate* pTemplates, int cTemplates, LPCWSTR pszModulePath)
{
    for (int i = 0; i < cTemplates; i++)
    {
        const CFactoryTemplate& factory = pTemplates[i];
        if (factory.m_lpfnInit != nullptr)
            factory.m_lpfnInit(TRUE, factory.m_ClsID);
        // The field is an untyped pointer, so a template must put either an AMOVIESETUP_FILTER or
        // null there.
        auto* pSetup = static_cast<const AMOVIESETUP_FILTER*>(factory.m_pAMovieSetup_Filter);
        HRESULT hr;
        if (bRegister)
        {
            hr = RegisterTemplate(factory, pszModulePath);
            if (SUCCEEDED(hr) && pSetup != nullptr)
                hr = AMovieSetupRegister(pSetup, TRUE);
        }
        else
        {
            hr = pSetup != nullptr ? AMovieSetupRegister(pSetup, FALSE) : S_OK;
            if (SUCCEEDED(hr))
            {
                LSTATUS status = SHDeleteKey(HKEY_CLASSES_ROOT, ClassKeyPath(*factory.m_ClsID).c_str());
                // A key that is already absent counts as removed, so unregistering twice still
                // succeeds.
                hr = (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) ? S_OK : HRESULT_FROM_WIN32(status);
            }
        }
        // Stops at the first failure; templates handled earlier in the loop stay registered or
        // removed.
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
