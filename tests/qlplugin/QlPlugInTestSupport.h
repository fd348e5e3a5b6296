#pragma once

// What the QlPlugIn tests share: the test plug-in library loaded and registered in the test
// process, a property-page site that records its calls, and registry readers (the source and
// sink filters are in StreamTestFilters.h).

#include "BuildTreePath.h"
#include "RecordingGraph.h"
#include "StreamTestFilters.h"
#include "TestPlugIn.h"
#include "WinReg.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qltest
{
// ---- A property-page site that records what the page tells it.
class CRecordingPageSite final : public IPropertyPageSite
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IPropertyPageSite)
        {
            *ppv = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override { return static_cast<ULONG>(--m_cRef); }
    HRESULT OnStatusChange(DWORD dwFlags) override
    {
        m_statusChanges.push_back(dwFlags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* pLocaleID) override
    {
        *pLocaleID = 0x0409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

    LONG m_cRef = 1;  // the test's own
    std::vector<DWORD> m_statusChanges;
};

// ---- The plug-in library, loaded for the whole test and steered through its control record.
inline const char* PlugInPath()
{
    return MORVANE_QLTEST_PLUGIN_PATH;
}

class CPlugInFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        m_hPlugIn = LoadLibraryA(PlugInPath());
        ASSERT_NE(nullptr, m_hPlugIn);
        auto pfnControl = reinterpret_cast<PFN_QlTestGetControl>(reinterpret_cast<void*>(GetProcAddress(m_hPlugIn, "QlTestGetControl")));
        ASSERT_NE(nullptr, pfnControl);
        m_pControl = pfnControl();
    }
    void TearDown() override
    {
        if (m_hPlugIn != nullptr)
            FreeLibrary(m_hPlugIn);
        CoUninitialize();
    }
    // Registers the plug-in in the test's registry store, as an installer would.
    void Register() { ASSERT_TRUE(RegisterAX(PlugInPath())); }

    template <class T>
    T* Create(REFCLSID clsid)
    {
        T* p = nullptr;
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), reinterpret_cast<void**>(&p)));
        return p;
    }

    HMODULE m_hPlugIn = nullptr;
    QlTestControl* m_pControl = nullptr;
};

// ---- Registry readers.
inline bool KeyExists(const std::u16string& path)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

struct RegValue
{
    bool bFound = false;
    DWORD dwType = 0;
    std::vector<BYTE> bytes;
    std::u16string Text() const
    {
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        return text;
    }
    DWORD Dword() const
    {
        DWORD value = 0;
        if (bytes.size() == 4)
            std::memcpy(&value, bytes.data(), 4);
        return value;
    }
};

inline RegValue ReadValue(const std::u16string& path, LPCWSTR pszName)
{
    RegValue value;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return value;
    DWORD cb = 0;
    if (RegQueryValueEx(hKey, pszName, nullptr, &value.dwType, nullptr, &cb) == ERROR_SUCCESS)
    {
        value.bytes.resize(cb);
        value.bFound = RegQueryValueEx(hKey, pszName, nullptr, &value.dwType, value.bytes.data(), &cb) == ERROR_SUCCESS;
    }
    RegCloseKey(hKey);
    return value;
}

inline std::u16string ClassText(REFCLSID clsid)
{
    WCHAR text[39];
    StringFromGUID2(clsid, text, 39);
    return text;
}
} // namespace qltest
