/*
 * Answers the COM entry points by walking mvtest::g_module, with QlPlugIn's CActiveMovieManager as
 * the fallback for class objects and the base for registration. Registration stops at the first
 * failure, while removal runs through to the end and reports a failure afterwards.
 */
#include "QlPlugInModule.h"

MVTEST_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    for (const mvtest::COwnClass& own : mvtest::g_module.ownClasses)
    {
        if (rclsid == *own.pClsid)
            return own.pFactory->QueryInterface(riid, ppv);
    }
    if (mvtest::g_module.pGetClassObject != nullptr)
    {
        const HRESULT hr = mvtest::g_module.pGetClassObject(rclsid, riid, ppv);
        // CLASS_E_CLASSNOTAVAILABLE alone passes the request on to the table; success or another
        // failure is the final answer.
        if (hr != CLASS_E_CLASSNOTAVAILABLE)
            return hr;
    }
    return CActiveMovieManager::GetClassObject(rclsid, riid, ppv);
}

MVTEST_EXPORT HRESULT DllCanUnloadNow()
{
    return S_FALSE;
}

MVTEST_EXPORT HRESULT DllRegisterServer()
{
    HRESULT hr = CActiveMovieManager::RegisterServer(mvtest::OwnModule());
    for (const mvtest::COwnClass& own : mvtest::g_module.ownClasses)
    {
        if (SUCCEEDED(hr))
            hr = mvtest::RegisterMidiEffect(*own.pClsid, own.pszEffectName);
    }
    if (SUCCEEDED(hr) && mvtest::g_module.pRegisterMore != nullptr)
        hr = mvtest::g_module.pRegisterMore();
    return hr;
}

MVTEST_EXPORT HRESULT DllUnregisterServer()
{
    // The result is kept rather than returned, so a failure here still lets the effects and the
    // table be removed.
    const HRESULT hrMore = mvtest::g_module.pUnregisterMore != nullptr ? mvtest::g_module.pUnregisterMore() : S_OK;
    for (const mvtest::COwnClass& own : mvtest::g_module.ownClasses)
        mvtest::UnregisterMidiEffect(*own.pClsid);
    const HRESULT hr = CActiveMovieManager::UnregisterServer();
    return FAILED(hrMore) ? hrMore : hr;
}
