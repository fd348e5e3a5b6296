/*
 * Enters each plug-in factory in the shared class tables and writes or removes their registry and
 * filter mapper entries. AddFactory picks the table of the kind, and AddFactoryToTable fills
 * g_Templates, g_Extras and the kind's own slots; the same index t joins a template to its extra
 * data. RegisterServer and UnregisterServer walk the templates in order and stop at the first
 * failure. A null pRegistration marks a property page class, which gets class keys and nothing
 * more.
 */
#include "CActiveMovieManager.h"

#include "FactoryTables.h"
#include "PlugInSetup.h"
#include "WinReg.h"
#include "WinUser.h"

#include <cstring>
#include <string>

using namespace QlTables;

namespace
{
// The registration interface of a processing factory: the object's second interface pointer,
// which sits right after its factory interface (the object's first). Null for no factory.
IPlugInRegistration* SecondInterface(IProcessingFactory* pFactory)
{
    if (pFactory == nullptr)
        return nullptr;
    // Stepping over one pointer relies on the object's layout: the factory interface takes up one
    // table pointer and the registration interface comes next. With 8-byte pointers a factory at
    // 0x1000 gives 0x1008. A factory class that orders its bases otherwise would get its calls
    // through the wrong table.
    return reinterpret_cast<IPlugInRegistration*>(reinterpret_cast<void**>(pFactory) + 1);
}

// Makes the plug-in library the kit's module for as long as a registration runs.
class CKitInstanceScope
{
public:
    // SetInstance hands back the instance set before, which the destructor restores on every way
    // out of a registration, early returns included.
    explicit CKitInstanceScope(HINSTANCE hInstance) : m_hBefore(KitServer().SetInstance(hInstance)) {}
    ~CKitInstanceScope() { KitServer().SetInstance(m_hBefore); }
    CKitInstanceScope(const CKitInstanceScope&) = delete;
    CKitInstanceScope& operator=(const CKitInstanceScope&) = delete;

private:
    HINSTANCE m_hBefore;
};

// The filter mapper, FilterMapper2 else FilterMapper, released when it goes.
class CMapper
{
public:
    // Setup may run only after this has succeeded: when m_pMapper2 is null it uses m_pMapper
    // without a check.
    HRESULT Create() { return AMovieCreateFilterMapper(&m_pMapper2, &m_pMapper); }
    ~CMapper()
    {
        if (m_pMapper2 != nullptr)
            m_pMapper2->Release();
        if (m_pMapper != nullptr)
            m_pMapper->Release();
    }
    // The kit's filter setup with whichever mapper was made.
    HRESULT Setup(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister)
    {
        return m_pMapper2 != nullptr ? AMovieSetupRegisterFilter2(pSetup, m_pMapper2, bRegister)
                                     : AMovieSetupRegisterFilter(pSetup, m_pMapper, bRegister);
    }

private:
    IFilterMapper2* m_pMapper2 = nullptr;
    IFilterMapper* m_pMapper = nullptr;
};

HRESULT FromStatus(LSTATUS status)
{
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// A string value with its terminating zero counted, so that every reader gets terminated text.
LSTATUS SetText(HKEY hKey, LPCWSTR pszName, LPCWSTR pszValue)
{
    // RegSetValueEx wants bytes, not characters: "Both" has 4 characters, the zero makes 5, and
    // times 2 that gives 10 bytes. The text must not be null.
    DWORD cb = static_cast<DWORD>((std::char_traits<char16_t>::length(pszValue) + 1) * sizeof(WCHAR));
    return RegSetValueEx(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszValue), cb);
}

LSTATUS SetTextA(HKEY hKey, LPCSTR pszName, LPCSTR pszValue)
{
    return RegSetValueExA(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszValue),
                          static_cast<DWORD>(std::strlen(pszValue) + 1));
}

