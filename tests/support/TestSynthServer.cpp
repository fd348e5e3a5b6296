// libTestSynthServer.so: a soft-synth server library as soft synths outside the program are. It
// serves the test synth of one output (tests/support/TestPlugIns.h) under CLSID_TestServerSynth
// and registers itself through regsvr: the class keys with its path, and the soft-synth key
// HKEY_CLASSES_ROOT "NivoSoftSynths\{clsid}" by which the program lists it.

#include "CFactoryTemplate.h"
#include "CKitServer.h"
#include "ComApi.h"
#include "TestPlugIns.h"
#include "WinReg.h"

#include <string>

#define SERVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
const CFactoryTemplate g_templates[1] = {
    {u"Test Server Synth", &CLSID_TestServerSynth, &testplugins::CreateServerSynthInstance, nullptr, nullptr},
};
const int g_cTemplates = 1;
CKitServer g_server(g_templates, &g_cTemplates);

// The library's own path, as the registry's server key names it.
std::u16string ModulePath()
{
    HMODULE hModule = nullptr;
    if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&g_server), &hModule))
        return std::u16string();
    WCHAR szPath[4096] = {};
    const DWORD n = GetModuleFileName(hModule, szPath, 4096);
    return std::u16string(szPath, n < 4096 ? n : 0);
}

std::u16string SynthKey()
{
    WCHAR text[40] = {};
    StringFromGUID2(CLSID_TestServerSynth, text, 40);
    return std::u16string(u"NivoSoftSynths\\") + text;
}
} // namespace

SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return g_server.GetClassObject(rclsid, riid, ppv);
}

SERVER_EXPORT HRESULT DllCanUnloadNow()
{
    return g_server.CanUnloadNow();
}

SERVER_EXPORT HRESULT DllRegisterServer()
{
    const std::u16string path = ModulePath();
    HRESULT hr = AMovieDllRegisterServer2(TRUE, g_templates, g_cTemplates, path.c_str());
    if (FAILED(hr))
        return hr;
    HKEY hKey = nullptr;
    LSTATUS status = RegCreateKeyEx(HKEY_CLASSES_ROOT, SynthKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    RegCloseKey(hKey);
    return S_OK;
}

SERVER_EXPORT HRESULT DllUnregisterServer()
{
    const std::u16string path = ModulePath();
    RegDeleteKey(HKEY_CLASSES_ROOT, SynthKey().c_str());
    return AMovieDllRegisterServer2(FALSE, g_templates, g_cTemplates, path.c_str());
}
