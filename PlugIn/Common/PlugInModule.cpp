/*
 * Helpers that find a plug-in module's handle and path, answer its unload query, spell class ids
 * and run a filter's own setup. PlugInModuleInstance fills the server's handle on first need
 * through PlugInModuleFromAddress and returns the stored one afterwards.
 */
#include "PlugInModule.h"

#include "AfxDisp.h"
#include "ComApi.h"
#include "StrmIf.h"

HINSTANCE PlugInModuleFromAddress(const void* pAddress)
{
    HMODULE hModule = nullptr;
    if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(pAddress), &hModule))
        return nullptr;
    return hModule;
}

std::u16string PlugInModulePath(HINSTANCE hInstance)
{
    WCHAR path[4096] = {};
    DWORD n = GetModuleFileName(hInstance, path, 4096);
    // GetModuleFileName returns 0 on failure and the full buffer size when it cuts the path, so
    // both cases give an empty text instead of a partial path.
    return std::u16string(path, n < 4096 ? n : 0);
}

HRESULT PlugInCanUnloadNow(const CKitServer& server, AFX_MODULE_STATE* pState)
{
    if (server.CanUnloadNow() != S_OK || AfxOleGetModuleLockCount(pState) > 0)
        return S_FALSE;
    return S_OK;
}

std::u16string PlugInClassIdText(REFCLSID clsid)
{
    WCHAR text[40] = {};
    GuidToString(clsid, text, 40);
    std::u16string s(text);
    for (char16_t& c : s)
    {
        // Only a to f need changing; digits, braces and hyphens pass through as they are.
        if (c >= u'a' && c <= u'f')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return s;
}

HINSTANCE PlugInModuleInstance(CKitServer& server, const void* pAnchor)
{
    if (server.GetInstance() == nullptr)
        server.SetInstance(PlugInModuleFromAddress(pAnchor));
    return server.GetInstance();
}

void PlugInCallSetup(REFCLSID clsid, BOOL bRegister)
{
    IAMovieSetup* pSetup = nullptr;
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IAMovieSetup, reinterpret_cast<void**>(&pSetup))))
    {
        if (bRegister)
            pSetup->Register();
        else
            pSetup->Unregister();
        pSetup->Release();
    }
}