// HKEY_CLASSES_ROOT "CLSID\{clsid}" with the class's name, and its "InprocServer32" with the
// module path and the threading model.
HRESULT WriteClassKeys(const std::u16string& clsidText, LPCWSTR pszName, LPCWSTR pszModulePath)
{
    HKEY hClass = nullptr;
    LSTATUS status = RegCreateKeyEx(HKEY_CLASSES_ROOT, (u"CLSID\\" + clsidText).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &hClass, nullptr);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    // A null value name writes the key's default value. A class without a name gets an empty text
    // there, because SetText measures the string it is given.
    status = SetText(hClass, nullptr, pszName != nullptr ? pszName : u"");
    HKEY hServer = nullptr;
    if (status == ERROR_SUCCESS)
        status = RegCreateKeyEx(hClass, u"InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hServer, nullptr);
    if (status == ERROR_SUCCESS)
    {
        status = SetText(hServer, nullptr, pszModulePath);
        if (status == ERROR_SUCCESS)
            status = SetText(hServer, u"ThreadingModel", u"Both");
        RegCloseKey(hServer);
    }
    RegCloseKey(hClass);
    return FromStatus(status);
}

// HKEY_CLASSES_ROOT "QuillanePlugIns\{clsid}": the description and help path when there are
// any, the help topic always (a number).
HRESULT WritePlugInKey(const std::u16string& clsidText, IPlugInRegistration* pRegistration)
{
    HKEY hKey = nullptr;
    LSTATUS status = RegCreateKeyEx(HKEY_CLASSES_ROOT, (u"QuillanePlugIns\\" + clsidText).c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    if (LPCSTR pszDescription = pRegistration->GetDescription())
        status = SetTextA(hKey, "Description", pszDescription);
    if (status == ERROR_SUCCESS)
        if (LPCSTR pszHelpFile = pRegistration->GetHelpFilePath())
            status = SetTextA(hKey, "HelpFilePath", pszHelpFile);
    if (status == ERROR_SUCCESS)
    {
        DWORD dwTopic = pRegistration->GetHelpFileTopic();
        status = RegSetValueEx(hKey, u"HelpFileTopic", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwTopic),
                               sizeof(dwTopic));
    }
    RegCloseKey(hKey);
    return FromStatus(status);
}

// Deletes a key with everything below it: each first sub key the same way, stopping at the
// first failure, then the key. A key that is not there is no failure.
LSTATUS DeleteRegKeyTree(HKEY hParent, const std::u16string& path)
{
    HKEY hKey = nullptr;
    LSTATUS status = RegOpenKeyEx(hParent, path.c_str(), 0, KEY_ALL_ACCESS, &hKey);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    WCHAR szSubKey[257];
    for (;;)
    {
        // cch goes in as the buffer's size and comes back as the name's length, so it is set anew
        // on every pass.
        DWORD cch = 257;
        // The index stays 0 because the sub key found in the pass before has been deleted and the
        // next one has moved to the front. With A, B and C, deleting A puts B at 0; counting up to
        // 1 would give C and miss B.
        status = RegEnumKeyEx(hKey, 0, szSubKey, &cch, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_SUCCESS)
            status = DeleteRegKeyTree(hKey, std::u16string(szSubKey, cch));
        if (status != ERROR_SUCCESS)
        {
            RegCloseKey(hKey);
            return status;
        }
    }
    RegCloseKey(hKey);
    return RegDeleteKey(hParent, path.c_str());
}

// The class's own registration (IAMovieSetup) through an object made by its creation function.
void FilterSelfSetup(const CFactoryTemplate& entry, BOOL bRegister)
{
    if (entry.m_lpfnNew == nullptr)
        return;
    HRESULT hr = S_OK;
    CUnknown* pObject = entry.m_lpfnNew(nullptr, &hr);
    if (pObject == nullptr)
        return;
    // The new object starts with a count of zero. This reference keeps it alive through the query
    // and the setup call, and its release at the end destroys the object, also when the
    // constructor reported a failure in hr.
    pObject->NonDelegatingAddRef();
    IAMovieSetup* pSetup = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(pObject->NonDelegatingQueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&pSetup))))
    {
        if (bRegister)
            pSetup->Register();
        else
            pSetup->Unregister();
        pSetup->Release();
    }
    pObject->NonDelegatingRelease();
}

std::u16string ClassIdText(REFCLSID clsid)
{
    WCHAR szText[39];
    // A class id in braces takes 38 characters and StringFromGUID2 counts the zero as well, hence
    // 39. Any other result gives an empty text, which the callers answer with E_UNEXPECTED instead
    // of working on the bare parent key.
    return StringFromGUID2(clsid, szText, 39) == 39 ? std::u16string(szText) : std::u16string();
}
} // namespace

HRESULT CActiveMovieManager::AddFactory(IInPlaceFactory* pFactory)
{
    return AddFactoryToTable(pFactory, g_InPlace, SecondInterface(pFactory));
}

HRESULT CActiveMovieManager::AddFactory(IBufToBufFactory* pFactory)
{
    return AddFactoryToTable(pFactory, g_BufToBuf, SecondInterface(pFactory));
}

HRESULT CActiveMovieManager::AddFactory(IAsyncFactory* pFactory)
{
    return AddFactoryToTable(pFactory, g_Async, SecondInterface(pFactory));
}

HRESULT CActiveMovieManager::AddFactory(IPropPageFactory* pFactory)
{
    return AddFactoryToTable(pFactory, g_PropPage, nullptr);
}

