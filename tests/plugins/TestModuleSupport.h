#pragma once

// What the test plug-in libraries share (compiled into each): their own module handle, the
// registry writes of their self-registration, page lists, and a QlPlugIn page of their own
// dialog resources that logs nothing and accepts every call.

#include "CActiveMovieManager.h"
#include "ComApi.h"
#include "IPlugInPage.h"
#include "ModuleApi.h"
#include "RegApi.h"
#include "StrmIf.h"
#include "TextApi.h"
#include "WinUser.h"

#include <atomic>
#include <initializer_list>
#include <stdexcept>
#include <string>

#define MVTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace mvtest
{
// The library's own module (no load reference).
inline HINSTANCE OwnModule()
{
    HMODULE hModule = nullptr;
    GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                      reinterpret_cast<LPCWSTR>(&OwnModule), &hModule);
    return hModule;
}

inline std::u16string OwnPath()
{
    WCHAR path[1024] = {};
    GetModuleFileName(OwnModule(), path, 1024);
    return path;
}

inline std::u16string ClassKeyName(REFCLSID clsid)
{
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

// Writes root\path (created) value = text (a null name is the default value).
inline HRESULT SetText(HKEY root, const std::u16string& path, LPCWSTR pszValue, const std::u16string& text)
{
    HKEY hKey = nullptr;
    LSTATUS status = RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (status == ERROR_SUCCESS)
    {
        status = RegSetValueEx(hKey, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
        RegCloseKey(hKey);
    }
    return HRESULT_FROM_WIN32(status);
}

inline HRESULT SetNumber(HKEY root, const std::u16string& path, LPCWSTR pszValue, DWORD value)
{
    HKEY hKey = nullptr;
    LSTATUS status = RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (status == ERROR_SUCCESS)
    {
        status = RegSetValueEx(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(hKey);
    }
    return HRESULT_FROM_WIN32(status);
}

// The class key: its name (the user type name) and its server, this library.
inline HRESULT RegisterClass(REFCLSID clsid, const std::u16string& name)
{
    const std::u16string key = u"CLSID\\" + ClassKeyName(clsid);
    HRESULT hr = SetText(HKEY_CLASSES_ROOT, key, nullptr, name);
    if (SUCCEEDED(hr))
        hr = SetText(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", nullptr, OwnPath());
    if (SUCCEEDED(hr))
        hr = SetText(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel", u"Both");
    return hr;
}

// A MIDI effect: its class, its "MIDI Filters" key and, with a description, its plug-in key.
inline HRESULT RegisterMidiEffect(REFCLSID clsid, const std::u16string& name)
{
    HRESULT hr = RegisterClass(clsid, name);
    if (SUCCEEDED(hr))
        hr = SetText(HKEY_LOCAL_MACHINE, u"Software\\Quillane Music Software\\MIDI Filters\\" + ClassKeyName(clsid), nullptr, u"");
    return hr;
}

inline void DeleteTree(HKEY root, const std::u16string& path)
{
    SHDeleteKey(root, path.c_str());
}

inline void UnregisterMidiEffect(REFCLSID clsid)
{
    DeleteTree(HKEY_CLASSES_ROOT, u"CLSID\\" + ClassKeyName(clsid));
    DeleteTree(HKEY_LOCAL_MACHINE, u"Software\\Quillane Music Software\\MIDI Filters\\" + ClassKeyName(clsid));
    DeleteTree(HKEY_CLASSES_ROOT, u"QuillanePlugIns\\" + ClassKeyName(clsid));
}

// A page list in task memory.
inline HRESULT MakePages(CAUUID* pPages, std::initializer_list<CLSID> pages)
{
    if (pPages == nullptr)
        return E_POINTER;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * pages.size()));
    if (pPages->pElems == nullptr)
        return E_OUTOFMEMORY;
    pPages->cElems = 0;
    for (const CLSID& clsid : pages)
        pPages->pElems[pPages->cElems++] = clsid;
    return S_OK;
}

// What a page of either kind shares: its count and the edited object it keeps.
template <class TInterface>
class CPageBase : public TInterface
{
public:
    explicit CPageBase(REFIID iid) : m_iid(iid) {}
    virtual ~CPageBase() { ReleaseObject(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == m_iid)
        {
            *ppv = static_cast<TInterface*>(this);
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override
    {
        const LONG c = --m_cRef;
        if (c == 0)
            delete this;
        return static_cast<ULONG>(c);
    }
    BOOL SetObject(IUnknown* pObject) override
    {
        if (pObject == nullptr)
            return FALSE;
        pObject->AddRef();
        ReleaseObject();
        m_pObject = pObject;
        return TRUE;
    }
    BOOL ReleaseObject() override
    {
        if (m_pObject != nullptr)
            m_pObject->Release();
        m_pObject = nullptr;
        return TRUE;
    }
    BOOL Activate() override { return TRUE; }
    BOOL Deactivate() override { return TRUE; }
    BOOL Apply() override { return TRUE; }
    BOOL UpdateFromObject() override { return TRUE; }

protected:
    IUnknown* m_pObject = nullptr;

private:
    const IID& m_iid;
    std::atomic<LONG> m_cRef{0};
};

// A page showing its dialog: keeps the edited object, accepts every call.
class CDialogPage : public CPageBase<IPlugInPage>
{
public:
    CDialogPage() : CPageBase(IID_IPlugInPage) {}
    INT_PTR DialogProc(HWND, UINT uMsg, WPARAM, LPARAM) override { return uMsg == WM_INITDIALOG ? TRUE : FALSE; }
};

// The class factory of TObject (created holding one reference, which the factory hands over);
// with bThrow its CreateInstance throws, as a broken plug-in's may.
template <class TObject, bool bThrow = false>
class CObjectFactory final : public IClassFactory
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory)
        {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override
    {
        if constexpr (bThrow)
            throw std::runtime_error("the test plug-in's factory throws");
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (pOuter != nullptr)
            return CLASS_E_NOAGGREGATION;
        TObject* p = new TObject();
        const HRESULT hr = p->QueryInterface(riid, ppv);
        p->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// The QlPlugIn factory of a page class showing dialog uDialogId of this library.
template <class TPage>
class CPageFactory final : public IPropPageFactory
{
public:
    CPageFactory(const CLSID& clsid, LPCWSTR pszName, UINT uDialogId) : m_clsid(clsid), m_pszName(pszName), m_uDialogId(uDialogId) {}
    const CLSID* GetCLSID() override { return &m_clsid; }
    LPCWSTR GetName() override { return m_pszName; }
    IUnknown* CreatePage() override { return new TPage(); }
    HINSTANCE GetResourceInstance() override { return OwnModule(); }
    UINT GetDialogId() override { return m_uDialogId; }

private:
    CLSID m_clsid;
    LPCWSTR m_pszName;
    UINT m_uDialogId;
};
} // namespace mvtest