HRESULT CActiveMovieManager::AddFactoryToTable(IPlugInFactory* pFactory, CFactoryKindTable& table,
                                               IPlugInRegistration* pRegistration)
{
    if (pFactory == nullptr)
        return E_POINTER;
    LPCWSTR pszName = pFactory->GetName();
    const CLSID* pClsid = pFactory->GetCLSID();
    if (pClsid == nullptr)
        return E_POINTER;
    // A class served already: the factory takes the place of the earlier one.
    for (int t = 0; t < g_cTemplates; ++t)
    {
        CTemplateExtra& extra = g_Extras[t];
        // The kind is compared too, so the same class id under another kind counts as a new class.
        if (extra.pKind == &table && extra.clsid == *pClsid)
        {
            g_Templates[t].m_Name = pszName;
            extra.pRegistration = pRegistration;
            table.factories[extra.slot] = pFactory;
            return S_OK;
        }
    }
    // Both limits are checked before the first write, so a refused factory leaves the tables as
    // they were.
    if (g_cTemplates >= kMaxTemplates || table.count >= kMaxFactoriesPerKind)
        return E_UNEXPECTED;
    // t counts over all kinds, the slot within one kind. With two in-place factories and one page
    // factory served, a third in-place factory gets t = 3 and slot 2, and with it pEntries[2] and
    // factories[2].
    const int t = g_cTemplates;
    CTemplateExtra& extra = g_Extras[t];
    extra.pRegistration = pRegistration;
    extra.pKind = &table;
    extra.slot = table.count;
    extra.clsid = *pClsid;
    // The template points at the copied class id, but the name is kept as the plug-in's own
    // pointer, which must stay valid while the class is served.
    g_Templates[t] = CFactoryTemplate{pszName, &extra.clsid, table.pEntries[table.count], nullptr, nullptr};
    table.factories[table.count] = pFactory;
    ++table.count;
    ++g_cTemplates;
    return S_OK;
}

HRESULT CActiveMovieManager::RegisterServer(HINSTANCE hInstance)
{
    // Comes before GetInstance below, so that the path written to the class keys is the plug-in
    // library's.
    CKitInstanceScope instance(hInstance);
    CMapper mapper;
    HRESULT hr = mapper.Create();
    if (FAILED(hr))
    {
        MessageBox(nullptr, u"DirectShow not installed", u"Plug-In Error", MB_OK);
        return hr;
    }

    // The module's path (8-bit, as the plug-in's own calls know it) and its wide form.
    char szPath[MAX_PATH];
    DWORD cch = GetModuleFileNameA(KitServer().GetInstance(), szPath, MAX_PATH);
    // A return of 0 is a failure; a return of MAX_PATH means the path was cut off, and a shortened
    // path must not reach the registry.
    if (cch == 0 || cch >= MAX_PATH)
        return cch == 0 ? HRESULT_FROM_WIN32(GetLastError()) : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    WCHAR wszPath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, szPath, -1, wszPath, MAX_PATH) == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    ITypeLib* pTypeLib = nullptr;
    // A type library is optional: when the module holds none, or its registration fails, the
    // classes are registered all the same.
    if (SUCCEEDED(LoadTypeLib(wszPath, &pTypeLib)))
    {
        RegisterTypeLib(pTypeLib, wszPath, nullptr);
        pTypeLib->Release();
    }

    hr = S_OK;
    for (int t = 0; t < g_cTemplates && SUCCEEDED(hr); ++t)
    {
        const CFactoryTemplate& entry = g_Templates[t];
        std::u16string clsidText = ClassIdText(*entry.m_ClsID);
        if (clsidText.empty())
        {
            hr = E_UNEXPECTED;
            break;
        }
        hr = WriteClassKeys(clsidText, entry.m_Name, wszPath);
        IPlugInRegistration* pRegistration = g_Extras[t].pRegistration;
        if (FAILED(hr) || pRegistration == nullptr)
            continue;
        hr = mapper.Setup(PlugInSetup::Registration(*entry.m_ClsID, entry.m_Name), TRUE);
        if (FAILED(hr))
            break;
        FilterSelfSetup(entry, TRUE);
        hr = WritePlugInKey(clsidText, pRegistration);
    }
    return hr;
}

HRESULT CActiveMovieManager::UnregisterServer()
{
    CMapper mapper;
    HRESULT hr = mapper.Create();
    if (FAILED(hr))
        return hr;
    for (int t = 0; t < g_cTemplates && SUCCEEDED(hr); ++t)
    {
        const CFactoryTemplate& entry = g_Templates[t];
        const bool bProcessing = g_Extras[t].pRegistration != nullptr;
        if (bProcessing)
        {
            // The mapper entry and the class's own setup are undone first, while the class keys
            // are still there; those keys are deleted last.
            hr = mapper.Setup(PlugInSetup::Registration(*entry.m_ClsID, entry.m_Name), FALSE);
            if (FAILED(hr))
                break;
            FilterSelfSetup(entry, FALSE);
        }
        std::u16string clsidText = ClassIdText(*entry.m_ClsID);
        if (clsidText.empty())
        {
            hr = E_UNEXPECTED;
            break;
        }
        if (bProcessing)
            hr = FromStatus(DeleteRegKeyTree(HKEY_CLASSES_ROOT, u"QuillanePlugIns\\" + clsidText));
        if (SUCCEEDED(hr))
            hr = FromStatus(DeleteRegKeyTree(HKEY_CLASSES_ROOT, u"CLSID\\" + clsidText));
    }
    return hr;
}

HRESULT CActiveMovieManager::GetClassObject(const GUID& rclsid, const GUID& riid, void** ppv)
{
    return KitServer().GetClassObject(rclsid, riid, ppv);
}

HRESULT CActiveMovieManager::CanUnloadNow()
{
    return KitServer().CanUnloadNow();
}

CActiveMovieManager& CActiveMovieManager::operator=(const CActiveMovieManager&)
{
    // The class has static members only, so there is no state to copy.
    return *this;
}
